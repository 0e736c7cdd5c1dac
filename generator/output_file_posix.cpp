/*
 * Carries one temporary file through the POSIX calls, from its creation to the rename onto the
 * target. A step that fails stores errno in cause_ and returns false; cause() and causeText()
 * translate it afterwards. open_ and created_ record what is left to undo, so discard() can follow
 * any step and run again from the destructor.
 */
#include "generator/temporary_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace vantrel {

namespace {

mode_t currentUmask()
{
    // The umask can be read only by setting another, so the old one is put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

} // namespace

TemporaryFile::TemporaryFile(const std::string &target, std::string nameTemplate)
    : name_(std::move(nameTemplate)), target_(target)
{
    // mkstemp fills in the template's XXXXXX in place, so name_ holds the real name from here on.
    fd_ = ::mkstemp(name_.data());
    created_ = open_ = fd_ >= 0;
    if (!created_)
        cause_ = errno;
}

TemporaryFile::~TemporaryFile() { discard(); }

bool TemporaryFile::write(std::string_view data)
{
    while (!data.empty()) {
        const ssize_t n = ::write(fd_, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            cause_ = errno;
            return false;
        }
        // The system may take fewer bytes than offered: with 10 offered and 4 taken, 6 are left
        // for the next turn.
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool TemporaryFile::setScriptMode()
{
    // 0755 less the umask: a script ready to install.
    if (::fchmod(fd_, 0755 & ~currentUmask()) == 0)
        return true;
    cause_ = errno;
    return false;
}

bool TemporaryFile::flush()
{
    if (::fdatasync(fd_) == 0)
        return true;
    cause_ = errno;
    return false;
}

bool TemporaryFile::close()
{
    // Cleared before the call, because the descriptor must not be closed again even when close
    // reports an error: its number may already belong to another file.
    open_ = false;
    if (::close(fd_) == 0)
        return true;
    cause_ = errno;
    return false;
}

bool TemporaryFile::replaceTarget()
{
    if (::rename(name_.c_str(), target_.c_str()) != 0) {
        cause_ = errno;
        return false;
    }
    created_ = false; // the file has the target's name now: nothing to remove
    return true;
}

void TemporaryFile::discard()
{
    // Leaves cause_ alone, so the failure that led here can still be reported.
    if (open_)
        ::close(fd_);
    open_ = false;
    if (created_)
        ::unlink(name_.c_str());
    created_ = false;
}

std::string TemporaryFile::causeText() const { return std::strerror(cause_); }

TemporaryFile::Cause TemporaryFile::cause() const
{
    switch (cause_) {
    case 0: return Cause::None;
    case EACCES:
    case EPERM:
    case EROFS: return Cause::NotPermitted;
    case ENOENT:
    case ENOTDIR: return Cause::Missing;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return Cause::NoSpace;
    case EBUSY:
    case ETXTBSY: return Cause::InUse;
    case EISDIR:
    case EEXIST:
    case ENOTEMPTY: return Cause::IsFolder;
    case ENAMETOOLONG: return Cause::NameTooLong;
    default: return Cause::Other;
    }
}

} // namespace vantrel
