#pragma once

#include "generator/language.h"

#include <QString>

// What the main window says and asks about the author's script as a file: opening it, the
// recent scripts, unsaved changes and saving over another file, in both languages.
namespace vantrel::ui::document_texts {

struct Text {
    const char *dutch;
    const char *english;

    QString in(Language language) const { return QString::fromUtf8(language == Language::English ? english : dutch); }
};

inline constexpr Text kOpen{"&Openen...", "&Open..."};
inline constexpr Text kRecent{"&Recente scripts", "&Recent scripts"};
inline constexpr Text kNoRecent{"(geen)", "(none)"};
inline constexpr Text kOpenTitle{"Script openen", "Open script"};
inline constexpr Text kScriptFilter{"CGI-scripts (*.cgi);;Alle bestanden (*)", "CGI scripts (*.cgi);;All files (*)"};
// Followed by the path and the reader's reason, which names the line.
inline constexpr Text kCannotOpen{"Dit script kan niet worden geopend:", "This script cannot be opened:"};
inline constexpr Text kUnsaved{"De wijzigingen in dit script zijn nog niet opgeslagen. Nu opslaan?",
                               "The changes to this script have not been saved. Save them now?"};
// Followed by the path of the file that is there already.
inline constexpr Text kOverwrite{"Er bestaat al een bestand met deze naam. Vervangen?",
                                 "A file of this name exists already. Replace it?"};
inline constexpr Text kSave{"&Opslaan", "&Save"};
inline constexpr Text kDiscard{"&Niet opslaan", "&Don't save"};
inline constexpr Text kCancel{"Annuleren", "Cancel"};
inline constexpr Text kReplace{"&Vervangen", "&Replace"};

} // namespace vantrel::ui::document_texts
