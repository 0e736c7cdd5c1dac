/*
 * Asks a published script about its own installation and turns the answer into a report for the
 * author. verifyScript sends one request with the "install" query and sorts out failures by HTTP
 * status. A 200 answer goes through readInstallStatus, which accepts just the exact JSON object it
 * expects, and then through checklist, which pairs each finding with a fix where one is needed.
 * allWell judges the finished list, and reportText lays out either kind of report, as a failure
 * simply has no items.
 */
#include "publish/verify.h"

#include "publish/check_texts.h"
#include "publish/flat_json.h"
#include "publish/http_client.h"

#include <array>
#include <utility>

namespace vantrel::publish {

namespace {

// The script's name for itself in its installation page's JSON.
constexpr std::string_view kScriptName = "vantrel-mailer";

// Rates JSON above HTML, so the installation page answers as JSON.
constexpr const char *kAcceptJson = "application/json, text/html;q=0.5";

// Each reason the script gives for a private folder it cannot use, with its fix.
constexpr std::array<std::pair<std::string_view, CheckText>, 9> kFolderFixes{{
    {"missing", CheckText::FolderMissing},
    {"cannot_create", CheckText::FolderMissing},
    {"not_a_folder", CheckText::FolderNotAFolder},
    {"link", CheckText::FolderLink},
    {"other_owner", CheckText::FolderOtherOwner},
    {"mode", CheckText::FolderMode},
    {"not_writable", CheckText::FolderNotWritable},
    {"no_key", CheckText::FolderNoKey},
    {"unsafe_file", CheckText::FolderUnsafeFile},
}};

std::string folderFix(const InstallStatus &status, Language language)
{
    // Stays in place for a reason that is not in the table; the reason itself is passed to the
    // text below as well.
    CheckText fix = CheckText::FolderOther;
    for (const auto &[reason, text] : kFolderFixes)
        if (reason == status.privateFolderReason)
            fix = text;
    return checkText(fix, language, {status.privateFolderPath, status.user, status.privateFolderReason}) + "\n" +
           checkText(CheckText::FolderSetting, language);
}

// The file name at the end of the address's path: what to run the script's check on.
std::string scriptFileName(const std::string &url)
{
    // Cuts the query and fragment first, so that a slash inside them is not taken for the last one
    // of the path: "/cgi-bin/form.cgi?next=/a" gives "form.cgi". An address ending in a slash
    // leaves no name and gets the placeholder.
    std::string path = url.substr(0, url.find_first_of("?#"));
    const std::size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name.empty() ? std::string("SCRIPT.cgi") : name;
}

// The script's own served form, which an older script gives for any query.
bool looksLikeTheScriptsForm(const std::string &body) { return body.find("name=\"form_lang\"") != std::string::npos; }

// Leaves the items empty, so the summary alone has to tell the author what went wrong.
VerifyReport failure(VerifyOutcome outcome, long status, std::string summary)
{
    VerifyReport report;
    report.outcome = outcome;
    report.httpStatus = status;
    report.summary = std::move(summary);
    return report;
}

} // namespace

std::optional<InstallStatus> readInstallStatus(std::string_view json)
{
    const auto members = readFlatJsonObject(json);
    // Exactly the five strings and three booleans read below. A script that adds or drops a member
    // is no longer recognised, so this count has to change together with the script's JSON.
    if (!members || members->size() != 8)
        return std::nullopt;
    // Gives null for a member that is missing or not a string. The pointer leads into members, so
    // it is good only while that object lives; the return below copies the texts out.
    const auto text = [&](const char *name) -> const std::string * {
        const auto it = members->find(name);
        return it != members->end() && it->second.kind == JsonValue::Kind::String ? &it->second.text : nullptr;
    };
    // Keeps "missing or not a boolean" apart from a plain false, which is a valid finding.
    const auto flag = [&](const char *name) -> std::optional<bool> {
        const auto it = members->find(name);
        if (it == members->end() || it->second.kind != JsonValue::Kind::Boolean)
            return std::nullopt;
        return it->second.flag;
    };
    const std::string *script = text("script");
    const std::string *version = text("version");
    const std::string *reason = text("private_folder_reason");
    const std::string *path = text("private_folder_path");
    const std::string *user = text("user");
    const auto mail = flag("mail_program");
    const auto folder = flag("private_folder");
    const auto replies = flag("replies");
    if (script == nullptr || *script != kScriptName || version == nullptr || reason == nullptr || path == nullptr ||
        user == nullptr || !mail || !folder || !replies)
        return std::nullopt;
    // Filled by position: swapping two of the strings or two of the booleans would still compile
    // and mix up the findings.
    return InstallStatus{*version, *mail, *folder, *reason, *path, *user, *replies};
}

std::vector<CheckItem> checklist(const InstallStatus &status, Language language)
{
    std::vector<CheckItem> items;
    // True without a test, because a status exists only when the script has answered with its
    // JSON.
    items.push_back({checkText(CheckText::ScriptAnswers, language, {status.version}), true, {}});
    items.push_back({checkText(CheckText::MailProgram, language), status.mailProgram,
                     status.mailProgram ? std::string() : checkText(CheckText::MailProgramFix, language)});
    items.push_back({checkText(CheckText::PrivateFolder, language), status.privateFolder,
                     status.privateFolder ? std::string() : folderFix(status, language)});
    // The closing false marks replies as not needed, so a "no" here shows its fix but does not
    // keep allWell from being true.
    items.push_back({checkText(CheckText::Replies, language), status.replies,
                     status.replies ? std::string() : checkText(CheckText::RepliesFix, language), false});
    return items;
}

bool VerifyReport::allWell() const
{
    // A failed check has no items, and the loop below would let an empty list pass as all well.
    if (outcome != VerifyOutcome::Checked)
        return false;
    for (const CheckItem &item : items)
        if (item.needed && !item.yes)
            return false;
    return true;
}

std::string reportText(const VerifyReport &report, Language language)
{
    std::string text;
    // Each item takes a line such as "label: yes", with its fix, if any, indented by two spaces
    // below it. The summary comes last.
    for (const CheckItem &item : report.items) {
        text += item.label + ": " + checkText(item.yes ? CheckText::Yes : CheckText::No, language) + "\n";
        if (!item.fix.empty())
            text += "  " + item.fix + "\n";
    }
    return text + report.summary + "\n";
}

VerifyReport verifyScript(const std::string &scriptUrl, Language language, const std::atomic<bool> *cancel)
{
    HttpRequest request;
    // The query asks for the installation page instead of the form; the Accept header then asks
    // for it as JSON.
    request.url = withQuery(scriptUrl, "install");
    request.accept = kAcceptJson;
    request.cancel = cancel;
    const HttpAnswer answer = httpFetch(request);
    // Looked at before answered, so that stopping the check is not reported as an unreachable
    // script.
    if (answer.cancelled)
        return failure(VerifyOutcome::Cancelled, 0, checkText(CheckText::Cancelled, language));
    if (!answer.answered)
        return failure(VerifyOutcome::Unreachable, 0,
                       checkText(CheckText::Unreachable, language, {scriptUrl, answer.error}));
    // Every status but 200 returns from here, so the code below may take 200 for granted.
    switch (answer.status) {
    case 200: break;
    case 500:
        return failure(VerifyOutcome::ServerError, 500,
                       checkText(CheckText::ServerError, language, {scriptUrl, scriptFileName(scriptUrl)}));
    case 404: return failure(VerifyOutcome::NotFound, 404, checkText(CheckText::NotFound, language, {scriptUrl}));
    case 403: return failure(VerifyOutcome::Forbidden, 403, checkText(CheckText::Forbidden, language, {scriptUrl}));
    // A script from before the installation page refuses a GET with a query.
    case 405: return failure(VerifyOutcome::OlderScript, 405, checkText(CheckText::OlderScript, language, {scriptUrl}));
    default:
        return failure(VerifyOutcome::OtherStatus, answer.status,
                       checkText(CheckText::OtherStatus, language, {scriptUrl, std::to_string(answer.status)}));
    }
    const auto status =
        answer.mediaType == "application/json" ? readInstallStatus(answer.body) : std::optional<InstallStatus>();
    // With status 200 but no usable JSON, the script's own form means a script that ignored the
    // query. Any other content, including JSON with unexpected members, is reported as not the
    // script.
    if (!status) {
        if (answer.mediaType == "text/html" && looksLikeTheScriptsForm(answer.body))
            return failure(VerifyOutcome::OlderScript, 200, checkText(CheckText::OlderScript, language, {scriptUrl}));
        return failure(VerifyOutcome::NotTheScript, 200, checkText(CheckText::NotTheScript, language, {scriptUrl}));
    }
    VerifyReport report;
    report.outcome = VerifyOutcome::Checked;
    report.httpStatus = 200;
    report.items = checklist(*status, language);
    // allWell reads the outcome and the items, so both must be set before this line.
    report.summary = checkText(report.allWell() ? CheckText::AllWell : CheckText::NotAllWell, language, {scriptUrl});
    return report;
}

} // namespace vantrel::publish
