#pragma once

#include <optional>

namespace vantrel::publish {

// Exit statuses of the checks run from a shell, for scripts that call the program.
enum CheckExit : int {
    kCheckAllWell = 0, // every needed item yes; the test message accepted
    kCheckNotWell = 1, // the script answers, but something is not in order or it refused the message
    kCheckFailed = 2,  // no answer of the script: the summary says why
    kCheckUsage = 64,
};

// "--verify URL" and "--test-message URL --email ADDRESS", each with an optional
// --lang=nl|en; nothing when the arguments ask for neither.
std::optional<int> runCheckCommand(int argc, const char *const *argv);

} // namespace vantrel::publish
