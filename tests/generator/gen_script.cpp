// Writes a script through the program's own Save, for the Perl and end-to-end tests.
//   gen_script FOLDER [--english] [--unchecked] [key=value ...]
//   gen_script --list
// FOLDER holds header.txt, footer.txt and mailer.cgi; the script goes there as <title>.cgi.
// Keys are those of the settings table (flags take 0 or 1); `recipient` and `show` still name
// the recipients and both show flags, as the tests have always written them.
// --unchecked writes values the program's checks would refuse, for tests of the script's own.
// --list prints the table, one setting a line: key, Perl variable, place, kind, the Dutch
// and the English default, least and most, separated by tabs.
#include "generator/script_writer.h"
#include "generator/settings.h"

#include <cstdio>
#include <string_view>

namespace {

const char *placeName(vantrel::SettingPlace place)
{
    switch (place) {
    case vantrel::SettingPlace::Template: return "template";
    case vantrel::SettingPlace::KeptByHand: return "kept";
    case vantrel::SettingPlace::FileName: return "file";
    }
    return "";
}

const char *kindName(vantrel::SettingKind kind)
{
    switch (kind) {
    case vantrel::SettingKind::Text: return "text";
    case vantrel::SettingKind::Flag: return "flag";
    case vantrel::SettingKind::Number: return "number";
    }
    return "";
}

int listTable()
{
    for (const auto &s : vantrel::settingsTable())
        std::printf("%s\t%s\t%s\t%s\t%s\t%s\t%lld\t%lld\n", s.key, s.perlVariable, placeName(s.place), kindName(s.kind),
                    s.defaults.dutch, s.defaults.english, s.least, s.most);
    return 0;
}

// The tests' older names for two settings.
std::string_view keyOf(std::string_view key)
{
    if (key == "recipient")
        return "recipients";
    if (key == "show")
        return "show_thanks";
    return key;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && std::string_view(argv[1]) == "--list")
        return listTable();
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: gen_script FOLDER [--english] [--unchecked] [key=value ...] | gen_script --list\n");
        return 2;
    }
    const std::string folder = argv[1];
    vantrel::TemplateSet set;
    if (!vantrel::loadTemplates(set, folder).ok) {
        std::fprintf(stderr, "the templates in %s did not load\n", folder.c_str());
        return 1;
    }
    int first = 2;
    auto language = vantrel::Language::Dutch;
    bool checked = true;
    for (; first < argc && std::string_view(argv[first]).starts_with("--"); ++first) {
        const std::string_view option = argv[first];
        if (option == "--english")
            language = vantrel::Language::English;
        else if (option == "--unchecked")
            checked = false;
        else {
            std::fprintf(stderr, "unknown option: %s\n", argv[first]);
            return 2;
        }
    }
    auto v = vantrel::valuesAfterLoad(set, language);

    for (int i = first; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const auto eq = arg.find('=');
        const std::string_view key = keyOf(arg.substr(0, eq));
        const std::string_view value = eq == std::string_view::npos ? std::string_view() : arg.substr(eq + 1);
        const auto *setting = vantrel::settingByKey(key);
        if (!setting) {
            std::fprintf(stderr, "unknown key: %.*s\n", static_cast<int>(key.size()), key.data());
            return 2;
        }
        // A flag is on only for 1, as the tests have always had it.
        if (!vantrel::setSettingText(*setting, v,
                                     setting->kind == vantrel::SettingKind::Flag && value != "1" ? std::string_view("0")
                                                                                                 : value))
            return 2;
    }
    if (const auto refusal = checked ? vantrel::refusalOf(v) : std::nullopt) {
        std::fprintf(stderr, "refused: %s\n", refusal->english.c_str());
        return 1;
    }
    const auto outcome = checked ? vantrel::saveScript(set, v, folder) : vantrel::saveScriptUnchecked(set, v, folder);
    if (!outcome.ok) {
        std::fprintf(stderr, "%s (%s)\n", outcome.message().c_str(), outcome.detail.c_str());
        return 1;
    }
    std::printf("%s\n", outcome.path.c_str());
    return 0;
}
