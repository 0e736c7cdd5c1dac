// The script the program writes, as whole CGI processes started as a web server starts them.
//
// 1. The requests a site gets, each beside a minimal core-Perl CGI that does the least such a
//    script must do and beside the same CGI with warnings.pm loaded, in turns in the same run,
//    with the same mail program (one that drops its input): the post the served form sends
//    (its hidden fields and its time token, fetched from the script and old enough), with
//    the reply to the visitor off and on, and as JSON; the GET of the form; the form again
//    for a missing field; the copied form's post (no token); and the old usual post without
//    hidden fields, for comparison with earlier runs. Prints the medians of wall time and
//    peak memory and the ratios to both yardsticks, MISSED beside each over its target
//    (against the minimal CGI: the served form's post 1.3 in time, with the reply 1.5, the
//    others 1.5; 1.1 in memory). With --callgrind also the instructions of one run of each.
// 1b. The usual post with the sending budget's list at 0, 1,000 and 10,000 lines: the cost
//    of a line at every post, in time, memory (and instructions).
// 2. Bodies at the 1,000,000-byte cap in shapes an attacker can pick (blank runs, long lines,
//    many fields or parts, bytes to repair or escape), through a script with every option
//    that adds work (values shown, chosen recipient, reply). Prints each shape's CPU time
//    and peak memory as ratios to a plain body of letters in the same run (target: 2 or
//    less), the page's status and the mail's size against the body's. A run that goes on
//    past the time limit is killed and shown as "> N s".
//
//   bench_script [--quick] [--runs N] [--cap-runs N] [--limit SECONDS] [--only TEXT] [--callgrind]
// --runs: runs of each request (51); --cap-runs: runs of each shape (7); --limit: CPU
// seconds a run may take (10); --only: only the shapes whose name holds TEXT. --quick is 31
// runs, 3 per shape (a shape over 5x on its first run is not repeated) and 2 s.
// --callgrind: counts instructions under valgrind, when it is installed.
// Fails only when a script does not answer (no page, or a request without the page it should
// get); never on the numbers.
#include "generator/script_writer.h"
#include "vantrel_data_files.h"

#include "process_timing.h"

#include <fcntl.h>
#include <malloc.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using vantrel::bench::Ending;
using vantrel::bench::median;
using vantrel::bench::Sample;

constexpr std::size_t kCap = 1'000'000;

const std::string kBody = "name=Jan+Jansen&email=jan%40example.nl&telefoon=010-1234567"
                          "&bericht=Goedemiddag%2C%0D%0Agraag+ontvang+ik+meer+informatie+over+uw+diensten."
                          "%0D%0AMet+vriendelijke+groet%2C%0D%0AJan";

const std::string kUrlencoded = "application/x-www-form-urlencoded";

struct Request {
    std::string type = kUrlencoded;
    std::string body;
    std::string length; // CONTENT_LENGTH; the body's size when empty
    std::string method = "POST";
    std::vector<std::string> env = {}; // further variables, such as the headers a browser sends
};

