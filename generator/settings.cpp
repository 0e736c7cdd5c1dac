/*
 * Describes the settings of a generated Perl script in one constant table, and decides whether a
 * value may be written into that script. A row ties a key and a Perl variable to a member of
 * FormValues, along with its defaults in both languages, its condition and its check. A Save uses
 * the rows twice: refusalOf looks for the first value to turn down, then fillTemplate writes the
 * values in row order. A check answers with an empty Verdict for an acceptable value or with a
 * reason in two languages, which refusalOf puts behind the setting's name. Nothing here changes
 * between calls, so the functions need no particular order among themselves.
 */
#include "generator/settings.h"

#include "vantrel_data_files.h"

#include <array>
#include <cctype>
#include <charconv>

namespace vantrel {

namespace {

using P = SettingPlace;
using F = SettingForm;
using K = SettingKind;
using C = SettingCondition;
using Check = SettingCheck;
using V = FormValues;

// The rows' shapes, so that each row below reads as what it is.
constexpr Setting templateText(const char *key, const char *variable, const char *terminator, const char *search,
                               std::string V::*text, Texts defaults, Texts name, C when = C::Always,
                               Check check = Check::OneLine)
{
    // The search text is a fixed literal from the template, so searchField is left out;
    // fillTemplate looks for searchText when there is one and falls back on the field otherwise.
    return {.key = key,
            .perlVariable = variable,
            .terminator = terminator,
            .place = P::Template,
            .form = F::HereDocument,
            .searchText = search,
            .text = text,
            .kind = K::Text,
            .condition = when,
            .defaults = defaults,
            .check = check,
            .name = name};
}
// The header and footer have no fixed search text: the text to find is itself a form value, the
// header or footer as loaded. No defaults are given either, because valuesAfterLoad takes both
// from the template set and skips rows of this form when it applies the table's defaults. Page
// text may run over many lines, hence the check that accepts any text.
constexpr Setting pageText(const char *key, const char *variable, const char *terminator, std::string V::*searched,
                           std::string V::*text, Texts name)
{
    return {.key = key,
            .perlVariable = variable,
            .terminator = terminator,
            .place = P::Template,
            .form = F::PageHereDocument,
            .searchField = searched,
            .text = text,
            .kind = K::Text,
            .condition = C::Always,
            .check = Check::AnyText,
            .name = name};
}
// Leaves the text member out, and the rest of the code relies on that: the writer then puts "1" or
// "0" in place of the search text, and refusalOf skips the row because there is no text to check.
constexpr Setting templateFlag(const char *key, const char *variable, const char *search, bool V::*flag, Texts name)
{
    return {.key = key,
            .perlVariable = variable,
            .place = P::Template,
            .form = F::QuotedFlag,
            .searchText = search,
            .flag = flag,
            .kind = K::Flag,
            .condition = C::Always,
            .defaults = {"0", "0"},
            .check = Check::OneLine,
            .name = name};
}
// The number stays a string in FormValues and is written without quotes, so the WholeNumber check
// is what keeps the Perl line valid. Both bounds are allowed values: with 1 and 3600, "1" and
// "3600" pass and "0" does not.
constexpr Setting keptNumber(const char *key, const char *variable, std::string V::*text, const char *value,
                             long long least, long long most, Texts name, Texts explanation)
{
    return {.key = key,
            .perlVariable = variable,
            .place = P::KeptByHand,
            .form = F::Literal,
            .text = text,
            .kind = K::Number,
            .condition = C::Always,
            .defaults = {value, value},
            .check = Check::WholeNumber,
            .least = least,
            .most = most,
            .name = name,
            .explanation = explanation};
}
constexpr Setting keptText(const char *key, const char *variable, std::string V::*text, Texts defaults, Check check,
                           Texts name, Texts explanation)
{
    return {.key = key,
            .perlVariable = variable,
            .place = P::KeptByHand,
            .form = F::Literal,
            .text = text,
            .kind = K::Text,
            .condition = C::Always,
            .defaults = defaults,
            .check = check,
            .name = name,
            .explanation = explanation};
}

// The replacement series keeps its designed order; the settings kept by hand follow in the
// order of the script's settings block. Adding one: a row here with its member in FormValues,
// its line in settings.pl, its key in the script's --settings and, kept by hand, its paragraph
// in the help text; the tests name whichever is missing.
// clang-format off
const std::array kSettings = {
    pageText("header", "$PAGE_HEADER", "VANTREL_PAGE_HEADER_END", &V::defaultHeader, &V::editedHeader,
             {"Header", "Header"}),
    pageText("footer", "$PAGE_FOOTER", "VANTREL_PAGE_FOOTER_END", &V::defaultFooter, &V::editedFooter,
             {"Footer", "Footer"}),
    templateText("recipients", "$RECIPIENTS", "VANTREL_RECIPIENTS", kSampleRecipient, &V::recipient, {"", ""},
                 {"Ontvanger (e-mail adres)", "Recipient (e-mail address)"}, C::Always, Check::Recipients),
    // On, it writes its statement over the designed one (both hidden fields of the window).
    Setting{.key = "variable", .perlVariable = "$recipient", .place = P::Template, .form = F::RecipientStatement,
            .searchField = &V::varText, .text = &V::var2Text, .flag = &V::variableRecipient, .kind = K::Flag,
            .condition = C::WhenVariable, .defaults = {"0", "0"}, .check = Check::OneLine, .name = {"Variabel", "Variant"}},
    templateText("subject", "$SUBJECT", "VANTREL_SUBJECT", "Form Results", &V::subject,
                 {designed::kSubject, "Message from the web site's form"}, {"Onderwerp", "Subject"}),
    templateText("thanks", "$THANKS", "VANTREL_THANKS", "BDank u wel voor uw medewerking.", &V::thanks,
                 {designed::kThanks, "Your e-mail has been sent!"}, {"Bedankbericht", "Thanks message"}),
    Setting{.key = "perl", .perlVariable = "", .place = P::Template, .form = F::InterpreterLine,
            .searchText = "#!/usr/bin/perl", .text = &V::perlLine, .kind = K::Text, .condition = C::Always,
            .defaults = {designed::kPerlLine, designed::kPerlLine}, .check = Check::OneLine, .name = {"PERL pad", "PERL path"}},
    templateText("version", "$VERSION_TEXT", "VANTREL_VERSION", "12.0", &V::version,
                 {designed::kVersion, designed::kVersion}, {"Versie", "Version"}),
    templateText("mailprog", "$MAIL_PROGRAM", "VANTREL_MAIL_PROGRAM", "/usr/sbin/sendmail", &V::mailProgram,
                 {designed::kMailProgram, designed::kMailProgram}, {"Mail prog", "Mail prog"}),
    templateText("homepage", "$HOME_PAGE", "VANTREL_HOME_PAGE", kSampleHomeHost, &V::homepage,
                 {designed::kHomepage, designed::kHomepage}, {"Homepage", "Homepage"}),
    templateFlag("reply", "$SEND_REPLY", "a090", &V::reply, {"Reply", "Reply"}),
    templateText("replysubject", "$REPLY_SUBJECT", "VANTREL_REPLY_SUBJECT", "b090", &V::replySubject,
                 {"", "Thank you for your message"}, {"Onderwerp van het antwoord", "Reply subject"}, C::WhenReply),
    templateText("replymessage", "$REPLY_MESSAGE", "VANTREL_REPLY_MESSAGE", "c090", &V::replyMessage,
                 {"", "We have received your message and will answer it soon."},
                 {"Bericht van het antwoord", "Reply message"}, C::WhenReply),
    templateText("required", "$REQUIRED", "VANTREL_REQUIRED", "'email','name'", &V::requiredFields,
                 {designed::kRequiredFields, "email,message"}, {"Verplichte velden", "Required fields"}),
    templateFlag("show_thanks", "$SHOW_ON_THANKS", "a080", &V::showValues,
                 {"Laat variabelen nogmaals zien", "Show vars again"}),
    templateFlag("show_missing", "$SHOW_ON_MISSING", "a070", &V::showValues,
                 {"Laat variabelen nogmaals zien", "Show vars again"}),
    Setting{.key = "title", .perlVariable = "", .place = P::FileName, .form = F::NotInScript, .text = &V::title,
            .kind = K::Text, .condition = C::Always, .defaults = {"", ""}, .check = Check::Title, .name = {"Titel", "Title"}},

    keptNumber("mails_per_hour", "$MAILS_PER_HOUR", &V::mailsPerHour, "100", 0, 100'000,
               {"Mails per uur", "Mails per hour"},
               {"Zoveel mails per uur verstuurt het script hoogstens, antwoorden meegeteld; de rest wacht.",
                "At most this many mails an hour leave through the script, replies included; the rest wait."}),
    keptText("private_dir", "$PRIVATE_DIR", &V::privateDir, {"", ""}, Check::Folder,
             {"Eigen map", "Private folder"},
             {"De map van het script voor het budget en de wachtrij, buiten de webserver; leeg: in de thuismap.",
              "The script's folder for its budget and spool, not served by the web server; empty: in the home "
              "folder."}),
    keptNumber("replies_per_ip", "$REPLIES_PER_IP", &V::repliesPerIp, "5", 0, 100'000,
               {"Antwoorden per netwerkadres", "Replies per network address"},
               {"Zoveel antwoorden per uur gaan hoogstens naar bezoekers van één netwerkadres.",
                "At most this many replies an hour go to visitors from one network address."}),
    keptNumber("replies_per_domain", "$REPLIES_PER_DOMAIN", &V::repliesPerDomain, "20", 0, 100'000,
               {"Antwoorden per maildomein", "Replies per mail domain"},
               {"Zoveel antwoorden per uur gaan hoogstens naar adressen van één maildomein.",
                "At most this many replies an hour go to addresses of one mail domain."}),
    keptNumber("mail_timeout", "$MAIL_TIMEOUT", &V::mailTimeout, "30", 1, 3600,
               {"Tijd voor het mailprogramma", "Mail program's time"},
               {"Zoveel seconden mag het mailprogramma over één bericht doen; daarna wacht het in de wachtrij.",
                "Seconds the mail program may take for one message; after that it waits in the spool."}),
    keptNumber("spool_limit", "$SPOOL_LIMIT", &V::spoolLimit, "10000000", 0, 1'000'000'000,
               {"Wachtrij in bytes", "Spool limit in bytes"},
               {"Zoveel bytes aan mail die niet weg kon bewaart de wachtrij hoogstens.",
                "The spool keeps at most this many bytes of mail that could not be sent."}),
    keptNumber("read_timeout", "$READ_TIMEOUT", &V::readTimeout, "30", 1, 3600,
               {"Wachttijd in seconden", "Read time in seconds"},
               {"Zoveel seconden mag de browser van een bezoeker over het versturen doen.",
                "Seconds a visitor's browser may take to send the form."}),
    keptText("honeypot", "$HONEYPOT", &V::honeypot, {"leeg_laten", "leeg_laten"}, Check::FieldName,
             {"Lokveld", "Trap field"},
             {"Een veld dat mensen leeg laten en robots invullen; het formulier van het script heeft het.",
              "A field people leave empty and robots fill in; the form the script serves carries it."}),
    keptText("allowed_origins", "$ALLOWED_ORIGINS", &V::allowedOrigins, {"", ""}, Check::Origins,
             {"Toegestane herkomsten", "Allowed origins"},
             {"Sites die het formulier met JavaScript mogen versturen, zoals https://www.uwsite.nl, met spaties "
              "ertussen.",
              "Sites that may send the form with JavaScript, such as https://www.yoursite.com, separated by "
              "blanks."}),
    keptText("thanks_url", "$THANKS_URL", &V::thanksUrl, {"", ""}, Check::ThanksPage,
             {"Bedankpagina", "Thanks page"},
             {"Waar bezoekers na het versturen heen gaan: een http(s)-adres of een pad dat met één / begint.",
              "Where visitors go once their message is sent: an http(s) address or a path starting with one /."}),
    keptText("language", "$LANGUAGE", &V::language, {"nl", "en"}, Check::LanguageCode,
             {"Taal voor bezoekers", "Visitors' language"},
             {"De taal van het script voor bezoekers wier browser Nederlands noch Engels vraagt: nl of en.",
              "The script's language for visitors whose browser asks for neither Dutch nor English: nl or en."}),
};
// clang-format on

bool isAsciiAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
// The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be -61 there, fall below
// 0x20 and make every accented letter a control character. Tab, carriage return and line feed do
// count as control characters.
bool isControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }
bool hasControl(std::string_view s)
{
    for (char c : s)
        if (isControl(c))
            return true;
    return false;
}
// std::tolower is undefined for negative values other than EOF, so each char passes through
// unsigned char first.
std::string lower(std::string_view s)
{
    std::string out(s);
    for (char &c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}
// Takes off blanks and tabs only, so a line break at either end stays. The result is a view into
// the caller's text, and it is empty when there was nothing but blanks.
std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// A refusal's reason, before the setting's name is put in front of it.
struct Why {
    // A clause without its subject, such as "is empty; ...", so that it reads on after the
    // setting's name and a colon.
    std::string dutch;
    std::string english;
};
using Verdict = std::optional<Why>;

// A filled Verdict means refused; the checks return {} to accept.
Verdict refuse(std::string dutch, std::string english) { return Why{std::move(dutch), std::move(english)}; }

// Windows keeps these names for devices, with any extension.
bool isReservedDeviceName(std::string_view name)
{
    // Only the part before the first dot counts, so "Con.backup.txt" is compared as "con". Without
    // a dot, find gives npos and substr takes the whole name.
    const std::string base = lower(name.substr(0, name.find('.')));
    static constexpr std::array<const char *, 4> kPlain = {"con", "prn", "aux", "nul"};
    for (const char *reserved : kPlain)
        if (base == reserved)
            return true;
    // Matches com0 to com9 and lpt0 to lpt9. The length test comes first, so base[3] exists;
    // "com10" has five characters and passes.
    return base.size() == 4 && (base.starts_with("com") || base.starts_with("lpt")) && isAsciiDigit(base[3]);
}

Verdict checkTitle(std::string_view title)
{
    // Has to come first: the test for blanks and dots at the ends calls front() and back(), which
    // are undefined on an empty view.
    if (title.empty())
        return refuse("is leeg; het script heet naar de titel", "is empty; the script is named after it");
    if (hasControl(title))
        return refuse("bevat een stuurteken", "holds a control character");
    if (title.find_first_of("/\\") != std::string_view::npos)
        return refuse("bevat een / of \\; de titel is een bestandsnaam, geen pad",
                      "holds a / or \\; the title is a file name, not a path");
    // Refused anywhere in the title, so "a..b" is turned down too.
    if (title.find("..") != std::string_view::npos)
        return refuse("bevat ..", "holds ..");
    if (title.find_first_of("<>:\"|?*") != std::string_view::npos)
        return refuse("bevat een teken dat Windows in bestandsnamen niet toestaat (< > : \" | ? *)",
                      "holds a character Windows does not allow in file names (< > : \" | ? *)");
    // The .cgi extension is added later by outputPathFor, so this looks at the title as typed.
    // Blanks and single dots inside it are fine: "my form v1.2" passes.
    if (title.front() == ' ' || title.back() == ' ' || title.back() == '.')
        return refuse("begint of eindigt met een spatie of eindigt met een punt",
                      "starts or ends with a blank, or ends with a dot");
    if (isReservedDeviceName(title))
        return refuse("is een naam die Windows voor een apparaat houdt (zoals CON, NUL, COM1, LPT1)",
                      "is a name Windows keeps for a device (such as CON, NUL, COM1, LPT1)");
    // The comparison ignores case, as Windows does for file names. The title is tried both bare
    // and with the .cgi that a Save adds: if the program had a file called form.cgi, the titles
    // "Form" and "form.cgi" would both be refused.
    const std::string name = lower(title);
    for (const char *file : kVantrelDataFiles)
        if (name == lower(file) || name + ".cgi" == lower(file))
            return refuse(std::string("zou het eigen bestand ") + file + " van het programma overschrijven",
                          std::string("would overwrite the program's own file ") + file);
    return {};
}

// The dot is not in this set, because isAddress has its own rules for where a dot may stand.
bool isAtom(char c)
{
    return isAsciiAlpha(c) || isAsciiDigit(c) ||
           std::string_view("!#$%&'*+/=?^_`{|}~-").find(c) != std::string_view::npos;
}
// One part of a domain name between dots: 1 to 63 letters, digits or hyphens, with no hyphen at
// either end. The empty test guards front() and back(), and it also makes "site..nl" and
// "site.nl." fail, since both yield an empty label.
bool isLabel(std::string_view label)
{
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
        return false;
    for (char c : label)
        if (!isAsciiAlpha(c) && !isAsciiDigit(c) && c != '-')
            return false;
    return true;
}
// The shape the script itself accepts for one of its own addresses.
bool isAddress(std::string_view address)
{
    const auto at = address.rfind('@');
    if (at == std::string_view::npos || address.size() > 254)
        return false;
    std::string_view local = address.substr(0, at);
    if (local.ends_with('\\'))
        local.remove_suffix(1); // the hint's backslash before the @
    // Runs after the backslash is taken off, so "\@site.nl" counts as having an empty local part.
    // Only one backslash is removed; a second one fails the isAtom test below.
    if (local.empty() || local.size() > 64 || local.front() == '.' || local.back() == '.' ||
        local.find("..") != std::string_view::npos)
        return false;
    for (char c : local)
        if (!isAtom(c) && c != '.')
            return false;
    std::string_view domain = address.substr(at + 1);
    std::size_t labels = 0;
    while (true) {
        const auto dot = domain.find('.');
        const std::string_view label = domain.substr(0, dot);
        if (!isLabel(label))
            return false;
        ++labels;
        if (dot == std::string_view::npos)
            return labels >= 2 && isAsciiAlpha(label.front());
        domain.remove_prefix(dot + 1);
    }
}

// A refused entry in quotes, then why. Built by appending: GCC 12 for MinGW takes a string
// put in front of another for an overlapping copy and warns.
std::string quotedThen(std::string_view entry, std::string_view why)
{
    std::string out;
    // The 2 is for the two quotation marks.
    out.reserve(entry.size() + why.size() + 2);
    out.append(1, '"').append(entry).append(1, '"').append(why);
    return out;
}

Verdict checkRecipients(std::string_view list)
{
    // No recipients at all is acceptable here, and so is a list of only blanks.
    if (trimmed(list).empty())
        return {};
    while (true) {
        const auto comma = list.find(',');
        const std::string_view entry = trimmed(list.substr(0, comma));
        // An empty entry is passed over, as the script does.
        if (!entry.empty() && !isAddress(entry))
            return refuse(quotedThen(entry, " is geen e-mailadres (zoals naam@uwsite.nl)"),
                          quotedThen(entry, " is not an e-mail address (such as name@yoursite.com)"));
        if (comma == std::string_view::npos)
            return {};
        list.remove_prefix(comma + 1);
    }
}

Verdict checkNumber(std::string_view text, long long least, long long most)
{
    const std::string range = std::to_string(least) + " .. " + std::to_string(most);
    // The order of the tests below matters: the empty test protects front(), and the limit of ten
    // characters keeps the number well inside long long, so from_chars cannot overflow. from_chars
    // stops at the first character it can't use, so "30x" is caught by comparing its end pointer
    // with the end of the text. It does accept a minus sign, so "-5" is caught by the test for a
    // digit in front. "0" passes as a single character, while "010" does not.
    long long n = -1;
    // No sign, blank or leading zero: perl would read 010 as eight.
    const bool digits = !text.empty() && text.size() <= 10 && (text.size() == 1 || text.front() != '0') &&
                        std::from_chars(text.data(), text.data() + text.size(), n).ptr == text.data() + text.size() &&
                        isAsciiDigit(text.front());
    if (!digits || n < least || n > most)
        return refuse("moet een geheel getal zijn van " + range, "must be a whole number from " + range);
    return {};
}

Verdict checkFieldName(std::string_view name)
{
    // The first character is tested apart because digits and hyphens are allowed only after it:
    // "leeg_laten" passes, "2nd" does not. The empty test keeps front() valid.
    bool plain = !name.empty() && name.size() <= 64 && (isAsciiAlpha(name.front()) || name.front() == '_');
    for (char c : name)
        plain = plain && (isAsciiAlpha(c) || isAsciiDigit(c) || c == '_' || c == '-');
    if (!plain)
        return refuse("moet een gewone veldnaam zijn: letters, cijfers, _ en -, beginnend met een letter",
                      "must be a plain field name: letters, digits, _ and -, starting with a letter");
    return {};
}

bool isOrigin(std::string_view origin)
{
    for (std::string_view scheme : {"http://", "https://"}) {
        if (!origin.starts_with(scheme))
            continue;
        std::string_view rest = origin.substr(scheme.size());
        const auto colon = rest.find(':');
        const std::string_view host = rest.substr(0, colon);
        if (host.empty())
            return false;
        for (char c : host)
            if (!isAsciiAlpha(c) && !isAsciiDigit(c) && c != '.' && c != '-')
                return false;
        if (colon == std::string_view::npos)
            return true;
        const std::string_view port = rest.substr(colon + 1);
        int n = 0;
        // At most five characters means n is at most 99999 and fits an int before it is compared
        // with 65535. The test for a digit in front refuses a minus sign.
        return !port.empty() && port.size() <= 5 &&
               std::from_chars(port.data(), port.data() + port.size(), n).ptr == port.data() + port.size() &&
               isAsciiDigit(port.front()) && n >= 1 && n <= 65535;
    }
    return false;
}

Verdict checkOrigins(std::string_view list)
{
    // Only a blank separates origins, and a run of them is skipped one at a time; a tab becomes
    // part of the origin and makes it fail. An empty list never enters the loop and is accepted.
    std::size_t at = 0;
    while (at < list.size()) {
        if (list[at] == ' ') {
            ++at;
            continue;
        }
        // For the last origin find gives npos, which min brings back to the list's length. The
        // character at `at` is not a blank here, so `end` lies beyond it and the loop moves on.
        const auto end = std::min(list.find(' ', at), list.size());
        const std::string_view origin = list.substr(at, end - at);
        if (!isOrigin(origin))
            return refuse(quotedThen(origin, " is geen herkomst als https://www.uwsite.nl[:poort]"),
                          quotedThen(origin, " is not an origin such as https://www.yoursite.com[:port]"));
        at = end;
    }
    return {};
}

Verdict checkThanksPage(std::string_view page)
{
    // Empty is an allowed value, and returning here keeps front() below valid.
    if (page.empty())
        return {};
    bool plain = page.find_first_of(" \t'\\") == std::string_view::npos && !hasControl(page);
    if (page.starts_with("http://") || page.starts_with("https://")) {
        const std::string_view host = page.substr(page.find("//") + 2);
        plain = plain && !host.empty() && host.front() != '/' && host.front() != '?' && host.front() != '#';
    } else {
        // A path starting with two slashes is refused because browsers read "//other.site/x" as an
        // address on another host rather than a path on this one.
        plain = plain && page.front() == '/' && !page.starts_with("//");
    }
    if (!plain)
        return refuse("moet een http(s)-adres zijn of een pad dat met één / begint, zonder spaties",
                      "must be an http(s) address or a path starting with one /, without blanks");
    return {};
}

Verdict checkFolder(std::string_view folder)
{
    // These characters would spoil the single-quoted literal that fillTemplate writes, and a line
    // break would also split the setting over two lines, where keptLineOf looks for it on one.
    // Only the characters are looked at, not whether the folder exists. Empty passes.
    if (folder.find_first_of("'\\") != std::string_view::npos || hasControl(folder))
        return refuse("mag geen ' of \\ of stuurteken bevatten", "may hold no ', \\ or control character");
    return {};
}

Verdict checkValue(const Setting &s, std::string_view text)
{
    // The one place that links a SettingCheck to its rule. A new kind of check needs a case here,
    // because a value without one falls through to the end and is accepted.
    switch (s.check) {
    case Check::AnyText: return {};
    case Check::OneLine:
        if (text.find_first_of("\r\n") != std::string_view::npos)
            return refuse("is één regel; een regeleinde past er niet in", "is one line; it holds no line break");
        return {};
    case Check::Title: return checkTitle(text);
    case Check::Recipients:
        // checkRecipients would refuse a line break too, but as a faulty address; testing for it
        // first gives the author the actual reason.
        if (text.find_first_of("\r\n") != std::string_view::npos)
            return refuse("is één regel; een regeleinde past er niet in", "is one line; it holds no line break");
        return checkRecipients(text);
    case Check::WholeNumber: return checkNumber(text, s.least, s.most);
    case Check::FieldName: return checkFieldName(text);
    case Check::Origins: return checkOrigins(text);
    case Check::ThanksPage: return checkThanksPage(text);
    case Check::LanguageCode:
        if (text != "nl" && text != "en")
            return refuse("moet nl of en zijn", "must be nl or en");
        return {};
    case Check::Folder: return checkFolder(text);
    }
    return {};
}

} // namespace

// refusalOf and fillTemplate both ask this, so a value that will not be written can't hold up a
// Save: with the reply off, a reply subject containing a line break is neither checked nor put
// into the script.
bool settingIsWritten(const Setting &setting, const FormValues &values)
{
    switch (setting.condition) {
    case C::Always: return true;
    case C::WhenVariable: return values.variableRecipient;
    case C::WhenReply: return values.reply;
    }
    return false;
}

// The order of the rows is part of the result: fillTemplate searches and replaces row by row in
// the same buffer, so a later search runs over text that earlier rows have already changed.
std::span<const Setting> settingsTable() { return kSettings; }

// Gives nullptr for an unknown key. The pointer is into the constant table, so the caller does not
// own it and it stays valid while the program runs.
const Setting *settingByKey(std::string_view key)
{
    for (const auto &s : kSettings)
        if (key == s.key)
            return &s;
    return nullptr;
}

// For a flag this gives its state, even where the row has a text as well: the variable recipient
// yields "1" or "0" here, while a Save writes its statement.
std::string settingText(const Setting &setting, const FormValues &values)
{
    if (setting.kind == K::Flag)
        return (values.*setting.flag) ? "1" : "0";
    return values.*setting.text;
}

// Does not run the setting's check, so any text is stored as given; refusalOf judges it later. A
// flag takes exactly "1" or "0", and for anything else the values stay as they were and the result
// is false. The show_thanks and show_missing rows share one member, so setting either changes both
// and the last one set counts.
bool setSettingText(const Setting &setting, FormValues &values, std::string_view text)
{
    if (setting.kind == K::Flag) {
        if (text != "1" && text != "0")
            return false;
        values.*setting.flag = text == "1";
        return true;
    }
    values.*setting.text = std::string(text);
    return true;
}

std::string englishHeader(std::string_view header)
{
    std::string out(header);
    // Each pair replaces its first exact occurrence only. A header that lacks one of these texts,
    // or spells it differently, keeps its own wording there, so an adapted template comes through
    // without an error.
    for (auto [dutch, english] :
         {std::pair<std::string_view, std::string_view>{"<html lang=\"nl\">", "<html lang=\"en\">"},
          {"<title>Formulier</title>", "<title>Form</title>"}})
        if (const auto at = out.find(dutch); at != std::string::npos)
            out.replace(at, dutch.size(), english);
    return out;
}

std::string_view keptLineOf(std::string_view script, const Setting &setting)
{
    // Searched for as a whole, not line by line: a Save on a large template takes this too.
    const std::string start = std::string("\nmy ") + setting.perlVariable + " = ";
    // The newline in front ties the match to the start of a line, which leaves out indented and
    // commented-out lines, and the blank after the name keeps a longer variable name from
    // matching. From "\nmy $MAIL_TIMEOUT = 30;\n" the result is "my $MAIL_TIMEOUT = 30;" without
    // its line breaks. It is a view into the script, so it is valid only as long as that text is.
    for (auto at = script.find(start); at != std::string_view::npos; at = script.find(start, at + 1)) {
        const std::string_view rest = script.substr(at + 1);
        const std::string_view line = rest.substr(0, rest.find('\n'));
        // A match whose line does not end in a semicolon, such as a statement that continues on
        // the next line, is passed over and the search goes on. When none fits the result is
        // empty, which fillTemplate takes as a template without this setting.
        if (line.ends_with(';'))
            return line;
    }
    return {};
}

std::optional<Refusal> refusalOf(const FormValues &values)
{
    // Reports one refusal at a time, the first in table order, so an author with two bad values
    // meets the second after mending the first.
    for (const auto &s : kSettings) {
        if (!settingIsWritten(s, values))
            continue;
        // A flag's setting checks the text it writes (the variable recipient's statement).
        if (s.kind == K::Flag && !s.text)
            continue;
        // With "0" as the mail timeout, checkNumber refuses it against 1 and 3600, and the English
        // reason becomes "Mail program's time: must be a whole number from 1 .. 3600". The Refusal
        // also points to the table row, so a caller can tell which setting is meant without
        // reading the text.
        if (auto why = checkValue(s, values.*s.text))
            return Refusal{&s, std::string(s.name.dutch) + ": " + why->dutch,
                           std::string(s.name.english) + ": " + why->english};
    }
    return std::nullopt;
}

} // namespace vantrel
