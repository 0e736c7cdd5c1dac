#pragma once

#include <optional>
#include <string>

// The program's own file of servers the author has vouched for: SSH host keys and FTPS
// certificates that no authority vouches for. One line per host and port:
//   [host]:port ssh-ed25519 AAAA...            (the key as OpenSSH writes it)
//   [host]:port x509-sha256 AB:CD:... PIN      (the certificate's fingerprint, libcurl's pin)
namespace vantrel::publish {

struct KnownEntry {
    std::string kind;  // the key's type, or "x509-sha256"
    std::string value; // the key in base64, or the certificate's fingerprint
    std::string pin;   // certificates only: "sha256//..." of the public key
};

class KnownHosts {
public:
    explicit KnownHosts(std::string path) : path_(std::move(path)) {}

    // Empty when the host has no entry, or the file is missing or unreadable.
    [[nodiscard]] std::optional<KnownEntry> find(const std::string &host, int port, bool certificate) const;
    // Replaces the host's entry of that sort, writing the whole file anew; false when it cannot.
    bool remember(const std::string &host, int port, const KnownEntry &entry) const;

private:
    std::string path_;
};

} // namespace vantrel::publish
