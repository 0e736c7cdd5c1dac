/*
 * Parses one JSON object in a single forward pass into a map from member name to JsonValue.
 * readFlatJsonObject hands the text to a FlatJsonReader, whose methods share one position, at_,
 * and move it on as they accept characters. A method that returns false may already have moved the
 * position and filled part of its output, so a failure is passed straight up and ends the whole
 * parse with nothing. A nested object matches no branch of readValue and fails there.
 */
#include "publish/flat_json.h"

#include <cstdint>

namespace vantrel::publish {

namespace {

class FlatJsonReader {
public:
    explicit FlatJsonReader(std::string_view text) : text_(text) {}

    std::optional<std::map<std::string, JsonValue>> readObject()
    {
        std::map<std::string, JsonValue> members;
        if (!take('{'))
            return std::nullopt;
        // An empty object is settled here, because the loop below demands a name first; for the
        // same reason a comma before the closing brace is refused.
        if (!take('}')) {
            do {
                std::string name;
                JsonValue value;
                if (!readString(name) || !take(':') || !readValue(value))
                    return std::nullopt;
                // emplace leaves an existing member alone and reports false, so a repeated name
                // fails the parse instead of one value silently winning.
                if (!members.emplace(std::move(name), std::move(value)).second)
                    return std::nullopt;
            } while (take(','));
            if (!take('}'))
                return std::nullopt;
        }
        // Only white space may follow the closing brace; other trailing text makes the whole
        // answer invalid.
        skipSpace();
        if (at_ != text_.size())
            return std::nullopt;
        return members;
    }

private:
    void skipSpace()
    {
        while (at_ < text_.size() &&
               (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
            ++at_;
    }

    bool take(char c)
    {
        skipSpace();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    // Unlike take, this skips no space, so the two halves of an escaped surrogate pair must touch.
    // It moves at_ only on a full match; text that runs out early compares unequal.
    bool takeWord(std::string_view word)
    {
        if (text_.substr(at_, word.size()) != word)
            return false;
        at_ += word.size();
        return true;
    }

    bool readValue(JsonValue &value)
    {
        skipSpace();
        if (at_ >= text_.size())
            return false;
        const char c = text_[at_];
        if (c == '"') {
            value.kind = JsonValue::Kind::String;
            return readString(value.text);
        }
        if (c == '[')
            return readList(value);
        if (takeWord("true") || takeWord("false")) {
            value.kind = JsonValue::Kind::Boolean;
            // c is still the first letter of the word, read before takeWord moved on, so it tells
            // true from false.
            value.flag = c == 't';
            return true;
        }
        if (takeWord("null"))
            return true;
        const std::size_t start = at_;
        // Collects the run of characters a number can hold and keeps it as text, unconverted. An
        // empty run, as at a "{", means no known kind of value and fails.
        while (at_ < text_.size() && std::string_view("+-.0123456789eE").find(text_[at_]) != std::string_view::npos)
            ++at_;
        value.text = std::string(text_.substr(start, at_ - start));
        return at_ > start;
    }

    bool readList(JsonValue &value)
    {
        value.kind = JsonValue::Kind::List;
        ++at_;
        if (take(']'))
            return true;
        do {
            std::string item;
            skipSpace();
            if (!readString(item))
                return false;
            value.text += (value.text.empty() ? "" : ", ") + item;
        } while (take(','));
        return take(']');
    }

    bool readString(std::string &out)
    {
        skipSpace();
        if (at_ >= text_.size() || text_[at_] != '"')
            return false;
        ++at_;
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"')
                return true;
            // JSON allows control characters in a string only as escapes, so a raw line break or
            // tab fails.
            if (static_cast<unsigned char>(c) < 0x20)
                return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= text_.size())
                return false;
            const char escape = text_[at_++];
            switch (escape) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u':
                if (!readEscapedCharacter(out))
                    return false;
                break;
            default: return false;
            }
        }
        return false;
    }

    // Needs four hex digits and builds the number from the left: 00e9 gives 0, 0, 0xE, then 0xE9.
    bool readHex(std::uint32_t &unit)
    {
        if (at_ + 4 > text_.size())
            return false;
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[at_++];
            unit <<= 4U;
            if (c >= '0' && c <= '9')
                unit |= static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                unit |= static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                unit |= static_cast<std::uint32_t>(c - 'A' + 10);
            else
                return false;
        }
        return true;
    }

    // \uXXXX, a surrogate pair as one character, written out as UTF-8.
    bool readEscapedCharacter(std::string &out)
    {
        std::uint32_t code = 0;
        if (!readHex(code))
            return false;
        // D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A high half
        // without a low one, or a low half alone, fails, since neither is a character.
        if (code >= 0xD800 && code <= 0xDBFF) {
            std::uint32_t low = 0;
            if (!takeWord("\\u") || !readHex(low) || low < 0xDC00 || low > 0xDFFF)
                return false;
            code = 0x10000 + ((code - 0xD800) << 10U) + (low - 0xDC00);
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
            return false;
        }
        // The size of the code picks one to four bytes, with six bits in each byte after the
        // first: 0xE9 becomes 0xC3 0xA9.
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6U));
            out += static_cast<char>(0x80 | (code & 0x3FU));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12U));
            out += static_cast<char>(0x80 | ((code >> 6U) & 0x3FU));
            out += static_cast<char>(0x80 | (code & 0x3FU));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18U));
            out += static_cast<char>(0x80 | ((code >> 12U) & 0x3FU));
            out += static_cast<char>(0x80 | ((code >> 6U) & 0x3FU));
            out += static_cast<char>(0x80 | (code & 0x3FU));
        }
        return true;
    }

    // A view only: the caller's text must outlive the reader, while the finished map holds its own
    // strings.
    std::string_view text_;
    std::size_t at_ = 0;
};

} // namespace

std::optional<std::map<std::string, JsonValue>> readFlatJsonObject(std::string_view text)
{
    return FlatJsonReader(text).readObject();
}

} // namespace vantrel::publish