// Starts `script` as a CGI process: the body on stdin from a file, the page into `out`.
// Returns the child side of the fork, for the timing helpers.
// With `errors` set, what the script writes on stderr goes there instead of the bench's own.
// With `wrapper`, the script runs under that program (its arguments first, the script last).
auto cgiChild(const fs::path &script, const Request &request, const fs::path &bodyFile, const fs::path &out,
              const fs::path &mailLog, const fs::path &errors = {}, const std::vector<std::string> &wrapper = {})
{
    return [=, type = request.type, method = request.method, extra = request.env,
            length = request.length.empty() ? std::to_string(request.body.size()) : request.length]() mutable {
        const int in = open(bodyFile.c_str(), O_RDONLY);
        const int page = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || page < 0 || dup2(in, 0) < 0 || dup2(page, 1) < 0)
            _exit(126);
        if (!errors.empty()) {
            const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (err < 0 || dup2(err, 2) < 0)
                _exit(126);
        }
        std::vector<std::string> env = {"GATEWAY_INTERFACE=CGI/1.1",
                                        "REQUEST_METHOD=" + method,
                                        "CONTENT_TYPE=" + type,
                                        "CONTENT_LENGTH=" + length,
                                        "SCRIPT_NAME=/cgi-bin/" + script.filename().string(),
                                        "SERVER_PROTOCOL=HTTP/1.1",
                                        "REMOTE_ADDR=127.0.0.1",
                                        "PATH=/usr/bin:/bin",
                                        std::string("VANTREL_BENCH_MAIL_PROGRAM=") + VANTREL_DISCARD_MAIL};
        if (!mailLog.empty())
            env.push_back("VANTREL_BENCH_MAIL_LOG=" + mailLog.string());
        env.insert(env.end(), extra.begin(), extra.end());
        std::vector<char *> envp;
        for (auto &e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> args = wrapper;
        args.push_back(script.string());
        std::vector<char *> argv;
        for (auto &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execve(argv[0], argv.data(), envp.data());
    };
}

std::string readAll(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string readHead(const fs::path &p, std::size_t bytes)
{
    std::ifstream in(p, std::ios::binary);
    std::string head(bytes, '\0');
    in.read(head.data(), static_cast<std::streamsize>(bytes));
    head.resize(static_cast<std::size_t>(in.gcount()));
    return head;
}

void writeAll(const fs::path &p, const std::string &text)
{
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

int fail(const std::string &why)
{
    std::fprintf(stderr, "%s\n", why.c_str());
    return 1;
}

// Changes settings kept by hand in a saved script through the tests' own tool for it, which
// stops when a setting is not on a line of its own (the script would then run with its own
// budget and keep its books in the home folder).
bool setSettings(const std::string &script, const std::vector<std::string> &settings)
{
    std::vector<std::string> args = {"perl", VANTREL_SET_SETTINGS, script};
    args.insert(args.end(), settings.begin(), settings.end());
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The script as an author would save it, with the mail program pointed at the sink. The
// sending budget, where the script keeps one, is `mailsPerHour` (by default more than any run
// needs), and its bookkeeping is kept in `privateDir` rather than in the home folder.
enum class Options { Plain, Reply, Every };

std::optional<fs::path> writeScript(vantrel::TemplateSet &set, const fs::path &folder, const char *title,
                                    Options options, const fs::path &privateDir,
                                    const std::string &mailsPerHour = "1_000_000_000")
{
    const bool everyOption = options == Options::Every;
    auto values = vantrel::valuesAfterLoad(set);
    values.recipient = everyOption ? "site\\@example.nl,info\\@example.nl" : "site\\@example.nl";
    values.mailProgram = VANTREL_DISCARD_MAIL;
    values.title = title;
    values.variableRecipient = values.showValues = everyOption;
    values.reply = everyOption || options == Options::Reply;
    const auto saved = vantrel::saveScript(set, values, folder.string());
    if (!saved.ok) {
        std::fprintf(stderr, "%s (%s)\n", saved.message().c_str(), saved.detail.c_str());
        return std::nullopt;
    }
    if (!setSettings(saved.path, {"MAILS_PER_HOUR=" + mailsPerHour, "PRIVATE_DIR='" + privateDir.string() + "'"}))
        return std::nullopt;
    return fs::path(saved.path);
}

// --- Bodies at the cap ------------------------------------------------------------------------

// prefix + letters + as many whole `unit`s as fit + suffix, exactly kCap bytes. The letters
// that even out the size go right after the prefix, so that the run of units keeps its ends.
std::string capped(const std::string &prefix, const std::string &unit, const std::string &suffix = "")
{
    const std::size_t room = kCap - prefix.size() - suffix.size();
    std::string body = prefix;
    body.reserve(kCap);
    body.append(room % unit.size(), 'a');
    for (std::size_t n = room / unit.size(); n > 0; --n)
        body += unit;
    return body + suffix;
}

std::string repeat(const std::string &unit, std::size_t times)
{
    std::string out;
    out.reserve(unit.size() * times);
    while (times-- > 0)
        out += unit;
    return out;
}

// The fields every accepted post carries; `bericht` comes last, open for the shape's value.
const std::string kFields = "email=jan%40example.nl&to=site%40example.nl&name=Jan&bericht=";
// The same with a short message, for shapes that put their run into another field.
const std::string kFilled = "email=jan%40example.nl&to=site%40example.nl&name=Jan&bericht=hoi";

const std::string kBoundary = "grens";
std::string part(const std::string &name, const std::string &value)
{
    return "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
}
const std::string kParts = part("email", "jan@example.nl") + part("to", "site@example.nl") + part("name", "Jan");
const std::string kLastDelimiter = "--" + kBoundary + "--\r\n";
const std::string kMultipart = "multipart/form-data; boundary=" + kBoundary;

// A multipart body whose part `name` holds `before`, units up to the cap, `after`.
Request multipartValue(const std::string &name, const std::string &before, const std::string &unit,
                       const std::string &after = "")
{
    std::string head =
        name == "email" ? part("to", "site@example.nl") + part("name", "Jan") + part("bericht", "hoi") : kParts;
    head += "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + before;
    return {kMultipart, capped(head, unit, after + "\r\n" + kLastDelimiter), ""};
}

// A multipart body of the usual parts followed by as many copies of `extra` as fit.
Request multipartMany(const std::string &extra)
{
    const std::string head = kParts + part("bericht", "hoi");
    const std::size_t times = (kCap - head.size() - kLastDelimiter.size()) / extra.size();
    return {kMultipart, head + repeat(extra, times) + kLastDelimiter, ""};
}

std::string distinctNames()
{
    std::string body = kFilled;
    for (int n = 0; body.size() + 16 < kCap; ++n)
        body += "&" + std::to_string(n) + "=";
    return body;
}

// Made when its turn comes: the bench keeps one body at a time, because a forked child starts
// with the bench's resident set and that would count in the script's peak.
using Maker = std::function<Request()>;

struct Shape {
    std::string name;
    Maker make;
    bool overBudget = false; // sent to a script whose budget is spent and whose spool is filled
};

Maker form(const std::string &prefix, const std::string &unit, const std::string &suffix = "")
{
    return [=] { return Request{kUrlencoded, capped(prefix, unit, suffix), ""}; };
}

std::vector<Shape> capShapes()
{
    // The usual fields but one, which the shape then fills.
    const std::string noEmail = "to=site%40example.nl&name=Jan&bericht=hoi&email=";
    const std::string noTo = "email=jan%40example.nl&name=Jan&bericht=hoi&to=";
    const std::string noName = "email=jan%40example.nl&to=site%40example.nl&bericht=hoi&name=";
    const std::string noMessage = "email=jan%40example.nl&to=site%40example.nl&";
    const std::string filePart =
        "--" + kBoundary + "\r\nContent-Disposition: form-data; name=a; filename=b\r\n\r\n\r\n";
    const std::string foldedHead = kParts + "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"bericht\"";
    const std::string blanks999 = repeat("+", 999);
    return {
        {"plain: one field of letters", form(kFields, "a")},
        // Long runs of blanks, inside a value and at the end of a line, in each kind of field.
        {"blanks inside email", form(noEmail + "x", "+", "x")},
        {"blanks inside to", form(noTo + "x", "+", "x")},
        {"blanks inside name", form(noName + "x", "+", "x")},
        {"blanks inside message", form(kFields + "x", "+", "x")},
        {"blanks inside a field name", form(kFilled + "&x", "+", "x=1")},
        {"blanks inside the trap field", form(kFilled + "&leeg_laten=x", "+", "x")},
        {"blank runs of 1,000 in email", form(noEmail + "x", blanks999 + "x")},
        {"message ending in blanks", form(kFields + "x", "+")},
        {"line ending in blanks", form(kFields + "x", "+", "%0Ax")},
        {"line ending in tabs", form(kFields + "x", "\t", "%0Ax")},
        {"lines ending in 1,000 blanks", form(kFields + repeat("a", 999) + "%0A", blanks999 + "%0A")},
        {"long line, blanks in other field", form(noMessage + "name=" + repeat("a", 1000) + "&bericht=x", "+")},
        // Lines and line breaks.
        {"lines of 998 bytes", form(kFields, repeat("a", 998) + "%0A")},
        {"line breaks (%0A)", form(kFields, "x%0A")},
        {"line breaks (raw LF)", form(kFields, "x\n")},
        {"line breaks (raw CR)", form(kFields, "x\r")},
        {"only line breaks (%0D%0A)", form(kFields, "%0D%0A")},
        {"one run of line breaks", form(kFields + "x", "\n", "x")},
        {"long line and many line breaks", form(noMessage + "name=" + repeat("a", 1000) + "&bericht=x", "\n", "x")},
        // Bytes to decode or repair.
        {"invalid bytes", form(kFields, "\xFF")},
        {"invalid bytes (%FF)", form(kFields, "%FF")},
        {"cut UTF-8 sequences", form(kFields, "\xE2\x82")},
        {"UTF-8 letters", form(kFields, "\xC3\xA9")},
        {"UTF-8 letters and one stray byte", form(kFields, "\xC3\xA9", "\xFF")},
        {"Windows-1252 bytes (0x80)", form(kFields, "\x80")},
        {"percent escapes", form(kFields, "%41")},
        {"broken escapes", form(kFields, "%")},
        {"equals signs", form(kFields, "=")},
        // A long line makes the mail quoted-printable; a sixth of the bytes to escape is just
        // short of where base64 would be the smaller.
        {"long line and lines of 1/6 escapes",
         form(kFields + repeat("a", 1000) + "%0A", repeat("=", 13) + repeat("a", 66) + "+\n")},
        // Markup for the pages that show the values.
        {"quotes to escape", form(kFields, "\"")},
        {"markup to escape", form(kFields, "<i>\"'")},
        {"markup to escape (%3C%26)", form(kFields, "%3C%26")},
        {"quotes on the missing page", form(noMessage + "naam=", "\"")},
        // Many fields (far more than the script takes).
        {"500,000 fields", form(kFilled + "&", "a&")},
        {"333,000 empty values", form(kFilled + "&", "a=&")},
        {"500,000 empty names", form(kFilled + "&", "=&")},
        {"1,000,000 separators", form(kFilled, "&")},
        {"distinct field names",
         [] {
             return Request{kUrlencoded, distinctNames(), ""};
         }},
        {"many email fields", form(kFilled + "&", "email=x&")},
        {"many to fields", form(kFilled + "&", "to=x&")},
        {"many fields, missing page", form(noMessage, "a=&")},
        {"long field name", form(kFilled + "&", "a", "=x")},
        {"long field name of escapes", form(kFilled + "&", "%41", "=x")},
        // Multipart bodies.
        {"multipart: one part of letters", [] { return multipartValue("bericht", "", "a"); }},
        {"multipart: 20,000 parts", [] { return multipartMany(part("a", "")); }},
        {"multipart: 20,000 file parts", [=] { return multipartMany(filePart); }},
        {"multipart: blanks inside email", [] { return multipartValue("email", "x", " ", "x"); }},
        {"multipart: line ending in blanks", [] { return multipartValue("bericht", "x", " ", "\nx"); }},
        {"multipart: quotes", [] { return multipartValue("bericht", "", "\""); }},
        {"multipart: invalid bytes", [] { return multipartValue("bericht", "", "\xFF"); }},
        {"multipart: near-delimiters", [] { return multipartValue("bericht", "", "\r\n-"); }},
        {"multipart: folded part head",
         [=] {
             return Request{kMultipart, capped(foldedHead, "\r\n ", "\r\n\r\nx\r\n" + kLastDelimiter), ""};
         }},
        // Not the body but what the script keeps: a flood of small posts over the budget fills
        // the spool, and every request over the budget looks at it.
        {"small post over budget, 4,000 spooled",
         [] {
             return Request{kUrlencoded, kFilled, ""};
         },
         true},
        // A header rather than a body: the script reads CONTENT_LENGTH as it was passed on.
        {"Content-Length with inner blanks",
         [] {
             return Request{kUrlencoded, kFilled, "1" + std::string(100'000, ' ') + "1"};
         }},
    };
}

struct Result {
    std::vector<double> cpu;
    std::vector<long> peak;
    bool timedOut = false;
    std::string status;
    double mailRatio = 0; // bytes to the mail program per body byte; 0 when nothing was sent
};

std::string statusOf(const std::string &page)
{
    if (page.rfind("Status: ", 0) == 0)
        return page.substr(8, 3);
    return page.find("\r\n\r\n") != std::string::npos || page.find("\n\n") != std::string::npos ? "200" : "";
}

double mailBytes(const fs::path &log)
{
    std::ifstream in(log);
    double total = 0, size = 0;
    bool any = false;
    while (in >> size) {
        total += size;
        any = true;
    }
    return any ? total : 0;
}

// The spool as a flood of small posts over the budget leaves it, short of its byte limit:
// messages of a few hundred bytes under numbers of the script's own form.
void fillSpool(const fs::path &spool)
{
    constexpr int kSpooled = 4000;
    fs::create_directories(spool);
    for (const fs::path &dir : {spool.parent_path(), spool})
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
    const std::string message = "To: site@example.nl\nSubject: Formulier\n\n" + std::string(550, 'x') + "\n";
    const char digits[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    for (int n = 0; n < kSpooled; ++n) {
        std::string number;
        for (int k = 0, rest = n; k < 8; ++k, rest /= 32)
            number += digits[rest % 32];
        number.insert(4, 1, '-');
        writeAll(spool / (number + ".eml"), message);
    }
}

// Each shape in turns with the plain body, so that both see the same machine. In quick mode a
// shape that costs more than kSettled times the plain body on its first run is not repeated:
// more runs would not change what it shows.
constexpr double kSettled = 5;
constexpr std::size_t kPlainEvery = 4;

int benchCapShapes(const fs::path &script, const fs::path &spentScript, const fs::path &folder, int runs, double limit,
                   bool quick, const std::string &only)
{
    std::vector<Shape> shapes = capShapes();
    shapes.erase(std::remove_if(shapes.begin() + 1, shapes.end(),
                                [&](const Shape &s) { return s.name.find(only) == std::string::npos; }),
                 shapes.end());
    std::vector<Result> results(shapes.size());
    const fs::path bodyFile = folder / "cap-body", out = folder / "cap-page", mailLog = folder / "cap-mails",
                   errors = folder / "cap-stderr";

    // One run of shape i; an empty string, or why the bench must stop.
    const auto runShape = [&](std::size_t i, int r) -> std::string {
        Result &res = results[i];
        Request request = shapes[i].make();
        writeAll(bodyFile, request.body);
        const std::size_t bodySize = request.body.size();
        if (request.length.empty())
            request.length = std::to_string(bodySize);
        std::string().swap(request.body);
        fs::remove(mailLog);
        Sample s;
        const Ending ending = vantrel::bench::timeProcessWithin(
            cgiChild(shapes[i].overBudget ? spentScript : script, request, bodyFile, out, mailLog, errors), limit, s);
        if (ending == Ending::TimedOut) {
            res.timedOut = true;
            return {};
        }
        const std::string status = statusOf(readHead(out, 64));
        if (ending != Ending::Exited || status.empty())
            return "the script did not answer the shape \"" + shapes[i].name + "\" (run " + std::to_string(r + 1) +
                   "):\n" + readHead(out, 2000) + "\nstderr:\n" + readHead(errors, 2000);
        // The yardstick must be a post the script takes, or the ratios mean nothing.
        if (i == 0 &&
            (status != "200" || readHead(out, 64 * 1024).find(vantrel::designed::kThanks) == std::string::npos))
            return "the script did not take the plain body:\n" + readHead(out, 2000);
        res.cpu.push_back(s.cpuSeconds);
        res.peak.push_back(s.peakKiB);
        if (res.status.empty()) {
            res.status = status;
            res.mailRatio = mailBytes(mailLog) / static_cast<double>(bodySize);
        }
        return {};
    };

    for (int r = 0; r < runs; ++r) {
        for (std::size_t i = 0; i < shapes.size(); ++i) {
            const Result &res = results[i];
            if (res.timedOut || (r > 0 && quick && i > 0 && res.cpu.front() > kSettled * results[0].cpu.front()))
                continue;
            // The plain body again every few shapes: on a busy machine its median then stands
            // for the whole run rather than for a moment of it.
            std::string stop = i % kPlainEvery == 0 && i > 0 ? runShape(0, r) : std::string();
            if (stop.empty())
                stop = runShape(i, r);
            if (!stop.empty())
                return fail(stop);
        }
    }

    const Result &plain = results[0];
    if (plain.timedOut)
        return fail("the plain body took longer than the time limit");
    const double plainCpu = median(plain.cpu);
    const double plainPeak = static_cast<double>(median(plain.peak));
    std::printf("\nbodies at the %zu-byte cap as CGI processes (every option on), median of up to %d runs each,\n"
                "%.0f s CPU limit per run; CPU = user+sys, peak = max resident set, both against the plain body\n",
                kCap, runs, limit);
    std::printf("  %-36s %6s %10s %7s %10s %7s %6s %5s\n", "shape", "status", "CPU ms", "xplain", "peak KiB", "xplain",
                "mail", "runs");
    std::size_t missed = 0, bigMails = 0;
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const Result &res = results[i];
        if (res.timedOut) {
            std::printf("  %-36s %6s %10s %7s %10s %7s %6s %5zu  MISSED\n", shapes[i].name.c_str(), "-",
                        ("> " + std::to_string(static_cast<int>(limit)) + " s").c_str(),
                        ("> " + std::to_string(static_cast<int>(limit / plainCpu))).c_str(), "-", "-", "-",
                        res.cpu.size() + 1);
            ++missed;
            continue;
        }
        const double cpuRatio = median(res.cpu) / plainCpu;
        const double peakRatio = static_cast<double>(median(res.peak)) / plainPeak;
        const bool over = cpuRatio > 2 || peakRatio > 2, bigMail = res.mailRatio > 2.1;
        missed += over;
        bigMails += bigMail;
        char mail[16] = "-";
        if (res.mailRatio > 0)
            std::snprintf(mail, sizeof mail, "%.1fx", res.mailRatio);
        std::printf("  %-36s %6s %10.1f %7.2f %10ld %7.2f %6s %5zu%s%s\n", shapes[i].name.c_str(), res.status.c_str(),
                    median(res.cpu) * 1e3, cpuRatio, median(res.peak), peakRatio, mail, res.cpu.size(),
                    over ? "  MISSED" : "", bigMail ? "  MAIL" : "");
    }
    std::printf("  %zu of %zu shapes within 2x of the plain body in CPU and memory (target: all)\n",
                shapes.size() - missed, shapes.size());
    std::printf("  mail = bytes handed to the mail program (form mail and reply) per body byte;\n"
                "  %zu shapes (marked MAIL) make mail over 2.1 times the body (target: none, about twice at most)\n",
                bigMails);
    return 0;
}

// The minimal CGI as it was first measured, with warnings.pm loaded, which the script avoids:
// written beside the other scripts, so that both yardsticks are measured in the same run.
std::optional<fs::path> minimalWithWarningsPm(const fs::path &folder)
{
    std::string text = readAll(VANTREL_MINIMAL_CGI);
    const std::string strict = "use strict;\n";
    const auto at = text.find(strict);
    if (at == std::string::npos)
        return std::nullopt;
    text.insert(at + strict.size(), "use warnings;\n");
    const fs::path path = folder / "minimal_warnings_pm.pl";
    writeAll(path, text);
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    return path;
}

// --- Requests as the served form sends them ----------------------------------------------------

std::string urlencoded(const std::string &text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~')
            out += static_cast<char>(c);
        else
            out += {'%', hex[c >> 4], hex[c & 15]};
    }
    return out;
}

// The value of attribute `name` in the tag `tag`, or nothing.
std::optional<std::string> attributeOf(const std::string &tag, const std::string &name)
{
    const std::string key = " " + name + "=\"";
    const auto at = tag.find(key);
    if (at == std::string::npos)
        return std::nullopt;
    const auto from = at + key.size(), to = tag.find('"', from);
    return to == std::string::npos ? std::nullopt : std::optional(tag.substr(from, to - from));
}

// The field that carries the served form's time token; the script signs it and takes it once.
const std::string kTokenField = "form_time";

// The value of field `name` in the urlencoded `body`, as it stands there; empty when none.
std::string valueIn(const std::string &body, const std::string &name)
{
    for (std::size_t from = 0; from <= body.size();) {
        const auto to = std::min(body.find('&', from), body.size());
        if (body.compare(from, name.size() + 1, name + "=") == 0)
            return body.substr(from + name.size() + 1, to - from - name.size() - 1);
        from = to + 1;
    }
    return {};
}

// The served form filled in as a browser posts it, in page order: the visitor's fields with
// the values of `visitor` (`leftEmpty` empty), the trap field empty, the hidden ones as served.
struct FilledIn {
    std::string body;
    std::string withoutToken; // the copied form, which carries no token
    std::string token;
};

std::optional<FilledIn> filledIn(const std::string &page, const std::string &leftEmpty = "",
                                 const std::string &visitor = kBody)
{
    FilledIn form;
    for (auto at = page.find('<'); at != std::string::npos; at = page.find('<', at + 1)) {
        const std::string tag = page.substr(at, page.find('>', at) - at);
        const auto name = attributeOf(tag, "name");
        if (!name || (tag.rfind("<input ", 0) != 0 && tag.rfind("<textarea ", 0) != 0 && tag.rfind("<select ", 0) != 0))
            continue;
        const bool hidden = attributeOf(tag, "type") == "hidden", trap = attributeOf(tag, "tabindex") == "-1";
        const std::string value = hidden                       ? urlencoded(attributeOf(tag, "value").value_or(""))
                                  : trap || *name == leftEmpty ? ""
                                                               : valueIn(visitor, *name);
        const std::string pair = urlencoded(*name) + "=" + value;
        form.body += (form.body.empty() ? "" : "&") + pair;
        if (*name == kTokenField)
            form.token = value;
        else
            form.withoutToken += (form.withoutToken.empty() ? "" : "&") + pair;
    }
    if (form.token.empty())
        return std::nullopt;
    return form;
}

// A page as the script answered it: its text, or why there is none.
struct Answer {
    bool ran = false;
    std::string page;
};

// Copies of one script, each with a private folder of its own, and a served form's token for
// each: a token sends one message, and the forms served in one second by one folder carry the
// same token, so every run of a case that uses one up needs a folder of its own. Each folder
// first takes one post of a form served a second earlier, as a site's folder has taken posts
// before: the first post into a folder makes its files, which later ones do not.
struct Pool {
    std::vector<fs::path> scripts;
    std::vector<fs::path> folders;   // the private folder of each copy
    std::vector<std::string> bodies; // the post each copy's served form sends
    std::vector<std::string> first;  // the post that makes the folder's files
};

std::optional<std::string> servedForm(const fs::path &script, const fs::path &folder, const std::string &leftEmpty,
                                      const std::string &visitor = kBody)
{
    const fs::path out = folder / "pool-page", empty = folder / "pool-body";
    writeAll(empty, "");
    Sample s;
    if (!vantrel::bench::timeProcess(cgiChild(script, Request{"", "", "0", "GET"}, empty, out, {}), s)) {
        std::fprintf(stderr, "%s did not serve its form:\n%s\n", script.c_str(), readAll(out).c_str());
        return std::nullopt;
    }
    const auto form = filledIn(readAll(out), leftEmpty, visitor);
    if (!form) {
        std::fprintf(stderr, "the form %s served has no time token:\n%s\n", script.c_str(), readAll(out).c_str());
        return std::nullopt;
    }
    return form->body;
}

std::optional<Pool> makePool(const fs::path &script, const fs::path &folder, const std::string &name, int size,
                             const std::string &leftEmpty = "")
{
    Pool pool;
    const std::string text = readAll(script);
    for (int n = 0; n < size; ++n) {
        const fs::path copy = folder / (name + "-" + std::to_string(n) + ".cgi");
        const fs::path privateDir = folder / (name + "-private-" + std::to_string(n));
        writeAll(copy, text);
        fs::permissions(copy, fs::perms::owner_all);
        if (!setSettings(copy.string(), {"PRIVATE_DIR='" + privateDir.string() + "'"}))
            return std::nullopt;
        pool.folders.push_back(privateDir);
        // From another visitor, who has had the one reply an address gets.
        const auto body = servedForm(copy, folder, "", "name=Piet&email=piet%40example.nl&bericht=Hallo");
        if (!body)
            return std::nullopt;
        pool.scripts.push_back(copy);
        pool.first.push_back(*body);
    }
    sleep(1);
    for (const auto &copy : pool.scripts) {
        const auto body = servedForm(copy, folder, leftEmpty);
        if (!body)
            return std::nullopt;
        pool.bodies.push_back(*body);
    }
    return pool;
}

// Sends each folder of the pool its first post, once the forms are old enough.
bool firstPosts(const Pool &pool, const fs::path &folder)
{
    const fs::path body = folder / "first-body", out = folder / "first-page";
    for (std::size_t n = 0; n < pool.scripts.size(); ++n) {
        writeAll(body, pool.first[n]);
        Sample s;
        const Request post{kUrlencoded, pool.first[n], "", "POST"};
        if (!vantrel::bench::timeProcess(cgiChild(pool.scripts[n], post, body, out, {}), s) ||
            readAll(out).find(vantrel::designed::kThanks) == std::string::npos) {
            std::fprintf(stderr, "%s did not take its first post:\n%s\n", pool.scripts[n].c_str(),
                         readAll(out).c_str());
            return false;
        }
    }
    return true;
}

// One request of the report, sent in turns with the others. `run` is the run's number: 0 for
// the check, 1 up to the runs for the timed ones, one more for the count of instructions.
struct Case {
    std::string name;
    std::function<std::pair<fs::path, Request>(int run)> request;
    std::vector<std::string> expected; // texts the page must hold
    // Mails handed to the mail program: a page that thanks without sending says nothing.
    int mails = 0;
    double timeTarget = 0;                    // against the minimal CGI; 0 for none
    std::function<void(int run)> before = {}; // puts the private folder as each run must find it
};

// Empties the sending budget's list of a folder that takes a post at every run, so that every
// case posts to a list of the same length (the budget list shows what its length costs).
void emptyList(const fs::path &file)
{
    std::error_code ignored;
    if (fs::exists(file, ignored))
        fs::resize_file(file, 0, ignored);
}

// Changes a list of the private folder in place, as the script keeps it: its own file, for it
// takes no file it did not make. A folder without the list stays as it is.
void refill(const fs::path &file, const std::string &text)
{
    std::error_code ignored;
    if (fs::exists(file, ignored))
        writeAll(file, text);
}

// The sending budget's list of `lines` mails sent this hour.
void fillList(const fs::path &file, std::size_t lines)
{
    refill(file, repeat(std::to_string(std::time(nullptr) - 600) + "\n", lines));
}

// The list of used tokens of `lines` forms served two hours ago.
void fillTokens(const fs::path &file, std::size_t lines)
{
    const std::string served = std::to_string(std::time(nullptr) - 7200) + "-";
    std::string text;
    text.reserve(lines * 44);
    char mark[40];
    for (std::size_t n = 0; n < lines; ++n) {
        std::snprintf(mark, sizeof mark, "%032zx\n", n);
        text += served + mark;
    }
    refill(file, text);
}

// A reply list of `lines` replies to other visitors over the last day, in the order of time.
void fillReplies(const fs::path &file, std::size_t lines)
{
    const long long now = std::time(nullptr);
    std::string text;
    text.reserve(lines * 117);
    char note[160];
    for (std::size_t n = 0; n < lines; ++n) {
        const long long at = now - 80'000 + static_cast<long long>(n * 70'000 / (lines + 1));
        std::snprintf(note, sizeof note, "%lld %064zx %016zx %016zx\n", at, n, n, n);
        text += note;
    }
    refill(file, text);
}

struct Measured {
    std::vector<double> seconds;
    std::vector<long> peaks;
    double instructions = 0; // 0 when not counted
};

// Where valgrind is, when --callgrind asks for instruction counts.
std::string valgrindPath()
{
    for (const char *dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        const fs::path p = fs::path(dir) / "valgrind";
        if (access(p.c_str(), X_OK) == 0)
            return p.string();
    }
    return {};
}

// Instructions of one run under callgrind, from the totals line of its output; 0 when unknown.
double countInstructions(const std::string &valgrind, const fs::path &script, const Request &request,
                         const fs::path &folder)
{
    const fs::path body = folder / "cg-body", out = folder / "cg-page", counts = folder / "cg-out";
    writeAll(body, request.body);
    fs::remove(counts);
    Sample s;
    const std::vector<std::string> wrapper = {valgrind, "-q", "--tool=callgrind",
                                              "--callgrind-out-file=" + counts.string()};
    if (!vantrel::bench::timeProcess(cgiChild(script, request, body, out, {}, folder / "cg-stderr", wrapper), s))
        return 0;
    std::ifstream in(counts);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("summary: ", 0) == 0 || line.rfind("totals: ", 0) == 0)
            return std::atof(line.c_str() + line.find(' ') + 1);
    return 0;
}

// Each case in turns, so that all see the same machine; checks that each really answered.
std::optional<std::vector<Measured>> measure(const std::vector<Case> &cases, const fs::path &folder, int runs,
                                             const std::string &valgrind)
{
    const fs::path bodyFile = folder / "body", out = folder / "page", errors = folder / "stderr",
                   mailLog = folder / "mails";
    std::vector<Measured> measured(cases.size());
    const auto runOnce = [&](std::size_t i, int run, Sample &s) -> bool {
        const auto [script, request] = cases[i].request(run);
        writeAll(bodyFile, request.body);
        if (cases[i].before)
            cases[i].before(run);
        fs::remove(mailLog);
        const bool exited = vantrel::bench::timeProcess(cgiChild(script, request, bodyFile, out, mailLog, errors), s);
        // A benchmark of an error page says nothing.
        const std::string page = readAll(out);
        bool answered = exited;
        for (const auto &text : cases[i].expected)
            answered = answered && page.find(text) != std::string::npos;
        std::ifstream log(mailLog);
        const auto mails = std::count(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>(), '\n');
        // What the script logs is a fault here: a private file it would not take, a budget
        // it could not keep.
        const std::string logged = readHead(errors, 2000);
        if (answered && !logged.empty()) {
            std::fprintf(stderr, "%s wrote to the error log:\n%s\n", cases[i].name.c_str(), logged.c_str());
            answered = false;
        }
        if (answered && mails != cases[i].mails) {
            std::fprintf(stderr, "%s handed %d mails to the mail program instead of %d\n", cases[i].name.c_str(),
                         static_cast<int>(mails), cases[i].mails);
            answered = false;
        }
        if (!answered)
            std::fprintf(stderr, "%s did not answer as it should (run %d):\n%s\nstderr:\n%s\n", cases[i].name.c_str(),
                         run, page.c_str(), readHead(errors, 2000).c_str());
        return answered;
    };
    for (int run = 0; run <= runs; ++run)
        for (std::size_t i = 0; i < cases.size(); ++i) {
            Sample s;
            if (!runOnce(i, run, s))
                return std::nullopt;
            if (run > 0) {
                measured[i].seconds.push_back(s.seconds);
                measured[i].peaks.push_back(s.peakKiB);
            }
        }
    if (!valgrind.empty())
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const auto [script, request] = cases[i].request(runs + 1);
            if (cases[i].before)
                cases[i].before(runs + 1);
            measured[i].instructions = countInstructions(valgrind, script, request, folder);
        }
    return measured;
}

std::string ratioColumn(double ratio, double target)
{
    char text[48];
    if (target > 0)
        std::snprintf(text, sizeof text, "%5.2f (%.1f)%-7s", ratio, target, ratio > target ? " MISSED" : "");
    else
        std::snprintf(text, sizeof text, "%5.2f%13s", ratio, "");
    return text;
}

constexpr double kPeakTarget = 1.1;

// The requests a site really gets beside the minimal CGI (the first case) and the same with
// warnings.pm (the second); ratios to both, targets against the first.
void reportRequests(const std::vector<Case> &cases, const std::vector<Measured> &m, int runs)
{
    std::printf("requests as CGI processes in turns, medians of %d runs each; ratios to the minimal CGI\n"
                "(target in brackets) and to the same with warnings.pm (x warn)\n",
                runs);
    std::printf("  %-40s %8s %8s  %-18s %-18s %8s %8s\n", "request", "wall ms", "peak KiB", "time x minimal",
                "peak x minimal", "t x warn", "p x warn");
    const double baseTime = median(m[0].seconds), warnTime = median(m[1].seconds);
    const double basePeak = static_cast<double>(median(m[0].peaks)), warnPeak = static_cast<double>(median(m[1].peaks));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const double t = median(m[i].seconds), p = static_cast<double>(median(m[i].peaks));
        const bool yardstick = i < 2;
        std::printf("  %-40s %8.2f %8.0f  %s %s %8.2f %8.2f\n", cases[i].name.c_str(), t * 1e3, p,
                    ratioColumn(t / baseTime, yardstick ? 0 : cases[i].timeTarget).c_str(),
                    ratioColumn(p / basePeak, yardstick ? 0 : kPeakTarget).c_str(), t / warnTime, p / warnPeak);
    }
    if (m[0].instructions <= 0)
        return;
    std::printf("instructions of one run of each under callgrind (the script's own process)\n");
    std::printf("  %-40s %10s %9s %7s\n", "request", "M instr", "x minimal", "x warn");
    for (std::size_t i = 0; i < cases.size(); ++i)
        std::printf("  %-40s %10.1f %9.2f %7.2f\n", cases[i].name.c_str(), m[i].instructions / 1e6,
                    m[i].instructions / m[0].instructions, m[i].instructions / m[1].instructions);
}

int benchRequests(vantrel::TemplateSet &set, const fs::path &usual, const fs::path &folder, int runs,
                  const std::string &valgrind)
{
    const auto withWarningsPm = minimalWithWarningsPm(folder);
    if (!withWarningsPm)
        return fail("the minimal CGI has no \"use strict;\" line to add warnings.pm after");
    const auto replying = writeScript(set, folder, "antwoord", Options::Reply, folder / "reply-private");
    if (!replying)
        return 1;
    // Every form fetched first, as a browser would fetch it, then one wait until the tokens are
    // as old as a person needs to fill in a form.
    const int poolSize = runs + 2;
    const auto served = makePool(usual, folder, "served", poolSize);
    const auto reply = makePool(*replying, folder, "reply", poolSize);
    const auto json = makePool(usual, folder, "json", poolSize);
    const auto again = makePool(usual, folder, "again", 1, "email");
    if (!served || !reply || !json || !again)
        return 1;
    const Request getForm{"", "", "0", "GET"};
    writeAll(folder / "get-body", "");
    std::string copied;
    {
        Sample s;
        if (!vantrel::bench::timeProcess(cgiChild(usual, getForm, folder / "get-body", folder / "page", {}), s))
            return fail("the script did not serve its form");
        const auto form = filledIn(readAll(folder / "page"));
        if (!form)
            return fail("the script's form has no time token:\n" + readAll(folder / "page"));
        copied = form->withoutToken;
    }
    sleep(4);
    for (const Pool *pool : {&*served, &*reply, &*json, &*again})
        if (!firstPosts(*pool, folder))
            return 1;

    const std::string thanks = vantrel::designed::kThanks, form = "<form method=\"post\"";
    const auto post = [](const std::string &body, std::vector<std::string> env = {}) {
        return Request{kUrlencoded, body, "", "POST", std::move(env)};
    };
    const auto fixed = [](const fs::path &script, const Request &request) {
        return [=](int) { return std::pair(script, request); };
    };
    const auto fromPool = [](const Pool &pool, const std::vector<std::string> &env = {}) {
        return [&pool, env](int run) {
            const auto n = static_cast<std::size_t>(run);
            return std::pair(pool.scripts[n], Request{kUrlencoded, pool.bodies[n], "", "POST", env});
        };
    };
    const fs::path usualList = fs::path(usual).parent_path() / "private" / "sent";
    const auto emptyUsual = [=](int) { emptyList(usualList); };
    const std::vector<Case> cases = {
        {"minimal core-Perl CGI", fixed(VANTREL_MINIMAL_CGI, post(kBody)), {thanks}, 1},
        {"the same with warnings.pm", fixed(*withWarningsPm, post(kBody)), {thanks}, 1},
        {"served form's post, reply off", fromPool(*served), {"Status: 200", thanks}, 1, 1.3},
        {"served form's post, reply on", fromPool(*reply), {"Status: 200", thanks}, 2, 1.5},
        {"served form (a GET)", fixed(usual, getForm), {"Status: 200", form}, 0, 1.5},
        {"form again (a required field missing)",
         fixed(again->scripts[0], post(again->bodies[0])),
         {form, "aria-invalid=\"true\""},
         0,
         1.5},
        {"served form's post as JSON", fromPool(*json, {"HTTP_ACCEPT=application/json"}), {"\"ok\":true"}, 1, 1.5},
        {"copied form (no token)", fixed(usual, post(copied)), {"Status: 200", thanks}, 1, 1.5, emptyUsual},
        {"old usual post (no hidden fields)", fixed(usual, post(kBody)), {"Status: 200", thanks}, 1, 0, emptyUsual},
    };
    const auto measured = measure(cases, folder, runs, valgrind);
    if (!measured)
        return 1;
    reportRequests(cases, *measured, runs);
    return 0;
}

// What a line of a list kept in the private folder costs at every request: the cases are the
// same request with the list at each of `sizes` lines.
void reportListLengths(const char *title, const std::vector<Case> &cases, const std::vector<std::size_t> &sizes,
                       const std::vector<Measured> &m, int runs)
{
    std::printf("\n%s, medians of %d runs\n", title, runs);
    std::printf("  %-14s %8s %8s %14s %14s%s\n", "list", "wall ms", "peak KiB", "us per line", "bytes per line",
                m[0].instructions > 0 ? "   M instr  instr per line" : "");
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const double t = median(m[i].seconds), p = static_cast<double>(median(m[i].peaks));
        const double lines = static_cast<double>(sizes[i]);
        std::printf("  %-14s %8.2f %8.0f", cases[i].name.c_str(), t * 1e3, p);
        if (i == 0)
            std::printf(" %14s %14s", "-", "-");
        else
            std::printf(" %14.3f %14.1f", (t - median(m[0].seconds)) * 1e6 / lines,
                        (p - static_cast<double>(median(m[0].peaks))) * 1024 / lines);
        if (m[i].instructions > 0) {
            std::printf("   %7.1f", m[i].instructions / 1e6);
            if (i > 0)
                std::printf("  %14.0f", (m[i].instructions - m[0].instructions) / lines);
        }
        std::printf("\n");
    }
}

