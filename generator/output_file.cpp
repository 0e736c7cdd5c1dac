#include "generator/output_file.h"

#include "generator/native_path.h"
#include "generator/temporary_file.h"

namespace vantrel {

namespace {

struct Step {
    const char *failed;     // what failed, followed by the file's name; none when all went well
    bool replacing = false; // the failure was in taking the target's name
};

// The steps after the temporary file exists; the first that fails names itself.
Step writeAndReplace(TemporaryFile &file, std::span<const std::string_view> pieces)
{
    for (const auto piece : pieces)
        if (!file.write(piece))
            return {"cannot write "};
    if (!file.setScriptMode())
        return {"cannot set the mode of "};
    if (!file.flush())
        return {"cannot flush "};
    if (!file.close())
        return {"cannot close "};
    if (!file.replaceTarget())
        return {"cannot replace the target with ", true};
    return {nullptr};
}

// What the author can do about a failure depends on the step: a file that cannot be made
// beside the target points at the folder, one that cannot take the target's name at the target.
WriteProblem problemOf(const TemporaryFile &file, const std::string &target, bool replacing)
{
    // No file system here takes a name longer than 255; Windows reports it as one of several errors.
    constexpr std::size_t kLongestName = 255;
    const std::size_t folderLength = folderOf(target).size();
    const std::size_t nameLength = target.size() > folderLength ? target.size() - folderLength - 1 : target.size();
    if (replacing && nameLength > kLongestName)
        return WriteProblem::NameTooLong;
    using Cause = TemporaryFile::Cause;
    switch (file.cause()) {
    case Cause::NoSpace: return WriteProblem::DiskFull;
    case Cause::NameTooLong: return WriteProblem::NameTooLong;
    case Cause::IsFolder:
    case Cause::InUse: return WriteProblem::TargetInTheWay;
    case Cause::NotPermitted:
    case Cause::Missing: return replacing ? WriteProblem::TargetInTheWay : WriteProblem::FolderNotWritable;
    case Cause::None:
    case Cause::Other: break;
    }
    return WriteProblem::Other;
}

} // namespace

WriteResult writeFileAtomically(const std::string &path, std::span<const std::string_view> pieces)
{
    // The names are complete before the file exists, so that no allocation, which may fail,
    // comes between creating the file and being able to remove it.
    TemporaryFile file(path, folderOf(path) + kPathSeparator + ".vantrel-save-XXXXXX");
    if (!file.created())
        return {false, problemOf(file, path, false), "cannot create a file beside " + path + ": " + file.causeText(),
                file.causeText()};

    const Step step = writeAndReplace(file, pieces);
    if (!step.failed)
        return {true, WriteProblem::None, {}, {}};
    // The one clean-up: nothing of a failed write stays behind.
    file.discard();
    return {false, problemOf(file, path, step.replacing), step.failed + file.name() + ": " + file.causeText(),
            file.causeText()};
}

} // namespace vantrel
