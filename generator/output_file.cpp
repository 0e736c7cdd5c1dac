#include "output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

} // namespace

WriteResult writeFileAtomically(const std::string &path,
                                const std::function<bool(const std::function<bool(std::string_view)> &)> &produce)
{
    std::string tmpl = folderOf(path) + "/.vantrel-save-XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        return {false, std::string("cannot create a file beside ") + path + ": " + std::strerror(errno)};
    const std::string tmpName(name.data());

    auto fail = [&](const std::string &why) {
        const int saved = errno;
        ::close(fd);
        ::unlink(tmpName.c_str());
        return WriteResult{false, why + ": " + std::strerror(saved)};
    };

    const auto sink = [fd](std::string_view piece) { return writeAll(fd, piece); };
    if (!produce(sink))
        return fail("cannot write " + tmpName);
    if (::fchmod(fd, 0755 & ~currentUmask()) != 0)
        return fail("cannot set the mode of " + tmpName);
    if (::fdatasync(fd) != 0)
        return fail("cannot flush " + tmpName);
    if (::close(fd) != 0) {
        const int saved = errno;
        ::unlink(tmpName.c_str());
        return {false, "cannot close " + tmpName + ": " + std::strerror(saved)};
    }
    if (::rename(tmpName.c_str(), path.c_str()) != 0) {
        const int saved = errno;
        ::unlink(tmpName.c_str());
        return {false, "cannot replace " + path + ": " + std::strerror(saved)};
    }
    return {true, {}};
}

} // namespace vantrel