// The usual post to a folder whose sending budget's list holds more and more lines: what a
// line costs at every post, which should not grow with the list.
int benchBudgetList(vantrel::TemplateSet &set, const fs::path &folder, int runs, const std::string &valgrind)
{
    const auto script = writeScript(set, folder, "budget", Options::Plain, folder / "budget-private");
    if (!script)
        return 1;
    const fs::path list = folder / "budget-private" / "sent";
    const std::vector<std::size_t> sizes = {0, 1'000, 10'000};
    std::vector<Case> cases;
    for (const std::size_t lines : sizes)
        cases.push_back({std::to_string(lines) + " lines",
                         [=](int) {
                             return std::pair(*script, Request{kUrlencoded, kBody, "", "POST"});
                         },
                         {"Status: 200", vantrel::designed::kThanks},
                         1,
                         0,
                         [=](int) { fillList(list, lines); }});
    const auto measured = measure(cases, folder, runs, valgrind);
    if (!measured)
        return 1;
    reportListLengths("the usual post with the sending budget's list of this hour at a length", cases, sizes, *measured,
                      runs);
    return 0;
}

// The served form's post to folders whose list `file` is filled to each of `sizes` lines by
// `fill` before each run: a pool for each size, for each run uses up a token.
int benchPoolList(const fs::path &script, const fs::path &folder, int runs, const std::string &valgrind,
                  const std::string &file, const std::vector<std::size_t> &sizes,
                  const std::function<void(const fs::path &, std::size_t)> &fill, int mails, const char *title)
{
    std::vector<std::optional<Pool>> pools;
    for (const std::size_t lines : sizes)
        pools.push_back(makePool(script, folder, file + std::to_string(lines), runs + 2));
    sleep(4);
    for (const auto &pool : pools)
        if (!pool || !firstPosts(*pool, folder))
            return 1;
    std::vector<Case> cases;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const Pool &pool = *pools[i];
        const std::size_t lines = sizes[i];
        cases.push_back({std::to_string(lines) + " lines",
                         [&pool](int run) {
                             const auto n = static_cast<std::size_t>(run);
                             return std::pair(pool.scripts[n], Request{kUrlencoded, pool.bodies[n], "", "POST"});
                         },
                         {"Status: 200", vantrel::designed::kThanks},
                         mails,
                         0,
                         [&pool, &fill, &file, lines](int run) {
                             fill(pool.folders[static_cast<std::size_t>(run)] / file, lines);
                         }});
    }
    const auto measured = measure(cases, folder, runs, valgrind);
    if (!measured)
        return 1;
    reportListLengths(title, cases, sizes, *measured, runs);
    return 0;
}

