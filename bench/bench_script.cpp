// One form post through the script the program writes, beside a minimal core-Perl CGI that
// does the least such a script must do. Both run as whole CGI processes, as a web server
// starts them, in turns in the same run, with the same urlencoded body on stdin and the
// same mail program (one that drops its input). Prints the medians of wall time and peak
// memory and the two ratios (targets: 1.2 or less for time, 1.1 or less for memory).
//   bench_script [--quick] [--runs N]
// Fails only when a script does not answer with its thanks page; never on the numbers.
#include "generator/script_writer.h"

#include "process_timing.h"

#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using vantrel::bench::Sample;
using vantrel::bench::median;

const std::string kBody = "name=Jan+Jansen&email=jan%40example.nl&telefoon=010-1234567"
                          "&bericht=Goedemiddag%2C%0D%0Agraag+ontvang+ik+meer+informatie+over+uw+diensten."
                          "%0D%0AMet+vriendelijke+groet%2C%0D%0AJan";

// Runs one CGI request: the body on stdin from a file, the page into `out`.
bool runOnce(const fs::path &script, const fs::path &bodyFile, const fs::path &out, Sample &sample)
{
    const std::string length = std::to_string(kBody.size());
    return vantrel::bench::timeProcess(
        [&] {
            const int in = open(bodyFile.c_str(), O_RDONLY);
            const int page = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (in < 0 || page < 0 || dup2(in, 0) < 0 || dup2(page, 1) < 0)
                _exit(126);
            const std::string env[] = {"GATEWAY_INTERFACE=CGI/1.1", "REQUEST_METHOD=POST",
                                       "CONTENT_TYPE=application/x-www-form-urlencoded", "CONTENT_LENGTH=" + length,
                                       "SCRIPT_NAME=/cgi-bin/" + script.filename().string(), "SERVER_PROTOCOL=HTTP/1.1",
                                       "REMOTE_ADDR=127.0.0.1", "PATH=/usr/bin:/bin",
                                       std::string("VANTREL_BENCH_MAIL_PROGRAM=") + VANTREL_DISCARD_MAIL};
            std::vector<char *> envp;
            for (const auto &e : env)
                envp.push_back(const_cast<char *>(e.c_str()));
            envp.push_back(nullptr);
            char *argv[] = {const_cast<char *>(script.c_str()), nullptr};
            execve(script.c_str(), argv, envp.data());
        },
        sample);
}

std::string readAll(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int fail(const std::string &why)
{
    std::fprintf(stderr, "%s\n", why.c_str());
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    int runs = 51;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0)
            runs = 31;
        else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
    }

    char pattern[] = "/tmp/vantrel-bench-script-XXXXXX";
    if (!mkdtemp(pattern))
        return fail("no temporary folder");
    const fs::path folder = pattern;
    for (const char *f : {"header.txt", "footer.txt", "mailer.cgi"})
        fs::copy_file(fs::path(VANTREL_DATA_DIR) / f, folder / f);

    // The script as an author would save it, with the mail program pointed at the sink.
    vantrel::TemplateSet set;
    if (!vantrel::loadTemplates(set, folder.string()).ok)
        return fail("the templates did not load");
    auto values = vantrel::valuesAfterLoad(set);
    values.recipient = "site\\@example.nl";
    values.mailProgram = VANTREL_DISCARD_MAIL;
    values.title = "formulier";
    const auto saved = vantrel::saveScript(set, values, folder.string());
    if (!saved.ok)
        return fail(saved.message() + " (" + saved.detail + ")");

    const fs::path scripts[] = {saved.path, VANTREL_MINIMAL_CGI};
    const char *names[] = {"generated script", "minimal core-Perl CGI"};
    const fs::path bodyFile = folder / "body", out = folder / "page";
    std::ofstream(bodyFile, std::ios::binary) << kBody;

    // Each must really have taken the post; a benchmark of an error page says nothing.
    for (int which = 0; which < 2; ++which) {
        Sample s;
        if (!runOnce(scripts[which], bodyFile, out, s))
            return fail(std::string(names[which]) + " did not run cleanly");
        const std::string page = readAll(out);
        if (page.find("Status: 200") == std::string::npos || page.find(vantrel::designed::kThanks) == std::string::npos)
            return fail(std::string(names[which]) + " did not answer with its thanks page:\n" + page);
    }

    std::vector<double> seconds[2];
    std::vector<long> peaks[2];
    for (int r = 0; r < runs; ++r)
        for (int which = 0; which < 2; ++which) {
            Sample s;
            if (!runOnce(scripts[which], bodyFile, out, s))
                return fail(std::string(names[which]) + " failed in run " + std::to_string(r + 1));
            seconds[which].push_back(s.seconds);
            peaks[which].push_back(s.peakKiB);
        }
    fs::remove_all(folder);

    const double timeRatio = median(seconds[0]) / median(seconds[1]);
    const double peakRatio = static_cast<double>(median(peaks[0])) / static_cast<double>(median(peaks[1]));
    std::printf("one urlencoded post as a CGI process, median of %d runs each\n", runs);
    for (int which = 0; which < 2; ++which)
        std::printf("  %-22s %8.2f ms  %8ld KiB peak\n", names[which], median(seconds[which]) * 1e3,
                    median(peaks[which]));
    std::printf("  wall time ratio %.2f (target 1.20 or less)%s\n", timeRatio, timeRatio <= 1.2 ? "" : "  MISSED");
    std::printf("  peak memory ratio %.2f (target 1.10 or less)%s\n", peakRatio, peakRatio <= 1.1 ? "" : "  MISSED");
    return 0;
}
