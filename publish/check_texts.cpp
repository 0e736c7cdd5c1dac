/*
 * Holds the Dutch and English wording of the checks in one constant table and fills values into
 * it. A caller names a text by its CheckText, checkText uses that value directly as the row
 * number, picks the language's column and replaces %1 to %9 while copying. This works only while
 * the rows stand in the order of the enum, which inEnumOrder tests during compilation. A new text
 * therefore needs an enumerator and a row at the same position in both lists, with placeholders
 * that mean the same in both languages.
 */
#include "publish/check_texts.h"

#include <array>
#include <cstddef>
#include <utility>

namespace vantrel::publish {

namespace {

// One row of the table. `which` is not needed to find a text; it is there so that inEnumOrder can
// compare each row with its position. The two patterns point to string literals, so a row owns
// nothing and the table can be constexpr.
struct TextRow {
    CheckText which;
    // Both languages receive the same values, so %1 must mean the same in each pattern. Their
    // order within the sentence is free, and a number may come back: FolderMissing uses %1 and %2
    // twice, once in the sentence and once in the command to run.
    const char *dutch;
    const char *english;
};

// In the order of CheckText, which checkText relies on (a static_assert below keeps it so).
constexpr std::array kTexts{
    TextRow{CheckText::ScriptAnswers, "Het script antwoordt (versie %1)", "The script answers (version %1)"},
    TextRow{CheckText::MailProgram, "Mailprogramma bruikbaar", "Mail program usable"},
    TextRow{CheckText::PrivateFolder, "Privémap bruikbaar", "Private folder usable"},
    TextRow{CheckText::Replies, "Antwoorden aan bezoekers", "Replies to visitors"},
    TextRow{CheckText::Yes, "ja", "yes"},
    TextRow{CheckText::No, "nee", "no"},
    TextRow{CheckText::MailProgramFix,
            "Het mailprogramma van het script bestaat niet op de server of is niet uitvoerbaar: vraag uw provider "
            "naar het pad (vaak /usr/sbin/sendmail), vul het in, bewaar en publiceer opnieuw.",
            "The script's mail program does not exist on the server or cannot be run: ask your provider for its "
            "path (often /usr/sbin/sendmail), fill it in, save and publish again."},
    TextRow{CheckText::FolderMissing,
            "De privémap %1 bestaat niet en het script kan haar niet maken. Maak haar op de server, van de "
            "gebruiker %2 met modus 0700:\n    install -d -o %2 -m 0700 %1",
            "The private folder %1 does not exist and the script cannot make it. Make it on the server, owned by "
            "the user %2 with mode 0700:\n    install -d -o %2 -m 0700 %1"},
    TextRow{CheckText::FolderNotAFolder,
            "Op %1 staat iets anders dan een map. Zet het opzij en maak de map, van de gebruiker %2 met modus "
            "0700:\n    mv %1 %1.old && install -d -o %2 -m 0700 %1",
            "Something other than a folder is at %1. Move it aside and make the folder, owned by the user %2 with "
            "mode 0700:\n    mv %1 %1.old && install -d -o %2 -m 0700 %1"},
    TextRow{CheckText::FolderLink,
            "%1 is een symbolische koppeling, die het script niet vertrouwt. Vervang haar door een echte map:\n"
            "    rm %1 && install -d -o %2 -m 0700 %1",
            "%1 is a symbolic link, which the script does not trust. Replace it with a real folder:\n"
            "    rm %1 && install -d -o %2 -m 0700 %1"},
    TextRow{CheckText::FolderOtherOwner,
            "De privémap %1 is niet van de gebruiker %2 waaronder het script draait. Geef haar aan die "
            "gebruiker:\n    chown %2 %1 && chmod 0700 %1",
            "The private folder %1 does not belong to the user %2 the script runs as. Give it to that user:\n"
            "    chown %2 %1 && chmod 0700 %1"},
    TextRow{CheckText::FolderMode,
            "Anderen dan %2 kunnen in de privémap %1 kijken of schrijven. Sluit haar af:\n    chmod 0700 %1",
            "Users other than %2 can look into or write to the private folder %1. Close it:\n    chmod 0700 %1"},
    TextRow{CheckText::FolderNotWritable,
            "Het script kan niet schrijven in de privémap %1 (vol, alleen-lezen of zonder schrijfrecht). Maak "
            "ruimte of geef %2 schrijfrecht:\n    chmod 0700 %1",
            "The script cannot write to the private folder %1 (full, read-only or without write permission). Free "
            "some space or let %2 write there:\n    chmod 0700 %1"},
    TextRow{CheckText::FolderNoKey,
            "Het script kan zijn sleutel in de privémap %1 niet maken of lezen. Kijk of er ruimte is en of er "
            "alleen bestanden van het script in staan:\n    ls -la %1",
            "The script cannot make or read its key in the private folder %1. See that there is space and that it "
            "holds only the script's own files:\n    ls -la %1"},
    TextRow{CheckText::FolderUnsafeFile,
            "In de privémap %1 staat een bestand dat het script niet zelf gemaakt heeft (andere eigenaar, modus "
            "of een koppeling). Zoek het op en verwijder het:\n    ls -la %1",
            "The private folder %1 holds a file the script did not make itself (another owner, mode or a link). "
            "Find it and remove it:\n    ls -la %1"},
    TextRow{CheckText::FolderOther, "Het script kan de privémap %1 niet gebruiken (%3).",
            "The script cannot use the private folder %1 (%3)."},
    TextRow{CheckText::FolderSetting,
            "Of kies een andere map buiten de webmap en zet $PRIVATE_DIR in het script op die map.",
            "Or choose another folder outside the web folder and set $PRIVATE_DIR in the script to it."},
    TextRow{CheckText::RepliesFix,
            "Er gaan geen antwoorden naar bezoekers: ze staan uit, of de privémap of het mailprogramma is niet "
            "bruikbaar. Wilt u ze, zet ze aan, bewaar en publiceer opnieuw.",
            "No replies go to visitors: they are off, or the private folder or the mail program cannot be used. If "
            "you want them, switch them on, save and publish again."},
    TextRow{CheckText::AllWell, "Alles in orde: het script werkt op %1.", "All is well: the script works at %1."},
    TextRow{CheckText::NotAllWell, "Het script antwoordt op %1, maar niet alles is in orde.",
            "The script answers at %1, but not all is well."},
    TextRow{CheckText::ServerError,
            "De server kon het script op %1 niet starten (500 Internal Server Error). Meestal is het een van "
            "deze:\n- het pad van Perl op de eerste regel bestaat daar niet (vraag uw provider, vaak "
            "/usr/bin/perl);\n- het script heeft niet de modus 0755 (chmod 0755 op het script);\n- iets anders "
            "dat de eigen controle van het script noemt: draai op de server\n    perl %2",
            "The server could not start the script at %1 (500 Internal Server Error). Most often it is one of "
            "these:\n- the path of Perl on its first line does not exist there (ask your provider, often "
            "/usr/bin/perl);\n- the script does not have mode 0755 (chmod 0755 on the script);\n- something else "
            "that the script's own check names: run on the server\n    perl %2"},
    TextRow{CheckText::NotFound,
            "Op %1 staat niets (404 Not Found): het adres of de map klopt niet. Kijk in welke map het script "
            "staat en welk adres de server daaraan geeft (vaak /cgi-bin/).",
            "Nothing is at %1 (404 Not Found): the address or the folder is wrong. See which folder the script is "
            "in and which address the server gives it (often /cgi-bin/)."},
    TextRow{CheckText::Forbidden,
            "De server weigert %1 (403 Forbidden): in die map mogen geen scripts draaien. Zet het script in de "
            "map voor scripts (vaak cgi-bin) of vraag uw provider CGI in deze map aan te zetten.",
            "The server refuses %1 (403 Forbidden): scripts may not run in that folder. Put the script into the "
            "folder for scripts (often cgi-bin) or ask your provider to allow CGI in this folder."},
    TextRow{CheckText::OtherStatus, "De server antwoordde op %1 met %2.", "The server answered %1 with %2."},
    TextRow{CheckText::NotTheScript,
            "Op %1 staat iets anders dan het script: de server geeft daar een andere pagina of een ander "
            "programma. Kijk of het adres klopt en of het script daar onder zijn eigen naam staat.",
            "Something other than the script is at %1: the server gives another page or another program there. "
            "See that the address is right and that the script is there under its own name."},
    TextRow{CheckText::OlderScript,
            "Op %1 staat een oudere versie van het script, zonder installatiepagina: bewaar en publiceer opnieuw.",
            "An older version of the script is at %1, without its installation page: save and publish again."},
    TextRow{CheckText::Unreachable, "%1 is niet te bereiken: %2. Kijk of het adres klopt en de site online is.",
            "%1 cannot be reached: %2. See that the address is right and the site is online."},
    TextRow{CheckText::Cancelled, "Afgebroken.", "Cancelled."},
    TextRow{CheckText::FormNotFound, "Op %1 staat geen formulier van het script, dus kon er geen testbericht heen.",
            "No form of the script is at %1, so no test message could go."},
    TextRow{CheckText::TestName, "Vantrel-test", "Vantrel test"},
    TextRow{CheckText::TestBody,
            "TEST: dit bericht verstuurde Vantrel om te zien dat het formulier op %1 werkt, mail inbegrepen (%2).",
            "TEST: Vantrel sent this message to see that the form at %1 works, mail included (%2)."},
    TextRow{CheckText::TestSent, "Het testbericht is aangenomen, met nummer %1: %2",
            "The test message was accepted, with number %1: %2"},
    TextRow{CheckText::TestSentNoReference, "Het testbericht is aangenomen: %1", "The test message was accepted: %1"},
    TextRow{CheckText::TestRefused, "Het script weigerde het testbericht (%1): %2",
            "The script refused the test message (%1): %2"},
    TextRow{CheckText::TestNoAnswer,
            "Het script gaf op het testbericht geen antwoord dat het programma kan lezen (%1).",
            "The script gave no answer to the test message that the program can read (%1)."},
};

// Tells whether the row at index i belongs to the enumerator with value i, for the whole table. It
// is constexpr so that the static_assert below can evaluate it, and a misplaced row then stops the
// build instead of showing an author the wrong sentence.
constexpr bool inEnumOrder()
{
    // The size of kTexts follows from its rows, and the number of texts is taken from
    // TestNoAnswer, now 34, plus one: 35 rows. TestNoAnswer must therefore stay the last
    // enumerator; if another one comes behind it, this line has to name that one. Without the size
    // test, a table that lacks its last rows would pass the loop below.
    if (kTexts.size() != static_cast<std::size_t>(CheckText::TestNoAnswer) + 1)
        return false;
    // A right size alone does not show that the order is right. With the rows of Yes (4) and No
    // (5) exchanged there are still 35 rows, but index 4 then holds the value 5 and the loop
    // returns false.
    for (std::size_t i = 0; i < kTexts.size(); ++i)
        if (static_cast<std::size_t>(kTexts[i].which) != i)
            return false;
    return true;
}
static_assert(inEnumOrder(), "kTexts must list every CheckText in its order");

} // namespace

// Copies the pattern once from left to right and puts in the values on the way. For OtherStatus,
// the values "A" and "404" give "The server answered A with 404." An inserted value is not
// searched again, so a percent sign inside an address or a server's message comes out as it went
// in. The values are views and have to live until the call returns; the result is a string of its
// own.
std::string checkText(CheckText which, Language language, std::initializer_list<std::string_view> values)
{
    // There is no range check here: the index is good because the static_assert ties the table to
    // the enum, provided `which` is one of its enumerators.
    const TextRow &row = kTexts[static_cast<std::size_t>(which)];
    // English is also the choice for any Language other than Dutch, so a language added to that
    // enum would show English until it gets a column and a case here.
    const std::string_view pattern = language == Language::Dutch ? row.dutch : row.english;
    std::string out;
    // The pattern's length is only a first estimate; the string still grows when the values are
    // longer than their placeholders.
    out.reserve(pattern.size());
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        // Only a percent sign followed by a digit from 1 to 9 is a placeholder, and the size test
        // comes first so that a percent sign at the very end does not read past the pattern. One
        // digit is all that counts: "%12" would be the first value followed by a "2", so a text
        // can take nine values at most.
        if (c == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
            // Placeholders count from 1 and the values from 0: '1' - '1' makes %1 index 0.
            const auto index = static_cast<std::size_t>(pattern[i + 1] - '1');
            // A placeholder without a value disappears from the text, leaving nothing in its
            // place. The values are reached through begin() because an initializer_list has no
            // index operator.
            if (index < values.size())
                out += *(values.begin() + index);
            // Steps over the digit, also when there was no value for it; otherwise the digit would
            // be copied as ordinary text on the next turn.
            ++i;
        } else {
            // A percent sign that starts no placeholder lands here too and is kept. Copying byte
            // by byte does not harm accented letters in UTF-8, since each byte of such a letter is
            // 0x80 or higher and cannot be taken for a percent sign.
            out += c;
        }
    }
    return out;
}

} // namespace vantrel::publish
