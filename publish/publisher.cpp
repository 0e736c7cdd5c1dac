#include "publish/publisher.h"

namespace vantrel::publish {

std::string confirmationQuestion(const Confirmation &confirmation, Language /*language*/)
{
    return confirmation.fingerprint;
}

std::string outcomeMessage(const Outcome &outcome, Language /*language*/) { return outcome.detail; }

Outcome publishScript(const std::string & /*localFile*/, const Target & /*target*/, const Secrets & /*secrets*/,
                      const std::string & /*knownHostsFile*/, const Callbacks & /*callbacks*/)
{
    return Outcome{Reason::TransferFailed, {}, "not yet"};
}

std::optional<Target> targetFromUrl(std::string_view /*url*/) { return std::nullopt; }

int usualPort(Protocol protocol) { return protocol == Protocol::Sftp ? 22 : 21; }

} // namespace vantrel::publish
