/*
 * Describes the program's windows as constant data, so that the window classes hold code and not
 * positions or captions. A row gives a control's kind, name, container, tab page (-1 for none),
 * rectangle in twips and designed text, then optional named facts such as its English caption or
 * the FormValues member it edits. MainWindow walks the rows to build, place and bind its widgets,
 * while HelpWindow asks for its rows by name. Names are the keys that tie rows, containers,
 * labels, notes and focus order together, so a renamed control must be renamed wherever its table
 * or window class mentions it.
 */
#include "ui/layout_tables.h"

#include "generator/form_values.h"

namespace vantrel::ui::layout {

namespace {

namespace designed = vantrel::designed;

// Rows with this container lie directly on the window, at depth 0. The value has to be the same
// text as the name in kMainWindow, because depthOf climbs from container to container until it
// meets that name, and createControls compares against it to choose the central widget as parent.
constexpr const char *kForm1 = kMainWindowName;
// Rows with this container go on the strip's page given by their tab number. They have depth 1,
// and a box inside a frame has depth 2: RichTextBox3 climbs through Frame1 and SSTab1 before
// reaching Form1. createControls builds in order of depth, so the strip and the frames exist
// before anything is placed in them.
constexpr const char *kTabs = kMainTabStripName;

// One control per row, as the designer lists them.
// clang-format off
const Control kMainControls[] = {
    // The banner carries the maker's name as its only text.
    {Kind::Picture, "Image1", kForm1, -1, {0, 0, 795, 7125}, "", {.accessibleName = "Brennock"}},
    {Kind::TabStrip, kMainTabStripName, kForm1, -1, {960, 240, 7095, 7335}, "", {.part = Part::Tabs}},
    {Kind::Button, "Command2", kForm1, -1, {6480, 7680, 1575, 375}, "Opslaan", {.english = "Save", .part = Part::SaveButton}},
    // Tab 0 "Ontvanger"
    {Kind::Label, "Label1", kTabs, 0, {240, 840, 3255, 255}, "Ontvanger (e-mail adres)", {.english = "Recipient", .looks = kGrey, .labels = "Text1"}},
    {Kind::Field, "Text1", kTabs, 0, {2520, 840, 3135, 360}, "", {.value = &FormValues::recipient}},
    {Kind::CheckBox, "Check1", kTabs, 0, {2520, 1200, 1695, 255}, "Variabel", {.english = "Variant", .value = &FormValues::variableRecipient, .part = Part::VariableRecipient, .looks = kGrey}},
    {Kind::Label, "Label2", kTabs, 0, {240, 1560, 2175, 255}, "Naam textbox", {.english = "Name of textbox", .looks = kGrey, .labels = "Text2"}},
    {Kind::Field, "Text2", kTabs, 0, {2520, 1560, 3135, 360}, designed::kNameTextbox, {.looks = kDisabled}},
    {Kind::Label, "Label15", kTabs, 0, {3240, 1920, 3735, 255}, "vergeet de \\ niet voor het @!", {.english = "Don't forget the \\ before the @!"}},
    // The statements of the variable recipient: never shown, named for what they hold.
    {Kind::Field, "var", kTabs, 0, {1560, 3120, 3375, 360}, designed::kVar, {.value = &FormValues::varText, .looks = kHidden, .accessibleName = "var"}},
    {Kind::Field, "var2", kTabs, 0, {1560, 3600, 3375, 375}, designed::kVar2, {.value = &FormValues::var2Text, .looks = kHidden, .accessibleName = "var2"}},
    // Tab 1 "Eigenschappen"
    {Kind::Label, "Label3", kTabs, 1, {240, 840, 2295, 255}, "Onderwerp:", {.english = "Subject:", .labels = "Text3"}},
    {Kind::Field, "Text3", kTabs, 1, {1560, 840, 5415, 360}, designed::kSubject, {.value = &FormValues::subject}},
    {Kind::Label, "Label4", kTabs, 1, {240, 1440, 1455, 255}, "Bedankbericht:", {.english = "Thanks message:", .labels = "Text4"}},
    {Kind::Field, "Text4", kTabs, 1, {1560, 1320, 5415, 360}, designed::kThanks, {.value = &FormValues::thanks}},
    {Kind::Label, "Label5", kTabs, 1, {240, 2040, 1335, 255}, "PERL pad:", {.english = "PERL path:", .labels = "Text5"}},
    {Kind::Field, "Text5", kTabs, 1, {1560, 1920, 5415, 360}, designed::kPerlLine, {.value = &FormValues::perlLine}},
    {Kind::Label, "Label6", kTabs, 1, {240, 2520, 1215, 255}, "Versie:", {.english = "Version:", .labels = "Text6"}},
    {Kind::Field, "Text6", kTabs, 1, {1560, 2520, 615, 360}, designed::kVersion, {.value = &FormValues::version, .maxLength = 3}},
    {Kind::Label, "Label7", kTabs, 1, {240, 3120, 1095, 255}, "Mail prog:", {.labels = "Text7"}},
    {Kind::Field, "Text7", kTabs, 1, {1560, 3120, 5415, 360}, designed::kMailProgram, {.value = &FormValues::mailProgram}},
    {Kind::Label, "Label8", kTabs, 1, {240, 3720, 1215, 255}, "Homepage:", {.labels = "Text8"}},
    {Kind::Field, "Text8", kTabs, 1, {1560, 3720, 5415, 360}, designed::kHomepage, {.value = &FormValues::homepage}},
    {Kind::Label, "Label9", kTabs, 1, {240, 4320, 1335, 255}, "Titel:", {.english = "Title:", .labels = "Text9"}},
    {Kind::Field, "Text9", kTabs, 1, {1560, 4320, 5415, 360}, "", {.value = &FormValues::title}},
    {Kind::CheckBox, "Check2", kTabs, 1, {1560, 4920, 3255, 240}, "Reply", {.value = &FormValues::reply, .part = Part::Reply}},
    {Kind::Label, "Label10", kTabs, 1, {1560, 5280, 2295, 255}, "Onderwerp:", {.english = "Subject:", .labels = "Text10"}},
    {Kind::Field, "Text10", kTabs, 1, {2640, 5160, 4335, 360}, "", {.value = &FormValues::replySubject, .part = Part::ReplySubject, .looks = kDisabled}},
    {Kind::Label, "Label11", kTabs, 1, {1560, 5640, 1215, 255}, "Bericht:", {.english = "Thanks message:", .labels = "Text11"}},
    {Kind::Field, "Text11", kTabs, 1, {2640, 5520, 4335, 360}, "", {.value = &FormValues::replyMessage, .part = Part::ReplyMessage, .looks = kDisabled}},
    {Kind::Label, "Label12", kTabs, 1, {240, 6000, 2055, 255}, "Verplichte velden:", {.english = "Required fields:", .labels = "Text12"}},
    {Kind::Field, "Text12", kTabs, 1, {1800, 6000, 5175, 360}, designed::kRequiredFields, {.value = &FormValues::requiredFields}},
    {Kind::CheckBox, "Check3", kTabs, 1, {1560, 6600, 4695, 255}, "Laat variabelen nogmaals zien", {.english = "Show vars again", .value = &FormValues::showValues}},
    {Kind::CheckBox, "Check4", kTabs, 1, {1560, 6960, 4335, 255}, "Anti SPAM (niet aanbevolen)", {.english = "Anti SPAM (not recommended)"}},
    // Tab 2 "HTML"
    {Kind::Label, "Label13", kTabs, 2, {120, 720, 2535, 255}, "Header:", {.part = Part::HeaderLabel, .labels = "RichTextBox1"}},
    {Kind::Button, "Command1", kTabs, 2, {5520, 720, 1455, 375}, "Standaard >>", {.english = "Standard >>", .part = Part::DefaultsSwitch}},
    {Kind::TextBox, "RichTextBox1", kTabs, 2, {240, 1080, 6735, 2895}, "", {.value = &FormValues::editedHeader, .part = Part::EditedHeader, .shows = TemplateSet::EditedHeader}},
    {Kind::Frame, "Frame1", kTabs, 2, {120, 1080, 6855, 2895}, "Standaard waarde", {.english = "Standard value", .part = Part::DefaultHeaderFrame, .looks = kHidden}},
    {Kind::Label, "Label14", kTabs, 2, {120, 4080, 2655, 255}, "Footer:", {.part = Part::FooterLabel, .labels = "RichTextBox2"}},
    {Kind::TextBox, "RichTextBox2", kTabs, 2, {240, 4320, 6735, 2895}, "", {.value = &FormValues::editedFooter, .shows = TemplateSet::EditedFooter}},
    {Kind::Frame, "Frame2", kTabs, 2, {120, 4320, 6855, 2895}, "Standaard waarde", {.english = "Standard value", .part = Part::DefaultFooterFrame, .looks = kHidden}},
    // Inside the frames: the defaults, and the working copy of the script template.
    {Kind::TextBox, "RichTextBox3", "Frame1", 2, {120, 360, 6615, 2415}, "", {.value = &FormValues::defaultHeader, .part = Part::DefaultHeader, .shows = TemplateSet::DefaultHeader, .looks = kAsLoaded}},
    {Kind::TextBox, "RichTextBox5", "Frame1", 2, {240, 1560, 1455, 1095}, "", {.part = Part::WorkingCopy, .shows = TemplateSet::WorkingCopy, .looks = kHidden, .accessibleName = kTemplateFile}},
    {Kind::TextBox, "RichTextBox4", "Frame2", 2, {120, 360, 6615, 2415}, "", {.value = &FormValues::defaultFooter, .part = Part::DefaultFooter, .shows = TemplateSet::DefaultFooter, .looks = kAsLoaded}},
    // Tab 3 "Script" and tab 4 "Limieten": the settings the script keeps below the program's
    // own, the limits on the tab of their own. Each field has its label to the left (the
    // setting's name, as a refusal names it; up to two lines) and, under it, the settings
    // table's one line on what it does.
    {Kind::Label, "Label16", kTabs, 3, {240, 720, 1695, 480}, "Taal voor bezoekers:", {.english = "Visitors' language:", .labels = "Text13"}},
    {Kind::Field, "Text13", kTabs, 3, {2040, 660, 1455, 360}, "", {.value = &FormValues::language}},
    {Kind::Label, "Label24", kTabs, 3, {2040, 1035, 4935, 390}, "", {.looks = kNote, .explains = "Text13"}},
    {Kind::Label, "Label17", kTabs, 3, {240, 1520, 1695, 480}, "Toegestane herkomsten:", {.english = "Allowed origins:", .labels = "Text14"}},
    {Kind::Field, "Text14", kTabs, 3, {2040, 1460, 4935, 360}, "", {.value = &FormValues::allowedOrigins}},
    {Kind::Label, "Label25", kTabs, 3, {2040, 1835, 4935, 390}, "", {.looks = kNote, .explains = "Text14"}},
    {Kind::Label, "Label18", kTabs, 3, {240, 2320, 1695, 480}, "Bedankpagina:", {.english = "Thanks page:", .labels = "Text15"}},
    {Kind::Field, "Text15", kTabs, 3, {2040, 2260, 4935, 360}, "", {.value = &FormValues::thanksUrl}},
    {Kind::Label, "Label26", kTabs, 3, {2040, 2635, 4935, 390}, "", {.looks = kNote, .explains = "Text15"}},
    {Kind::Label, "Label19", kTabs, 3, {240, 3120, 1695, 480}, "Eigen map:", {.english = "Private folder:", .labels = "Text16"}},
    {Kind::Field, "Text16", kTabs, 3, {2040, 3060, 4935, 360}, "", {.value = &FormValues::privateDir}},
    {Kind::Label, "Label27", kTabs, 3, {2040, 3435, 4935, 390}, "", {.looks = kNote, .explains = "Text16"}},
    {Kind::Label, "Label23", kTabs, 3, {240, 3920, 1695, 480}, "Lokveld:", {.english = "Trap field:", .labels = "Text20"}},
    {Kind::Field, "Text20", kTabs, 3, {2040, 3860, 4935, 360}, "", {.value = &FormValues::honeypot}},
    {Kind::Label, "Label31", kTabs, 3, {2040, 4235, 4935, 390}, "", {.looks = kNote, .explains = "Text20"}},
    {Kind::Label, "Label20", kTabs, 4, {240, 720, 1695, 480}, "Mails per uur:", {.english = "Mails per hour:", .labels = "Text17"}},
    {Kind::Field, "Text17", kTabs, 4, {2040, 660, 1455, 360}, "", {.value = &FormValues::mailsPerHour}},
    {Kind::Label, "Label28", kTabs, 4, {2040, 1035, 4935, 390}, "", {.looks = kNote, .explains = "Text17"}},
    {Kind::Label, "Label32", kTabs, 4, {240, 1520, 1695, 480}, "Antwoorden per netwerkadres:", {.english = "Replies per network address:", .labels = "Text21"}},
    {Kind::Field, "Text21", kTabs, 4, {2040, 1460, 1455, 360}, "", {.value = &FormValues::repliesPerIp}},
    {Kind::Label, "Label35", kTabs, 4, {2040, 1835, 4935, 390}, "", {.looks = kNote, .explains = "Text21"}},
    {Kind::Label, "Label33", kTabs, 4, {240, 2320, 1695, 480}, "Antwoorden per maildomein:", {.english = "Replies per mail domain:", .labels = "Text22"}},
    {Kind::Field, "Text22", kTabs, 4, {2040, 2260, 1455, 360}, "", {.value = &FormValues::repliesPerDomain}},
    {Kind::Label, "Label36", kTabs, 4, {2040, 2635, 4935, 390}, "", {.looks = kNote, .explains = "Text22"}},
    {Kind::Label, "Label21", kTabs, 4, {240, 3120, 1695, 480}, "Wachtrij in bytes:", {.english = "Spool limit in bytes:", .labels = "Text18"}},
    {Kind::Field, "Text18", kTabs, 4, {2040, 3060, 1455, 360}, "", {.value = &FormValues::spoolLimit}},
    {Kind::Label, "Label29", kTabs, 4, {2040, 3435, 4935, 390}, "", {.looks = kNote, .explains = "Text18"}},
    {Kind::Label, "Label22", kTabs, 4, {240, 3920, 1695, 480}, "Wachttijd in seconden:", {.english = "Read time in seconds:", .labels = "Text19"}},
    {Kind::Field, "Text19", kTabs, 4, {2040, 3860, 1455, 360}, "", {.value = &FormValues::readTimeout}},
    {Kind::Label, "Label30", kTabs, 4, {2040, 4235, 4935, 390}, "", {.looks = kNote, .explains = "Text19"}},
    {Kind::Label, "Label34", kTabs, 4, {240, 4720, 1695, 480}, "Tijd voor het mailprogramma:", {.english = "Mail program's time:", .labels = "Text23"}},
    {Kind::Field, "Text23", kTabs, 4, {2040, 4660, 1455, 360}, "", {.value = &FormValues::mailTimeout}},
    {Kind::Label, "Label37", kTabs, 4, {2040, 5035, 4935, 390}, "", {.looks = kNote, .explains = "Text23"}},
};

// The position here is the page number that the rows' tab column uses: Text17 has tab 4, so
// focusOnSetting opens "Limieten" to show it. The number of entries also sets how many pages the
// strip is made with. Moving or inserting an entry therefore means renumbering the rows, and
// openScript, which returns to page 0, would land elsewhere. "HTML" and "Script" have no English
// text, so the English switch leaves those captions alone.
const Tab kMainTabs[] = {{"Ontvanger", "Recipient"}, {"Eigenschappen", "Properties"}, {"HTML"}, {"Script"}, {"Limieten", "Limits"}};

// All of these lie directly on the window, so their rectangles count from its client area. Label2
// starts at 720 while Label1 runs down to 240 + 735 = 975, so the two share a band of 255 twips,
// and moving or resizing one affects how they meet. Only Label3 has an English caption; the other
// texts serve both languages.
const Control kAboutControls[] = {
    // Pictures are named by what they show.
    {Kind::Picture, "Image1", kAboutWindowName, -1, {120, 360, 480, 480}, "", {.accessibleName = "i"}},
    {Kind::Label, "Label1", kAboutWindowName, -1, {840, 240, 5055, 735}, "Vantrel"},
    {Kind::Label, "Label2", kAboutWindowName, -1, {2040, 720, 1455, 375}, "V 1.1"},
    {Kind::Label, "Label3", kAboutWindowName, -1, {720, 1200, 5175, 255}, "Geschreven door Brennock scripting", {.english = "Written by Brennock scripting"}},
    {Kind::Label, "Label4", kAboutWindowName, -1, {0, 1920, 5175, 255}, "Copyright (c) 2026 Brennock scripting"},
    {Kind::Button, "Command1", kAboutWindowName, -1, {6120, 3600, 1215, 375}, "Ok"},
};

// HelpWindow fetches these rows by name, so the names matter and the order does not; it sets its
// own tab order. Label1 lies inside Frame1 and counts from the frame's corner: its left edge is
// 120 + 360 = 480 twips from the window's. Frame1's text also becomes the accessible name of
// RichTextBox1, set once in the constructor, and it has no English caption, so the two still agree
// after the switch. RichTextBox1 has no text here because HelpWindow::load fills it from a file.
const Control kHelpControls[] = {
    {Kind::Frame, "Frame1", kHelpWindowName, -1, {120, 120, 6735, 975}, "Vantrel help"},
    {Kind::Label, "Label1", "Frame1", -1, {360, 480, 6255, 375}, "Als u hulp nodig heeft voor Vantrel kunt u het hier verkrijgen", {.english = "If you need help, you can get that here"}},
    {Kind::TextBox, "RichTextBox1", kHelpWindowName, -1, {120, 1200, 6735, 4215}, ""},
    {Kind::Button, "Command1", kHelpWindowName, -1, {5400, 5520, 1455, 255}, "Afsluiten", {.english = "Exit"}},
    {Kind::Button, "Command2", kHelpWindowName, -1, {3720, 5520, 1455, 255}, "Afdrukken", {.english = "Print"}},
};

// No row has an English caption, since the question is put in both languages at once. The run of
// spaces in Label1 keeps the English and Dutch questions apart within one string, so it must not
// be collapsed. The option buttons are a kind that the main window's makeControl refuses with an
// exception, so such rows cannot simply be copied into its table.
const Control kStartupControls[] = {
    {Kind::Frame, "Frame1", kStartupWindowName, -1, {0, 0, 4575, 1095}, ""},
    // Pictures are named by what they show.
    {Kind::Picture, "Image1", "Frame1", -1, {120, 240, 480, 480}, "", {.accessibleName = "?"}},
    {Kind::Label, "Label1", "Frame1", -1, {720, 360, 3375, 375}, "What's your language?                                       Welke taal spreekt u?"},
    {Kind::OptionButton, "Option3", kStartupWindowName, -1, {1200, 1200, 1575, 255}, "English"},
    {Kind::OptionButton, "Option2", kStartupWindowName, -1, {1200, 1560, 1695, 375}, "Nederlands"},
    {Kind::Button, "Command1", kStartupWindowName, -1, {3600, 1560, 1095, 375}, "Ok"},
};

// The script's settings come after the designed controls, in the order of their tab.
constexpr const char *kFocus[] = {
    kMainTabStripName, "Text10",       "Check2",   "Text9",  "Text8",        "Text7",    "Text6",
    "Text5",           "Text4",        "Text3",    "Text2",  "Check1",       "Text1",    "Text11",
    "Text12",          "RichTextBox1", "Check3",   "Check4", "RichTextBox2", "Command1", "RichTextBox3",
    "RichTextBox4",    "RichTextBox5", "Command2", "var",    "var2",
    "Text13", "Text14", "Text15", "Text16", "Text20", "Text17", "Text21", "Text22", "Text18", "Text19", "Text23"};
// clang-format on

} // namespace

// MainWindow keeps a pointer to this object and reads it again at the English switch, so it must
// outlive the window. The constructor throws if the rows leave a Part unbound or bind one twice,
// if a template slot has no box, or if a setting has no control. Row order counts too: controls of
// equal depth are built in table order, and controlOf takes the first match, so Text1 stays above
// the hidden fields.
const Window kMainWindow{kMainWindowName, "Brennock scripting Vantrel", 8085, 8040, kMainControls, kMainTabs};
// The empty braces stand for "no tabs" and are needed so that the last text lands in the member
// for the English title. The Ok button ends at 3600 + 375 = 3975, which leaves 60 twips below it.
const Window kAboutWindow{kAboutWindowName, "Informatie", 7440, 4035, kAboutControls, {}, "Information"};
// The title reads the same in both languages, so no English one is given, and the tabs left out
// are empty. The frame and the text box end at 120 + 6735 = 6855, which leaves the same 120 twips
// at the right as at the left.
const Window kHelpWindow{kHelpWindowName, "Help", 6975, 5805, kHelpControls};
// The title is English only, and no second one is given for the switch to write. With 1440 twips
// to the inch, 15 make a pixel at 96 dots per inch, so this area is 312 by 128 pixels there.
const Window kStartupWindow{kStartupWindowName, "Select your language", 4680, 1920, kStartupControls};

// A view of kFocus, not a copy; the array is static, so the view stays valid. setFocusOrder links
// each name to the next and throws if one has no control, so a control removed from the table must
// leave this list as well. The chain starts at the tab strip, which also gets the first focus.
// Hidden and disabled controls such as var and Text2 keep their place, and Qt passes over them
// while they cannot take focus. The limits run 17, 21, 22, 18, 19, 23 because that is their order
// down the tab.
const std::span<const char *const> kMainFocusOrder = kFocus;

} // namespace vantrel::ui::layout
