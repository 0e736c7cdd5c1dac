#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// How a file's bytes were turned into text; the script goes out the same way.
enum class Encoding { Utf8, Windows1252 };

// Raised when a file cannot be opened or read.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Decodes file bytes: UTF-8 when they are valid UTF-8, else Windows-1252.
// CRLF and lone CR become LF either way. The result is UTF-8.
struct DecodedText {
    std::string text;
    Encoding encoding = Encoding::Utf8;
};
DecodedText decodeFileBytes(std::string_view bytes);
// Bytes in a known encoding as text, with the line ends left as they are: the inverse of what
// a Save writes (UTF-8 goes out byte for byte; a byte-order mark is dropped).
std::string decodeBytesAs(std::string_view bytes, Encoding encoding);

bool isValidUtf8(std::string_view bytes);

// Encodes UTF-8 text for output; nullopt when a character has no place in the encoding.
std::optional<std::string> encodeText(std::string_view utf8, Encoding encoding);

// Reads a whole file; throws FileError.
std::string readFileBytes(const std::string &path);

// One document and a selection. Text written through replaceSelection is remembered, and
// selectFirst passes over it, so a value written by one replacement is never taken
// for the search text of a later one.
class TextBuffer {
public:
    TextBuffer() = default;
    explicit TextBuffer(std::string text) { setText(std::move(text)); }
    // Shares the text instead of copying it: a Save on a large template starts here.
    explicit TextBuffer(std::shared_ptr<const std::string> text) { setShared(std::move(text)); }

    // Replaces the content with the file's text; on failure throws FileError
    // and leaves the buffer as it was.
    void loadFile(const std::string &path);

    std::string text() const;
    // The content as a shared string; no copy while nothing was written into it.
    std::shared_ptr<const std::string> sharedText() const;
    void setText(std::string text);
    void setShared(std::shared_ptr<const std::string> text);

    // Selects the first case-sensitive occurrence outside written text (the platform's Find).
    // An empty or missing string leaves nothing selected.
    void selectFirst(std::string_view needle);

    // Replaces the selection (the platform's SelText); without a selection nothing changes.
    void replaceSelection(std::string_view value);

    bool hasSelection() const { return selection_.has_value(); }
    // Offset and length of the selection within text(), for callers that show it.
    std::optional<std::pair<std::size_t, std::size_t>> selectionRange() const;

    Encoding encoding() const { return encoding_; }
    std::size_t size() const;

    // Writes the content, piece by piece, to a sink; saves joining a large document.
    template <typename Sink> void forEachPiece(Sink &&sink) const
    {
        for (const auto &s : segments_)
            sink(s.text);
    }

    // The content as pieces, each with whether SelText wrote it and where it stands in the
    // text the buffer started from; a written piece stands where the text it replaced began.
    struct Piece {
        std::string_view text;
        bool written = false;
        std::size_t origin = 0;
    };
    std::vector<Piece> pieces() const;

private:
    // The document is a run of views: pieces of the shared original text and
    // values written by replaceSelection, so no replacement copies the rest of the document.
    struct Segment {
        std::string_view text;
        bool written = false;
    };
    struct Selection {
        std::size_t segment;
        std::size_t offset;
        std::size_t length;
    };

    std::shared_ptr<const std::string> base_;
    // Written values, shared so that a copy of the buffer keeps its views valid.
    std::vector<std::shared_ptr<const std::string>> values_;
    std::vector<Segment> segments_;
    std::optional<Selection> selection_;
    Encoding encoding_ = Encoding::Utf8;
};

} // namespace vantrel
