/*
 * Looks up and stores accepted server identities in a text file whose fields are parted by white
 * space. Both methods read the file afresh on each call, so no entries are cached between them.
 * find returns the first fitting entry; remember rebuilds the contents from the lines it keeps
 * plus the new one and then replaces the file.
 */
#include "publish/known_hosts.h"

#include "generator/output_file.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace vantrel::publish {

namespace {

constexpr std::string_view kCertificateKind = "x509-sha256";

std::string hostField(const std::string &host, int port)
{
    // Lower case makes the lookup independent of how the host was typed: "Example.org" and 22 give
    // "[example.org]:22".
    std::string lower = host;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return "[" + lower + "]:" + std::to_string(port);
}

struct Line {
    std::string text;
    std::string host;
    KnownEntry entry;
};

std::vector<Line> readLines(const std::string &path)
{
    std::vector<Line> lines;
    std::ifstream in(path, std::ios::binary);
    std::string text;
    while (std::getline(in, text)) {
        // The raw text is kept beside the fields so that remember can write the other lines back
        // as they were. A short line leaves its later fields empty, and find passes over one
        // without a value.
        Line line{text, {}, {}};
        std::istringstream fields(text);
        fields >> line.host >> line.entry.kind >> line.entry.value >> line.entry.pin;
        lines.push_back(std::move(line));
    }
    return lines;
}

bool isCertificate(const KnownEntry &entry) { return entry.kind == kCertificateKind; }

} // namespace

std::optional<KnownEntry> KnownHosts::find(const std::string &host, int port, bool certificate) const
{
    const std::string field = hostField(host, port);
    for (const auto &line : readLines(path_))
        if (line.host == field && !line.entry.value.empty() && isCertificate(line.entry) == certificate)
            return line.entry;
    return std::nullopt;
}

bool KnownHosts::remember(const std::string &host, int port, const KnownEntry &entry) const
{
    const std::string field = hostField(host, port);
    std::string contents;
    // Only a line with the same host, port and sort is dropped, so a host key and a certificate
    // for one port stay side by side.
    for (const auto &line : readLines(path_))
        if (line.host != field || isCertificate(line.entry) != isCertificate(entry))
            contents += line.text + "\n";
    contents += field + " " + entry.kind + " " + entry.value;
    // The pin is the optional last field; leaving it out altogether avoids a trailing space.
    if (!entry.pin.empty())
        contents += " " + entry.pin;
    contents += "\n";

    std::error_code error;
    const auto folder = std::filesystem::path(path_).parent_path();
    if (!folder.empty())
        std::filesystem::create_directories(folder, error);
    const std::array<std::string_view, 1> pieces = {contents};
    if (!writeFileAtomically(path_, pieces).ok)
        return false;
    // Written as a script would be; nobody needs to run it.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 error);
    return true;
}

} // namespace vantrel::publish
