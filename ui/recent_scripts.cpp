/*
 * Keeps the path list only in the settings, read afresh on each call and written back whole.
 */
#include "ui/recent_scripts.h"

#include "ui/platform/program_settings.h"

#include <QSettings>

namespace vantrel::ui {

namespace {
const QString kKey = QStringLiteral("recent/scripts");
// As many as a menu shows at a glance.
constexpr qsizetype kMostRecent = 8;
} // namespace

QStringList recentScripts() { return openProgramSettings()->value(kKey).toStringList(); }

void rememberScript(const QString &path)
{
    auto settings = openProgramSettings();
    QStringList paths = settings->value(kKey).toStringList();
    paths.removeAll(path);
    paths.prepend(path);
    // With eight stored, a new path makes nine and drops one; a longer stored list shrinks here
    // too.
    while (paths.size() > kMostRecent)
        paths.removeLast();
    settings->setValue(kKey, paths);
}

} // namespace vantrel::ui
