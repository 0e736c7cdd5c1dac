#pragma once

#include <QString>
#include <QStringList>

namespace vantrel::ui {

// The scripts the author opened or saved last, newest first, kept in the program's own
// settings so that the menu lists them in the next run too.
QStringList recentScripts();

// Puts `path` first in the list, once; the oldest beyond the list's length drop off.
void rememberScript(const QString &path);

} // namespace vantrel::ui
