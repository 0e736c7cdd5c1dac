#pragma once

#include "generator/form_values.h"
#include "generator/language.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vantrel {

// A text in each of the author's languages.
struct Texts {
    const char *dutch = "";
    const char *english = "";
    const char *in(Language language) const { return language == Language::English ? english : dutch; }
};

// Where a setting lands.
enum class SettingPlace {
    Template,   // one of the replacement series: a search text of the template is overwritten
    KeptByHand, // a line `my $NAME = VALUE;` of the settings block, below the program's own
    FileName,   // names the written file; not in the script
};

// How the value stands in the saved script, which is how the reader takes it back.
enum class SettingForm {
    HereDocument,       // chomp(my $NAME = <<'TERMINATOR'); the body is the value
    PageHereDocument,   // the same, and the body ends in a line end of the script's own
    QuotedFlag,         // my $NAME = '1'; or '0'
    RecipientStatement, // $recipient = ...; the designed statement, or the variable one
    InterpreterLine,    // the script's first line
    Literal,            // my $NAME = 'text'; or my $NAME = 123;
    NotInScript,        // the title
};

enum class SettingKind { Text, Flag, Number };
enum class SettingCondition { Always, WhenVariable, WhenReply };

// What a value must be for a Save to write it.
enum class SettingCheck {
    OneLine,      // any text without a line break
    AnyText,      // the page header and footer
    Title,        // a plain file name, none of the program's own files
    Recipients,   // addresses separated by commas
    WholeNumber,  // digits, within least..most
    FieldName,    // a plain form field name
    Origins,      // scheme://host[:port], separated by blanks
    ThanksPage,   // empty, an http(s) address, or a path starting with exactly one /
    LanguageCode, // nl or en
    Folder,       // empty or a path; no quote, backslash or control character
};

// One setting an author gives. The table of them drives the Save's replacement series, the
// reader, the command-line front end, the window's binding and the tests.
struct Setting {
    const char *key = "";             // as gen_script's key=value and the script's --settings name it
    const char *perlVariable = "";    // "$SUBJECT"; empty for the title and the interpreter line
    const char *terminator = nullptr; // the here-document's, for the two here-document forms
    SettingPlace place = SettingPlace::Template;
    SettingForm form = SettingForm::HereDocument;
    // What the Save overwrites in the template: a fixed text, or the text a value holds.
    const char *searchText = nullptr;
    std::string FormValues::*searchField = nullptr;
    // The value it reads: a text (Text, Number) or a flag (Flag, written as "1" or "0").
    std::string FormValues::*text = nullptr;
    bool FormValues::*flag = nullptr;
    SettingKind kind = SettingKind::Text;
    SettingCondition condition = SettingCondition::Always;
    // Its default in each language; the header and footer come from the loaded templates.
    Texts defaults = {};
    SettingCheck check = SettingCheck::OneLine;
    long long least = 0; // WholeNumber
    long long most = 0;
    Texts name = {}; // how a refusal names it
    // One line on what it does, for the window and the help text.
    Texts explanation = {};
};

// Every setting, in the order of the replacement series, then those kept by hand.
std::span<const Setting> settingsTable();

const Setting *settingByKey(std::string_view key);

// Whether a Save writes it: its condition holds (the variable recipient's box, the reply's).
bool settingIsWritten(const Setting &setting, const FormValues &values);

// The value as text: a flag as "1" or "0".
std::string settingText(const Setting &setting, const FormValues &values);
// Sets the value from text; a flag takes "1" or "0" only. False when the text does not fit.
bool setSettingText(const Setting &setting, FormValues &values, std::string_view text);

// The line `my $NAME = ...;` that sets a hand-kept setting in a script, or empty.
std::string_view keptLineOf(std::string_view script, const Setting &setting);

// The English page header from the template's own: lang="en" and an English title.
std::string englishHeader(std::string_view header);

// Why a setting is refused, in both languages.
struct Refusal {
    const Setting *setting = nullptr;
    std::string dutch;
    std::string english;
    const std::string &reason(Language language) const { return language == Language::English ? english : dutch; }
};

// The first setting, in table order, whose value a Save may not write, or nullopt.
std::optional<Refusal> refusalOf(const FormValues &values);

} // namespace vantrel
