#pragma once

#include <string>
#include <string_view>

namespace vantrel {

// The platform's half of writeFileAtomically (output_file_posix.cpp or output_file_windows.cpp):
// a new file beside the target, open for writing, that either takes the target's name or is
// removed when it goes out of scope. Each step says whether it worked; after a failure,
// causeText() says why in the platform's words.
class TemporaryFile {
public:
    // Creates the file under `nameTemplate`, a path in the target's folder whose last six
    // characters are replaced by ones that make a name no file there has yet.
    TemporaryFile(const std::string &target, std::string nameTemplate);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;

    bool created() const { return created_; }
    const std::string &name() const { return name_; }

    bool write(std::string_view data);
    bool setScriptMode(); // ready to run once installed, where files have such a mode
    bool flush();         // to disk, before the file takes the target's name
    bool close();         // closed even when closing reports an error
    bool replaceTarget();
    // Closes and removes the file unless it took the target's name; the cause stays.
    void discard();

    std::string causeText() const;

    // The kind of the last failure, in the platform's terms.
    enum class Cause { None, NotPermitted, Missing, NoSpace, InUse, IsFolder, NameTooLong, Other };
    Cause cause() const;

private:
    std::string name_;
    bool created_ = false;
    bool open_ = false;
#ifdef _WIN32
    void *handle_ = nullptr; // a HANDLE
    std::wstring wideTarget_;
    std::wstring wideName_;
    unsigned long cause_ = 0; // GetLastError()
#else
    int fd_ = -1;
    std::string target_;
    int cause_ = 0; // errno
#endif
};

} // namespace vantrel
