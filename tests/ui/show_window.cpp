// Shows one of the program's windows for a look or a screenshot:
//   show_window startup|main|main-en|unsaved|unsaved-en|help|about [PROGRAM_FOLDER [TAB]]
// The folder defaults to the program's own (the built data files); -en is the main window
// after the English switch, unsaved its question on closing with a change, and TAB the main
// window's tab in view.
#include "ui/about_window.h"
#include "ui/help_window.h"
#include "ui/main_window.h"
#include "ui/platform/tab_strip.h"
#include "ui/platform/window_registry.h"
#include "ui/startup_window.h"

#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const QString which = args.value(1, QStringLiteral("startup"));
    QString folder = args.value(2);
    if (folder.isEmpty())
        folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../../bin");
    vantrel::ui::WindowRegistry registry(folder);
    if (which == u"startup")
        registry.show<vantrel::ui::StartupWindow>();
    else if (which.startsWith(u"main") || which.startsWith(u"unsaved")) {
        auto *main = registry.touch<vantrel::ui::MainWindow>();
        if (which.endsWith(u"-en"))
            main->writeEnglishCaptions();
        // unsaved: a field changed, then the window closed, so that the question shows.
        if (which.startsWith(u"unsaved")) {
            main->findChild<QLineEdit *>(QStringLiteral("Text3"))->setText(QStringLiteral("?"));
            QTimer::singleShot(500, main, [main] { main->close(); });
        }
        if (auto *tabs = main->findChild<vantrel::ui::TabStrip *>(QStringLiteral("SSTab1")))
            tabs->setCurrentTab(args.value(3, QStringLiteral("0")).toInt());
        registry.show<vantrel::ui::MainWindow>();
    } else if (which == u"help")
        registry.show<vantrel::ui::HelpWindow>();
    else if (which == u"about")
        registry.show<vantrel::ui::AboutWindow>();
    else {
        std::fprintf(stderr,
                     "usage: show_window startup|main|main-en|unsaved|unsaved-en|help|about [PROGRAM_FOLDER [TAB]]\n");
        return 2;
    }
    return QApplication::exec();
}
