#pragma once

#include "generator/language.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Puts a saved script on the author's site: over SFTP, FTP with explicit TLS, or plain FTP,
// through libcurl. The bytes go unchanged to a temporary name in the remote folder, get mode
// 0755 there, and only then take the script's name, so that a failure at any point leaves the
// script that was served before.
namespace vantrel::publish {

enum class Protocol { Sftp, Ftps, Ftp };

// How an SFTP login proves who it is; FTP and FTPS always use the password.
enum class SshLogin { Password, KeyFile, Agent };

// Where a script goes. The window remembers this per script in the program's own settings;
// nothing secret is in it.
struct Target {
    Protocol protocol = Protocol::Sftp;
    std::string host;
    int port = 0; // 0: the protocol's usual port (22 or 21)
    std::string user;
    // An absolute path ("/var/www/cgi-bin") or one from the login folder ("public_html/cgi-bin").
    std::string remoteFolder;
    std::string remoteName; // empty: the local file's own name
    SshLogin sshLogin = SshLogin::Password;
    std::string keyFile;   // the private key for SshLogin::KeyFile; its public key beside it as .pub
    std::string scriptUrl; // the script's web address, for the verify step
};

// Asked for each time and never stored, logged or put in a message.
struct Secrets {
    std::string password;      // the login's password (SshLogin::Password, FTP, FTPS)
    std::string keyPassphrase; // the key file's passphrase, when it has one
};

// What the caller is asked to confirm before the publish goes on. Refusing stops it.
enum class ConfirmKind {
    UnknownHostKey,       // first SFTP connection to this host and port
    UntrustedCertificate, // an FTPS certificate the system's authorities do not vouch for
    ClearTextPassword,    // plain FTP sends the password unencrypted
};

struct Confirmation {
    ConfirmKind kind = ConfirmKind::UnknownHostKey;
    std::string host;
    int port = 0;
    std::string keyType;     // "ssh-ed25519" and the like; empty for the other kinds
    std::string fingerprint; // "SHA256:..." for a host key, colon-separated hex for a certificate
};

// The question to show the author for a confirmation, with its fingerprint.
std::string confirmationQuestion(const Confirmation &confirmation, Language language);

// All three are called on the thread that runs publishScript; each may be empty.
struct Callbacks {
    std::function<bool(const Confirmation &)> confirm; // empty: every confirmation is refused
    std::function<void(std::uint64_t sent, std::uint64_t total)> progress;
    std::function<bool()> cancelRequested; // polled during the transfer; true stops it
};

enum class Reason {
    Published,
    Cancelled,
    InvalidTarget,          // no host, a port out of range, a name with a slash...
    LocalFileUnreadable,    // the saved script cannot be read
    CannotConnect,          // no answer, refused, name not found
    HostKeyNotAccepted,     // the caller did not confirm an unknown host key
    HostKeyChanged,         // the host key differs from the one kept: refused
    KnownHostsUnwritable,   // an accepted key or certificate could not be kept
    CertificateNotAccepted, // the caller did not confirm an untrusted certificate
    CertificateChanged,     // the certificate differs from the one confirmed before
    ClearTextNotConfirmed,  // plain FTP without the caller's consent
    LoginFailed,            // wrong user, password or key
    RemoteFolderMissing,    // the remote folder does not exist
    PermissionDenied,       // the server does not let this user write there
    RemoteDiskFull,         // the server ran out of space or quota
    ConnectionLost,         // the connection dropped during the publish
    ChmodRefused,           // the server would not give the script mode 0755
    RenameFailed,           // the upload could not take the script's name
    TransferFailed,         // any other failure; detail says what
};

struct Outcome {
    Reason reason = Reason::TransferFailed;
    std::string host;
    int port = 0;
    std::string remotePath; // the script's path on the server
    // The server's or libcurl's own words for a failure, never with a password; may be empty.
    std::string detail;

    [[nodiscard]] bool published() const { return reason == Reason::Published; }
};

// The outcome as the author reads it: what happened and what to do, with the remote path.
std::string outcomeMessage(const Outcome &outcome, Language language);

// Uploads `localFile` to `target`. Host keys and confirmed certificates are kept in
// `knownHostsFile` (created when missing). Blocks until done; run it on a thread of its own
// to keep a window responsive.
Outcome publishScript(const std::string &localFile, const Target &target, const Secrets &secrets,
                      const std::string &knownHostsFile, const Callbacks &callbacks);

// "sftp://user@host:port/path/", "ftps://..." (explicit TLS) or "ftp://...": the path is the
// remote folder, or the folder and the script's name when it does not end in "/". A path
// from the login folder is written "/~/cgi-bin/". Empty when the address is none of these.
std::optional<Target> targetFromUrl(std::string_view url);

// The protocol's usual port: 22 for SFTP, 21 for FTP and FTPS.
int usualPort(Protocol protocol);

} // namespace vantrel::publish
