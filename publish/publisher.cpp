/*
 * Sends one local file to an SFTP, FTPS or FTP server, so that it appears under its final name
 * only when complete and executable. publishScript fills in defaults, checks the target and reads
 * the file before any connection is made, then hands the bytes to a Publication for a single run.
 * That run is a chain of libcurl requests on one handle: connect, upload under a temporary name,
 * chmod, rename. The handle keeps its options and its connection between requests, so each request
 * must undo or overwrite what the previous one set. Static callbacks feed libcurl the bytes and
 * collect listings, replies and host key verdicts in members, from which failure() works out the
 * cause to report.
 */
#include "publish/publisher.h"

#include "publish/digest.h"
#include "publish/known_hosts.h"
#include "publish/lingering_close.h"

#include <curl/curl.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace vantrel::publish {

namespace {

// How long the end of an FTP data connection may wait for the server to close its side.
constexpr std::chrono::milliseconds kDataCloseLimit{10000};

// What each request of a publish is for, which decides what its failure means.
enum class Step { Connect, Upload, Chmod, Rename };

// A pin no certificate has: the probe connection fails on it right after the handshake, before
// any login, with the certificate read.
const std::string kImpossiblePin = "sha256//" + base64Encode(std::string(32, '\0'));

// The once_flag lets concurrent publishes share a single global initialisation: a second caller
// waits until the first has finished it, so no handle is created before libcurl is ready.
void initialiseCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Owns a curl_slist for the length of one request. Copying is deleted because two owners would
// free the same list twice.
class CommandList {
public:
    CommandList() = default;
    CommandList(const CommandList &) = delete;
    CommandList &operator=(const CommandList &) = delete;
    ~CommandList() { curl_slist_free_all(list_); }
    // libcurl copies the text into the list, so a temporary string may be passed. The returned
    // head has to be stored, since the first append creates the list.
    void add(const std::string &command) { list_ = curl_slist_append(list_, command.c_str()); }
    [[nodiscard]] curl_slist *get() const { return list_; }

private:
    curl_slist *list_ = nullptr;
};

// The refused characters are those that could break a command: a line break would split an FTP
// command in two, and a quote or backslash would change where a quoted SFTP path ends.
bool hasUnsafeCharacter(std::string_view text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '"' || c == '\\')
            return true;
    return false;
}

std::string keyTypeName(std::string_view blob)
{
    // A key blob starts with its type's name as an SSH string: a 4-byte length, then the name.
    if (blob.size() < 4)
        return {};
    // The length is big-endian: the bytes 0, 0, 0, 11 give 11, and the name is then the 11 bytes
    // from offset 4, as in "ssh-ed25519".
    const std::size_t length = std::size_t{static_cast<unsigned char>(blob[0])} << 24 |
                               std::size_t{static_cast<unsigned char>(blob[1])} << 16 |
                               std::size_t{static_cast<unsigned char>(blob[2])} << 8 |
                               std::size_t{static_cast<unsigned char>(blob[3])};
    // The limit of 64 is tested first, so 4 + length cannot wrap around even where size_t has 32
    // bits. A blob that ends before its name does yields an empty name.
    if (length > 64 || blob.size() < 4 + length)
        return {};
    return std::string(blob.substr(4, length));
}

// Serves one run: cancelAllowed_, listing_ and hostKeyVerdict_ are never reset, so a second run
// would start with the first one's state. The secrets and callbacks are held by reference and must
// outlive the object.
class Publication {
public:
    Publication(const Target &target, const Secrets &secrets, const std::string &knownHostsFile,
                const Callbacks &callbacks)
        : target_(target), secrets_(secrets), knownHosts_(knownHostsFile), knownHostsFile_(knownHostsFile),
          callbacks_(callbacks), handle_(curl_easy_init(), &curl_easy_cleanup)
    {
        if (target_.port == 0)
            target_.port = usualPort(target_.protocol);
        folder_ = target_.remoteFolder;
        // Trailing slashes go, so that paths can be joined with a single one: "scripts//" becomes
        // "scripts". The size test keeps "/" itself, which means the root, whereas an empty folder
        // means the login folder.
        while (folder_.size() > 1 && folder_.back() == '/')
            folder_.pop_back();
        // For "run.sh" the names are ".run.sh.part", ".run.sh.old" and ".run.sh.room". They lie in
        // the target's own folder, so the final step is a rename within one folder, and being
        // fixed they let a later publish overwrite or remove a leftover.
        temporaryName_ = "." + target_.remoteName + ".part";
        asideName_ = "." + target_.remoteName + ".old";
        probeName_ = "." + target_.remoteName + ".room";
    }

