/*
 * Derives the paths of the settings file and the known hosts file from one folder, so that both
 * move with it.
 */
#include "ui/platform/program_settings.h"

#include <QSettings>
#include <QStandardPaths>

namespace vantrel::ui {

QString programSettingsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/vantrel");
}

std::unique_ptr<QSettings> openProgramSettings()
{
    // QSettings writes pending changes at the latest when the caller's pointer destroys it.
    return std::make_unique<QSettings>(programSettingsFolder() + QStringLiteral("/vantrel.ini"), QSettings::IniFormat);
}

QString knownHostsPath() { return programSettingsFolder() + QStringLiteral("/known_hosts"); }

} // namespace vantrel::ui
