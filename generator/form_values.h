#pragma once

#include <string>
#include <string_view>

namespace vantrel {

// The two sample values that stand in the script template; the program searches for
// them, so they must match the template character for character.
inline constexpr const char *kSampleRecipient = "webmaster\\@example.com";
inline constexpr const char *kSampleHomeHost = "www.example.com";

// Everything a Save reads from the main window, at the moment of the Save.
struct FormValues {
    // The header and footer as loaded, which the Save searches for, and as edited.
    std::string defaultHeader;
    std::string defaultFooter;
    std::string editedHeader;
    std::string editedFooter;

    std::string recipient;
    // The script takes its recipient from the form: `var2Text` replaces the statement `varText`.
    bool variableRecipient = false;
    std::string varText;
    std::string var2Text;
    std::string subject;
    std::string thanks;
    std::string perlLine;
    std::string version;
    std::string mailProgram;
    std::string homepage;
    std::string title; // names the written file: "<title>.cgi"
    // The script answers the visitor too, with this subject and message.
    bool reply = false;
    std::string replySubject;
    std::string replyMessage;
    std::string requiredFields;
    bool showValues = false;

    // The settings the script keeps below the program's own, as typed (numbers too).
    std::string mailsPerHour;
    std::string privateDir;
    std::string spoolLimit;
    std::string readTimeout;
    std::string honeypot;
    std::string allowedOrigins;
    std::string thanksUrl;
    std::string language;

    // The fields' designed texts (the Dutch defaults of the settings table); the four header
    // and footer texts are left empty.
    static FormValues designed();

    bool operator==(const FormValues &) const = default;
};

// Designed texts of the fields, shared by the window and the generator's tests.
namespace designed {
inline constexpr const char *kVar = "$recipient = \"webmaster\\@example.com\";";
// The statement must hold the sample recipient, or row 3 and row 4 disagree.
static_assert(std::string_view(kVar).substr(14, std::string_view(kSampleRecipient).size()) == kSampleRecipient &&
              std::string_view(kVar).starts_with("$recipient = \"") && std::string_view(kVar).ends_with("\";") &&
              std::string_view(kVar).size() == 14 + std::string_view(kSampleRecipient).size() + 2);
inline constexpr const char *kVar2 = "$recipient = ('to');";
inline constexpr const char *kSubject = "Brennock CGI handler result";
inline constexpr const char *kThanks = "Uw e-mail is verstuurd!";
inline constexpr const char *kPerlLine = "#!/usr/bin/perl";
inline constexpr const char *kVersion = "1.0";
inline constexpr const char *kMailProgram = "/usr/sbin/sendmail";
inline constexpr const char *kHomepage = "https://www.example.com";
inline constexpr const char *kRequiredFields = "email,bericht";
inline constexpr const char *kNameTextbox = "email"; // shown only, never saved
} // namespace designed

} // namespace vantrel
