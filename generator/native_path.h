#pragma once

#include <string>

// Paths as the platform spells them. The generator takes and gives paths as UTF-8 strings;
// on Windows they are handed to the wide (UTF-16) file functions, never to the ANSI ones,
// which would mangle a folder name outside the user's code page.
namespace vantrel {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// The path with the platform's separator throughout (on Windows, '/' becomes '\').
std::string nativeSeparators(std::string path);

// The folder part of a path, "." when it has none.
std::string folderOf(const std::string &path);

// Whether `name` can be a file's name in a folder: no separator, no "." or "..", no NUL;
// on Windows also none of the characters and device names Windows keeps for itself.
bool isPlainFileName(const std::string &name);

#ifdef _WIN32
// UTF-8 to UTF-16 for the wide functions; empty when the bytes are not UTF-8.
std::wstring widePath(const std::string &path);
// A Windows error code as text, for logs and tests.
std::string windowsErrorText(unsigned long code);
#endif

} // namespace vantrel
