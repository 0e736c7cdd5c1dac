/*
 * Runs the --verify and --test-message commands of a shell call. The arguments are parsed first,
 * the address then goes to verifyScript or sendTestMessage, and the report that comes back is
 * printed on stdout and reduced to one of the CheckExit statuses. An empty optional is returned
 * before anything is printed, so the caller can go on to its other commands.
 */
#include "publish/check_command.h"

#include "publish/test_message.h"
#include "publish/verify.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::publish {

namespace {

int usage(const char *program)
{
    std::fprintf(stderr,
                 "Usage: %s --verify URL [--language nl|en]\n"
                 "       %s --test-message URL --email ADDRESS [--language nl|en]\n",
                 program, program);
    return kCheckUsage;
}

} // namespace

std::optional<int> runCheckCommand(int argc, const char *const *argv)
{
    if (argc < 2)
        return std::nullopt;
    const std::string_view command = argv[1];
    if (command != "--verify" && command != "--test-message")
        return std::nullopt;
    Language language = languageOfLocale();
    std::string url;
    std::string email;
    for (int i = 2; i < argc; ++i) {
        // An argument that fits no branch, such as a second address or --language with another
        // value than nl or en, ends in the usage text.
        const std::string_view argument = argv[i];
        const std::string_view next = i + 1 < argc ? argv[i + 1] : "";
        if (argument == "--language" && (next == "nl" || next == "en"))
            language = argv[++i] == std::string_view("nl") ? Language::Dutch : Language::English;
        else if (argument == "--email" && i + 1 < argc)
            email = argv[++i];
        else if (url.empty() && argument.substr(0, 2) != "--")
            url = std::string(argument);
        else
            return usage(argv[0]);
    }
    // The comparison covers both commands: --test-message without --email gives true == true,
    // --verify with --email gives false == false, and both are refused.
    if (url.empty() || (command == "--test-message") == email.empty())
        return usage(argv[0]);

    if (command == "--verify") {
        const VerifyReport report = verifyScript(url, language);
        std::fputs(reportText(report, language).c_str(), stdout);
        if (report.outcome != VerifyOutcome::Checked)
            return kCheckFailed;
        return report.allWell() ? kCheckAllWell : kCheckNotWell;
    }
    const TestMessageReport report = sendTestMessage(url, email, language);
    std::printf("%s\n", report.summary.c_str());
    if (report.sent)
        return kCheckAllWell;
    return kCheckFailed;
}

} // namespace vantrel::publish
