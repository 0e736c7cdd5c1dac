#pragma once

#include "generator/language.h"

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::publish {

// What a published script's installation page says of itself as JSON.
struct InstallStatus {
    std::string version;
    bool mailProgram = false;
    bool privateFolder = false;
    // Empty when the folder is usable, else the script's word for why not ("missing", "mode", ...).
    std::string privateFolderReason;
    std::string privateFolderPath;
    std::string user;
    bool replies = false;
};

// The installation page's JSON read; nothing when it is not the script's (another "script",
// a member missing, of the wrong kind, or one more than the script gives).
std::optional<InstallStatus> readInstallStatus(std::string_view json);

// How far Verify got.
enum class VerifyOutcome {
    Checked,      // the script answered with its status: see the checklist
    ServerError,  // 500: the server could not start it
    NotFound,     // 404
    Forbidden,    // 403
    OtherStatus,  // any other answer but 200
    NotTheScript, // a 200 that is not the script's status
    OlderScript,  // the script's form, but no installation page yet
    Unreachable,  // no answer at all
    Cancelled,
};

struct CheckItem {
    std::string label;
    bool yes = false;
    // What to do, when not yes.
    std::string fix;
    // False for what the author may choose either way (replies): a "no" there is no fault.
    bool needed = true;
};

struct VerifyReport {
    VerifyOutcome outcome = VerifyOutcome::Unreachable;
    long httpStatus = 0;
    std::vector<CheckItem> items;
    // One paragraph: all well, not all well, or what the failure means and what to do.
    std::string summary;
    bool allWell() const;
};

// The checklist of a status, each "no" with its fix in the author's language.
std::vector<CheckItem> checklist(const InstallStatus &status, Language language);

// The checklist and summary as plain text, one item a line, for a shell or a message.
std::string reportText(const VerifyReport &report, Language language);

// Asks the script at its address for its status and turns the answer into a report.
// The script's file name, for the check to run on the server, is taken from the address.
VerifyReport verifyScript(const std::string &scriptUrl, Language language, const std::atomic<bool> *cancel = nullptr);

} // namespace vantrel::publish
