#include "generator/output_file.h"

#include "generator/native_path.h"
#include "generator/temporary_file.h"

namespace vantrel {

namespace {

// The steps after the temporary file exists; the first that fails names itself.
const char *writeAndReplace(TemporaryFile &file, std::span<const std::string_view> pieces)
{
    for (const auto piece : pieces)
        if (!file.write(piece))
            return "cannot write ";
    if (!file.setScriptMode())
        return "cannot set the mode of ";
    if (!file.flush())
        return "cannot flush ";
    if (!file.close())
        return "cannot close ";
    if (!file.replaceTarget())
        return "cannot replace the target with ";
    return nullptr;
}

} // namespace

WriteResult writeFileAtomically(const std::string &path, std::span<const std::string_view> pieces)
{
    // The names are complete before the file exists, so that no allocation, which may fail,
    // comes between creating the file and being able to remove it.
    TemporaryFile file(path, folderOf(path) + kPathSeparator + ".vantrel-save-XXXXXX");
    if (!file.created())
        return {false, "cannot create a file beside " + path + ": " + file.causeText()};

    const char *failedStep = writeAndReplace(file, pieces);
    if (!failedStep)
        return {true, {}};
    // The one clean-up: nothing of a failed write stays behind.
    file.discard();
    return {false, failedStep + file.name() + ": " + file.causeText()};
}

} // namespace vantrel
