#include "generator/script_writer.h"

#include "generator/messages.h"
#include "generator/native_path.h"
#include "generator/output_file.h"

#include <vector>

namespace vantrel {

namespace {

using Row = ReplacementRow;
using S = Row::Source;
using C = Row::Condition;

constexpr Row literal(const char *search, std::string FormValues::*value, C when = C::Always)
{
    return {S::Literal, search, nullptr, S::Field, value, nullptr, when};
}
constexpr Row literalFlag(const char *search, bool FormValues::*flag)
{
    return {S::Literal, search, nullptr, S::Flag, nullptr, flag, C::Always};
}
constexpr Row field(std::string FormValues::*search, std::string FormValues::*value, C when = C::Always)
{
    return {S::Field, nullptr, search, S::Field, value, nullptr, when};
}

std::string_view searchTextOf(const Row &row, const FormValues &v)
{
    return row.searchKind == S::Literal ? std::string_view(row.searchLiteral) : std::string_view(v.*row.searchField);
}

std::string_view valueOf(const Row &row, const FormValues &v)
{
    if (row.valueKind == S::Flag)
        return (v.*row.valueFlag) ? "1" : "0";
    return v.*row.valueField;
}

bool rowRuns(const Row &row, const FormValues &v)
{
    switch (row.condition) {
    case C::Always: return true;
    case C::WhenVariable: return v.variableRecipient;
    case C::WhenReply: return v.reply;
    }
    return false;
}

} // namespace

const std::array<ReplacementRow, 16> kReplacementRows = {{
    field(&FormValues::defaultHeader, &FormValues::editedHeader),
    field(&FormValues::defaultFooter, &FormValues::editedFooter),
    literal(kSampleRecipient, &FormValues::recipient),
    field(&FormValues::varText, &FormValues::var2Text, C::WhenVariable),
    literal("Form Results", &FormValues::subject),
    literal("BDank u wel voor uw medewerking.", &FormValues::thanks),
    literal("#!/usr/bin/perl", &FormValues::perlLine),
    literal("12.0", &FormValues::version),
    literal("/usr/sbin/sendmail", &FormValues::mailProgram),
    literal(kSampleHomeHost, &FormValues::homepage),
    literalFlag("a090", &FormValues::reply),
    literal("b090", &FormValues::replySubject, C::WhenReply),
    literal("c090", &FormValues::replyMessage, C::WhenReply),
    literal("'email','name'", &FormValues::requiredFields),
    literalFlag("a080", &FormValues::showValues),
    literalFlag("a070", &FormValues::showValues),
}};

FormValues FormValues::designed()
{
    FormValues v;
    v.varText = designed::kVar;
    v.var2Text = designed::kVar2;
    v.subject = designed::kSubject;
    v.thanks = designed::kThanks;
    v.perlLine = designed::kPerlLine;
    v.version = designed::kVersion;
    v.mailProgram = designed::kMailProgram;
    v.homepage = designed::kHomepage;
    v.requiredFields = designed::kRequiredFields;
    return v;
}

FormValues valuesAfterLoad(const TemplateSet &set)
{
    FormValues v = FormValues::designed();
    v.defaultHeader = v.editedHeader = set.defaultHeader.text();
    v.defaultFooter = v.editedFooter = set.defaultFooter.text();
    return v;
}

TextBuffer fillTemplate(std::shared_ptr<const std::string> loadedTemplate, const FormValues &values)
{
    TextBuffer buf(std::move(loadedTemplate));
    for (const auto &row : kReplacementRows) {
        if (!rowRuns(row, values))
            continue;
        buf.selectFirst(searchTextOf(row, values));
        buf.replaceSelection(valueOf(row, values));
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

SaveOutcome saveUnguarded(TemplateSet &set, const FormValues &values, const std::string &programFolder)
{
    if (!set.complete())
        return {false, {}, "the template set did not load completely"};

    // A field of one line holds no line break; in the script it would start a new line.
    for (const auto &row : kReplacementRows)
        if (row.valueKind == ReplacementRow::Source::Field && row.valueField != &FormValues::editedHeader &&
            row.valueField != &FormValues::editedFooter &&
            (values.*row.valueField).find_first_of("\r\n") != std::string::npos)
            return {false, {}, "a one-line field holds a line break"};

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
        return saveUnguarded(set, values, programFolder);
    } catch (...) {
        // Whatever went wrong, an allocation included: the output is renamed into place only
        // once whole, so an earlier file of that name is as it was.
        return {};
    }
}

} // namespace vantrel
