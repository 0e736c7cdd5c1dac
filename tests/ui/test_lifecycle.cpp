// The program's life as a user meets it, with the real event loop running: how it
// starts, how windows come and go, and each way it ends.
#include "ui/about_window.h"
#include "ui/help_window.h"
#include "ui/main_window.h"
#include "ui/platform/rich_text_box.h"
#include "ui/platform/window_registry.h"
#include "ui/startup_window.h"
#include "window_test_support.h"

#include <QAction>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>

#include <functional>
#include <vector>

using namespace vantrel;
using vantrel::test::child;
using vantrel::test::clickOption;

namespace {

constexpr int kStillRunning = -1;
constexpr int kHung = 99;
const std::function<void()> kIdle = [] {};

// Runs the application's event loop and feeds it the steps one by one, each from the
// loop itself as a user's action would come. Returns how the loop ended: the exit code,
// kHung when nothing ended it in time. A program told to end leaves the loop within a
// pass or two, so a test gives it a few idle steps before one that marks it as gone on.
struct LoopRun {
    int exitCode = kStillRunning;
    size_t stepsRun = 0;
};

LoopRun runLoop(std::vector<std::function<void()>> steps)
{
    LoopRun result;
    // A zero timer fires once per pass of the loop, after the events already posted:
    // a program that has been told to end ends before the next step.
    QTimer stepper;
    stepper.setInterval(0);
    QObject::connect(&stepper, &QTimer::timeout, qApp, [&] {
        if (result.stepsRun == steps.size()) {
            stepper.stop();
            return;
        }
        steps[result.stepsRun++]();
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, qApp, [] { QCoreApplication::exit(kHung); });
    watchdog.start(20000);
    stepper.start();
    result.exitCode = QApplication::exec();
    // Windows closed at the end go now, as they do when the program ends.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}

void trigger(ui::WindowRegistry &registry, const char *menuItem)
{
    registry.find<ui::MainWindow>()->findChild<QAction *>(QString::fromLatin1(menuItem))->trigger();
}

QWidgetList visibleWindows()
{
    QWidgetList shown;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible())
            shown << w;
    return shown;
}

} // namespace

class TestLifecycle : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void startupClosedThroughItsFrameEndsTheProgram();
    void exitEndsItAtOnceWhateverIsOpen();
    void closingTheMainWindowLeavesTheHelpWindowOpen();
    void aHiddenHelpWindowKeepsNothingRunning();
    void infoAndHelpTwiceLeaveOneWindowEach();
    void okOnTheAboutWindowLeavesTheMainWindowAsItWas();
};

void TestLifecycle::cleanup()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(QApplication::topLevelWidgets().isEmpty() || visibleWindows().isEmpty());
}

void TestLifecycle::startupClosedThroughItsFrameEndsTheProgram()
{
    // No templates and no help text: any Load would say so.
    test::TestProgram program(QStringList{});
    bool wentOn = false;
    QPointer<ui::StartupWindow> startup = program.registry.show<ui::StartupWindow>();
    const LoopRun run = runLoop({
        [&] { QVERIFY(QTest::qWaitForWindowExposed(startup)); },
        [&] { startup->close(); },
        kIdle,
        kIdle,
        kIdle,
        [&] { wentOn = true; },
    });
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(!wentOn, "the program went on after its last window closed");
    QVERIFY(startup.isNull());
    QCOMPARE(program.registry.find<ui::MainWindow>(), nullptr);
    QCOMPARE(program.registry.find<ui::HelpWindow>(), nullptr);
    QVERIFY(program.log.messages.isEmpty());
}

void TestLifecycle::exitEndsItAtOnceWhateverIsOpen()
{
    test::TestProgram program;
    bool wentOn = false;
    QPointer<ui::MainWindow> main;
    QPointer<ui::AboutWindow> about;
    QPointer<ui::HelpWindow> help;
    QSignalSpy ended(&program.registry, &ui::WindowRegistry::exitRequested);
    auto *startup = program.registry.show<ui::StartupWindow>();
    const LoopRun run = runLoop({
        [&] { QTest::mouseClick(child(startup, "Command1"), Qt::LeftButton); },
        [&] {
            main = program.registry.find<ui::MainWindow>();
            trigger(program.registry, "miInfo");
            trigger(program.registry, "miHelp");
            about = program.registry.find<ui::AboutWindow>();
            help = program.registry.find<ui::HelpWindow>();
        },
        [&] {
            QCOMPARE(visibleWindows().size(), 3);
            trigger(program.registry, "miExit");
            // Every window is out of sight at once, before the loop deletes them.
            QVERIFY(visibleWindows().isEmpty());
        },
        kIdle,
        kIdle,
        kIdle,
        [&] { wentOn = true; },
    });
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(!wentOn, "the program went on after Exit");
    QCOMPARE(ended.size(), 1);
    QVERIFY(main.isNull() && about.isNull() && help.isNull());
    QVERIFY(visibleWindows().isEmpty());
    QVERIFY(program.log.messages.isEmpty());
}

