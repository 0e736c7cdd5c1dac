// Shows one of the program's windows for a look or a screenshot:
//   show_window startup|main|help|about [PROGRAM_FOLDER] [--english]
//   show_window publish nl|en SCRIPT
// The folder defaults to the program's own (the built data files); --english shows the window
// as it is after the start-up window's English switch.
#include "ui/about_window.h"
#include "ui/help_window.h"
#include "ui/main_window.h"
#include "ui/platform/window_registry.h"
#include "ui/publish_window.h"
#include "ui/startup_window.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    const bool english = args.removeAll(QStringLiteral("--english")) > 0;
    const QString which = args.value(1, QStringLiteral("startup"));
    QString folder = args.value(2);
    if (folder.isEmpty())
        folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../../bin");
    vantrel::ui::WindowRegistry registry(folder);
    if (english) {
        registry.touch<vantrel::ui::MainWindow>()->writeEnglishCaptions();
        registry.touch<vantrel::ui::HelpWindow>()->writeEnglishCaptions();
    }
    if (which == u"startup")
        registry.show<vantrel::ui::StartupWindow>();
    else if (which == u"main")
        registry.show<vantrel::ui::MainWindow>();
    else if (which == u"help")
        registry.show<vantrel::ui::HelpWindow>();
    else if (which == u"about")
        registry.show<vantrel::ui::AboutWindow>();
    else if (which == u"publish") {
        const auto language = folder == u"en" ? vantrel::Language::English : vantrel::Language::Dutch;
        auto *window = new vantrel::ui::PublishWindow(args.value(3), language, QStringLiteral("site@example.org"));
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
    } else {
        std::fprintf(stderr, "usage: show_window startup|main|help|about [PROGRAM_FOLDER] [--english]\n");
        return 2;
    }
    return QApplication::exec();
}
