/*
 * Works on the text of paths alone, without looking at the file system, and on Windows also
 * converts paths and error codes for the system's calls. The functions share no state, so they can
 * be called in any order. The separators and the naming checks are chosen at compile time, so a
 * name that passes on one platform can fail on another.
 */
#include "generator/native_path.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#ifdef _WIN32
#include <windows.h>
#endif

namespace vantrel {

namespace {

#ifdef _WIN32
constexpr std::string_view kSeparators = "\\/";

// Names Windows opens as devices, whatever extension follows.
bool isDeviceName(std::string_view name)
{
    // Only the part before the first dot counts, less its trailing spaces and its case: "con
    // .tar.gz" gives "CON" and so is a device.
    const auto dot = name.find('.');
    std::string base(name.substr(0, dot));
    while (!base.empty() && base.back() == ' ')
        base.pop_back();
    std::transform(base.begin(), base.end(), base.begin(), [](unsigned char c) { return std::toupper(c); });
    static constexpr std::array<std::string_view, 4> fixed = {"CON", "PRN", "AUX", "NUL"};
    if (std::find(fixed.begin(), fixed.end(), base) != fixed.end())
        return true;
    // Exactly four characters, so COM1 matches while COM and COM10 do not.
    return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) && base[3] >= '0' && base[3] <= '9';
}
#else
constexpr std::string_view kSeparators = "/";
#endif

} // namespace

std::string nativeSeparators(std::string path)
{
#ifdef _WIN32
    std::replace(path.begin(), path.end(), '/', '\\');
#endif
    return path;
}

std::string folderOf(const std::string &path)
{
    const auto at = path.find_last_of(kSeparators);
    // A file directly under the root, such as "/a", gives an empty folder; the separator a caller
    // appends turns it back into "/".
    return at == std::string::npos ? std::string(".") : path.substr(0, at);
}

bool isPlainFileName(const std::string &name)
{
    if (name == "." || name == ".." || name.find_first_of(kSeparators) != std::string::npos ||
        name.find('\0') != std::string::npos)
        return false;
#ifdef _WIN32
    // A colon would name a stream of another file; the others Windows refuses or expands.
    if (name.find_first_of("<>:\"|?*") != std::string::npos ||
        std::any_of(name.begin(), name.end(), [](unsigned char c) { return c < 0x20; }) || isDeviceName(name))
        return false;
#endif
    return true;
}

#ifdef _WIN32
std::wstring widePath(const std::string &path)
{
    if (path.empty())
        return {};
    // Without an output buffer the call only counts the UTF-16 units. The length is passed
    // explicitly, so no terminator is counted.
    const int size =
        ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()), nullptr, 0);
    if (size <= 0)
        return {};
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()), wide.data(), size);
    return wide;
}

std::string windowsErrorText(unsigned long code)
{
    char text[512];
    // The inserts stay unexpanded because no arguments are passed for them.
    const DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                     sizeof text, nullptr);
    std::string out = "Windows error " + std::to_string(code);
    if (n > 0) {
        std::string_view said(text, n);
        while (!said.empty() && (said.back() == '\n' || said.back() == '\r' || said.back() == ' '))
            said.remove_suffix(1);
        out += " (" + std::string(said) + ")";
    }
    return out;
}
#endif

} // namespace vantrel
