#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vantrel {

struct WriteResult {
    bool ok = false;
    std::string error; // why, for logs and tests; the user sees the fixed message
};

// Writes a file so that it either appears whole or not at all: `pieces`, one after the
// other, go to a temporary file in the same folder, which then replaces the target by
// rename (on Windows, a move that replaces it). Flushed to disk before it takes the target's
// name. On POSIX systems the file gets mode 0755 less the umask: a script ready to install.
WriteResult writeFileAtomically(const std::string &path, std::span<const std::string_view> pieces);

} // namespace vantrel
