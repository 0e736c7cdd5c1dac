#include "generator/here_documents.h"

#include <algorithm>
#include <optional>

namespace vantrel {

namespace {

bool isIdentifierStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isIdentifierChar(char c) { return isIdentifierStart(c) || (c >= '0' && c <= '9'); }

// Whether a line of a body ends the document, as perl decides it.
bool endsDocument(std::string_view line, const HereDocument &doc)
{
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    if (doc.indented)
        line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
    return line == doc.terminator;
}

// The here-documents that a line of code opens, in order: <<'NAME', <<"NAME", <<NAME,
// each also with ~. A line that is a comment opens none.
void openersOf(std::string_view line, std::vector<HereDocument> &docs)
{
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos || line[first] == '#')
        return;
    for (std::size_t at = line.find("<<"); at != std::string_view::npos; at = line.find("<<", at)) {
        std::size_t i = at + 2;
        HereDocument doc;
        doc.begin = std::string_view::npos; // set once the opening line is read
        if (i < line.size() && line[i] == '~') {
            doc.indented = true;
            ++i;
        }
        const std::size_t afterMarks = i;
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i < line.size() && (line[i] == '\'' || line[i] == '"')) {
            const char quote = line[i];
            const auto close = line.find(quote, i + 1);
            if (close == std::string_view::npos)
                return;
            doc.terminator = std::string(line.substr(i + 1, close - i - 1));
            doc.literal = quote == '\'';
            at = close + 1;
        } else if (i == afterMarks && i < line.size() && isIdentifierStart(line[i])) {
            std::size_t j = i;
            while (j < line.size() && isIdentifierChar(line[j]))
                ++j;
            doc.terminator = std::string(line.substr(i, j - i));
            at = j;
        } else {
            at += 2; // a shift, not a here-document
            continue;
        }
        docs.push_back(std::move(doc));
    }
}

// The output lines that piece `i` makes or changes: from the line end before it to the one
// after it, the line that follows only when it is joined to the value (`joined`) or is the
// rest of a line that the replaced text cut. Nothing when the value took whole lines away.
std::optional<std::string> linesAround(const std::vector<TextBuffer::Piece> &pieces, std::size_t i, bool joined)
{
    std::string out;
    for (std::size_t k = i; k-- > 0;) {
        const auto text = pieces[k].text;
        const auto nl = text.rfind('\n');
        out.insert(0, nl == std::string_view::npos ? text : text.substr(nl + 1));
        if (nl != std::string_view::npos)
            break;
    }
    out += pieces[i].text;
    if (!joined) {
        if (out.empty())
            return std::nullopt;
        if (out.ends_with('\n'))
            out.pop_back();
        return out;
    }
    for (std::size_t k = i + 1; k < pieces.size(); ++k) {
        const auto text = pieces[k].text;
        const auto nl = text.find('\n');
        out += text.substr(0, nl);
        if (nl != std::string_view::npos)
            break;
    }
    return out;
}

// The last byte of the output up to and including piece `i`, or '\n' at the start.
char lastByteThrough(const std::vector<TextBuffer::Piece> &pieces, std::size_t i)
{
    for (std::size_t k = i + 1; k-- > 0;)
        if (!pieces[k].text.empty())
            return pieces[k].text.back();
    return '\n';
}

// The script's first line, enough of it to see the interpreter.
std::string firstLine(const std::vector<TextBuffer::Piece> &pieces)
{
    std::string line;
    for (const auto &p : pieces) {
        const auto nl = p.text.find('\n');
        line += p.text.substr(0, nl);
        if (nl != std::string_view::npos || line.size() > 4096)
            break;
    }
    return line;
}

} // namespace

std::vector<HereDocument> findHereDocuments(std::string_view script)
{
    std::vector<HereDocument> docs;
    std::size_t open = 0; // the first document still waiting for its end
    bool inPod = false;
    std::size_t pos = 0;
    while (pos < script.size()) {
        const auto nl = script.find('\n', pos);
        const std::size_t lineEnd = nl == std::string_view::npos ? script.size() : nl;
        const std::size_t next = nl == std::string_view::npos ? script.size() : nl + 1;
        std::string_view line = script.substr(pos, lineEnd - pos);
        if (open < docs.size()) {
            if (endsDocument(line, docs[open])) {
                docs[open].end = pos;
                if (++open < docs.size())
                    docs[open].begin = next;
            }
        } else if (inPod) {
            inPod = !line.starts_with("=cut");
        } else {
            if (line.ends_with('\r'))
                line.remove_suffix(1);
            if (line == "__END__" || line == "__DATA__")
                break;
            if (line.size() > 1 && line[0] == '=' && isIdentifierStart(line[1])) {
                inPod = true;
            } else {
                openersOf(line, docs);
                if (open < docs.size())
                    docs[open].begin = next;
            }
        }
        pos = next;
    }
    for (; open < docs.size(); ++open) {
        docs[open].begin = std::min(docs[open].begin, script.size());
        docs[open].end = script.size();
    }
    return docs;
}

const char *whyValuesAreNotCarried(const TextBuffer &filled, std::string_view original,
                                   std::span<const HereDocument> documents)
{
    const auto pieces = filled.pieces();

    const std::string interpreter = firstLine(pieces);
    if (!interpreter.starts_with("#!") || interpreter.find("perl") == std::string::npos)
        return "the script does not start with an interpreter line that names perl";

    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (!pieces[i].written)
            continue;
        const std::string_view value = pieces[i].text;
        // The text this value replaced runs to where the original goes on unchanged; values
        // written side by side share it, and the last of them meets what follows.
        std::size_t next = i + 1;
        while (next < pieces.size() && pieces[next].written)
            ++next;
        const std::size_t from = pieces[i].origin;
        const std::size_t to = next < pieces.size() ? pieces[next].origin : original.size();
        // The document whose body or end line the replaced text touches, if any.
        const auto doc = std::find_if(documents.begin(), documents.end(), [&](const HereDocument &d) {
            const auto endLine = original.find('\n', d.end);
            return from < (endLine == std::string_view::npos ? original.size() : endLine) && to > d.begin;
        });
        // Elsewhere the template's author chose how a value stands in the code.
        if (doc == documents.end())
            continue;
        if (from < doc->begin || to > doc->end)
            return "a value replaced part of the line that opens or ends a here-document";
        if (!doc->literal && value.find_first_of("$@\\") != std::string_view::npos)
            return "a value would be interpolated in its here-document";
        // The line after the value is new when the value does not end a line, or when the
        // replaced text ended inside one.
        const bool endsLine = lastByteThrough(pieces, next - 1) == '\n';
        const bool cutLine = to > 0 && original[to - 1] != '\n';
        const auto lines = linesAround(pieces, i, !endsLine || cutLine);
        for (std::size_t at = 0; lines && at <= lines->size();) {
            const auto nl = std::min(lines->find('\n', at), lines->size());
            const std::string_view line = std::string_view(*lines).substr(at, nl - at);
            if (endsDocument(line, *doc))
                return "a line of a value would end its here-document early";
            if (line.ends_with('\r'))
                return "a value holds a CR before a line end, which perl reads as a plain line end";
            at = nl + 1;
        }
        // Right before the document's end line the output must end a line, or that line is lost.
        if (to == doc->end && !endsLine)
            return "a value runs into the line that ends its here-document";
    }
    return nullptr;
}

} // namespace vantrel
