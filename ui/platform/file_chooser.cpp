/*
 * Asks for a file through a replaceable function held in one static variable, or through Qt's own
 * dialog while that function is empty.
 */
#include "ui/platform/file_chooser.h"

#include <QFileDialog>

namespace vantrel::ui {

namespace {
FileChooser &installed()
{
    static FileChooser c;
    return c;
}
} // namespace

QString chooseFileToOpen(QWidget *parent, const QString &title, const QString &folder, const QString &filter)
{
    // An installed chooser is not told the filter.
    if (installed())
        return installed()(parent, title, folder);
    return QFileDialog::getOpenFileName(parent, title, folder, filter);
}

FileChooser setFileChooser(FileChooser chooser)
{
    std::swap(installed(), chooser);
    return chooser;
}

} // namespace vantrel::ui
