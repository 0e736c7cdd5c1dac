#include "ui/program.h"

#include "ui/platform/window_registry.h"
#include "ui/publishing.h"
#include "ui/startup_window.h"

#include <QApplication>
#include <QFileInfo>
#include <QStringList>
#include <QTimer>

namespace vantrel::ui {

int runProgram(int argc, char **argv, std::function<void()> onFirstShown)
{
    // Publishing and the checks of a published script from a shell need no window, nor a display.
    if (isPublishingCommand(argc, argv))
        return runPublishingCommand(argc, argv);
    QApplication app(argc, argv);
    int result = 0;
    {
        WindowRegistry registry(QCoreApplication::applicationDirPath());
        // `vantrel FILE.cgi`, as a desktop starts it for a script: Qt has taken its own options off.
        const QStringList arguments = QCoreApplication::arguments();
        if (arguments.size() > 1)
            registry.setScriptToOpen(QFileInfo(arguments.at(1)).absoluteFilePath());
        registry.show<StartupWindow>();
        if (onFirstShown)
            QTimer::singleShot(0, &app, std::move(onFirstShown));
        result = QApplication::exec();
        // Windows closed at the very end are still waiting to be deleted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return result;
}

} // namespace vantrel::ui