void TestLifecycle::closingTheMainWindowLeavesTheHelpWindowOpen()
{
    test::TestProgram program;
    bool wentOn = false;
    QPointer<ui::HelpWindow> help;
    bool helpOpenAfterMainClosed = false;
    auto *startup = program.registry.show<ui::StartupWindow>();
    const LoopRun run = runLoop({
        [&] { QTest::mouseClick(child(startup, "Command1"), Qt::LeftButton); },
        [&] {
            trigger(program.registry, "miHelp");
            help = program.registry.find<ui::HelpWindow>();
        },
        [&] { program.registry.find<ui::MainWindow>()->close(); },
        kIdle,
        kIdle,
        kIdle,
        [&] {
            // Still running after the grace: the help window is shown.
            helpOpenAfterMainClosed = help && help->isVisible() && program.registry.find<ui::MainWindow>() == nullptr;
        },
        [&] { QTest::mouseClick(child(help, "Command1"), Qt::LeftButton); },
        kIdle,
        kIdle,
        kIdle,
        [&] { wentOn = true; },
    });
    QVERIFY(helpOpenAfterMainClosed);
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(!wentOn, "the program went on after its last window closed");
    QVERIFY(help.isNull());
}

void TestLifecycle::aHiddenHelpWindowKeepsNothingRunning()
{
    test::TestProgram program;
    bool wentOn = false;
    QPointer<ui::HelpWindow> help;
    auto *startup = program.registry.show<ui::StartupWindow>();
    const LoopRun run = runLoop({
        [&] { clickOption(child(startup, "Option3")); },
        [&] {
            help = program.registry.find<ui::HelpWindow>();
            QVERIFY(help && !help->isVisible());
            program.registry.find<ui::MainWindow>()->close();
        },
        kIdle,
        kIdle,
        kIdle,
        [&] { wentOn = true; },
    });
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(!wentOn, "the hidden help window kept the program running");
    // It existed to the end, unseen; the program goes with it.
    QVERIFY(help && !help->isVisible());
}

void TestLifecycle::infoAndHelpTwiceLeaveOneWindowEach()
{
    test::TestProgram program;
    program.folder.write("readme.txt", "first reading\n");
    QTest::mouseClick(child(program.registry.show<ui::StartupWindow>(), "Command1"), Qt::LeftButton);
    auto *main = program.registry.find<ui::MainWindow>();
    QVERIFY(main);

    trigger(program.registry, "miInfo");
    QPointer<ui::AboutWindow> about = program.registry.find<ui::AboutWindow>();
    QVERIFY(about && about->isVisible());
    trigger(program.registry, "miHelp");
    QPointer<ui::HelpWindow> help = program.registry.find<ui::HelpWindow>();
    QVERIFY(help && help->isVisible());
    program.folder.write("readme.txt", "second reading\n");
    trigger(program.registry, "miInfo");
    trigger(program.registry, "miHelp");
    // The same two windows, brought to the front; the help text is not read again.
    QCOMPARE(program.registry.find<ui::AboutWindow>(), about.data());
    QCOMPARE(program.registry.find<ui::HelpWindow>(), help.data());
    QCOMPARE(QApplication::topLevelWidgets().count(about.data()), 1);
    QCOMPARE(test::topLevelCount(ui::layout::kAboutWindowName), 1);
    QCOMPARE(test::topLevelCount(ui::layout::kHelpWindowName), 1);
    QCOMPARE(test::helpText(help), QStringLiteral("first reading\n"));

    // Both stand beside the main window: no owner, not modal, and the main window is still
    // shown and takes input.
    for (QWidget *w : {static_cast<QWidget *>(about.data()), static_cast<QWidget *>(help.data())}) {
        QVERIFY(w->isVisible());
        QCOMPARE(w->parentWidget(), nullptr);
        QVERIFY(!w->isModal());
    }
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QVERIFY(main->isVisible());
    QVERIFY(main->isEnabled());
    QVERIFY(program.log.messages.isEmpty());
}

void TestLifecycle::okOnTheAboutWindowLeavesTheMainWindowAsItWas()
{
    test::TestProgram program;
    QTest::mouseClick(child(program.registry.show<ui::StartupWindow>(), "Command1"), Qt::LeftButton);
    QPointer<ui::MainWindow> main = program.registry.find<ui::MainWindow>();
    auto *title = child<QLineEdit>(main, "Text9");
    QTest::keyClicks(title, QStringLiteral("contact"));

    trigger(program.registry, "miInfo");
    // The main window goes on taking input while the about window is open.
    QTest::keyClicks(title, QStringLiteral("form"));
    QTest::mouseClick(child(program.registry.find<ui::AboutWindow>(), "Command1"), Qt::LeftButton);
    QCOMPARE(program.registry.find<ui::AboutWindow>(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(main && main->isVisible());
    QCOMPARE(program.registry.find<ui::MainWindow>(), main.data());
    QCOMPARE(title->text(), QStringLiteral("contactform"));
    QVERIFY(program.log.messages.isEmpty());
}

QTEST_MAIN(TestLifecycle)
#include "test_lifecycle.moc"
