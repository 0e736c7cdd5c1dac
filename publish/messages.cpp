/*
 * Turns the outcome of publishing, and the questions asked on the way, into Dutch or English
 * sentences. Two constant tables pair each reason or kind of question with its two texts.
 * outcomeMessage and confirmationQuestion both work the same way: textOf picks the row and the
 * language, and fillIn puts the details of this run into the places marked by braces. No state is
 * kept between calls, and the tables themselves stay untouched, since fillIn works on its own
 * copy.
 */
#include "publish/publisher.h"

#include <array>
#include <utility>

// Every text of publishing in both languages, with the places the outcome fills in:
// {host}, {port}, {path}, {detail}, {type}, {fingerprint}.
namespace vantrel::publish {

namespace {

// Both texts of a row have to use the same places, because the values are filled in without regard
// to the language. The pointers refer to string literals, so the tables need no set-up at run
// time.
struct Texts {
    const char *dutch;
    const char *english;
};

// The count is part of the type, so a new row needs a higher number: too low does not compile,
// while too high leaves a last row with null texts. What {detail} holds depends on the row: a
// folder in RemoteFolderMissing, the file with the remembered keys in HostKeyChanged, an
// explanation in CannotConnect. Whoever reports a reason must set the detail to suit. Many rows
// also promise something, such as that the old script is unchanged or the password was not sent,
// so a reason may be reported only where that promise holds.
constexpr std::array<std::pair<Reason, Texts>, 19> kOutcomeTexts = {{
    {Reason::Published,
     {"Het script staat nu op de server als {path}, met modus 0755.",
      "The script is now on the server as {path}, with mode 0755."}},
    {Reason::Cancelled,
     {"Het publiceren is afgebroken. Het script dat er al stond, is ongewijzigd.",
      "Publishing was cancelled. The script that was there is unchanged."}},
    {Reason::InvalidTarget,
     {"Het doel klopt niet: {detail}. Controleer server, poort, gebruiker, map en naam.",
      "The target is not right: {detail}. Check the host, port, user, folder and name."}},
    {Reason::LocalFileUnreadable,
     {"Het opgeslagen script {detail} kan niet worden gelezen. Sla het opnieuw op en publiceer dan.",
      "The saved script {detail} cannot be read. Save it again, then publish."}},
    {Reason::CannotConnect,
     {"Geen verbinding met {host} op poort {port}: {detail}. Controleer de servernaam en de poort.",
      "No connection to {host} on port {port}: {detail}. Check the server name and the port."}},
    {Reason::HostKeyNotAccepted,
     {"De sleutel van {host} is niet aanvaard, dus er is niets verstuurd. Vergelijk de vingerafdruk met "
      "die van uw provider en aanvaard hem als ze gelijk zijn.",
      "The host key of {host} was not accepted, so nothing was sent. Compare its fingerprint with the one "
      "your host gives and accept it when they match."}},
    {Reason::HostKeyChanged,
     {"De sleutel van {host} is VERANDERD sinds u hem aanvaardde; dat kan betekenen dat iemand de verbinding "
      "onderschept. Er is niets verstuurd. Bevestigt uw provider een nieuwe sleutel, verwijder dan de regel "
      "van {host} uit {detail} en publiceer opnieuw.",
      "The host key of {host} has CHANGED since you accepted it; someone may be intercepting the connection. "
      "Nothing was sent. If your host confirms a new key, remove the line of {host} from {detail} and "
      "publish again."}},
    {Reason::KnownHostsUnwritable,
     {"De aanvaarde sleutel kon niet worden bewaard in {detail}, dus er is niets verstuurd. Zorg dat die map "
      "beschrijfbaar is.",
      "The accepted key could not be kept in {detail}, so nothing was sent. Make that folder writable."}},
    {Reason::CertificateNotAccepted,
     {"Het certificaat van {host} wordt door geen bekende instantie gedekt en is niet aanvaard; het wachtwoord "
      "is niet verstuurd. Aanvaard de vingerafdruk alleen als uw provider hem bevestigt.",
      "The certificate of {host} is vouched for by no known authority and was not accepted; the password was "
      "not sent. Accept its fingerprint only when your host confirms it."}},
    {Reason::CertificateChanged,
     {"Het certificaat van {host} verschilt van het certificaat dat u eerder bevestigde; het wachtwoord is niet "
      "verstuurd. Heeft uw provider het vervangen, verwijder dan de regel van {host} uit {detail}.",
      "The certificate of {host} differs from the one you confirmed before; the password was not sent. If "
      "your host replaced it, remove the line of {host} from {detail}."}},
    {Reason::ClearTextNotConfirmed,
     {"Gewoon FTP verstuurt uw wachtwoord onversleuteld en dat is niet bevestigd. Gebruik SFTP of FTPS, of "
      "bevestig de waarschuwing.",
      "Plain FTP sends your password unencrypted, and that was not confirmed. Use SFTP or FTPS, or confirm "
      "the warning."}},
    {Reason::LoginFailed,
     {"{host} weigert de aanmelding. Controleer de gebruikersnaam en het wachtwoord of de sleutel.",
      "{host} refused the login. Check the user name and the password or key."}},
    {Reason::RemoteFolderMissing,
     {"De map {detail} bestaat niet op de server. Controleer de map op de server (bijvoorbeeld cgi-bin of "
      "public_html/cgi-bin).",
      "The folder {detail} does not exist on the server. Check the remote folder (for example cgi-bin or "
      "public_html/cgi-bin)."}},
    {Reason::PermissionDenied,
     {"De server laat deze gebruiker niet schrijven in {detail}. Kies een map van uzelf of vraag het uw "
      "provider.",
      "The server does not let this user write in {detail}. Choose a folder of your own or ask your host."}},
    {Reason::RemoteDiskFull,
     {"De server kon het script niet opslaan: de schijf of uw quotum is vol. Maak ruimte vrij en publiceer "
      "opnieuw; het script dat er al stond, is ongewijzigd.",
      "The server could not store the script: its disk or your quota is full. Free some space and publish "
      "again; the script that was there is unchanged."}},
    {Reason::ConnectionLost,
     {"De verbinding viel weg tijdens het publiceren ({detail}). Het script dat er al stond, is ongewijzigd; "
      "publiceer opnieuw.",
      "The connection dropped while publishing ({detail}). The script that was there is unchanged; publish "
      "again."}},
    {Reason::ChmodRefused,
     {"De server weigert het script modus 0755 te geven, zonder welke het niet kan draaien; daarom is het niet "
      "geplaatst en is het script dat er al stond, ongewijzigd. Vraag uw provider het wijzigen van "
      "bestandsrechten toe te staan (bij FTP: SITE CHMOD), of publiceer via SFTP.",
      "The server refuses to give the script mode 0755, without which it cannot run; so it was not put in "
      "place and the script that was there is unchanged. Ask your host to allow changing file modes (on FTP: "
      "SITE CHMOD), or publish over SFTP."}},
    {Reason::RenameFailed,
     {"Het script kon de naam {path} niet krijgen ({detail}). Het script dat er al stond, "
      "is ongewijzigd; controleer dat die naam geen map is en dat u hem mag vervangen.",
      "The script could not take the name {path} ({detail}). The script that was there is "
      "unchanged; check that the name is not a folder and that you may replace it."}},
    {Reason::TransferFailed,
     {"Publiceren is mislukt: {detail}. Het script dat er al stond, is ongewijzigd.",
      "Publishing failed: {detail}. The script that was there is unchanged."}},
}};

// Each text ends in a question that yes or no can answer. The first two put the fingerprint on a
// line of its own, so that it is easy to compare, which means the caller must be able to show line
// breaks. {type} occurs only in the host key question, and the clear-text warning uses {host}
// alone. The row count follows the same rule as in the table above.
constexpr std::array<std::pair<ConfirmKind, Texts>, 3> kQuestions = {{
    {ConfirmKind::UnknownHostKey,
     {"Dit is de eerste verbinding met {host} op poort {port}. De {type}-sleutel van de server heeft de "
      "vingerafdruk\n{fingerprint}\nAanvaard hem alleen als uw provider dezelfde opgeeft. Aanvaarden en "
      "onthouden?",
      "This is the first connection to {host} on port {port}. The server's {type} key has the fingerprint\n"
      "{fingerprint}\nAccept it only when your host gives the same one. Accept and remember it?"}},
    {ConfirmKind::UntrustedCertificate,
     {"Het certificaat van {host} op poort {port} wordt door geen bekende instantie gedekt (het kan door de "
      "server zelf getekend zijn). De SHA-256-vingerafdruk is\n{fingerprint}\nAanvaard hem alleen als uw "
      "provider dezelfde opgeeft. Aanvaarden en onthouden?",
      "The certificate of {host} on port {port} is vouched for by no known authority (it may be self-signed). "
      "Its SHA-256 fingerprint is\n{fingerprint}\nAccept it only when your host gives the same one. Accept and "
      "remember it?"}},
    {ConfirmKind::ClearTextPassword,
     {"Gewoon FTP verstuurt uw wachtwoord onversleuteld naar {host}: iedereen onderweg kan het lezen. Toch "
      "doorgaan?",
      "Plain FTP sends your password to {host} unencrypted: anyone on the way can read it. Go on anyway?"}},
}};

// Replaces each place by its value, wherever it occurs and however often. With {host} as
// "example.org", "No connection to {host} on port {port}" has the place at position 17; the 6
// characters make way for 11, and the search goes on at 28. Going on behind the inserted value
// keeps a value that contains its own place from being replaced without end. An empty value simply
// removes the place.
std::string fillIn(std::string text, std::initializer_list<std::pair<std::string_view, std::string_view>> values)
{
    // The values are taken in the order given, each in a pass over the text as the earlier ones
    // left it. A place that the text lacks costs one search and changes nothing, so callers can
    // pass the same list for every row. A place missing from the list stays visible in the
    // message.
    for (const auto &[place, value] : values)
        for (auto at = text.find(place); at != std::string::npos; at = text.find(place, at + value.size()))
            text.replace(at, place.size(), value);
    return text;
}

// Serves both tables, as Key is deduced from the table and from the key together, which must
// agree. The search is linear and the first matching row wins, so a second row with the same key
// would never be shown. Any language other than Dutch gets the English text.
template <typename Key, std::size_t N>
const char *textOf(const std::array<std::pair<Key, Texts>, N> &table, Key key, Language language)
{
    for (const auto &[rowKey, texts] : table)
        if (rowKey == key)
            return language == Language::Dutch ? texts.dutch : texts.english;
    // A key without a row gives an empty text rather than a null pointer, which fillIn could not
    // turn into a string. The user would then see an empty message, so a new reason or kind needs
    // its row here too.
    return "";
}

} // namespace

std::string confirmationQuestion(const Confirmation &confirmation, Language language)
{
    const std::string port = std::to_string(confirmation.port);
    // The list holds views of the confirmation's own strings and of port, all of which live until
    // fillIn returns a string of its own. Every value is passed whatever the kind, so a text may
    // start using another of these four places without a change here.
    return fillIn(textOf(kQuestions, confirmation.kind, language), {{"{host}", confirmation.host},
                                                                    {"{port}", port},
                                                                    {"{type}", confirmation.keyType},
                                                                    {"{fingerprint}", confirmation.fingerprint}});
}

std::string outcomeMessage(const Outcome &outcome, Language language)
{
    const std::string port = std::to_string(outcome.port);
    // A text in the outcome table can use only these four places; a new one has to be added to
    // this list as well, or its braces would reach the user.
    return fillIn(
        textOf(kOutcomeTexts, outcome.reason, language),
        {{"{host}", outcome.host}, {"{port}", port}, {"{path}", outcome.remotePath}, {"{detail}", outcome.detail}});
}

} // namespace vantrel::publish
