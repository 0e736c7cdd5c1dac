#include "generator/output_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {

namespace {

mode_t currentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

std::string folderOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool writeAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The steps after the temporary file exists; the first that fails names itself.
const char *writeAndReplace(int &fd, const std::string &tmpName, const std::string &path,
                            std::span<const std::string_view> pieces)
{
    for (const auto piece : pieces)
        if (!writeAll(fd, piece))
            return "cannot write ";
    if (::fchmod(fd, 0755 & ~currentUmask()) != 0)
        return "cannot set the mode of ";
    if (::fdatasync(fd) != 0)
        return "cannot flush ";
    const int closing = fd;
    fd = -1; // closed even when close reports an error
    if (::close(closing) != 0)
        return "cannot close ";
    if (::rename(tmpName.c_str(), path.c_str()) != 0)
        return "cannot replace the target with ";
    return nullptr;
}

} // namespace

WriteResult writeFileAtomically(const std::string &path, std::span<const std::string_view> pieces)
{
    // The name is complete before the file exists, so that no allocation, which may fail,
    // comes between creating the file and being able to remove it.
    std::string tmpName = folderOf(path) + "/.vantrel-save-XXXXXX";
    int fd = ::mkstemp(tmpName.data());
    if (fd < 0)
        return {false, std::string("cannot create a file beside ") + path + ": " + std::strerror(errno)};

    const char *failedStep = writeAndReplace(fd, tmpName, path, pieces);
    if (!failedStep)
        return {true, {}};
    // The one clean-up: nothing of a failed write stays behind.
    const int cause = errno;
    if (fd >= 0)
        ::close(fd);
    ::unlink(tmpName.c_str());
    return {false, failedStep + tmpName + ": " + std::strerror(cause)};
}

} // namespace vantrel
