#pragma once

#include <QString>

#include <memory>

class QSettings;

namespace vantrel::ui {

// The folder of the program's own settings: "vantrel" in the user's configuration folder
// (XDG_CONFIG_HOME or ~/.config; on Windows the local application data folder). Tests point
// XDG_CONFIG_HOME at a folder of their own.
QString programSettingsFolder();

// The program's own settings (recent scripts, where each script is published), as an INI
// file in that folder, never in the registry. Passwords never go here.
std::unique_ptr<QSettings> openProgramSettings();

// The host keys and certificates the author accepted, beside the settings.
QString knownHostsPath();

} // namespace vantrel::ui
