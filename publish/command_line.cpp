/*
 * Publishes a script from a shell. runPublishCommand lets parse turn the arguments into a Request,
 * reads the password or passphrase, and calls publishScript with callbacks that answer its
 * questions and show progress. Those answers come from the options where possible and from a
 * person only at a terminal; without either, the answer is no. Problems, questions and progress go
 * to stderr and the successful result to stdout, so that a calling script can tell them apart. The
 * Request must be filled before the callbacks are made, because they read it by reference.
 */
#include "publish/command_line.h"

#include "publish/publisher.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <set>
#include <span>
#include <string_view>
#ifdef _WIN32
#include <io.h>
// The Windows runtime has the same test under another name; the macro lets the code below ask for
// a terminal in one way.
#define VANTREL_ISATTY _isatty
#else
#include <unistd.h>
#define VANTREL_ISATTY isatty
#endif

namespace vantrel::publish {

namespace {

constexpr int kPublished = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

struct Texts {
    const char *dutch;
    const char *english;
};

constexpr Texts kUsageText = {
    "Gebruik: vantrel --publish SCRIPT.cgi [sftp|ftps|ftp://gebruiker@server:poort/map/] [opties]\n"
    "  --protocol sftp|ftps|ftp  --host SERVER  --port POORT  --user GEBRUIKER\n"
    "  --folder MAP  --name NAAM  --url WEBADRES-VAN-HET-SCRIPT\n"
    "  --key SLEUTELBESTAND | --agent      aanmelden met een sleutel (SFTP)\n"
    "  --password-file BESTAND | --password-stdin   het wachtwoord (of de wachtzin van de sleutel)\n"
    "  --fingerprint SHA256:...   de verwachte vingerafdruk van de server (sleutel of certificaat)\n"
    "  --plain-ftp                gewoon FTP, met het wachtwoord onversleuteld\n"
    "  --language nl|en\n",
    "Usage: vantrel --publish SCRIPT.cgi [sftp|ftps|ftp://user@host:port/folder/] [options]\n"
    "  --protocol sftp|ftps|ftp  --host HOST  --port PORT  --user USER\n"
    "  --folder FOLDER  --name NAME  --url THE-SCRIPT'S-WEB-ADDRESS\n"
    "  --key KEY-FILE | --agent        log in with a key (SFTP)\n"
    "  --password-file FILE | --password-stdin   the password (or the key's passphrase)\n"
    "  --fingerprint SHA256:...   the server's expected fingerprint (host key or certificate)\n"
    "  --plain-ftp                plain FTP, which sends the password unencrypted\n"
    "  --language nl|en\n"};
constexpr Texts kFingerprintMismatch = {"De vingerafdruk van de server is niet de verwachte.",
                                        "The server's fingerprint is not the one expected."};
constexpr Texts kAnswerPrompt = {"[j/n] ", "[y/n] "};
constexpr Texts kScriptAddress = {"Webadres van het script: ", "The script's web address: "};

const char *text(const Texts &texts, Language language)
{
    return language == Language::Dutch ? texts.dutch : texts.english;
}

// The first line, without its line end: a password file written by `echo` has one.
std::optional<std::string> firstLine(std::istream &in)
{
    std::string line;
    // An empty file or stream is an empty password, not an error; only a read that fails for
    // another reason gives nullopt. A last line without a line end is still returned, since it
    // holds text.
    if (!std::getline(in, line) && line.empty())
        return in.eof() ? std::optional<std::string>(std::string()) : std::nullopt;
    // getline removes the '\n' but leaves the '\r' of a line that ends in CR LF, and the password
    // file is opened as binary, so nothing else removes it.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

// What the command line asks for. parse fills most fields as it goes but sets `target` only at its
// end, so after a problem the target is still the default one, while `language` may already follow
// --language.
struct Request {
    std::string file;
    Target target;
    bool fromUrl = false;
    std::string passwordFile;
    bool passwordStdin = false;
    // --fingerprint may be given more than once; a server that shows any one of them is accepted.
    std::set<std::string> fingerprints;
    bool plainFtp = false;
    Language language = languageOfLocale();
};

std::optional<Protocol> protocolNamed(std::string_view name)
{
    if (name == "sftp")
        return Protocol::Sftp;
    if (name == "ftps")
        return Protocol::Ftps;
    if (name == "ftp")
        return Protocol::Ftp;
    return std::nullopt;
}

// Fills `request` from the arguments after --publish; the text of the first problem otherwise.
std::optional<std::string> parse(std::span<char *> args, Request &request)
{
    // The address and the separate options are collected apart and merged after the loop, so an
    // option wins whether it stands before or after the address.
    std::optional<Target> urlTarget;
    Target options;
    bool protocolGiven = false;
    // The options that take a text as it stands.
    const std::array<std::pair<std::string_view, std::string *>, 6> textOptions = {{
        {"--host", &options.host},
        {"--user", &options.user},
        {"--folder", &options.remoteFolder},
        {"--name", &options.remoteName},
        {"--url", &options.scriptUrl},
        {"--password-file", &request.passwordFile},
    }};
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--agent") {
            options.sshLogin = SshLogin::Agent;
            continue;
        }
        if (arg == "--password-stdin" || arg == "--plain-ftp") {
            (arg == "--plain-ftp" ? request.plainFtp : request.passwordStdin) = true;
            continue;
        }
        if (arg.substr(0, 2) != "--") {
            // The first argument without dashes is the script file and the second the address. A
            // third one, or an address that targetFromUrl does not take, is reported as the
            // problem.
            if (request.file.empty())
                request.file = arg;
            else if (!urlTarget && (urlTarget = targetFromUrl(arg)))
                continue;
            else
                return std::string(arg) + " ?";
            continue;
        }
        // Every other option takes a value.
        if (i + 1 >= args.size())
            return std::string(arg) + " ?";
        // The value is taken as it stands, even when it starts with dashes, and the extra step of
        // `i` keeps the loop from reading it again as an option.
        const std::string value = args[++i];
        const auto text = std::find_if(textOptions.begin(), textOptions.end(),
                                       [&](const auto &option) { return option.first == arg; });
        if (text != textOptions.end()) {
            *text->second = value;
        } else if (arg == "--protocol") {
            const auto protocol = protocolNamed(value);
            if (!protocol)
                return "--protocol " + value;
            options.protocol = *protocol;
            protocolGiven = true;
        } else if (arg == "--port") {
            char *end = nullptr;
            const long number = std::strtol(value.c_str(), &end, 10);
            // `end` must have reached the end of the text: "22" passes, "22x" stops at the x and
            // is refused. A number too large for long comes back as the largest long and fails the
            // upper limit, just as 70000 does.
            if (value.empty() || *end != '\0' || number < 1 || number > 65535)
                return "--port " + value;
            options.port = static_cast<int>(number);
        } else if (arg == "--key") {
            // --key and --agent set the same field, so the last one on the command line decides.
            options.sshLogin = SshLogin::KeyFile;
            options.keyFile = value;
        } else if (arg == "--fingerprint") {
            request.fingerprints.insert(value);
        } else if (arg == "--language" && (value == "nl" || value == "en")) {
            request.language = value == "nl" ? Language::Dutch : Language::English;
        } else {
            // Unknown options end here, and so does --language with a value other than nl or en.
            return std::string(arg) + " " + value + " ?";
        }
    }
    if (request.file.empty())
        return std::string("SCRIPT.cgi ?");
    // Options given beside an address override its parts.
    Target target = urlTarget ? *urlTarget : Target{};
    if (protocolGiven)
        target.protocol = options.protocol;
    // Empty means not given, so these options can replace a part of the address but not clear it.
    for (auto [part, given] : {std::pair{&target.host, &options.host},
                               {&target.user, &options.user},
                               {&target.remoteFolder, &options.remoteFolder},
                               {&target.remoteName, &options.remoteName}})
        if (!given->empty())
            *part = *given;
    // A port that was given is at least 1, which leaves 0 to mean that there was no --port.
    if (options.port != 0)
        target.port = options.port;
    // The login method, key file and script address come from the options alone, whatever the
    // address held.
    target.sshLogin = options.sshLogin;
    target.keyFile = options.keyFile;
    target.scriptUrl = options.scriptUrl;
    if (!request.passwordFile.empty() && request.passwordStdin)
        return std::string("--password-file / --password-stdin ?");
    request.target = target;
    return std::nullopt;
}

// Looks at the first letter only and takes y and j in both languages. An empty line, any other
// letter or the end of the input counts as no.
bool askOnTerminal(const std::string &question, Language language)
{
    std::cerr << question << " " << text(kAnswerPrompt, language) << std::flush;
    std::string answer;
    if (!std::getline(std::cin, answer))
        return false;
    return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y' || answer[0] == 'j' || answer[0] == 'J');
}

} // namespace

