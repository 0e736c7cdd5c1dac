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
    std::string defaultHeader;   // RichTextBox3
    std::string defaultFooter;   // RichTextBox4
    std::string editedHeader;    // RichTextBox1
    std::string editedFooter;    // RichTextBox2

    std::string recipient;       // Text1
    bool variableRecipient = false; // Check1
    std::string varText;         // var
    std::string var2Text;        // var2
    std::string subject;         // Text3
    std::string thanks;          // Text4
    std::string perlLine;        // Text5
    std::string version;         // Text6
    std::string mailProgram;     // Text7
    std::string homepage;        // Text8
    std::string title;           // Text9
    bool reply = false;          // Check2
    std::string replySubject;    // Text10
    std::string replyMessage;    // Text11
    std::string requiredFields;  // Text12
    bool showValues = false;     // Check3

    // The fields' designed texts; the four header and footer texts are left empty.
    static FormValues designed();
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
inline constexpr const char *kNameTextbox = "email"; // Text2: shown only
} // namespace designed

} // namespace vantrel
