#include "generator/script_writer.h"

#include "generator/messages.h"
#include "generator/native_path.h"
#include "generator/output_file.h"

#include <new>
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

std::string SaveOutcome::message(Language language) const
{
    if (ok)
        return messages::text(messages::Id::SavedAs, language) + path;
    return std::string(messages::text(messages::Id::Error, language)) + "\n\n" +
           messages::format(reason, language, {subject, cause});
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

SaveOutcome saveUnguarded(TemplateSet &set, const FormValues &values, const std::string &programFolder)
{
    using messages::Id;
    if (!set.complete()) {
        const auto failed = static_cast<std::size_t>(set.loadedCount);
        return saveFailed(Id::TemplatesIncomplete,
                          failed < kLoadOrder.size() ? joinPath(programFolder, kLoadOrder[failed].file)
                                                     : nativeSeparators(programFolder),
                          "the template set did not load completely");
    }

    // A field of one line holds no line break; in the script it would start a new line.
    for (const auto &row : kReplacementRows)
        if (row.valueKind == ReplacementRow::Source::Field && row.valueField != &FormValues::editedHeader &&
            row.valueField != &FormValues::editedFooter &&
            (values.*row.valueField).find_first_of("\r\n") != std::string::npos)
            return saveFailed(Id::LineBreakInField, {}, "a one-line field holds a line break");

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

} // namespace

SaveOutcome saveScript(TemplateSet &set, const FormValues &values, const std::string &programFolder)
{
    // Whatever went wrong: the output is renamed into place only once whole, so an earlier
    // file of that name is as it was. The outcome then names no file, which needs no memory.
    try {
        return saveUnguarded(set, values, programFolder);
    } catch (const std::bad_alloc &) {
        SaveOutcome outOfMemory;
        outOfMemory.reason = messages::Id::OutOfMemory;
        return outOfMemory;
    } catch (...) {
        return {};
    }
}

} // namespace vantrel
