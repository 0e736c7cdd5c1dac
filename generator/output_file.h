#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vantrel {

// What stood in the way of a write, as far as the author can do something about it.
enum class WriteProblem {
    None,
    FolderNotWritable, // no file can be made in the target's folder
    DiskFull,          // the disk or the author's quota is full
    TargetInTheWay,    // the target is a folder, read-only or in use
    NameTooLong,       // the file system takes no name that long
    Other,
};

struct WriteResult {
    bool ok = false;
    WriteProblem problem = WriteProblem::None;
    std::string error; // the step and the system's words, for the message and for tests
    std::string cause; // the system's words alone
};

// Writes a file so that it either appears whole or not at all: `pieces`, one after the
// other, go to a temporary file in the same folder, which then replaces the target by
// rename (on Windows, a move that replaces it). Flushed to disk before it takes the target's
// name. On POSIX systems the file gets mode 0755 less the umask: a script ready to install.
WriteResult writeFileAtomically(const std::string &path, std::span<const std::string_view> pieces);

} // namespace vantrel
