/*
 * Reads a generated Perl script back into the form values it was written from. The bytes are
 * decoded, their line ends are normalised, and then each entry of the settings table is looked up
 * as a statement at the start of a line, with here-document bodies skipped so that a user's text
 * cannot pass for a statement. The first statement that is missing or altered ends the reading
 * with a message in Dutch and English that names its line. When all are read and the template set
 * is complete, the template is filled with the values again to tell whether a Save would give the
 * same bytes.
 */
#include "generator/script_reader.h"

#include "generator/here_documents.h"
#include "generator/script_writer.h"
#include "generator/settings.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace vantrel {

namespace {

// The script as lines outside here-document bodies, which is where the settings' own
// statements stand.
class ScriptLines {
public:
    // Keeps a view, not a copy, so the text has to outlive this object and stay unchanged; the
    // offsets in documents_ refer to it as well.
    explicit ScriptLines(std::string_view text) : text_(text), documents_(findHereDocuments(text)) {}

    std::string_view text() const { return text_; }
    const std::vector<HereDocument> &documents() const { return documents_; }

    int lineAt(std::size_t offset) const
    {
        offset = std::min(offset, text_.size());
        return 1 +
               static_cast<int>(std::count(text_.begin(), text_.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
    }

    // The first line of code that starts with `start`: its offset, or nullopt.
    std::optional<std::size_t> lineStartingWith(std::string_view start) const
    {
        for (std::size_t at = 0; at < text_.size();) {
            if (const auto *doc = documentHolding(at)) {
                // The end itself lies outside the body, so the next turn does not find this
                // document again and the walk moves on.
                at = doc->end; // its terminator's line
                continue;
            }
            const auto end = std::min(text_.find('\n', at), text_.size());
            if (text_.substr(at, end - at).starts_with(start))
                return at;
            // On a last line without a line feed this is one past the size, which ends the loop.
            at = end + 1;
        }
        return std::nullopt;
    }

    // The line without its line feed. The offset may equal the text's size, giving an empty line,
    // but substr throws on a larger one.
    std::string_view lineFrom(std::size_t at) const
    {
        return text_.substr(at, std::min(text_.find('\n', at), text_.size()) - at);
    }

private:
    // The range is half open, so an empty body, where begin equals end, holds no offset.
    const HereDocument *documentHolding(std::size_t offset) const
    {
        for (const auto &d : documents_)
            if (offset >= d.begin && offset < d.end)
                return &d;
        return nullptr;
    }

    std::string_view text_;
    std::vector<HereDocument> documents_;
};

struct Failure {
    int line;
    std::string dutch;
    std::string english;
};

// Reads settings one at a time through the member pointers each Setting carries, so one method
// serves every field of its form. Between calls it remembers where the last setting stood and
// which check boxes have been read; use a new Reader for each script.
class Reader {
public:
    Reader(std::string_view text, Language language) : lines_(text), language_(language) {}

    // Reads one setting into `v`; a failure names its line.
    std::optional<Failure> read(const Setting &s, FormValues &v)
    {
        switch (s.form) {
        case SettingForm::InterpreterLine: return readInterpreterLine(s, v);
        case SettingForm::HereDocument:
        case SettingForm::PageHereDocument: return readHereDocument(s, v);
        case SettingForm::QuotedFlag: return readFlag(s, v);
        case SettingForm::RecipientStatement: return readStatement(s, v);
        case SettingForm::Literal: return readLiteral(s, v);
        case SettingForm::NotInScript: return std::nullopt;
        }
        return std::nullopt;
    }

private:
    Failure fail(std::size_t offset, const std::string &dutch, const std::string &english) const
    {
        const int line = lines_.lineAt(offset);
        return {line, "Regel " + std::to_string(line) + ": " + dutch, "Line " + std::to_string(line) + ": " + english};
    }
    // A setting the program writes on every Save, missing: named at the last line read.
    Failure missing(const Setting &s) const
    {
        return fail(lastRead_,
                    std::string("hier hoort ") + s.perlVariable +
                        " te staan; dit script is niet door Vantrel geschreven of te ver bewerkt",
                    std::string(s.perlVariable) + " belongs here; this script was not written by Vantrel or was "
                                                  "edited past reading");
    }

    std::optional<Failure> readInterpreterLine(const Setting &s, FormValues &v)
    {
        const std::string_view first = lines_.lineFrom(0);
        // perl may stand anywhere on the line, so "#!/usr/bin/env perl -w" passes too; the whole
        // line becomes the value, options included.
        if (!first.starts_with("#!") || first.find("perl") == std::string_view::npos)
            return fail(0, "dit is geen Perl-script (de eerste regel start perl niet)",
                        "this is no Perl script (its first line does not start perl)");
        v.*s.text = std::string(first);
        return std::nullopt;
    }

    std::optional<Failure> readHereDocument(const Setting &s, FormValues &v)
    {
        const std::string opener = std::string("chomp(my ") + s.perlVariable + " = <<'" + s.terminator + "');";
        // Searched by its beginning only and compared in full afterwards, so an edited statement
        // is reported as altered and not as missing.
        const auto at = lines_.lineStartingWith(std::string("chomp(my ") + s.perlVariable + " = ");
        if (!at)
            return missing(s);
        if (lines_.lineFrom(*at) != opener)
            return fail(*at, "de regel is niet meer zoals Vantrel hem schrijft: " + opener,
                        "the line is no longer as Vantrel writes it: " + opener);
        // The body starts right after the opener and its line feed. If the opener is the last
        // line, without a line feed, this lies past the text and no document matches.
        const std::size_t body = *at + opener.size() + 1;
        const auto doc = std::find_if(lines_.documents().begin(), lines_.documents().end(),
                                      [&](const HereDocument &d) { return d.begin == body; });
        // A document that reaches the end of the text has no terminator line after it.
        if (doc == lines_.documents().end() || doc->end >= lines_.text().size())
            return fail(*at, std::string("de tekst van ") + s.perlVariable + " eindigt niet met " + s.terminator,
                        std::string("the text of ") + s.perlVariable + " does not end in " + s.terminator);
        std::string_view value = lines_.text().substr(doc->begin, doc->end - doc->begin);
        // The body ends in the line end the Save writes after every value; chomp takes it off.
        if (value.ends_with('\n'))
            value.remove_suffix(1);
        // Moved on even when the value is skipped below, so a setting missing later is named after
        // this text.
        lastRead_ = doc->end;
        if (!settingIsWritten(s, v))
            return std::nullopt; // the template's placeholder; the field keeps its default
        v.*s.text = std::string(value);
        return std::nullopt;
    }

    std::optional<Failure> readFlag(const Setting &s, FormValues &v)
    {
        const std::string start = std::string("my ") + s.perlVariable + " = ";
        const auto at = lines_.lineStartingWith(start);
        if (!at)
            return missing(s);
        const std::string_view line = lines_.lineFrom(*at);
        // The whole line has to match, so even a trailing space or comment makes the statement
        // neither on nor off and is refused.
        const bool on = line == start + "'1';";
        if (!on && line != start + "'0';")
            return fail(*at, std::string(s.perlVariable) + " moet '1' of '0' zijn",
                        std::string(s.perlVariable) + " must be '1' or '0'");
        // Two statements that take one check box must agree.
        if (std::find(flagsRead_.begin(), flagsRead_.end(), s.flag) != flagsRead_.end() && v.*s.flag != on)
            return fail(*at, std::string(s.perlVariable) + " verschilt van de instelling die hetzelfde vakje volgt",
                        std::string(s.perlVariable) + " differs from the setting that follows the same check box");
        flagsRead_.push_back(s.flag);
        v.*s.flag = on;
        lastRead_ = *at;
        return std::nullopt;
    }

    std::optional<Failure> readStatement(const Setting &s, FormValues &v)
    {
        // Both accepted lines come from v as it stands now, so settings that fill these fields
        // have to come earlier in the table. The views stay valid because only the flag is
        // assigned below.
        const std::string_view fixed = v.*s.searchField;
        const std::string_view variable = v.*s.text;
        const std::string start = std::string(s.perlVariable) + " = ";
        const auto at = lines_.lineStartingWith(start);
        if (!at)
            return missing(s);
        const std::string_view line = lines_.lineFrom(*at);
        if (line != fixed && line != variable)
            return fail(*at, "de regel moet " + std::string(fixed) + " of " + std::string(variable) + " zijn",
                        "the line must be " + std::string(fixed) + " or " + std::string(variable));
        // If both fields hold the same text, the flag comes out true.
        v.*s.flag = line == variable;
        lastRead_ = *at;
        return std::nullopt;
    }

    std::optional<Failure> readLiteral(const Setting &s, FormValues &v)
    {
        const std::string start = std::string("my ") + s.perlVariable + " = ";
        const auto at = lines_.lineStartingWith(start);
        // The one form whose absence is no failure. lastRead_ stays where it was, since no line
        // was read.
        if (!at) {
            // A script from before this setting: it ran with the default.
            v.*s.text = s.defaults.in(language_);
            return std::nullopt;
        }
        std::string_view literal = lines_.lineFrom(*at).substr(start.size());
        if (!literal.ends_with(';'))
            return fail(*at, "de regel eindigt niet op ;", "the line does not end in ;");
        literal.remove_suffix(1);
        std::string value;
        if (s.kind == SettingKind::Number) {
            // Digits, grouped by _ as perl allows (earlier scripts wrote 10_000_000).
            for (char c : literal)
                if (c != '_')
                    value += c;
            // "10_000_000" becomes "10000000", while "_5" is refused. The empty check comes first
            // because front() must not be called on an empty literal. The number stays text, so a
            // long one cannot overflow here.
            const bool digits = !value.empty() && literal.front() != '_' &&
                                std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
            if (!digits)
                return fail(*at, std::string(s.perlVariable) + " is geen geheel getal",
                            std::string(s.perlVariable) + " is not a whole number");
        } else {
            const bool quoted = literal.size() >= 2 && literal.front() == '\'' && literal.back() == '\'' &&
                                literal.substr(1, literal.size() - 2).find_first_of("'\\") == std::string_view::npos;
            if (!quoted)
                return fail(*at, std::string(s.perlVariable) + " is geen gewone tekst tussen ' en '",
                            std::string(s.perlVariable) + " is not a plain text between ' and '");
            value = std::string(literal.substr(1, literal.size() - 2));
        }
        v.*s.text = std::move(value);
        lastRead_ = *at;
        return std::nullopt;
    }

    ScriptLines lines_;
    Language language_;
    std::size_t lastRead_ = 0;
    std::vector<bool FormValues::*> flagsRead_;
};

// Counts pairs, going on behind each one, so that the result can be compared with the number of
// line feeds.
std::size_t countCrLf(std::string_view text)
{
    std::size_t n = 0;
    for (auto at = text.find("\r\n"); at != std::string_view::npos; at = text.find("\r\n", at + 2))
        ++n;
    return n;
}

// Drops a CR only directly before a LF; others stay, so "a\r\r\n" becomes "a\r\n".
std::string removeCrBeforeLf(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            out += text[i];
    return out;
}

// Takes both kinds of slash on every platform: "/srv/form.cgi" gives "form". A file named just
// ".cgi" keeps its name, so the title does not become empty.
std::string titleOf(const std::string &path)
{
    const auto slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.size() > 4 && name.ends_with(".cgi"))
        name.resize(name.size() - 4);
    return name;
}

} // namespace

ReadOutcome readScriptBytes(const TemplateSet &set, std::string_view bytes, const std::string &title, Language language)
{
    ReadOutcome out;
    // In the template's encoding, which is the one the Save wrote it in.
    std::string text = decodeBytesAs(bytes, set.templateEncoding);
    // A copy whose every line end became CR LF (an upload or editor on Windows) is read as
    // the Save wrote it; otherwise only the line end the Save puts after the text comes off.
    const auto lineFeeds = std::count(text.begin(), text.end(), '\n');
    // With three line feeds, three CR LF pairs mean a converted copy and every CR goes; a single
    // pair at the end is the Save's own, and only that one is changed.
    if (lineFeeds > 1 && static_cast<std::ptrdiff_t>(countCrLf(text)) == lineFeeds) {
        text = removeCrBeforeLf(text);
    } else if (text.ends_with("\r\n")) {
        text.resize(text.size() - 2);
        text += '\n';
    }
    // Starts from the values a fresh load gives, so a field that no statement sets keeps its
    // default.
    FormValues v = valuesAfterLoad(set, language);
    v.title = title;
    // The reader looks into text without copying it, so text must not change from here on.
    Reader reader(text, language);
    // The table's order matters: a setting may be checked against values that earlier ones put
    // into v. On a failure the values read so far are not handed out.
    for (const auto &s : settingsTable()) {
        if (auto failure = reader.read(s, v)) {
            out.line = failure->line;
            out.dutch = std::move(failure->dutch);
            out.english = std::move(failure->english);
            return out;
        }
    }
    out.ok = true;
    // What a Save of these values would write, against what the file holds.
    if (set.complete()) {
        const TextBuffer filled = fillTemplate(set.loadedTemplate, v);
        // Compared with the bytes as they came in, not with the normalised text. If the filled
        // template cannot be encoded, savesTheSame is left untouched.
        if (auto encoded = encodeText(filled.text(), set.templateEncoding))
            out.savesTheSame = *encoded + "\r\n" == bytes;
    }
    out.values = std::move(v);
    return out;
}

ReadOutcome readScript(const TemplateSet &set, const std::string &path, Language language)
{
    std::string bytes;
    try {
        bytes = readFileBytes(path);
    } catch (const FileError &) {
        // Only a FileError becomes an outcome, and it names no line because nothing was read;
        // other exceptions pass on to the caller.
        ReadOutcome out;
        out.dutch = "Het bestand kon niet worden gelezen";
        out.english = "The file could not be read";
        return out;
    }
    return readScriptBytes(set, bytes, titleOf(path), language);
}

} // namespace vantrel