int runPublishCommand(int argc, char **argv, const std::string &knownHostsFile)
{
    Request request;
    const std::span<char *> all(argv, static_cast<std::size_t>(argc));
    // Skips the program name and --publish. The minimum is needed because subspan may not start
    // beyond the end when there are fewer arguments. The usage text appears in the language known
    // so far: a --language behind the faulty argument has not been read yet.
    if (const auto problem = parse(all.subspan(std::min<std::size_t>(2, all.size())), request)) {
        std::cerr << *problem << "\n\n" << text(kUsageText, request.language);
        return kUsage;
    }

    // There is one secret to read, whatever its source: with --key it becomes the key's
    // passphrase, otherwise the password.
    Secrets secrets;
    std::optional<std::string> password;
    if (request.passwordStdin) {
        password = firstLine(std::cin);
    } else if (!request.passwordFile.empty()) {
        std::ifstream in(request.passwordFile, std::ios::binary);
        if (in.is_open())
            password = firstLine(in);
    } else {
        // No source was named. That is an empty secret, unlike the nullopt of a source that could
        // not be read, which ends the command.
        password = std::string();
    }
    if (!password) {
        std::cerr << "--password-file " << request.passwordFile << " ?\n";
        return kUsage;
    }
    (request.target.sshLogin == SshLogin::KeyFile ? secrets.keyPassphrase : secrets.password) = *password;

    // Questions go to a person only when one sits at the terminal and stdin is not the password.
    const bool interactive = !request.passwordStdin && VANTREL_ISATTY(0) != 0 && VANTREL_ISATTY(2) != 0;
    Callbacks callbacks;
    callbacks.confirm = [&](const Confirmation &confirmation) {
        // --plain-ftp is the consent given beforehand. A given fingerprint has no bearing on this
        // question, so it comes before the fingerprints.
        if (confirmation.kind == ConfirmKind::ClearTextPassword)
            return request.plainFtp ||
                   (interactive &&
                    askOnTerminal(confirmationQuestion(confirmation, request.language), request.language));
        // Given fingerprints take the place of the question: a match is accepted without asking,
        // and a mismatch is refused even when someone sits at the terminal.
        if (!request.fingerprints.empty()) {
            if (request.fingerprints.count(confirmation.fingerprint) != 0)
                return true;
            std::cerr << text(kFingerprintMismatch, request.language) << "\n"
                      << confirmationQuestion(confirmation, request.language) << "\n";
            return false;
        }
        if (interactive)
            return askOnTerminal(confirmationQuestion(confirmation, request.language), request.language);
        // Nobody can answer, so the answer is no; the question is still printed to show what
        // stopped the publishing.
        std::cerr << confirmationQuestion(confirmation, request.language) << "\n";
        return false;
    };
    // Starts at 101, which is no percentage, so that the first call prints even at 0%. After that
    // only a changed number is written. The lambda is mutable because it keeps the last number in
    // its own copy.
    if (interactive)
        callbacks.progress = [shown = std::uint64_t{101}](std::uint64_t sent, std::uint64_t total) mutable {
            // 512 of 2048 bytes gives 51200 / 2048 = 25. A total of zero counts as done, which
            // avoids dividing by it.
            const std::uint64_t percent = total > 0 ? sent * 100 / total : 100;
            if (percent != shown)
                std::cerr << "\r" << percent << "% " << std::flush;
            shown = percent;
        };

    const Outcome outcome = publishScript(request.file, request.target, secrets, knownHostsFile, callbacks);
    // Returns to the start of the line, so that the message that follows is written over the
    // percentage.
    if (interactive && callbacks.progress)
        std::cerr << "\r";
    if (!outcome.published()) {
        std::cerr << outcomeMessage(outcome, request.language) << "\n";
        return kFailed;
    }
    std::cout << outcomeMessage(outcome, request.language) << "\n";
    if (!request.target.scriptUrl.empty())
        std::cout << text(kScriptAddress, request.language) << request.target.scriptUrl << "\n";
    return kPublished;
}

} // namespace vantrel::publish