    Outcome run(std::string contents)
    {
        contents_ = std::move(contents);
        if (!handle_)
            return outcome(Reason::TransferFailed, "libcurl could not start");
        // Asked before anything is sent, because plain FTP carries the password unencrypted. A
        // missing confirm callback counts as a refusal.
        if (target_.protocol == Protocol::Ftp) {
            const Confirmation question{ConfirmKind::ClearTextPassword, target_.host, target_.port, {}, {}};
            if (!callbacks_.confirm || !callbacks_.confirm(question))
                return outcome(Reason::ClearTextNotConfirmed, {});
        }
        setCommonOptions();

        CURLcode code = command(Step::Connect, {});
        // The protocol is tested as well because a refused SSH host key can come back with this
        // same code, and onHostKey has already dealt with that one.
        if (code == CURLE_PEER_FAILED_VERIFICATION && target_.protocol == Protocol::Ftps) {
            // A value here ends the publish; nullopt means a pin is now set and the connection is
            // worth a second try.
            if (auto refused = trustCertificate())
                return *refused;
            code = command(Step::Connect, {});
        }
        if (code != CURLE_OK)
            return failure(Step::Connect, code);
        // SFTP would move a folder of that name aside as readily as the old script.
        if (nameIsListedFolder())
            return outcome(Reason::RenameFailed, target_.remoteName + "/");

        code = upload();
        if (code != CURLE_OK)
            return failure(Step::Upload, code);
        // Once the bytes are there the rest takes moments, and a Cancel between the renames
        // could leave no script under its name.
        cancelAllowed_ = false;
        code = command(Step::Chmod, {chmodCommand()});
        if (code != CURLE_OK)
            return failure(Step::Chmod, code);
        // The direct rename comes first since it suffices when no file has the final name yet, or
        // when the server replaces an existing one.
        code = command(Step::Rename, renameCommands(false));
        if (code == CURLE_QUOTE_ERROR && target_.protocol == Protocol::Sftp) {
            // OpenSSH's SFTP rename never replaces a file: move the old script aside for the
            // moment in between, and put it back should the new one not take its place.
            code = command(Step::Rename, renameCommands(true));
            if (code != CURLE_OK)
                command(Step::Rename, {"*rename " + quoted(asideName_) + " " + quoted(target_.remoteName)});
        }
        if (code != CURLE_OK)
            return failure(Step::Rename, code);
        return outcome(Reason::Published, {});
    }

private:
    // Called once per run, before the first request. These options hold for all later requests,
    // including the cleanup after a failure.
    void setCommonOptions()
    {
        CURL *h = handle_.get();
        // Keeps libcurl from using signals for its timeouts, which would disturb other threads of
        // the program.
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        // libcurl keeps this pointer and writes to it during later requests, so the buffer is a
        // member and not a local.
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer_.data());
        curl_easy_setopt(h, CURLOPT_USERNAME, target_.user.c_str());
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 30L);
        // A server that stops answering ends the publish instead of hanging it.
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        // Together with the limit above: less than 1 byte a second for 60 seconds ends the request
        // with CURLE_OPERATION_TIMEDOUT.
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 60L);
        // libcurl leaves progress calls off by default, and without them neither the progress
        // display nor Cancel would work.
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Publication::onProgress);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(h, CURLOPT_READFUNCTION, &Publication::onRead);
        curl_easy_setopt(h, CURLOPT_READDATA, this);
        // Without a write function libcurl would print the folder listing to standard output.
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Publication::onListing);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Publication::onHeader);
        curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
        if (target_.protocol == Protocol::Sftp) {
            curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "sftp");
            curl_easy_setopt(h, CURLOPT_SSH_HOSTKEYFUNCTION, &Publication::onHostKey);
            curl_easy_setopt(h, CURLOPT_SSH_HOSTKEYDATA, this);
            // Until it has its name and mode, nobody else may read the upload.
            curl_easy_setopt(h, CURLOPT_NEW_FILE_PERMS, 0600L);
            switch (target_.sshLogin) {
            case SshLogin::Password:
                // Some servers ask for the password through keyboard-interactive login instead of
                // the password method, so both are allowed.
                curl_easy_setopt(h, CURLOPT_SSH_AUTH_TYPES, CURLSSH_AUTH_PASSWORD | CURLSSH_AUTH_KEYBOARD);
                curl_easy_setopt(h, CURLOPT_PASSWORD, secrets_.password.c_str());
                break;
            case SshLogin::KeyFile:
                curl_easy_setopt(h, CURLOPT_SSH_AUTH_TYPES, CURLSSH_AUTH_PUBLICKEY);
                curl_easy_setopt(h, CURLOPT_SSH_PRIVATE_KEYFILE, target_.keyFile.c_str());
                publicKeyFile_ = target_.keyFile + ".pub";
                // The public key file is named only if it can be opened; otherwise libcurl is left
                // to manage with the private key alone.
                if (std::ifstream(publicKeyFile_).good())
                    curl_easy_setopt(h, CURLOPT_SSH_PUBLIC_KEYFILE, publicKeyFile_.c_str());
                curl_easy_setopt(h, CURLOPT_KEYPASSWD, secrets_.keyPassphrase.c_str());
                break;
            case SshLogin::Agent: curl_easy_setopt(h, CURLOPT_SSH_AUTH_TYPES, CURLSSH_AUTH_AGENT); break;
            }
        } else {
            // FTPS uses the plain "ftp" scheme too: the connection starts as FTP and is switched
            // to TLS by CURLOPT_USE_SSL.
            curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "ftp");
            curl_easy_setopt(h, CURLOPT_CLOSESOCKETFUNCTION, &Publication::onCloseSocket);
            curl_easy_setopt(h, CURLOPT_CLOSESOCKETDATA, this);
            curl_easy_setopt(h, CURLOPT_PASSWORD, secrets_.password.c_str());
            // CURLUSESSL_ALL makes the request fail if the server won't encrypt both the control
            // and the data connection, so FTPS never falls back to clear text.
            curl_easy_setopt(h, CURLOPT_USE_SSL,
                             target_.protocol == Protocol::Ftps ? static_cast<long>(CURLUSESSL_ALL)
                                                                : static_cast<long>(CURLUSESSL_NONE));
        }
    }

    [[nodiscard]] std::string hostInUrl() const
    {
        // A colon marks an IPv6 address, which needs brackets to keep it apart from the port:
        // "::1" becomes "[::1]".
        return target_.host.find(':') != std::string::npos ? "[" + target_.host + "]" : target_.host;
    }

    // Builds the folder's URL with a closing slash, which tells libcurl it is a folder. After host
    // and port, "/srv/a b" becomes "/srv/a%20b/" over SFTP and "/%2Fsrv/a%20b/" over FTP, while
    // the relative "scripts" becomes "/~/scripts/" and "/scripts/".
    [[nodiscard]] std::string folderUrl() const
    {
        const bool sftp = target_.protocol == Protocol::Sftp;
        std::string url = (sftp ? "sftp://" : "ftp://") + hostInUrl() + ":" + std::to_string(target_.port) + "/";
        std::string_view path = folder_;
        if (!path.empty() && path.front() == '/') {
            // FTP paths start in the login folder unless the first step is the root.
            if (!sftp)
                url += "%2F";
            path.remove_prefix(1);
        } else if (sftp) {
            url += "~/";
        }
        // Segments are escaped one at a time because escaping the whole path would turn its
        // slashes into %2F. Empty segments are dropped, so "a//b" gives "a/b/".
        while (!path.empty()) {
            const auto slash = path.find('/');
            const std::string_view segment = path.substr(0, slash);
            if (!segment.empty())
                url += escaped(segment) + "/";
            path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        }
        return url;
    }

    // The text must not be empty: a length of 0 tells libcurl to look for a terminating NUL, which
    // a string_view need not have. The result is allocated by libcurl and so goes back through
    // curl_free.
    [[nodiscard]] std::string escaped(std::string_view text) const
    {
        char *escapedText = curl_easy_escape(handle_.get(), text.data(), static_cast<int>(text.size()));
        std::string result = escapedText ? escapedText : "";
        curl_free(escapedText);
        return result;
    }

    // A name in the remote folder as a command names it: SFTP commands take whole paths (a
    // relative one starts in the login folder; libcurl's "/~/" counts only unquoted), FTP ones
    // run in the folder the request changed to.
    [[nodiscard]] std::string quoted(const std::string &name) const
    {
        if (target_.protocol != Protocol::Sftp)
            return name;
        if (folder_.empty())
            return "\"" + name + "\"";
        // The root contributes nothing before the slash, so the path is "/run.sh" and not
        // "//run.sh".
        return "\"" + (folder_ == "/" ? std::string() : folder_) + "/" + name + "\"";
    }

    // Run on the temporary file, so the script already has its mode when it takes its final name.
    // Over SFTP this also opens up the 0600 it was created with.
    [[nodiscard]] std::string chmodCommand() const
    {
        return target_.protocol == Protocol::Sftp ? "chmod 755 " + quoted(temporaryName_)
                                                  : "SITE CHMOD 755 " + temporaryName_;
    }

    // A leading asterisk tells libcurl to carry on if that command fails, which the removals need
    // because the file set aside may not exist. The renames have none, so a refusal stops the
    // sequence and reaches run() as an error.
    [[nodiscard]] std::vector<std::string> renameCommands(bool throughAsideName) const
    {
        if (target_.protocol != Protocol::Sftp)
            return {"RNFR " + temporaryName_, "RNTO " + target_.remoteName};
        const std::string replace = "rename " + quoted(temporaryName_) + " " + quoted(target_.remoteName);
        // A copy set aside by a publish whose connection dropped at that moment goes too.
        if (!throughAsideName)
            return {replace, "*rm " + quoted(asideName_)};
        // The order matters: a stale copy is removed so that the old script can take its name, the
        // old script moves out of the way, the new one moves in, and only then is the old one
        // deleted.
        return {"*rm " + quoted(asideName_), "rename " + quoted(target_.remoteName) + " " + quoted(asideName_), replace,
                "*rm " + quoted(asideName_)};
    }

    [[nodiscard]] std::string removeTemporaryCommand() const
    {
        return target_.protocol == Protocol::Sftp ? "*rm " + quoted(temporaryName_) : "*DELE " + temporaryName_;
    }

    CURLcode perform()
    {
        // Cleared so that curlDetail cannot report a message left by an earlier request.
        errorBuffer_[0] = '\0';
        return curl_easy_perform(handle_.get());
    }

    // A request that sends `commands` and transfers nothing: after the login (and, on FTP, the
    // change into the remote folder), which the first one of a publish checks alone.
    CURLcode command(Step step, const std::vector<std::string> &commands)
    {
        CommandList quoted;
        for (const auto &c : commands)
            quoted.add(c);
        CURL *h = handle_.get();
        // libcurl copies the URL string, so the temporary may end with this statement. The same
        // does not hold for the command lists below.
        curl_easy_setopt(h, CURLOPT_URL, folderUrl().c_str());
        // UPLOAD and NOBODY keep their values from the previous request, so each kind of request
        // sets both.
        curl_easy_setopt(h, CURLOPT_UPLOAD, 0L);
        // FTP's change into the folder shows that it exists; over SFTP, listing it does.
        const bool list = step == Step::Connect && target_.protocol == Protocol::Sftp;
        curl_easy_setopt(h, CURLOPT_NOBODY, list ? 0L : 1L);
        // On FTP, libcurl sends QUOTE before it changes into the folder and POSTQUOTE after, so
        // bare FTP names need the latter. SFTP commands carry their own paths and can go first.
        curl_easy_setopt(h, CURLOPT_QUOTE, target_.protocol == Protocol::Sftp ? quoted.get() : nullptr);
        curl_easy_setopt(h, CURLOPT_POSTQUOTE, target_.protocol == Protocol::Sftp ? nullptr : quoted.get());
        const CURLcode code = perform();
        // libcurl holds only a pointer to the list, which is freed when this method returns. Left
        // in place, the next request would read freed memory.
        curl_easy_setopt(h, CURLOPT_QUOTE, nullptr);
        curl_easy_setopt(h, CURLOPT_POSTQUOTE, nullptr);
        return code;
    }

    CURLcode upload()
    {
        // onRead continues from this offset, so each request that sends contents_ must start it at
        // 0.
        readOffset_ = 0;
        CURL *h = handle_.get();
        curl_easy_setopt(h, CURLOPT_URL, (folderUrl() + escaped(temporaryName_)).c_str());
        curl_easy_setopt(h, CURLOPT_NOBODY, 0L);
        curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(contents_.size()));
        // Limits progress reports to this request; the listing, commands and probe also reach
        // onProgress.
        uploading_ = true;
        const CURLcode code = perform();
        uploading_ = false;
        return code;
    }

    // Tries to store a small file beside the partial upload and returns whether the server took
    // it. The bytes travel through the same onRead path, so contents_ is swapped for 65536 zero
    // bytes and put back afterwards, as failure() still needs its real size.
    bool serverTakesProbe()
    {
        constexpr std::size_t kProbeSize = 64 * 1024;
        std::string upload = std::exchange(contents_, std::string(kProbeSize, '\0'));
        readOffset_ = 0;
        CURL *h = handle_.get();
        curl_easy_setopt(h, CURLOPT_URL, (folderUrl() + escaped(probeName_)).c_str());
        curl_easy_setopt(h, CURLOPT_NOBODY, 0L);
        curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(kProbeSize));
        const bool taken = perform() == CURLE_OK;
        contents_ = std::move(upload);
        // Noted here because the cleanup request that follows replaces libcurl's connection count.
        probeReconnected_ = newConnections() > 0;
        return taken;
    }

    // Reads the server's certificate without logging in, asks the caller, and pins what it accepted.
    std::optional<Outcome> trustCertificate()
    {
        CURL *h = handle_.get();
        // From here the pin takes over from the usual certificate checks, which have already
        // failed once. They have to be off for the handshake to get as far as comparing the pin.
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 0L);
        // A stored pin is used without asking. If the server's key no longer matches it, the next
        // request fails with CURLE_SSL_PINNEDPUBKEYNOTMATCH, which failure() reports as
        // CertificateChanged.
        if (const auto known = knownHosts_.find(target_.host, target_.port, true)) {
            curl_easy_setopt(h, CURLOPT_PINNEDPUBLICKEY, known->pin.c_str());
            return std::nullopt;
        }
        curl_easy_setopt(h, CURLOPT_CERTINFO, 1L);
        curl_easy_setopt(h, CURLOPT_PINNEDPUBLICKEY, kImpossiblePin.c_str());
        // The result is ignored because this request is expected to fail; what counts is the
        // certificate it leaves in the handle.
        command(Step::Connect, {});
        curl_easy_setopt(h, CURLOPT_CERTINFO, 0L);
        const auto der = serverCertificate();
        const auto publicKey = der ? subjectPublicKeyInfo(*der) : std::nullopt;
        if (!publicKey)
            return outcome(Reason::TransferFailed, "the server's certificate could not be read");
        const auto digest = sha256(*publicKey);
        // The caller is shown a fingerprint of the whole certificate, but the pin is a hash of its
        // public key alone, so a renewed certificate with the same key still matches.
        const KnownEntry entry{"x509-sha256", certificateFingerprint(*der),
                               "sha256//" + base64Encode({reinterpret_cast<const char *>(digest.data()), 32})};
        const Confirmation question{ConfirmKind::UntrustedCertificate, target_.host, target_.port, {}, entry.value};
        if (!callbacks_.confirm || !callbacks_.confirm(question))
            return outcome(Reason::CertificateNotAccepted, {});
        // Saved before the pin is used: if the file can't be written the publish stops here, with
        // no login made.
        if (!knownHosts_.remember(target_.host, target_.port, entry))
            return outcome(Reason::KnownHostsUnwritable, knownHostsFile_);
        curl_easy_setopt(h, CURLOPT_PINNEDPUBLICKEY, entry.pin.c_str());
        return std::nullopt;
    }

    [[nodiscard]] std::optional<std::string> serverCertificate() const
    {
        curl_certinfo *info = nullptr;
        if (curl_easy_getinfo(handle_.get(), CURLINFO_CERTINFO, &info) != CURLE_OK || !info || info->num_of_certs < 1)
            return std::nullopt;
        constexpr std::string_view kField = "Cert:";
        // Entry 0 is the server's own certificate; further ones belong to its chain. The list is
        // owned by libcurl and is not freed here.
        for (const curl_slist *item = info->certinfo[0]; item; item = item->next) {
            const std::string_view text = item->data;
            if (text.substr(0, kField.size()) != kField)
                continue;
            const auto begin = text.find("-----\n");
            const auto end = text.find("-----END");
            if (begin == std::string_view::npos || end == std::string_view::npos || end < begin)
                return std::nullopt;
            // The 6 skips "-----\n", the end of the BEGIN line. In "Cert:-----BEGIN
            // CERTIFICATE-----\n" that is found at offset 27, so the base64 text starts at 33 and
            // runs up to "-----END".
            return base64Decode(text.substr(begin + 6, end - begin - 6));
        }
        return std::nullopt;
    }

    [[nodiscard]] std::string remotePath() const
    {
        if (folder_.empty())
            return target_.remoteName;
        return folder_ == "/" ? "/" + target_.remoteName : folder_ + "/" + target_.remoteName;
    }

    [[nodiscard]] std::string curlDetail(CURLcode code) const
    {
        // libcurl leaves the buffer empty for some errors; its general text for the code stands in
        // then.
        std::string detail = errorBuffer_[0] != '\0' ? errorBuffer_.data() : curl_easy_strerror(code);
        // Nothing a server or libcurl says may carry the password on to a log or a message.
        for (const std::string *secret : {&secrets_.password, &secrets_.keyPassphrase})
            if (!secret->empty())
                for (auto at = detail.find(*secret); at != std::string::npos; at = detail.find(*secret))
                    detail.replace(at, secret->size(), "***");
        return detail;
    }

    Outcome outcome(Reason reason, std::string detail) const
    {
        return Outcome{reason, target_.host, target_.port, remotePath(), std::move(detail)};
    }

    // How many connections the last request had to open: none while the old one holds.
    [[nodiscard]] long newConnections() const
    {
        long count = 0;
        curl_easy_getinfo(handle_.get(), CURLINFO_NUM_CONNECTS, &count);
        return count;
    }

    [[nodiscard]] long responseCode() const
    {
        long code = 0;
        curl_easy_getinfo(handle_.get(), CURLINFO_RESPONSE_CODE, &code);
        return code;
    }

    // What a failed request means, by its step and what the server and libcurl said. Every
    // failure after the upload began takes the temporary file away again where it can.
    Outcome failure(Step step, CURLcode code)
    {
        // The message and response code are taken first, because the probe and cleanup requests
        // below overwrite both.
        const std::string detail = curlDetail(code);
        const long response = responseCode();
        const bool ftp = target_.protocol != Protocol::Sftp;
        // The verdict comes before the code, since libcurl knows only that the key was refused and
        // not whether it had changed, was declined or could not be saved.
        if (hostKeyVerdict_)
            return outcome(*hostKeyVerdict_, hostKeyVerdict_ == Reason::HostKeyNotAccepted ? detail : knownHostsFile_);
        if (step == Step::Connect && code == CURLE_ABORTED_BY_CALLBACK)
            return outcome(Reason::Cancelled, {});
        // These codes have the same meaning at whichever step they occur, except that a server out
        // of reach after the first connection counts as a lost one.
        switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
            return outcome(step == Step::Connect ? Reason::CannotConnect : Reason::ConnectionLost, detail);
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH: return outcome(Reason::CertificateChanged, knownHostsFile_);
        case CURLE_PEER_FAILED_VERIFICATION: return outcome(Reason::CertificateNotAccepted, detail);
        case CURLE_LOGIN_DENIED: return outcome(Reason::LoginFailed, detail);
        default: break;
        }
        if (step == Step::Connect) {
            // A refused change of folder over FTP arrives as access denied, a missing folder over
            // SFTP as file not found. At this step no file has been touched, so both point to the
            // folder.
            if (code == CURLE_REMOTE_ACCESS_DENIED || code == CURLE_REMOTE_FILE_NOT_FOUND)
                return outcome(Reason::RemoteFolderMissing, folder_.empty() ? "~" : folder_);
            if (code == CURLE_OPERATION_TIMEDOUT)
                return outcome(Reason::CannotConnect, detail);
            return outcome(Reason::TransferFailed, detail);
        }

        const bool cancelled = code == CURLE_ABORTED_BY_CALLBACK;
        // After a Cancel, cancelRequested may go on answering true and would abort the cleanup
        // requests too.
        cancelAllowed_ = false;
        // The room left on the server's disk (SFTP only) tells a full disk from a dropped
        // connection, which libcurl reports alike; it is read before the removal frees it.
        // Over FTP nothing but a try tells them apart: a small file, sent while the partial
        // upload still takes its room.
        const bool refusedInWords = code == CURLE_REMOTE_DISK_FULL || code == CURLE_REMOTE_ACCESS_DENIED ||
                                    response == 451 || response == 452 || response == 552 || response == 550 ||
                                    response == 553;
        // The probe stands last so that it is sent only for an FTP upload that failed without an
        // explanation. A 552 reply, for example, settles the matter and sends nothing more. It has
        // to precede the cleanup, which deletes the partial upload.
        const bool roomRefused = ftp && step == Step::Upload && !cancelled && !refusedInWords && !serverTakesProbe();
        std::vector<std::string> cleanup;
        if (!ftp)
            cleanup.push_back("*statvfs " + quoted(temporaryName_));
        else
            cleanup.push_back("*DELE " + probeName_);
        cleanup.push_back(removeTemporaryCommand());
        // Emptied so that freeSpace() finds the answer to this statvfs and not older text.
        headers_.clear();
        // Every cleanup command starts with an asterisk, so success shows that the server could be
        // reached, not that the files existed.
        const bool removed = command(step, cleanup) == CURLE_OK;
        if (cancelled)
            return outcome(Reason::Cancelled, {});
        // What the server said in so many words comes first.
        if (step == Step::Upload) {
            // SFTP has no such reply numbers, so they are consulted for FTP alone.
            if (code == CURLE_REMOTE_DISK_FULL || (ftp && (response == 451 || response == 452 || response == 552)))
                return outcome(Reason::RemoteDiskFull, detail);
            if (code == CURLE_REMOTE_ACCESS_DENIED || (ftp && (response == 550 || response == 553)))
                return outcome(Reason::PermissionDenied, folder_.empty() ? "~" : folder_);
            // For example, 100 free blocks of 4096 bytes are 409600 bytes, so a failed upload of
            // 3000000 bytes is put down to a full disk.
            if (roomRefused || (!ftp && freeSpace() < contents_.size()))
                return outcome(Reason::RemoteDiskFull, detail);
        }
        // A refusal leaves the connection open; the removal needed a new one after a drop.
        if (!removed || newConnections() > 0 || probeReconnected_)
            return outcome(Reason::ConnectionLost, detail);
        // From here on the first connection has held throughout, so the server refused the step
        // itself.
        if (step == Step::Chmod)
            return outcome(Reason::ChmodRefused, detail);
        if (step == Step::Rename)
            return outcome(Reason::RenameFailed, detail);
        // What remains is an upload that failed on a live connection with no sign of a full disk
        // or missing rights.
        return outcome(Reason::TransferFailed, detail);
    }

    // Hands over the next part of contents_. With a 65536-byte buffer and 100000 bytes to send,
    // the calls return 65536 and 34464; a further one returns 0, which libcurl takes as the end.
    static size_t onRead(char *buffer, size_t size, size_t count, void *self)
    {
        auto *p = static_cast<Publication *>(self);
        const size_t n = std::min(size * count, p->contents_.size() - p->readOffset_);
        std::copy_n(p->contents_.data() + p->readOffset_, n, buffer);
        p->readOffset_ += n;
        return n;
    }

    // The bytes free for this user by the last statvfs, as many as a size can hold when unknown.
    [[nodiscard]] std::uint64_t freeSpace() const
    {
        const auto field = [this](std::string_view name) -> std::optional<std::uint64_t> {
            const auto at = headers_.find(name);
            if (at == std::string::npos)
                return std::nullopt;
            // strtoull stops at the first character that is no digit, so the rest of the reply
            // does no harm.
            return std::strtoull(headers_.c_str() + at + name.size(), nullptr, 10);
        };
        const auto available = field("f_bavail: ");
        const auto fragment = field("f_frsize: ");
        // The largest value makes the comparison with the upload's size come out false, so an
        // unknown amount is never taken for a full disk.
        if (!available || !fragment)
            return UINT64_MAX;
        // Blocks times block size: 2500 blocks of 4096 bytes are 10240000 bytes.
        return *available * *fragment;
    }

    static size_t onHeader(char *data, size_t size, size_t count, void *self)
    {
        static_cast<Publication *>(self)->headers_.append(data, size * count);
        // Any other count than the one received would make libcurl abort the request with a write
        // error; the same goes for onListing.
        return size * count;
    }

    static size_t onListing(char *data, size_t size, size_t count, void *self)
    {
        static_cast<Publication *>(self)->listing_.append(data, size * count);
        return size * count;
    }

    // Whether the folder's listing, "ls -l" lines as OpenSSH gives them, shows the name as a folder.
    [[nodiscard]] bool nameIsListedFolder() const
    {
        // The leading space keeps a folder called "oldrun.sh" from matching "run.sh". FTP requests
        // fetch no listing, so for them the search ends at once with false.
        const std::string ending = " " + target_.remoteName;
        std::size_t start = 0;
        while (start < listing_.size()) {
            auto end = listing_.find('\n', start);
            if (end == std::string::npos)
                end = listing_.size();
            std::string_view line(listing_.data() + start, end - start);
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            // In "ls -l" form the first letter is the file type, 'd' for a folder. A plain file of
            // that name passes, as it is meant to be replaced.
            if (!line.empty() && line.front() == 'd' && line.size() > ending.size() &&
                line.substr(line.size() - ending.size()) == ending)
                return true;
            start = end + 1;
        }
        return false;
    }

    // libcurl calls this during all requests, also while it waits, so a Cancel is noticed even
    // when no bytes move. A non-zero return ends the request with CURLE_ABORTED_BY_CALLBACK.
    static int onProgress(void *self, curl_off_t /*downloadTotal*/, curl_off_t /*downloaded*/,
                          curl_off_t /*uploadTotal*/, curl_off_t uploaded)
    {
        auto *p = static_cast<Publication *>(self);
        if (p->uploading_ && p->callbacks_.progress)
            p->callbacks_.progress(static_cast<std::uint64_t>(uploaded), p->contents_.size());
        if (p->cancelAllowed_ && p->callbacks_.cancelRequested && p->callbacks_.cancelRequested())
            return 1;
        return 0;
    }

    // An upload's data connection ends only after the server has read all of it; the control
    // connection may be left with the server waiting for a command, and closes at once.
    static int onCloseSocket(void *self, curl_socket_t socket)
    {
        const auto *p = static_cast<Publication *>(self);
        const int port = peerPort(socket);
        // The control connection is recognised by the target's port; another port means a data
        // connection. A port of 0 leads to the immediate close.
        if (port != 0 && port != p->target_.port)
            return closeAfterPeer(socket, kDataCloseLimit);
        return closeNow(socket);
    }

    // Runs during the SSH handshake, before any password or key is offered. libcurl learns only
    // match or mismatch, so the reason for a refusal is kept in hostKeyVerdict_ for failure().
    static int onHostKey(void *self, int /*keyType*/, const char *key, size_t length)
    {
        auto *p = static_cast<Publication *>(self);
        const std::string_view blob(key, length);
        const std::string encoded = base64Encode(blob);
        if (const auto known = p->knownHosts_.find(p->target_.host, p->target_.port, false)) {
            if (known->value == encoded)
                return CURLKHMATCH_OK;
            // A key that differs from the stored one is refused without asking the caller.
            p->hostKeyVerdict_ = Reason::HostKeyChanged;
            return CURLKHMATCH_MISMATCH;
        }
        const std::string type = keyTypeName(blob);
        const Confirmation question{ConfirmKind::UnknownHostKey, p->target_.host, p->target_.port, type,
                                    sshFingerprint(blob)};
        if (!p->callbacks_.confirm || !p->callbacks_.confirm(question)) {
            p->hostKeyVerdict_ = Reason::HostKeyNotAccepted;
            return CURLKHMATCH_MISMATCH;
        }
        if (!p->knownHosts_.remember(p->target_.host, p->target_.port, {type, encoded, {}})) {
            p->hostKeyVerdict_ = Reason::KnownHostsUnwritable;
            return CURLKHMATCH_MISMATCH;
        }
        return CURLKHMATCH_OK;
    }

    Target target_;
    const Secrets &secrets_;
    KnownHosts knownHosts_;
    std::string knownHostsFile_;
    const Callbacks &callbacks_;
    // Declared after target_ and therefore destroyed before it: closing the last connection can
    // still call onCloseSocket, which reads the target's port.
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle_;
    std::string folder_;
    std::string temporaryName_;
    std::string asideName_;
    std::string probeName_;
    std::string publicKeyFile_;
    std::string contents_;
    std::string headers_; // what the server answered to commands, such as statvfs
    std::string listing_; // the remote folder's listing (SFTP)
    std::size_t readOffset_ = 0;
    bool uploading_ = false; // the upload's own request, whose progress the caller sees
    // Goes from true to false once, after the upload or on a failure, and never back.
    bool cancelAllowed_ = true;
    bool probeReconnected_ = false;
    std::optional<Reason> hostKeyVerdict_;
    std::array<char, CURL_ERROR_SIZE> errorBuffer_{};
};

