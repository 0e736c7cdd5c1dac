#include "ui/layout_tables.h"

#include "generator/form_values.h"

#include <array>

namespace vantrel::ui::layout {

namespace {

namespace designed = vantrel::designed;

constexpr const char *kForm1 = kMainWindowName;
constexpr const char *kTabs = kMainTabStripName;

// clang-format off: one control per row, as the designer lists them
const Control kMainControls[] = {
    {"Image1", kForm1, -1, {0, 0, 795, 7125}, ""},
    {kMainTabStripName, kForm1, -1, {960, 240, 7095, 7335}, ""},
    {"Command2", kForm1, -1, {6480, 7680, 1575, 375}, "Opslaan"},
    // Tab 0 "Ontvanger"
    {"Label1", kTabs, 0, {240, 840, 3255, 255}, "Ontvanger (e-mail adres)"},
    {"Text1", kTabs, 0, {2520, 840, 3135, 360}, ""},
    {"Check1", kTabs, 0, {2520, 1200, 1695, 255}, "Variabel"},
    {"Label2", kTabs, 0, {240, 1560, 2175, 255}, "Naam textbox"},
    {"Text2", kTabs, 0, {2520, 1560, 3135, 360}, designed::kNameTextbox},
    {"Label15", kTabs, 0, {3240, 1920, 3735, 255}, "vergeet de \\ niet voor het @!"},
    {"var", kTabs, 0, {1560, 3120, 3375, 360}, designed::kVar},
    {"var2", kTabs, 0, {1560, 3600, 3375, 375}, designed::kVar2},
    // Tab 1 "Eigenschappen"
    {"Label3", kTabs, 1, {240, 840, 2295, 255}, "Onderwerp:"},
    {"Text3", kTabs, 1, {1560, 840, 5415, 360}, designed::kSubject},
    {"Label4", kTabs, 1, {240, 1440, 1455, 255}, "Bedankbericht:"},
    {"Text4", kTabs, 1, {1560, 1320, 5415, 360}, designed::kThanks},
    {"Label5", kTabs, 1, {240, 2040, 1335, 255}, "PERL pad:"},
    {"Text5", kTabs, 1, {1560, 1920, 5415, 360}, designed::kPerlLine},
    {"Label6", kTabs, 1, {240, 2520, 1215, 255}, "Versie:"},
    {"Text6", kTabs, 1, {1560, 2520, 615, 360}, designed::kVersion},
    {"Label7", kTabs, 1, {240, 3120, 1095, 255}, "Mail prog:"},
    {"Text7", kTabs, 1, {1560, 3120, 5415, 360}, designed::kMailProgram},
    {"Label8", kTabs, 1, {240, 3720, 1215, 255}, "Homepage:"},
    {"Text8", kTabs, 1, {1560, 3720, 5415, 360}, designed::kHomepage},
    {"Label9", kTabs, 1, {240, 4320, 1335, 255}, "Titel:"},
    {"Text9", kTabs, 1, {1560, 4320, 5415, 360}, ""},
    {"Check2", kTabs, 1, {1560, 4920, 3255, 240}, "Reply"},
    {"Label10", kTabs, 1, {1560, 5280, 2295, 255}, "Onderwerp:"},
    {"Text10", kTabs, 1, {2640, 5160, 4335, 360}, ""},
    {"Label11", kTabs, 1, {1560, 5640, 1215, 255}, "Bericht:"},
    {"Text11", kTabs, 1, {2640, 5520, 4335, 360}, ""},
    {"Label12", kTabs, 1, {240, 6000, 2055, 255}, "Verplichte velden:"},
    {"Text12", kTabs, 1, {1800, 6000, 5175, 360}, designed::kRequiredFields},
    {"Check3", kTabs, 1, {1560, 6600, 4695, 255}, "Laat variabelen nogmaals zien"},
    {"Check4", kTabs, 1, {1560, 6960, 4335, 255}, "Anti SPAM (niet aanbevolen)"},
    // Tab 2 "HTML"
    {"Label13", kTabs, 2, {120, 720, 2535, 255}, "Header:"},
    {"Command1", kTabs, 2, {5520, 720, 1455, 375}, "Standaard >>"},
    {"RichTextBox1", kTabs, 2, {240, 1080, 6735, 2895}, ""},
    {"Frame1", kTabs, 2, {120, 1080, 6855, 2895}, "Standaard waarde"},
    {"Label14", kTabs, 2, {120, 4080, 2655, 255}, "Footer:"},
    {"RichTextBox2", kTabs, 2, {240, 4320, 6735, 2895}, ""},
    {"Frame2", kTabs, 2, {120, 4320, 6855, 2895}, "Standaard waarde"},
    // Inside the frames
    {"RichTextBox3", "Frame1", 2, {120, 360, 6615, 2415}, ""},
    {"RichTextBox5", "Frame1", 2, {240, 1560, 1455, 1095}, ""},
    {"RichTextBox4", "Frame2", 2, {120, 360, 6615, 2415}, ""},
};

const Control kAboutControls[] = {
    {"Image1", kAboutWindowName, -1, {120, 360, 480, 480}, ""},
    {"Label1", kAboutWindowName, -1, {840, 240, 5055, 735}, "Vantrel"},
    {"Label2", kAboutWindowName, -1, {2040, 720, 1455, 375}, "V 1.1"},
    {"Label3", kAboutWindowName, -1, {720, 1200, 5175, 255}, "Geschreven door Brennock scripting"},
    {"Label4", kAboutWindowName, -1, {0, 1920, 5175, 255}, "Copyright (c) 2026 Brennock scripting"},
    {"Command1", kAboutWindowName, -1, {6120, 3600, 1215, 375}, "Ok"},
};

const Control kHelpControls[] = {
    {"Frame1", kHelpWindowName, -1, {120, 120, 6735, 975}, "Vantrel help"},
    {"Label1", "Frame1", -1, {360, 480, 6255, 375}, "Als u hulp nodig heeft voor Vantrel kunt u het hier verkrijgen"},
    {"RichTextBox1", kHelpWindowName, -1, {120, 1200, 6735, 4215}, ""},
    {"Command1", kHelpWindowName, -1, {5400, 5520, 1455, 255}, "Afsluiten"},
    {"Command2", kHelpWindowName, -1, {3720, 5520, 1455, 255}, "Afdrukken"},
};

const Control kStartupControls[] = {
    {"Frame1", kStartupWindowName, -1, {0, 0, 4575, 1095}, ""},
    {"Image1", "Frame1", -1, {120, 240, 480, 480}, ""},
    {"Label1",
     "Frame1",
     -1,
     {720, 360, 3375, 375},
     "What's your language?                                       Welke taal spreekt u?"},
    {"Option3", kStartupWindowName, -1, {1200, 1200, 1575, 255}, "English"},
    {"Option2", kStartupWindowName, -1, {1200, 1560, 1695, 375}, "Nederlands"},
    {"Command1", kStartupWindowName, -1, {3600, 1560, 1095, 375}, "Ok"},
};

constexpr std::array<const char *, 26> kFocus = {
    kMainTabStripName, "Text10",       "Check2",   "Text9",  "Text8",        "Text7",    "Text6",
    "Text5",           "Text4",        "Text3",    "Text2",  "Check1",       "Text1",    "Text11",
    "Text12",          "RichTextBox1", "Check3",   "Check4", "RichTextBox2", "Command1", "RichTextBox3",
    "RichTextBox4",    "RichTextBox5", "Command2", "var",    "var2"};

constexpr std::array<const char *, 3> kTabCaptions = {"Ontvanger", "Eigenschappen", "HTML"};
// clang-format on

} // namespace

const Window kMainWindow{kMainWindowName, "Brennock scripting Vantrel", 8085, 8040, kMainControls};
const Window kAboutWindow{kAboutWindowName, "Informatie", 7440, 4035, kAboutControls};
const Window kHelpWindow{kHelpWindowName, "Help", 6975, 5805, kHelpControls};
const Window kStartupWindow{kStartupWindowName, "Select your language", 4680, 1920, kStartupControls};

const std::span<const char *const> kMainFocusOrder = kFocus;
const std::span<const char *const> kMainTabCaptions = kTabCaptions;

} // namespace vantrel::ui::layout
