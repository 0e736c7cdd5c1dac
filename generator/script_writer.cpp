#include "generator/script_writer.h"

#include "generator/messages.h"
#include "generator/native_path.h"
#include "generator/output_file.h"
#include "generator/settings.h"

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

std::string SaveOutcome::message() const
{
    return ok ? std::string(messages::kSavedAs) + path : std::string(messages::kError);
}

namespace {

SaveOutcome saveUnguarded(TemplateSet &set, const FormValues &values, const std::string &programFolder, bool checked)
{
    if (!set.complete())
        return {false, {}, "the template set did not load completely"};

    // The window refuses these first, naming the field; a Save on its own refuses them too.
    if (const auto refusal = checked ? refusalOf(values) : std::nullopt)
        return {false, {}, refusal->english};

    set.workingCopy = fillTemplate(set.loadedTemplate, values);
    // Every value must come back from the script exactly as typed, or nothing is written.
    if (const char *why = whyValuesAreNotCarried(set.workingCopy, *set.loadedTemplate, set.templateDocuments))
        return {false, {}, why};

    const std::string path = outputPathFor(programFolder, values.title);
    if (path.empty())
        return {false, {}, "the title does not name a file in the program folder"};

    // The pieces as they go out. UTF-8 text goes as it stands; anything else is encoded
    // whole first, so that a character the encoding cannot hold fails before a file is touched.
    std::vector<std::string_view> pieces;
    std::string encoded;
    if (set.templateEncoding == Encoding::Utf8) {
        set.workingCopy.forEachPiece([&](std::string_view piece) { pieces.push_back(piece); });
    } else {
        auto bytes = encodeText(set.workingCopy.text(), set.templateEncoding);
        if (!bytes)
            return {false, {}, "a character has no place in the template's encoding"};
        encoded = std::move(*bytes);
        pieces.push_back(encoded);
    }
    pieces.push_back("\r\n");

    // Made before the file is touched: once it is in place, nothing may fail any more.
    SaveOutcome saved{true, path, {}};
    const auto result = writeFileAtomically(path, pieces);
    if (!result.ok)
        return {false, {}, result.error};
    return saved;
}

} // namespace

SaveOutcome saveScript(TemplateSet &set, const FormValues &values, const std::string &programFolder)
{
    try {
        return saveUnguarded(set, values, programFolder, true);
    } catch (...) {
        // Whatever went wrong, an allocation included: the output is renamed into place only
        // once whole, so an earlier file of that name is as it was.
        return {};
    }
}

SaveOutcome saveScriptUnchecked(TemplateSet &set, const FormValues &values, const std::string &programFolder)
{
    try {
        return saveUnguarded(set, values, programFolder, false);
    } catch (...) {
        return {};
    }
}

} // namespace vantrel