// Returns the part that is wrong, with its value, as the detail of an InvalidTarget outcome, or
// nullopt if all is well. It expects the defaults to be filled in already.
std::optional<std::string> invalidTarget(const Target &target)
{
    // The host goes into the URL unescaped, where a slash or an @ would change which part is read
    // as the host.
    if (target.host.empty() || target.host.find_first_of(" /@\t") != std::string::npos)
        return "host \"" + target.host + "\"";
    if (target.port < 0 || target.port > 65535)
        return "port " + std::to_string(target.port);
    // A slash would lead to another folder, and "." and ".." name folders rather than files.
    if (target.remoteName.empty() || target.remoteName.find('/') != std::string::npos ||
        hasUnsafeCharacter(target.remoteName) || target.remoteName == "." || target.remoteName == "..")
        return "name \"" + target.remoteName + "\"";
    if (hasUnsafeCharacter(target.remoteFolder))
        return "folder \"" + target.remoteFolder + "\"";
    if (hasUnsafeCharacter(target.user) || (target.protocol != Protocol::Sftp && target.user.empty()))
        return "user \"" + target.user + "\"";
    if (target.protocol == Protocol::Sftp && target.sshLogin == SshLogin::KeyFile && target.keyFile.empty())
        return "key file";
    return std::nullopt;
}

