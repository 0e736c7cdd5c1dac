/*
 * Computes SHA-256, converts to and from Base64, and builds on these the fingerprints by which a
 * server's SSH key or certificate is recognised. sshFingerprint and certificateFingerprint hash
 * the same way and differ in how they write the digest. subjectPublicKeyInfo cuts the public key
 * out of a DER certificate by stepping over the fields before it with readDer. The functions share
 * no changing state, and malformed Base64 or DER that they detect gives nullopt.
 */
#include "publish/digest.h"

#include <algorithm>
#include <bit>

namespace vantrel::publish {

namespace {

constexpr std::array<std::uint32_t, 64> kRoundConstants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr std::string_view kBase64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Mixes one block of 64 bytes into the running state. The caller must pass blocks in order and
// have 64 readable bytes at `block`.
void compressBlock(std::array<std::uint32_t, 8> &state, const std::uint8_t *block)
{
    std::array<std::uint32_t, 64> w{};
    // The bytes are joined with the highest first, by shifts, so the result does not depend on the
    // byte order of the machine.
    for (int i = 0; i < 16; ++i)
        w[i] = std::uint32_t{block[4 * i]} << 24 | std::uint32_t{block[4 * i + 1]} << 16 |
               std::uint32_t{block[4 * i + 2]} << 8 | std::uint32_t{block[4 * i + 3]};
    for (int i = 16; i < 64; ++i) {
        const std::uint32_t s0 = std::rotr(w[i - 15], 7) ^ std::rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const std::uint32_t s1 = std::rotr(w[i - 2], 17) ^ std::rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::array<std::uint32_t, 8> v = state;
    for (int i = 0; i < 64; ++i) {
        const std::uint32_t s1 = std::rotr(v[4], 6) ^ std::rotr(v[4], 11) ^ std::rotr(v[4], 25);
        const std::uint32_t choice = (v[4] & v[5]) ^ (~v[4] & v[6]);
        const std::uint32_t t1 = v[7] + s1 + choice + kRoundConstants[i] + w[i];
        const std::uint32_t s0 = std::rotr(v[0], 2) ^ std::rotr(v[0], 13) ^ std::rotr(v[0], 22);
        const std::uint32_t majority = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
        // Moves v[0] to v[6] up one place; copying from the back keeps a value from being
        // overwritten before it has moved. t1, s0 and majority must be computed before this.
        // Afterwards v[4] holds the former v[3], to which t1 is added, and v[0] gets its new
        // value.
        std::copy_backward(v.begin(), v.end() - 1, v.end());
        v[4] += t1;
        v[0] = t1 + s0 + majority;
    }
    // The block's result is added to the state it started from, modulo 2^32, and that sum is the
    // start of the next block.
    for (int i = 0; i < 8; ++i)
        state[i] += v[i];
}

// One DER element: where its contents start and how long they are.
struct DerElement {
    std::uint8_t tag = 0;
    std::size_t headerLength = 0;
    std::size_t contentLength = 0;
    [[nodiscard]] std::size_t total() const { return headerLength + contentLength; }
};

// Reads only the tag and length at the start of `der`; bytes after the element are allowed. On
// success total() lies within the view, so callers can cut out or skip the element without another
// check.
std::optional<DerElement> readDer(std::string_view der)
{
    if (der.size() < 2)
        return std::nullopt;
    DerElement element;
    element.tag = static_cast<std::uint8_t>(der[0]);
    const auto first = static_cast<std::uint8_t>(der[1]);
    element.headerLength = 2;
    if (first < 0x80) {
        element.contentLength = first;
    } else {
        // In the long form the low seven bits tell how many length bytes follow: 82 01 0A means
        // two bytes and a length of 266. Zero such bytes would be the indefinite length, which DER
        // does not allow, and more than four are refused.
        const std::size_t lengthBytes = first & 0x7fU;
        if (lengthBytes == 0 || lengthBytes > 4 || der.size() < 2 + lengthBytes)
            return std::nullopt;
        for (std::size_t i = 0; i < lengthBytes; ++i)
            element.contentLength = element.contentLength << 8 | static_cast<std::uint8_t>(der[2 + i]);
        element.headerLength += lengthBytes;
    }
    // An element that claims more bytes than there are is refused here, which the substr and
    // remove_prefix calls in subjectPublicKeyInfo rely on.
    if (element.total() > der.size())
        return std::nullopt;
    return element;
}

constexpr std::uint8_t kSequence = 0x30;
constexpr std::uint8_t kExplicitVersion = 0xa0;

} // namespace

std::array<std::uint8_t, 32> sha256(std::string_view bytes)
{
    std::array<std::uint32_t, 8> state = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                          0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    const auto *data = reinterpret_cast<const std::uint8_t *>(bytes.data());
    std::size_t whole = bytes.size() / 64 * 64;
    for (std::size_t offset = 0; offset < whole; offset += 64)
        compressBlock(state, data + offset);
    // The tail, the 0x80 marker and the length in bits fill one or two last blocks.
    std::array<std::uint8_t, 128> tail{};
    const std::size_t rest = bytes.size() - whole;
    std::copy(data + whole, data + bytes.size(), tail.begin());
    tail[rest] = 0x80;
    // The marker takes one byte and the length eight. With 55 bytes left, 55 + 9 = 64 just fits
    // one block; with 56 it takes a second.
    const std::size_t tailLength = rest < 56 ? 64 : 128;
    const std::uint64_t bits = std::uint64_t{bytes.size()} * 8;
    // Writes the length backwards from the last byte, so that its highest byte comes first.
    for (int i = 0; i < 8; ++i)
        tail[tailLength - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
    for (std::size_t offset = 0; offset < tailLength; offset += 64)
        compressBlock(state, tail.data() + offset);

    std::array<std::uint8_t, 32> digest{};
    for (int i = 0; i < 32; ++i)
        digest[i] = static_cast<std::uint8_t>(state[i / 4] >> (24 - 8 * (i % 4)));
    return digest;
}

std::string base64Encode(std::string_view bytes, bool padded)
{
    std::string text;
    std::uint32_t buffer = 0;
    int bitCount = 0;
    for (const char c : bytes) {
        // Bits already written are not cleared; they move up and out of the buffer, and the mask
        // below keeps them out of the result.
        buffer = buffer << 8 | static_cast<std::uint8_t>(c);
        bitCount += 8;
        while (bitCount >= 6) {
            bitCount -= 6;
            text += kBase64Alphabet[(buffer >> bitCount) & 0x3fU];
        }
    }
    // Two or four bits can be left over, and they are filled up with zeros on the right. The
    // single byte "M" (01001101) gives 010011, a T, and then 01 becomes 010000, a Q: "TQ", or
    // "TQ==" when padded.
    if (bitCount > 0)
        text += kBase64Alphabet[(buffer << (6 - bitCount)) & 0x3fU];
    while (padded && text.size() % 4 != 0)
        text += '=';
    return text;
}

// Line breaks may stand anywhere. After the first '=' only more of them or line breaks may follow,
// and any other character outside the alphabet gives nullopt. Fewer than eight bits left at the
// end are dropped.
std::optional<std::string> base64Decode(std::string_view text)
{
    std::string bytes;
    std::uint32_t buffer = 0;
    int bitCount = 0;
    bool padding = false;
    for (const char c : text) {
        if (c == '\n' || c == '\r')
            continue;
        if (c == '=') {
            padding = true;
            continue;
        }
        const auto value = kBase64Alphabet.find(c);
        if (value == std::string_view::npos || padding)
            return std::nullopt;
        buffer = buffer << 6 | static_cast<std::uint32_t>(value);
        bitCount += 6;
        if (bitCount >= 8) {
            bitCount -= 8;
            bytes += static_cast<char>((buffer >> bitCount) & 0xffU);
        }
    }
    return bytes;
}

// Gives the form that OpenSSH shows, which leaves out the '=' at the end; with padding the text
// would not equal a fingerprint copied from there.
std::string sshFingerprint(std::string_view keyBlob)
{
    const auto digest = sha256(keyBlob);
    return "SHA256:" + base64Encode({reinterpret_cast<const char *>(digest.data()), digest.size()}, false);
}

// Writes 32 pairs of capital hex digits with colons between them, 95 characters in all. A
// comparison as plain text needs the same capitals and colons.
std::string certificateFingerprint(std::string_view certificateDer)
{
    constexpr std::string_view kHex = "0123456789ABCDEF";
    std::string text;
    for (const auto byte : sha256(certificateDer)) {
        if (!text.empty())
            text += ':';
        text += kHex[byte >> 4];
        text += kHex[byte & 0x0fU];
    }
    return text;
}

// Goes into the outer sequence and then into its first element, the signed part, and walks along
// the fields there. It checks structure only, not the signature or the dates.
std::optional<std::string> subjectPublicKeyInfo(std::string_view certificateDer)
{
    const auto certificate = readDer(certificateDer);
    if (!certificate || certificate->tag != kSequence)
        return std::nullopt;
    std::string_view rest = certificateDer.substr(certificate->headerLength, certificate->contentLength);
    const auto tbs = readDer(rest);
    if (!tbs || tbs->tag != kSequence)
        return std::nullopt;
    rest = rest.substr(tbs->headerLength, tbs->contentLength);
    // version (when present), serial, signature algorithm, issuer, validity, subject; then the key.
    int toSkip = 5;
    // A version 1 certificate leaves the version out, so the field is counted only when its tag is
    // there: six elements to skip instead of five. A wrong count would return a neighbouring field
    // as the key.
    if (!rest.empty() && static_cast<std::uint8_t>(rest[0]) == kExplicitVersion)
        ++toSkip;
    for (int i = 0; i < toSkip; ++i) {
        const auto element = readDer(rest);
        if (!element)
            return std::nullopt;
        rest.remove_prefix(element->total());
    }
    const auto key = readDer(rest);
    if (!key || key->tag != kSequence)
        return std::nullopt;
    // The key is returned with its own tag and length, as a complete DER element, and copied so
    // that it does not depend on the certificate's bytes.
    return std::string(rest.substr(0, key->total()));
}

} // namespace vantrel::publish
