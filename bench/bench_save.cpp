// A Save on large templates beside a plain file-to-file copy of the same bytes.
// Target: within 3x of the copy, and linear in the template's size.
#include "generator/script_writer.h"
#include "generator/template_set.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace vantrel;

namespace {

constexpr std::size_t kMB = 1024 * 1024;

// Returns exactly `bytes` bytes: whole lines of 75 bytes, then dots for what is left. filler(200,
// 'h') gives two lines (150 bytes) and 50 dots, with no line break at the end.
std::string filler(std::size_t bytes, char tag)
{
    std::string line = "# ";
    line += tag;
    line += " a line of the page text that fills the template up to its size........\n";
    std::string out;
    out.reserve(bytes + line.size());
    while (out.size() + line.size() <= bytes)
        out += line;
    out.append(bytes - out.size(), '.');
    return out;
}

// A template of `total` bytes whose header and footer each take a tenth of it,
// with the placeholders spread between them as in the shipped template.
struct Fixture {
    fs::path dir;
    TemplateSet set;
    FormValues values;
    std::size_t bytes = 0;

    explicit Fixture(std::size_t total)
    {
        // mkdtemp writes the folder's real name over the X's, so it needs a writable array here.
        char name[] = "/tmp/vantrel-bench-XXXXXX";
        dir = ::mkdtemp(name);
        const std::string header = "<html>\n" + filler(total / 10, 'h');
        const std::string footer = filler(total / 10, 'f') + "</html>\n";
        const std::string placeholders =
            "my $to = 'webmaster\\@example.com';\n$recipient = \"webmaster\\@example.com\";\n"
            "Form Results\nBDank u wel voor uw medewerking.\n12.0\n/usr/sbin/sendmail\nwww.example.com\n"
            "a090\nb090\nc090\n'email','name'\na080\na070\n";
        // The 16 is the length of the "#!/usr/bin/perl" line with its line break, so the parts of
        // the template add up to exactly `total`. The subtraction is unsigned: `total` has to be
        // larger than the fixed parts together, or it wraps.
        const std::size_t rest = total - header.size() - footer.size() - placeholders.size() - 16;
        const std::string tmpl =
            "#!/usr/bin/perl\n" + header + filler(rest / 2, 'a') + placeholders + filler(rest - rest / 2, 'b') + footer;
        // Each stream is a temporary that closes at the end of its statement, so the three files
        // are complete before loadTemplates runs.
        std::ofstream(dir / kHeaderFile, std::ios::binary) << header;
        std::ofstream(dir / kFooterFile, std::ios::binary) << footer;
        std::ofstream(dir / kTemplateFile, std::ios::binary) << tmpl;
        bytes = tmpl.size();
        if (!loadTemplates(set, dir.string()).ok)
            std::abort();
        values = valuesAfterLoad(set);
        values.editedHeader = "<html><body>\n";
        values.editedFooter = "</body></html>\n";
        values.title = "bench";
        values.reply = values.showValues = true;
    }
    ~Fixture() { fs::remove_all(dir); }
};

// Builds the template of a size at its first use and keeps it, so that both benchmarks work on the
// same bytes in the same folder. The map is destroyed when the program exits normally, and the
// fixtures then remove their folders.
Fixture &fixture(std::size_t mb)
{
    static std::map<std::size_t, std::unique_ptr<Fixture>> cache;
    auto &f = cache[mb];
    if (!f)
        f = std::make_unique<Fixture>(mb * kMB);
    return *f;
}

void BM_Save(benchmark::State &state)
{
    // Fetched before the loop, which keeps building and loading the template out of the measured
    // time.
    auto &f = fixture(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto outcome = saveScript(f.set, f.values, f.dir.string());
        if (!outcome.ok)
            state.SkipWithError(outcome.detail.c_str());
    }
    // Counts the template's bytes, not those of the saved script, so that the rate compares with
    // BM_Copy's.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes));
}

// The same bytes read from one file and written to another, flushed to disk like the Save.
void BM_Copy(benchmark::State &state)
{
    auto &f = fixture(static_cast<std::size_t>(state.range(0)));
    const std::string from = (f.dir / kTemplateFile).string();
    const std::string to = (f.dir / "copy.cgi").string();
    // Reads go in blocks of 64 KiB: a 1 MB template takes 16 full ones, and one more read that
    // returns 0 ends the loop.
    std::vector<char> buf(1 << 16);
    for (auto _ : state) {
        const int in = ::open(from.c_str(), O_RDONLY);
        const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ssize_t n;
        while ((n = ::read(in, buf.data(), buf.size())) > 0)
            if (::write(out, buf.data(), static_cast<std::size_t>(n)) != n)
                state.SkipWithError("short write");
        ::fdatasync(out);
        ::close(in);
        ::close(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes));
}

// Collects the times so that the ratios can be printed after the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // The key is the benchmark's name without the suffix of an aggregate, such as BM_Save/10, so a
    // median that comes after its single runs replaces them. A failed run leaves no time behind.
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // A single run, or the median of repetitions.
        for (const auto &r : runs)
            if (!r.error_occurred &&
                (r.run_type == Run::RT_Iteration || (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")))
                times[r.run_name.str()] = r.GetAdjustedRealTime();
    }
    // Real time by benchmark name, in milliseconds because both registrations below set that unit.
    std::map<std::string, double> times;
};

} // namespace

// The arguments are sizes in MB and become part of the names that main looks up, so its list of
// sizes has to match these.
BENCHMARK(BM_Save)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Copy)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    std::vector<char *> args(argv, argv + argc);
    // Quick: the median of three short runs, enough to show the ratios in the test suite.
    std::string quick[] = {"--benchmark_min_time=0.05", "--benchmark_repetitions=3",
                           "--benchmark_report_aggregates_only=true"};
    for (auto it = args.begin(); it != args.end();) {
        if (std::strcmp(*it, "--quick") == 0) {
            // The flag belongs to this program and is swapped for library flags before Initialize
            // reads them. The new pointers lead into `quick`, which lives until main returns.
            it = args.erase(it);
            for (auto &q : quick)
                args.push_back(q.data());
            // push_back may have moved the vector's storage and left `it` invalid, so the search
            // has to stop here.
            break;
        } else {
            ++it;
        }
    }
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nSave against a file copy of the same bytes (target: within 3x; linear in size)\n");
    double perMbAt1 = 0;
    // The 1 MB size comes first because the later lines are compared with its rate.
    for (int mb : {1, 10, 100}) {
        // A benchmark that was filtered out or failed has no entry; operator[] then gives 0 and
        // the size is skipped.
        const auto save = reporter.times["BM_Save/" + std::to_string(mb)];
        const auto copy = reporter.times["BM_Copy/" + std::to_string(mb)];
        if (save <= 0 || copy <= 0)
            continue;
        if (mb == 1)
            perMbAt1 = save;
        // With 2 ms at 1 MB and 30 ms at 10 MB, the save costs 3 ms per MB, shown as 1.50x; linear
        // growth stays near 1.00x. Without a 1 MB result this last figure is 0.00.
        std::printf("  %3d MB: save %8.2f ms, copy %8.2f ms, ratio %.2fx, save per MB %.3f ms (%.2fx the 1 MB rate)\n",
                    mb, save, copy, save / copy, save / mb, perMbAt1 > 0 ? (save / mb) / perMbAt1 : 0.0);
    }
    benchmark::Shutdown();
    return 0;
}