// Both separators count, so "C:\work\run.sh" gives "run.sh". A path that ends in a separator gives
// an empty name, which invalidTarget refuses.
std::string fileName(const std::string &path)
{
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

Outcome publishScript(const std::string &localFile, const Target &target, const Secrets &secrets,
                      const std::string &knownHostsFile, const Callbacks &callbacks)
{
    initialiseCurlOnce();
    Target named = target;
    // Defaults come before the check, so that a name taken from the local path is tested like one
    // the caller gave.
    if (named.remoteName.empty())
        named.remoteName = fileName(localFile);
    if (named.port == 0)
        named.port = usualPort(named.protocol);
    if (const auto problem = invalidTarget(named))
        return Outcome{Reason::InvalidTarget, named.host, named.port, {}, *problem};

    // Binary mode keeps the bytes as they are; text mode would alter line ends on Windows.
    std::ifstream in(localFile, std::ios::binary);
    std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof())
        return Outcome{Reason::LocalFileUnreadable, named.host, named.port, {}, localFile};
    if (!in.is_open())
        return Outcome{Reason::LocalFileUnreadable, named.host, named.port, {}, localFile};

    Publication publication(named, secrets, knownHostsFile, callbacks);
    return publication.run(std::move(contents));
}

// FTPS shares FTP's port because its TLS starts inside an ordinary FTP connection.
int usualPort(Protocol protocol) { return protocol == Protocol::Sftp ? 22 : 21; }

