#include "generator/text_buffer.h"

#include "generator/native_path.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vantrel {

namespace {

// Windows-1252 bytes 0x80..0x9F; the five unassigned ones map to the C1 code
// points of the same value so that every byte survives a round trip.
// clang-format off: eight bytes a row
constexpr std::array<char32_t, 32> kCp1252High = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
// clang-format on

// Decodes the UTF-8 sequence at `p` and moves past it; nullopt for a sequence that is
// malformed, overlong, cut short, a surrogate or beyond U+10FFFF.
std::optional<char32_t> nextCodePoint(const unsigned char *&p, const unsigned char *end)
{
    const unsigned char c = *p;
    if (c < 0x80) {
        ++p;
        return c;
    }
    int extra;
    char32_t min;
    char32_t cp;
    if ((c & 0xE0) == 0xC0) {
        extra = 1;
        min = 0x80;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        min = 0x800;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3;
        min = 0x10000;
        cp = c & 0x07;
    } else {
        return std::nullopt;
    }
    if (end - p <= extra)
        return std::nullopt;
    for (int i = 1; i <= extra; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return std::nullopt;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return std::nullopt;
    p += extra + 1;
    return cp;
}

void appendUtf8(std::string &out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Turns CRLF and lone CR into LF; the common case of no CR costs one scan.
std::string normaliseLineEnds(std::string text)
{
    auto first = text.find('\r');
    if (first == std::string::npos)
        return text;
    std::size_t out = first;
    for (std::size_t in = first; in < text.size(); ++in) {
        if (text[in] == '\r') {
            text[out++] = '\n';
            if (in + 1 < text.size() && text[in + 1] == '\n')
                ++in;
        } else {
            text[out++] = text[in];
        }
    }
    text.resize(out);
    return text;
}

std::string decodeCp1252(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (unsigned char c : bytes) {
        if (c < 0x80)
            out.push_back(static_cast<char>(c));
        else if (c < 0xA0)
            appendUtf8(out, kCp1252High[c - 0x80]);
        else
            appendUtf8(out, c);
    }
    return out;
}

std::optional<unsigned char> cp1252Byte(char32_t cp)
{
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return static_cast<unsigned char>(cp);
    for (std::size_t i = 0; i < kCp1252High.size(); ++i)
        if (kCp1252High[i] == cp)
            return static_cast<unsigned char>(0x80 + i);
    return std::nullopt;
}

// How common a byte is in page and script text, roughly: lower letters and blanks
// most, then capitals and sentence punctuation, digits, other punctuation, control
// bytes least.
int commonness(unsigned char c)
{
    if ((c >= 'a' && c <= 'z') || c == ' ' || c == '\n')
        return 4;
    if ((c >= 'A' && c <= 'Z') || c == '.' || c == ',' || c == '-' || c == '#')
        return 3;
    if (c >= '0' && c <= '9')
        return 2;
    if (c >= 0x21 && c < 0x7F)
        return 1;
    return 0;
}

// First occurrence of `needle` in `hay`. Short needles (the placeholders) are found by
// scanning for their least common byte with memchr and comparing around each hit,
// which runs at memory speed on large templates; long ones (a whole header) by memmem.
std::size_t findIn(std::string_view hay, std::string_view needle)
{
    if (needle.empty() || needle.size() > hay.size())
        return std::string_view::npos;
    if (needle.size() > 64) {
#ifdef _WIN32
        // No memmem in Windows' C runtime.
        return hay.find(needle);
#else
        const void *hit = ::memmem(hay.data(), hay.size(), needle.data(), needle.size());
        return hit ? static_cast<std::size_t>(static_cast<const char *>(hit) - hay.data()) : std::string_view::npos;
#endif
    }
    std::size_t pivot = 0;
    for (std::size_t k = 1; k < needle.size(); ++k)
        if (commonness(static_cast<unsigned char>(needle[k])) < commonness(static_cast<unsigned char>(needle[pivot])))
            pivot = k;
    const char key = needle[pivot];
    const char *base = hay.data();
    const char *from = base + pivot;
    const char *last = base + (hay.size() - needle.size()) + pivot; // the last place the key may stand
    while (from <= last) {
        const auto *hit = static_cast<const char *>(std::memchr(from, key, static_cast<std::size_t>(last - from) + 1));
        if (!hit)
            break;
        const char *start = hit - pivot;
        if (std::memcmp(start, needle.data(), needle.size()) == 0)
            return static_cast<std::size_t>(start - base);
        from = hit + 1;
    }
    return std::string_view::npos;
}

} // namespace

bool isValidUtf8(std::string_view bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *end = p + bytes.size();
    while (p < end) {
        // ASCII runs dominate templates: check eight bytes at a time.
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            if (word & 0x8080808080808080ULL)
                break;
            p += 8;
        }
        if (p >= end)
            break;
        if (!nextCodePoint(p, end))
            return false;
    }
    return true;
}

namespace {

// A UTF-8 byte-order mark, which some editors put first, marks the encoding and is no part of
// the text: left in, a script would no longer start with "#!" and a header would no longer be
// found in the template.
std::string_view withoutByteOrderMark(std::string_view bytes)
{
    constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
    if (bytes.starts_with(kUtf8Bom))
        bytes.remove_prefix(kUtf8Bom.size());
    return bytes;
}

} // namespace

DecodedText decodeFileBytes(std::string_view bytes)
{
    const Encoding encoding = isValidUtf8(withoutByteOrderMark(bytes)) ? Encoding::Utf8 : Encoding::Windows1252;
    return {normaliseLineEnds(decodeBytesAs(bytes, encoding)), encoding};
}

std::string decodeBytesAs(std::string_view bytes, Encoding encoding)
{
    bytes = withoutByteOrderMark(bytes);
    return encoding == Encoding::Utf8 ? std::string(bytes) : decodeCp1252(bytes);
}

std::optional<std::string> encodeText(std::string_view utf8, Encoding encoding)
{
    if (encoding == Encoding::Utf8)
        return std::string(utf8);
    std::string out;
    out.reserve(utf8.size());
    const auto *p = reinterpret_cast<const unsigned char *>(utf8.data());
    const auto *end = p + utf8.size();
    while (p < end) {
        const auto cp = nextCodePoint(p, end);
        const auto b = cp ? cp1252Byte(*cp) : std::nullopt;
        if (!b)
            return std::nullopt;
        out.push_back(static_cast<char>(*b));
    }
    return out;
}

#ifdef _WIN32
std::string readFileBytes(const std::string &path)
{
    const std::wstring wide = widePath(path);
    if (wide.empty())
        throw FileError("not a UTF-8 path: " + path);
    // A folder cannot be opened this way; a pipe or a device in a file's place is refused below.
    const HANDLE file =
        ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw FileError("cannot open " + path + ": " + windowsErrorText(::GetLastError()));
    struct Closer {
        HANDLE file;
        ~Closer() { ::CloseHandle(file); }
    } closer{file};
    LARGE_INTEGER size{};
    if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileSizeEx(file, &size))
        throw FileError("not a regular file: " + path);
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(size.QuadPart));
    char chunk[1 << 16];
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(file, chunk, sizeof chunk, &n, nullptr))
            throw FileError("cannot read " + path + ": " + windowsErrorText(::GetLastError()));
        if (n == 0)
            return bytes;
        bytes.append(chunk, n);
    }
}
#else
std::string readFileBytes(const std::string &path)
{
    // Opened without blocking, so that a named pipe or a device in a file's place is
    // refused at once instead of holding the window until something writes to it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw FileError("cannot open " + path + ": " + std::strerror(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        throw FileError("not a regular file: " + path);
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    char chunk[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw FileError("cannot read " + path + ": " + std::strerror(errno));
        if (n == 0)
            return bytes;
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
}
#endif

void TextBuffer::loadFile(const std::string &path)
{
    auto decoded = decodeFileBytes(readFileBytes(path));
    setText(std::move(decoded.text));
    encoding_ = decoded.encoding;
}

std::string TextBuffer::text() const
{
    if (segments_.size() == 1 && base_ && segments_[0].text.size() == base_->size())
        return *base_;
    std::string out;
    out.reserve(size());
    for (const auto &s : segments_)
        out += s.text;
    return out;
}

std::shared_ptr<const std::string> TextBuffer::sharedText() const
{
    if (base_ && size() == base_->size() && values_.empty())
        return base_;
    return std::make_shared<const std::string>(text());
}

std::size_t TextBuffer::size() const
{
    std::size_t n = 0;
    for (const auto &s : segments_)
        n += s.text.size();
    return n;
}

void TextBuffer::setText(std::string text) { setShared(std::make_shared<const std::string>(std::move(text))); }

void TextBuffer::setShared(std::shared_ptr<const std::string> text)
{
    base_ = std::move(text);
    values_.clear();
    segments_.clear();
    if (!base_->empty())
        segments_.push_back({*base_, false});
    selection_.reset();
}

void TextBuffer::selectFirst(std::string_view needle)
{
    selection_.reset();
    if (needle.empty())
        return;
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        const auto &seg = segments_[i];
        if (seg.written || seg.text.size() < needle.size())
            continue;
        const auto offset = findIn(seg.text, needle);
        if (offset != std::string_view::npos) {
            selection_ = Selection{i, offset, needle.size()};
            return;
        }
    }
}

