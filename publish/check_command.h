#pragma once

#include <optional>

namespace vantrel::publish {

// Exit statuses of the checks run from a shell, for scripts that call the program.
// 1 and 2 mean what they mean for --publish.
enum CheckExit : int {
    kCheckAllWell = 0, // every needed item yes; the test message accepted
    kCheckFailed = 1,  // no answer of the script, or the message not accepted: the summary says why
    kCheckUsage = 2,   // a command line it cannot follow
    kCheckNotWell = 3, // the script answers, but not all is in order
};

// "--verify URL" and "--test-message URL --email ADDRESS", each with an optional
// --language nl|en; nothing when the arguments ask for neither.
std::optional<int> runCheckCommand(int argc, const char *const *argv);

} // namespace vantrel::publish