// Splits a URL into a Target, or returns nullopt if it is malformed. After the scheme,
// "me@box:2222/srv/run.sh" gives user "me", host "box", port 2222, folder "/srv" and name
// "run.sh".
std::optional<Target> targetFromUrl(std::string_view url)
{
    Target target;
    constexpr std::array<std::pair<std::string_view, Protocol>, 3> kSchemes = {
        {{"sftp://", Protocol::Sftp}, {"ftps://", Protocol::Ftps}, {"ftp://", Protocol::Ftp}}};
    bool known = false;
    for (const auto &[scheme, protocol] : kSchemes)
        if (url.substr(0, scheme.size()) == scheme) {
            target.protocol = protocol;
            url.remove_prefix(scheme.size());
            known = true;
            break;
        }
    if (!known)
        return std::nullopt;
    const auto slash = url.find('/');
    std::string_view authority = url.substr(0, slash);
    std::string_view path = slash == std::string_view::npos ? std::string_view{} : url.substr(slash);
    // The last @ is the divider, so a user name may contain one: "a@b@box" is user "a@b" on host
    // "box".
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        target.user = std::string(authority.substr(0, at));
        authority.remove_prefix(at + 1);
    }
    std::string_view host = authority;
    std::string_view port;
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        // "[::1]:2222" gives host "::1" and port "2222". The brackets are dropped here and put
        // back by hostInUrl().
        host = authority.substr(1, close - 1);
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':')
                return std::nullopt;
            port = authority.substr(close + 2);
        }
    } else if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (host.empty())
        return std::nullopt;
    target.host = std::string(host);
    if (!port.empty()) {
        int value = 0;
        for (const char c : port) {
            // Testing the value before each new digit keeps it at 655359 or less, so a long row of
            // digits cannot overflow the int.
            if (c < '0' || c > '9' || value > 65535)
                return std::nullopt;
            value = value * 10 + (c - '0');
        }
        if (value < 1 || value > 65535)
            return std::nullopt;
        target.port = value;
    }
    // "/~/" marks a path relative to the login folder: "/~/scripts/run.sh" becomes
    // "scripts/run.sh". The min covers "/~", which has just two characters to remove.
    if (path.substr(0, 3) == "/~/" || path == "/~")
        path.remove_prefix(std::min<std::size_t>(3, path.size()));
    // A path that ends in a slash names a folder only; remoteName is then left alone, and if empty
    // is later filled from the local file's name.
    if (!path.empty() && path.back() != '/') {
        const auto last = path.rfind('/');
        // Without a slash, last is npos and last + 1 wraps to 0, so the whole path becomes the
        // name and the folder stays empty.
        target.remoteName = std::string(path.substr(last + 1));
        path = path.substr(0, last + 1);
    }
    target.remoteFolder = std::string(path);
    while (target.remoteFolder.size() > 1 && target.remoteFolder.back() == '/')
        target.remoteFolder.pop_back();
    return target;
}

} // namespace vantrel::publish