void TextBuffer::replaceSelection(std::string_view value)
{
    if (!selection_)
        return;
    const auto sel = *selection_;
    selection_.reset();
    const std::string_view whole = segments_[sel.segment].text; // Find never selects written text
    std::vector<Segment> pieces;
    if (sel.offset > 0)
        pieces.push_back({whole.substr(0, sel.offset), false});
    pieces.push_back({*values_.emplace_back(std::make_shared<const std::string>(value)), true});
    if (sel.offset + sel.length < whole.size())
        pieces.push_back({whole.substr(sel.offset + sel.length), false});
    const auto at = segments_.begin() + static_cast<std::ptrdiff_t>(sel.segment);
    segments_.insert(segments_.erase(at), pieces.begin(), pieces.end());
}

std::vector<TextBuffer::Piece> TextBuffer::pieces() const
{
    std::vector<Piece> out;
    out.reserve(segments_.size());
    std::size_t origin = 0;
    for (const auto &s : segments_) {
        if (!s.written)
            origin = static_cast<std::size_t>(s.text.data() - base_->data());
        out.push_back({s.text, s.written, origin});
        if (!s.written)
            origin += s.text.size();
    }
    return out;
}

std::optional<std::pair<std::size_t, std::size_t>> TextBuffer::selectionRange() const
{
    if (!selection_)
        return std::nullopt;
    std::size_t start = 0;
    for (std::size_t i = 0; i < selection_->segment; ++i)
        start += segments_[i].text.size();
    return std::make_pair(start + selection_->offset, selection_->length);
}

} // namespace vantrel
