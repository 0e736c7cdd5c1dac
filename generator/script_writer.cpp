#include "generator/script_writer.h"

#include "generator/messages.h"
#include "generator/native_path.h"
#include "generator/output_file.h"
#include "generator/settings.h"

#include <new>
#include <vector>

namespace vantrel {

namespace {

std::string_view searchTextOf(const Setting &s, const FormValues &v)
{
    return s.searchText ? std::string_view(s.searchText) : std::string_view(v.*s.searchField);
}

std::string_view valueOf(const Setting &s, const FormValues &v)
{
    if (s.text)
        return v.*s.text; // the variable recipient's flag writes its statement
    return (v.*s.flag) ? "1" : "0";
}

} // namespace

FormValues FormValues::designed()
{
    FormValues v;
    for (const auto &s : settingsTable())
        if (s.form != SettingForm::PageHereDocument)
            setSettingText(s, v, s.defaults.dutch);
    v.varText = designed::kVar;
    v.var2Text = designed::kVar2;
    return v;
}

FormValues valuesAfterLoad(const TemplateSet &set, Language language)
{
    FormValues v = FormValues::designed();
    for (const auto &s : settingsTable())
        if (s.form != SettingForm::PageHereDocument)
            setSettingText(s, v, s.defaults.in(language));
    v.defaultHeader = set.defaultHeader.text();
    v.defaultFooter = v.editedFooter = set.defaultFooter.text();
    v.editedHeader = language == Language::English ? englishHeader(v.defaultHeader) : v.defaultHeader;
    return v;
}

TextBuffer fillTemplate(std::shared_ptr<const std::string> loadedTemplate, const FormValues &values)
{
    const std::string_view loaded = *loadedTemplate;
    TextBuffer buf(std::move(loadedTemplate));
    for (const auto &s : settingsTable()) {
        if (s.place != SettingPlace::Template || !settingIsWritten(s, values))
            continue;
        buf.selectFirst(searchTextOf(s, values));
        buf.replaceSelection(valueOf(s, values));
    }
    // Then each hand-kept setting's own line, as a plain literal that the checks keep exact.
    for (const auto &s : settingsTable()) {
        if (s.place != SettingPlace::KeptByHand)
            continue;
        const std::string_view line = keptLineOf(loaded, s);
        if (line.empty())
            continue; // a template without the setting
        const std::string &value = values.*s.text;
        buf.selectFirst(line);
        buf.replaceSelection(std::string("my ") + s.perlVariable + " = " +
                             (s.kind == SettingKind::Number ? value : "'" + value + "'") + ";");
    }
    return buf;
}

std::string outputPathFor(const std::string &programFolder, const std::string &title)
{
    if (!isPlainFileName(title))
        return {};
    return joinPath(programFolder, title + ".cgi");
}

std::string SaveOutcome::message(Language language) const
{
    if (ok)
        return messages::text(messages::Id::SavedAs, language) + path;
    const std::string &named = refusal ? refusal->reason(language) : subject;
    return std::string(messages::text(messages::Id::Error, language)) + "\n\n" +
           messages::format(reason, language, {named, cause});
}

SaveOutcome saveFailed(messages::Id reason, std::string subject, std::string detail)
{
    SaveOutcome outcome;
    outcome.reason = reason;
    outcome.subject = std::move(subject);
    outcome.detail = std::move(detail);
    return outcome;
}

namespace {

messages::Id reasonOf(NotCarried::Kind kind)
{
    switch (kind) {
    case NotCarried::NoInterpreterLine: return messages::Id::NoInterpreterLine;
    case NotCarried::TemplateShape: return messages::Id::TemplateShape;
    case NotCarried::Interpolated: return messages::Id::InterpolatedValue;
    case NotCarried::BreaksScript: return messages::Id::ValueBreaksScript;
    }
    return messages::Id::Unexpected;
}

SaveOutcome writeFailed(const WriteResult &result, const std::string &path, const std::string &programFolder)
{
    using messages::Id;
    switch (result.problem) {
    case WriteProblem::FolderNotWritable:
        return saveFailed(Id::FolderNotWritable, nativeSeparators(programFolder), result.error);
    case WriteProblem::DiskFull: return saveFailed(Id::DiskFull, path, result.error);
    case WriteProblem::TargetInTheWay: return saveFailed(Id::TargetInTheWay, path, result.error);
    case WriteProblem::NameTooLong: return saveFailed(Id::NameTooLong, {}, result.error);
    case WriteProblem::None:
    case WriteProblem::Other: break;
    }
    // The system's own words are all there is to go on.
    SaveOutcome outcome = saveFailed(Id::WriteFailed, path, result.error);
    outcome.cause = result.cause;
    return outcome;
}

SaveOutcome saveUnguarded(TemplateSet &set, const FormValues &values, const std::string &programFolder, bool checked)
{
    using messages::Id;
    if (!set.complete()) {
        const auto failed = static_cast<std::size_t>(set.loadedCount);
        return saveFailed(Id::TemplatesIncomplete,
                          failed < kLoadOrder.size() ? joinPath(programFolder, kLoadOrder[failed].file)
                                                     : nativeSeparators(programFolder),
                          "the template set did not load completely");
    }

    // The window refuses these first, naming the field; a Save on its own refuses them too.
    if (auto refusal = checked ? refusalOf(values) : std::nullopt) {
        SaveOutcome refused = saveFailed(Id::Refused, {}, refusal->english);
        refused.refusal = std::move(refusal);
        return refused;
    }

    set.workingCopy = fillTemplate(set.loadedTemplate, values);
    // Every value must come back from the script exactly as typed, or nothing is written.
    if (const auto why = whyValuesAreNotCarried(set.workingCopy, *set.loadedTemplate, set.templateDocuments))
        return saveFailed(reasonOf(why->kind), {}, why->detail);

    const std::string path = outputPathFor(programFolder, values.title);
    if (path.empty())
        return saveFailed(Id::TitleNotAFileName, {}, "the title does not name a file in the program folder");

    // The pieces as they go out. UTF-8 text goes as it stands; anything else is encoded
    // whole first, so that a character the encoding cannot hold fails before a file is touched.
    std::vector<std::string_view> pieces;
    std::string encoded;
    if (set.templateEncoding == Encoding::Utf8) {
        set.workingCopy.forEachPiece([&](std::string_view piece) { pieces.push_back(piece); });
    } else {
        auto bytes = encodeText(set.workingCopy.text(), set.templateEncoding);
        if (!bytes)
            return saveFailed(Id::NotInEncoding, "Windows-1252", "a character has no place in the template's encoding");
        encoded = std::move(*bytes);
        pieces.push_back(encoded);
    }
    pieces.push_back("\r\n");

    // Made before the file is touched: once it is in place, nothing may fail any more.
    SaveOutcome saved;
    saved.ok = true;
    saved.path = path;
    const auto result = writeFileAtomically(path, pieces);
    if (!result.ok)
        return writeFailed(result, path, programFolder);
    return saved;
}

SaveOutcome saveGuarded(TemplateSet &set, const FormValues &values, const std::string &programFolder, bool checked)
{
    // Whatever went wrong: the output is renamed into place only once whole, so an earlier
    // file of that name is as it was. The outcome then names no file, which needs no memory.
    try {
        return saveUnguarded(set, values, programFolder, checked);
    } catch (const std::bad_alloc &) {
        SaveOutcome outOfMemory;
        outOfMemory.reason = messages::Id::OutOfMemory;
        return outOfMemory;
    } catch (...) {
        return {};
    }
}

} // namespace

SaveOutcome saveScript(TemplateSet &set, const FormValues &values, const std::string &programFolder)
{
    return saveGuarded(set, values, programFolder, true);
}

SaveOutcome saveScriptUnchecked(TemplateSet &set, const FormValues &values, const std::string &programFolder)
{
    return saveGuarded(set, values, programFolder, false);
}

} // namespace vantrel
