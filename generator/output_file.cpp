#include "generator/output_file.h"

#include "generator/native_path.h"

#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#include <limits>
#else
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vantrel {

#ifdef _WIN32

namespace {

bool writeAll(HANDLE file, std::string_view data)
{
    while (!data.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), std::numeric_limits<DWORD>::max()));
        DWORD written = 0;
        if (!::WriteFile(file, data.data(), chunk, &written, nullptr))
            return false;
        data.remove_prefix(written);
    }
    return true;
}

// The steps after the temporary file exists; the first that fails names itself.
const char *writeAndReplace(HANDLE &file, const std::wstring &tmpName, const std::wstring &target,
                            std::span<const std::string_view> pieces)
{
    for (const auto piece : pieces)
        if (!writeAll(file, piece))
            return "cannot write ";
    if (!::FlushFileBuffers(file))
        return "cannot flush ";
    const HANDLE closing = file;
    file = INVALID_HANDLE_VALUE;
    if (!::CloseHandle(closing))
        return "cannot close ";
    // Unlike the C runtime's rename, this replaces a file of that name; written through, so
    // the new name is on disk when Save reports success.
    if (!::MoveFileExW(tmpName.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return "cannot replace the target with ";
    return nullptr;
}

} // namespace

WriteResult writeFileAtomically(const std::string &path, std::span<const std::string_view> pieces)
{
    // Both names are complete before the file exists (see the POSIX version); only the last
    // characters change between tries.
    std::string tmpName = folderOf(path) + "\\.vantrel-save-XXXXXX";
    const std::wstring target = widePath(path);
    std::wstring wideTmp = widePath(tmpName);
    if (target.empty() || wideTmp.empty())
        return {false, "not a UTF-8 path: " + path};

    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned long long seed = ::GetTickCount64() * 6364136223846793005ULL ^ ::GetCurrentProcessId();
    HANDLE file = INVALID_HANDLE_VALUE;
    DWORD cause = 0;
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        for (std::size_t i = 0; i < 6; ++i) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            const char c = kLetters[(seed >> 33) % (sizeof kLetters - 1)];
            tmpName[tmpName.size() - 6 + i] = c;
            wideTmp[wideTmp.size() - 6 + i] = static_cast<wchar_t>(c);
        }
        file = ::CreateFileW(wideTmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        cause = file == INVALID_HANDLE_VALUE ? ::GetLastError() : 0;
        if (cause != ERROR_FILE_EXISTS && cause != ERROR_ALREADY_EXISTS)
            break;
    }
    if (file == INVALID_HANDLE_VALUE)
        return {false, "cannot create a file beside " + path + ": " + windowsErrorText(cause)};

    const char *failedStep = writeAndReplace(file, wideTmp, target, pieces);
    if (!failedStep)
        return {true, {}};
    // The one clean-up: nothing of a failed write stays behind.
    cause = ::GetLastError();
    if (file != INVALID_HANDLE_VALUE)
        ::CloseHandle(file);
    ::DeleteFileW(wideTmp.c_str());
    return {false, failedStep + tmpName + ": " + windowsErrorText(cause)};
}

#else

namespace {

mode_t currentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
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

#endif

} // namespace vantrel
