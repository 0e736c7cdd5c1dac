#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The few encodings that fingerprints and the known-hosts file need, without a crypto library
// (the Windows build's libcurl carries none we could call).
namespace vantrel::publish {

std::array<std::uint8_t, 32> sha256(std::string_view bytes);

// Standard alphabet; `padded` false leaves off the "=" as OpenSSH's fingerprints do.
std::string base64Encode(std::string_view bytes, bool padded = true);
// Skips line breaks; empty for anything else that is not base64.
std::optional<std::string> base64Decode(std::string_view text);

// "SHA256:" and the unpadded base64 of the key's digest, as ssh-keygen -l shows it.
std::string sshFingerprint(std::string_view keyBlob);
// The digest as upper-case hex pairs joined by ":", as openssl x509 -fingerprint shows it.
std::string certificateFingerprint(std::string_view certificateDer);

// The subjectPublicKeyInfo of a DER certificate, which libcurl pins; empty when malformed.
std::optional<std::string> subjectPublicKeyInfo(std::string_view certificateDer);

} // namespace vantrel::publish
