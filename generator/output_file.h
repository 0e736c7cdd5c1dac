#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vantrel {

struct WriteResult {
    bool ok = false;
    std::string error; // why, for logs and tests; the user sees the fixed message
};

// Writes a file so that it either appears whole or not at all: the bytes go to a
// temporary file in the same folder, which then replaces the target by rename.
// `produce` is called with a sink that takes the content piece by piece.
// The file gets mode 0755 less the umask: a script ready to install.
WriteResult writeFileAtomically(const std::string &path,
                                const std::function<bool(const std::function<bool(std::string_view)> &)> &produce);

} // namespace vantrel
