#pragma once

#include "generator/language.h"

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

// Every message the program shows, in the author's two languages. The Dutch texts of the
// program's first messages stay as they always were; "%1" and "%2" stand for what a
// message names (a file, a folder, the system's own words).
namespace vantrel::messages {

enum class Id {
    SavedAs,           // followed directly by the written path
    Error,             // the lead of every failed Save, above its reason
    TemplatesNotFound, // a template file did not load when the main window opened
    HelpNotFound,
    PrinterNotFound,

    // Why a Save failed, each with what the author can do about it.
    TemplatesIncomplete, // %1: the template file that did not load
    NoInterpreterLine,
    TemplateShape,
    InterpolatedValue,
    ValueBreaksScript,
    NotInEncoding, // %1: the template's character set
    TitleNotAFileName,
    Refused,           // a setting's check refused its value; the refusal says which and why
    FolderNotWritable, // %1: the program folder
    DiskFull,          // %1: the file
    TargetInTheWay,    // %1: the file
    NameTooLong,
    WriteFailed, // %1: the file, %2: the system's words
    OutOfMemory,
    Unexpected,
    SaveBeforePublish,   // Publish... before any Save
    PublishingMissing,   // %1: the library that publishes, absent beside the program
    PublishingNotLoaded, // %1: that library, %2: the system's words on why it did not load
    Count
};

struct Text {
    Id id;
    const char *dutch;
    const char *english;
};

inline constexpr std::array<Text, static_cast<std::size_t>(Id::Count)> kTexts = {{
    {Id::SavedAs, "Bestand opgeslagen als:", "File saved as:"},
    {Id::Error, "Er is een fout opgetreden", "An error occurred"},
    {Id::TemplatesNotFound, "Hoofdbestand niet gevonden!", "Template file not found!"},
    {Id::HelpNotFound, "Help database niet gevonden", "Help file not found"},
    {Id::PrinterNotFound, "Printer niet gevonden", "Printer not found"},

    {Id::TemplatesIncomplete,
     "Het sjabloon is niet geladen: %1 ontbreekt of is onleesbaar. Zet de bestanden van het programma terug en "
     "start het opnieuw.",
     "The templates did not load: %1 is missing or unreadable. Put the program's files back and start it again."},
    {Id::NoInterpreterLine, "Het PERL pad moet met #! beginnen en perl noemen, zoals #!/usr/bin/perl.",
     "The PERL path must start with #! and name perl, as in #!/usr/bin/perl."},
    {Id::TemplateShape,
     "Het sjabloon mailer.cgi is veranderd op een plaats waar een waarde komt. Zet het sjabloon van het programma "
     "terug.",
     "The template mailer.cgi was changed where a value goes. Put the program's own template back."},
    {Id::InterpolatedValue,
     "Een tekst bevat $, @ of \\ op een plaats waar het script die als Perl zou lezen. Haal die tekens uit de tekst.",
     "A text holds $, @ or \\ where the script would read them as Perl. Take those characters out of the text."},
    {Id::ValueBreaksScript,
     "Een tekst zou het script breken: een regel ervan is gelijk aan het einde van een tekstblok van het script, of "
     "bevat een losse CR. Pas die regel aan.",
     "A text would break the script: one of its lines equals the end of one of the script's text blocks, or holds "
     "a stray CR. Change that line."},
    {Id::NotInEncoding, "Een teken past niet in de tekenset van het sjabloon (%1). Laat dat teken weg.",
     "A character has no place in the template's character set (%1). Leave that character out."},
    {Id::TitleNotAFileName, "De titel moet een gewone bestandsnaam zijn, zonder mappen erin. Kies een andere titel.",
     "The title must be a plain file name, with no folders in it. Choose another title."},
    {Id::Refused, "%1", "%1"},
    {Id::FolderNotWritable,
     "Het programma kan niet schrijven in zijn map %1. Zet het programma in een map waarin u mag schrijven.",
     "The program cannot write in its folder %1. Put the program in a folder you can write to."},
    {Id::DiskFull, "De schijf is vol: %1 is niet geschreven. Maak ruimte vrij en sla opnieuw op.",
     "The disk is full: %1 was not written. Free some space and save again."},
    {Id::TargetInTheWay,
     "%1 kan niet vervangen worden: het is een map, alleen-lezen of in gebruik. Kies een andere titel of sluit het "
     "bestand.",
     "%1 cannot be replaced: it is a folder, read-only or in use. Choose another title, or close the file."},
    {Id::NameTooLong, "De titel is te lang voor een bestandsnaam. Kies een kortere titel.",
     "The title is too long for a file name. Choose a shorter title."},
    {Id::WriteFailed, "%1 kon niet geschreven worden: %2.", "%1 could not be written: %2."},
    {Id::OutOfMemory, "Er was niet genoeg geheugen. Sluit andere programma's en sla opnieuw op.",
     "There was not enough memory. Close other programs and save again."},
    {Id::Unexpected, "Er ging onverwacht iets mis.", "Something unexpected went wrong."},
    {Id::SaveBeforePublish, "Sla het script eerst op; dan kan het gepubliceerd worden.",
     "Save the script first; then it can be published."},
    {Id::PublishingMissing,
     "Publiceren kan niet: %1 ontbreekt naast het programma. Zet de bestanden van het programma terug.",
     "Publishing is not available: %1 is missing beside the program. Put the program's files back."},
    {Id::PublishingNotLoaded,
     "Publiceren kan niet: %1 is niet geladen (%2). Installeer wat daar als ontbrekend genoemd wordt, of zet de "
     "bestanden van het programma terug.",
     "Publishing is not available: %1 did not load (%2). Install what that names as missing, or put the "
     "program's files back."},
}};

// The table holds every message once, in the order of its ids.
consteval bool inIdOrder()
{
    for (std::size_t i = 0; i < kTexts.size(); ++i)
        if (kTexts[i].id != static_cast<Id>(i) || !kTexts[i].dutch || !kTexts[i].english)
            return false;
    return true;
}
static_assert(inIdOrder(), "one row per message, in the order of the ids");

constexpr const char *text(Id id, Language language)
{
    const Text &row = kTexts[static_cast<std::size_t>(id)];
    return language == Language::English ? row.english : row.dutch;
}

// The message with what it names filled in: "%1" takes the first of `names`, "%2" the second.
inline std::string format(Id id, Language language, std::initializer_list<std::string_view> names = {})
{
    const std::string_view pattern = text(id, language);
    std::string out;
    out.reserve(pattern.size());
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
        if (pattern[i] == '%' && (next == '1' || next == '2')) {
            const auto n = static_cast<std::size_t>(next - '1');
            if (n < names.size())
                out += names.begin()[n];
            ++i;
            continue;
        }
        out += pattern[i];
    }
    return out;
}

} // namespace vantrel::messages
