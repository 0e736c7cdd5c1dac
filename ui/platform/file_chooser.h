#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace vantrel::ui {

// The platform's window for choosing a file to open; an empty path when the user cancels.
// Tests install a chooser so that nothing blocks on a modal dialog.
QString chooseFileToOpen(QWidget *parent, const QString &title, const QString &folder, const QString &filter);

using FileChooser = std::function<QString(QWidget *parent, const QString &title, const QString &folder)>;
// Returns the chooser it replaces; an empty one restores the platform's window.
FileChooser setFileChooser(FileChooser chooser);

} // namespace vantrel::ui
