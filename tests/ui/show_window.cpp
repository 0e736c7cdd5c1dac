// Shows one of the program's windows for a look or a screenshot:
//   show_window startup|main|unsaved|help|about [PROGRAM_FOLDER [TAB]] [--english]
//   show_window publish nl|en SCRIPT
// The folder defaults to the program's own (the built data files); --english (or a name
// ending in -en, such as main-en) shows the window as it is after the start-up window's
// English switch, unsaved the main window's question on closing with a change, and TAB the
// main window's tab in view.
#include "ui/about_window.h"
#include "ui/help_window.h"
#include "ui/main_window.h"
#include "ui/platform/tab_strip.h"
#include "ui/platform/window_registry.h"
#include "ui/publishing.h"
#include "ui/startup_window.h"

#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include <cstdio>
#include <string>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    bool english = args.removeAll(QStringLiteral("--english")) > 0;
    QString which = args.value(1, QStringLiteral("startup"));
    if (which.endsWith(u"-en")) {
        english = true;
        which.chop(3);
    }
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
    else if (which == u"main" || which == u"unsaved") {
        auto *main = registry.touch<vantrel::ui::MainWindow>();
        // unsaved: a field changed, then the window closed, so that the question shows.
        if (which == u"unsaved") {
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
    else if (which == u"publish") {
        const auto language = folder == u"en" ? vantrel::Language::English : vantrel::Language::Dutch;
        // The build's publishing library: this tool is not beside it.
        vantrel::ui::setPublishingModuleFile(QStringLiteral(VANTREL_PUBLISHING_MODULE));
        std::string why;
        const vantrel::ui::PublishingModule *publishing = vantrel::ui::publishingModule(language, why);
        if (!publishing) {
            std::fprintf(stderr, "%s\n", why.c_str());
            return 1;
        }
        publishing->openWindow(args.value(3), language, QStringLiteral("site@example.org"), nullptr);
    } else {
        std::fprintf(stderr, "usage: show_window startup|main|unsaved|help|about [PROGRAM_FOLDER [TAB]] [--english]\n"
                             "       show_window publish nl|en SCRIPT\n");
        return 2;
    }
    return QApplication::exec();
}