// The lists the served form's post keeps beside the budget: the used tokens, up to just under
// the number kept at most (10,000), and the reply list, which holds a day's replies.
int benchTokenAndReplyLists(vantrel::TemplateSet &set, const fs::path &usual, const fs::path &folder, int runs,
                            const std::string &valgrind)
{
    const auto replying = writeScript(set, folder, "lijst", Options::Reply, folder / "list-private");
    if (!replying)
        return 1;
    int code = benchPoolList(usual, folder, runs, valgrind, "tokens", {0, 1'000, 9'000}, fillTokens, 1,
                             "the served form's post with the list of used tokens at a length");
    if (code == 0)
        code = benchPoolList(*replying, folder, runs, valgrind, "replies", {0, 1'000, 2'000}, fillReplies, 2,
                             "the served form's post with the reply on and the reply list of the day at a length");
    return code;
}

// Everything after the temporary folder is made, so that main removes it on every way out.
int benchIn(const fs::path &folder, int runs, int capRuns, double limit, bool quick, const std::string &only,
            const std::string &valgrind)
{
    for (const char *f : kVantrelDataFiles)
        fs::copy_file(fs::path(VANTREL_DATA_DIR) / f, folder / f);

    vantrel::TemplateSet set;
    if (!vantrel::loadTemplates(set, folder.string()).ok)
        return fail("the templates did not load");
    const auto usual = writeScript(set, folder, "formulier", Options::Plain, folder / "private");
    const auto everyOption = writeScript(set, folder, "alles", Options::Every, folder / "private");
    const auto spent = writeScript(set, folder, "vol", Options::Plain, folder / "spent", "0");
    if (!usual || !everyOption || !spent)
        return 1;
    fillSpool(folder / "spent" / "spool");

    int code = benchRequests(set, *usual, folder, runs, valgrind);
    if (code == 0)
        code = benchBudgetList(set, folder, runs, valgrind);
    if (code == 0)
        code = benchTokenAndReplyLists(set, *usual, folder, runs, valgrind);
    return code != 0 ? code : benchCapShapes(*everyOption, *spent, folder, capRuns, limit, quick, only);
}

} // namespace

int main(int argc, char *argv[])
{
    int runs = 51, capRuns = 7;
    double limit = 10;
    bool quick = false, callgrind = false;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) {
            quick = true;
            runs = 31;
            capRuns = 3;
            limit = 2;
        } else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--cap-runs") == 0 && i + 1 < argc)
            capRuns = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--limit") == 0 && i + 1 < argc)
            limit = std::max(0.1, std::atof(argv[++i]));
        else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc)
            only = argv[++i];
        else if (std::strcmp(argv[i], "--callgrind") == 0)
            callgrind = true;
    }
    const std::string valgrind = callgrind ? valgrindPath() : std::string();
    if (callgrind && valgrind.empty())
        std::printf("valgrind not found: no instruction counts (run scripts/install-deps.sh test)\n");

    // Large blocks straight back to the system when freed, so that the bench stays small
    // between runs (see Shape).
    mallopt(M_MMAP_THRESHOLD, 64 * 1024);

    char pattern[] = "/tmp/vantrel-bench-script-XXXXXX";
    if (!mkdtemp(pattern))
        return fail("no temporary folder");
    const fs::path folder = pattern;
    const int code = benchIn(folder, runs, capRuns, limit, quick, only, valgrind);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return code;
}
