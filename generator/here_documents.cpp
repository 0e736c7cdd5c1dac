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

// What the code before a character leaves perl expecting next: a term (so '/' starts a
// regex) or an operator (so '/' divides); sometimes there is no telling.
enum class Expect { Term, Operator, Either };

// Where a line of code stands when it begins: in code, inside a quoted part (a string, a
// regex, a quote-like operator) that an earlier line opened, or past something this reading
// cannot follow. Once lost, it stays lost for the rest of the script.
struct CodeState {
    enum Kind { Code, Quoted, Lost } kind = Code;
    char open = 0;                // the bracket that opened the quoted part when it nests, else 0
    char close = 0;               // the character that ends it
    int depth = 0;                // brackets of its kind opened inside it
    int partsAfter = 0;           // parts still to come: one for s/// and tr///
    Expect expect = Expect::Term; // in code: what comes next, also across a line end
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

char closingOf(char open)
{
    switch (open) {
    case '(': return ')';
    case '[': return ']';
    case '{': return '}';
    case '<': return '>';
    default: return 0;
    }
}

void startQuoted(CodeState &state, char delimiter, int partsAfter)
{
    const char close = closingOf(delimiter);
    state = {CodeState::Quoted, close ? delimiter : '\0', close ? close : delimiter, 0, partsAfter};
}

// Reads the quoted part `state` is in from `i`; true with `i` past its end (and past the
// letters that may follow a regex) when it ends on this line.
bool finishQuoted(std::string_view line, std::size_t &i, CodeState &state)
{
    while (i < line.size()) {
        const char c = line[i++];
        if (c == '\\') {
            ++i;
        } else if (state.open && c == state.open) {
            ++state.depth;
        } else if (c == state.close && state.depth > 0) {
            --state.depth;
        } else if (c == state.close) {
            if (state.partsAfter == 0) {
                while (i < line.size() && isIdentifierStart(line[i]))
                    ++i;
                state = {};
                return true;
            }
            --state.partsAfter;
            if (state.open) { // s{...}{...}: the next part brings its own delimiters
                while (i < line.size() && isBlank(line[i]))
                    ++i;
                if (i == line.size() || line[i] == '#') {
                    state.kind = CodeState::Lost;
                    return false;
                }
                startQuoted(state, line[i++], state.partsAfter);
            }
        }
    }
    return false;
}

bool isQuoteLikeOperator(std::string_view word)
{
    static constexpr std::string_view kWords[] = {"q", "qq", "qw", "qr", "m", "s", "tr", "y"};
    return std::find(std::begin(kWords), std::end(kWords), word) != std::end(kWords);
}

// Words after which perl reads a '/' as the start of a regex.
bool expectsTermAfter(std::string_view word)
{
    static constexpr std::string_view kWords[] = {
        "and", "or",   "not",  "xor",     "if",   "elsif", "unless", "while", "until", "return", "split", "grep",
        "map", "join", "push", "unshift", "when", "lt",    "gt",     "le",    "ge",    "eq",     "ne",    "cmp"};
    return std::find(std::begin(kWords), std::end(kWords), word) != std::end(kWords);
}

std::size_t identifierEnd(std::string_view line, std::size_t i)
{
    while (i < line.size()) {
        if (isIdentifierChar(line[i]))
            ++i;
        else if (line.substr(i, 2) == "::")
            i += 2;
        else
            break;
    }
    return i;
}

// The part of a line that is code: the line up to the comment that ends it, if any. A '#'
// counts as a comment only where this reading follows the code up to it for certain;
// anywhere else the whole line is taken as code, so that an opener behind the '#' still
// counts. Once lost, a line that starts with '#' is still taken for a comment, as it always
// was: the usual template never gets lost, and one that does is read no worse than before.
std::string_view codeOf(std::string_view line, CodeState &state)
{
    if (state.kind == CodeState::Lost) {
        const auto first = line.find_first_not_of(" \t");
        return first != std::string_view::npos && line[first] == '#' ? std::string_view() : line;
    }
    const auto lose = [&] {
        state = {CodeState::Lost};
        return line;
    };
    std::size_t i = 0;
    if (state.kind == CodeState::Quoted) {
        if (!finishQuoted(line, i, state))
            return state.kind == CodeState::Lost ? lose() : line;
        state.expect = Expect::Operator;
    }
    Expect &expect = state.expect;
    while (i < line.size()) {
        const char c = line[i];
        if (isBlank(c)) {
            ++i;
        } else if (c == '#') {
            return line.substr(0, i);
        } else if (c == '\'' || c == '"' || c == '`') {
            if (i > 0 && isIdentifierChar(line[i - 1]))
                return lose(); // an old package separator, as in $main'name
            startQuoted(state, c, 0);
            ++i;
            if (!finishQuoted(line, i, state))
                return line;
            expect = Expect::Operator;
        } else if (c == '$') {
            ++i;
            while (i < line.size() && line[i] == '$')
                ++i; // $$name: a reference's value
            if (i < line.size() && isIdentifierStart(line[i])) {
                i = identifierEnd(line, i);
            } else if (i < line.size() && line[i] == '^') {
                i += 2; // $^W
            } else if (i < line.size() && line[i] != '{' && !isBlank(line[i])) {
                // A punctuation variable ($', $", $;, $/ and the like), or the $# of $#array,
                // $#{...} and $#$ref, the last index: no comment.
                ++i;
            }
            expect = Expect::Operator;
        } else if ((c == '@' || c == '%' || c == '&' || c == '*') && expect != Expect::Operator &&
                   i + 1 < line.size() &&
                   (isIdentifierStart(line[i + 1]) || line[i + 1] == '$' || line[i + 1] == '{')) {
            ++i;
            if (isIdentifierStart(line[i]))
                i = identifierEnd(line, i);
            expect = Expect::Operator;
        } else if (c == '-' && line.substr(i, 2) == "->") {
            i += 2;
            while (i < line.size() && isBlank(line[i]))
                ++i;
            if (i < line.size() && isIdentifierStart(line[i]))
                i = identifierEnd(line, i); // a method's name, whatever its letters
            expect = Expect::Operator;
        } else if (c == '<' && line.substr(i, 2) == "<<") {
            i += 2; // a here-document's opener or a shift
            if (i < line.size() && line[i] == '~')
                ++i;
            if (i < line.size() && line[i] == '\\')
                ++i;
            if (i < line.size() && isIdentifierStart(line[i])) {
                i = identifierEnd(line, i);
                expect = Expect::Operator;
            } else {
                expect = Expect::Term;
            }
        } else if (c == '<' && expect != Expect::Operator && line.substr(i, 2) != "<=") {
            // <FILE> or a glob where a term is due; an operator that cannot be told from them
            // is not followed.
            const auto end = line.find('>', i);
            if (expect == Expect::Either || end == std::string_view::npos)
                return lose();
            i = end + 1;
            expect = Expect::Operator;
        } else if (c == '/' && expect != Expect::Operator) {
            if (expect == Expect::Either)
                return lose(); // a division or a regex: no telling without perl
            startQuoted(state, c, 0);
            ++i;
            if (!finishQuoted(line, i, state))
                return line;
            expect = Expect::Operator;
        } else if (isIdentifierStart(c)) {
            const std::size_t start = i;
            i = identifierEnd(line, i);
            const std::string_view word = line.substr(start, i - start);
            if (word == "format")
                return lose(); // its picture lines are not code
            if (word.size() == 1 && start > 0 && line[start - 1] == '-') {
                expect = Expect::Term; // a file test such as -s or -e
                continue;
            }
            if (!isQuoteLikeOperator(word)) {
                expect = expectsTermAfter(word) ? Expect::Term : Expect::Either;
                continue;
            }
            // A delimiter straight after the word, or after blanks (where '#' would be a
            // comment); a word before "=>" is a hash key. Anything else is not followed.
            std::size_t at = i;
            while (at < line.size() && isBlank(line[at]))
                ++at;
            if (line.substr(at, 2) == "=>") {
                expect = Expect::Operator;
                continue;
            }
            static constexpr std::string_view kDelimiters = "{([</|!'\"";
            if (at == line.size() ||
                (kDelimiters.find(line[at]) == std::string_view::npos && !(at == i && line[at] == '#')))
                return lose();
            startQuoted(state, line[at], word == "s" || word == "tr" || word == "y" ? 1 : 0);
            i = at + 1;
            if (!finishQuoted(line, i, state))
                return state.kind == CodeState::Lost ? lose() : line;
            expect = Expect::Operator;
        } else if (c >= '0' && c <= '9') {
            while (i < line.size() && (isIdentifierChar(line[i]) || (line[i] == '.' && i + 1 < line.size() &&
                                                                     line[i + 1] >= '0' && line[i + 1] <= '9')))
                ++i;
            expect = Expect::Operator;
        } else {
            ++i;
            expect = c == ')' || c == ']' ? Expect::Operator : c == '}' ? Expect::Either : Expect::Term;
        }
    }
    return line;
}

// The here-documents that the code of a line opens, in order: <<'NAME', <<"NAME", <<NAME,
// <<\NAME, each also with ~.
void openersOf(std::string_view line, std::vector<HereDocument> &docs)
{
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
        } else if (i == afterMarks && i < line.size() && (isIdentifierStart(line[i]) || line[i] == '\\')) {
            doc.literal = line[i] == '\\'; // <<\NAME reads as <<'NAME'
            if (doc.literal && !(++i < line.size() && isIdentifierStart(line[i]))) {
                at = i;
                continue;
            }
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
    CodeState code;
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
                openersOf(codeOf(line, code), docs);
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

std::optional<NotCarried> whyValuesAreNotCarried(const TextBuffer &filled, std::string_view original,
                                                 std::span<const HereDocument> documents)
{
    const auto pieces = filled.pieces();

    const std::string interpreter = firstLine(pieces);
    if (!interpreter.starts_with("#!") || interpreter.find("perl") == std::string::npos)
        return NotCarried{NotCarried::NoInterpreterLine,
                          "the script does not start with an interpreter line that names perl"};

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
            return NotCarried{NotCarried::TemplateShape,
                              "a value replaced part of the line that opens or ends a here-document"};
        // Perl would refuse such a script, so the template was read wrong somewhere above and
        // where the value really stands is not known.
        if (doc->end == original.size())
            return NotCarried{NotCarried::TemplateShape, "a value stands in a here-document that does not end"};
        if (!doc->literal && value.find_first_of("$@\\") != std::string_view::npos)
            return NotCarried{NotCarried::Interpolated, "a value would be interpolated in its here-document"};
        // The line after the value is new when the value does not end a line, or when the
        // replaced text ended inside one.
        const bool endsLine = lastByteThrough(pieces, next - 1) == '\n';
        const bool cutLine = to > 0 && original[to - 1] != '\n';
        const auto lines = linesAround(pieces, i, !endsLine || cutLine);
        for (std::size_t at = 0; lines && at <= lines->size();) {
            const auto nl = std::min(lines->find('\n', at), lines->size());
            const std::string_view line = std::string_view(*lines).substr(at, nl - at);
            if (endsDocument(line, *doc))
                return NotCarried{NotCarried::BreaksScript, "a line of a value would end its here-document early"};
            if (line.ends_with('\r'))
                return NotCarried{NotCarried::BreaksScript,
                                  "a value holds a CR before a line end, which perl reads as a plain line end"};
            at = nl + 1;
        }
        // Right before the document's end line the output must end a line, or that line is lost.
        if (to == doc->end && !endsLine)
            return NotCarried{NotCarried::BreaksScript, "a value runs into the line that ends its here-document"};
    }
    return std::nullopt;
}

} // namespace vantrel
