/*
 * Creates a temporary file under an unused name, fills it, flushes it, closes it and moves it over
 * the target, all with Windows calls. The name is kept twice, as the UTF-8 string and as UTF-16
 * for the calls, and the two must change together. A failing step leaves the system's error code
 * in cause_, and discard() undoes whatever open_ and created_ say is left.
 */
#include "generator/temporary_file.h"

#include "generator/native_path.h"

#include <windows.h>

#include <algorithm>
#include <limits>
#include <utility>

namespace vantrel {

// Members are initialised in the order the class declares them, so name_ has to be declared before
// wideName_, which is converted from it.
TemporaryFile::TemporaryFile(const std::string &target, std::string nameTemplate)
    : name_(std::move(nameTemplate)), handle_(INVALID_HANDLE_VALUE), wideTarget_(widePath(target)),
      wideName_(widePath(name_))
{
    if (wideTarget_.empty() || wideName_.empty()) {
        cause_ = ERROR_NO_UNICODE_TRANSLATION; // the path is not UTF-8
        return;
    }
    // Only the last characters change between tries, in both spellings of the name.
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    // The process id is mixed in so that two processes starting in the same tick do not try the
    // same names.
    unsigned long long seed = ::GetTickCount64() * 6364136223846793005ULL ^ ::GetCurrentProcessId();
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (std::size_t i = 0; i < 6; ++i) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            // The array ends in a NUL, so the remainder is taken over its 36 letters and digits,
            // not over 37 elements.
            const char c = kLetters[(seed >> 33) % (sizeof kLetters - 1)];
            // The template's last six characters are ASCII, one unit each in UTF-8 and in UTF-16,
            // so counting from the end reaches the same places in both.
            name_[name_.size() - 6 + i] = c;
            wideName_[wideName_.size() - 6 + i] = static_cast<wchar_t>(c);
        }
        handle_ =
            ::CreateFileW(wideName_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle_ != INVALID_HANDLE_VALUE) {
            created_ = open_ = true;
            return;
        }
        cause_ = ::GetLastError();
        // Only a name already taken is worth another try. After 100 of those the object has no
        // file, and cause_ holds the last collision, which cause() reports as Other.
        if (cause_ != ERROR_FILE_EXISTS && cause_ != ERROR_ALREADY_EXISTS)
            return;
    }
}

TemporaryFile::~TemporaryFile() { discard(); }

bool TemporaryFile::write(std::string_view data)
{
    while (!data.empty()) {
        // WriteFile takes a 32-bit count, so a larger piece goes in parts: 5,000,000,000 bytes
        // become 4,294,967,295 and then 705,032,705.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), std::numeric_limits<DWORD>::max()));
        DWORD written = 0;
        if (!::WriteFile(handle_, data.data(), chunk, &written, nullptr)) {
            cause_ = ::GetLastError();
            return false;
        }
        data.remove_prefix(written);
    }
    return true;
}

// Windows files have no mode that makes them runnable.
bool TemporaryFile::setScriptMode() { return true; }

bool TemporaryFile::flush()
{
    if (::FlushFileBuffers(handle_))
        return true;
    cause_ = ::GetLastError();
    return false;
}

bool TemporaryFile::close()
{
    open_ = false;
    if (::CloseHandle(handle_))
        return true;
    cause_ = ::GetLastError();
    return false;
}

bool TemporaryFile::replaceTarget()
{
    // Unlike the C runtime's rename, this replaces a file of that name; written through, so
    // the new name is on disk when Save reports success.
    if (!::MoveFileExW(wideName_.c_str(), wideTarget_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        cause_ = ::GetLastError();
        return false;
    }
    created_ = false; // the file has the target's name now: nothing to remove
    return true;
}

void TemporaryFile::discard()
{
    // Closed before the delete: the handle was opened without sharing, so Windows would refuse to
    // delete the file while it is open.
    if (open_)
        ::CloseHandle(handle_);
    open_ = false;
    if (created_)
        ::DeleteFileW(wideName_.c_str());
    created_ = false;
}

std::string TemporaryFile::causeText() const { return windowsErrorText(cause_); }

TemporaryFile::Cause TemporaryFile::cause() const
{
    switch (cause_) {
    case ERROR_SUCCESS: return Cause::None;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: return Cause::NotPermitted;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_INVALID_DRIVE: return Cause::Missing;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return Cause::NoSpace;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE: return Cause::InUse;
    case ERROR_DIRECTORY: return Cause::IsFolder;
    case ERROR_FILENAME_EXCED_RANGE: return Cause::NameTooLong;
    default: return Cause::Other;
    }
}

} // namespace vantrel
