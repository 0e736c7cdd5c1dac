// The windows as assistive technology meets them, through Qt's accessibility interface:
// the names it reads, the actions it runs, and text pasted through the clipboard.
#include "tests/ui/window_test_support.h"
#include "ui/help_window.h"
#include "ui/main_window.h"
#include "ui/platform/tab_strip.h"
#include "ui/platform/window_registry.h"
#include "ui/startup_window.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStyleOptionButton>

#include <functional>

using namespace vantrel;
using test::child;

namespace {

QAccessibleInterface *accessible(QWidget *w)
{
    // Qt caches the interface and owns it, so no caller deletes it. It can be null, which is why
    // nameOf and act both test it first.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
    return iface;
}

QString nameOf(QWidget *w)
{
    QAccessibleInterface *iface = accessible(w);
    // A widget without an interface gives a marker text, so a comparison with an expected name
    // fails and shows the reason.
    return iface ? iface->text(QAccessible::Name) : QStringLiteral("<no interface>");
}

// Runs an action as a screen reader or voice control would.
void act(QWidget *w, const QString &action)
{
    QAccessibleInterface *iface = accessible(w);
    // A failed check returns from this function only; the calling test goes on with its next line.
    QVERIFY(iface && iface->actionInterface());
    // doAction does nothing for an action it does not know, so the name is checked first and
    // printed when it is missing.
    QVERIFY2(iface->actionInterface()->actionNames().contains(action), qPrintable(action));
    iface->actionInterface()->doAction(action);
}

// What a user calls each control of a window ("main" or "help"), in Dutch and after the
// English switch: read from the list that the test through the accessibility bus reads too.
struct Names {
    QString control;
    QString dutch;
    QString english;
};

// Ends the whole run through qFatal when the list is of no use: QVERIFY contains a plain return
// and cannot stand in a function that returns a value.
QList<Names> namesOf(const char *window)
{
    QFile file(QStringLiteral(VANTREL_UI_TEST_DIR "/control_names.json"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(file.fileName()));
    QList<Names> names;
    // No step here reports an error: bad JSON, a missing window key or a value that is no array
    // each give an empty array, which the isEmpty check below catches.
    const QJsonArray rows = QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String(window)).toArray();
    for (const QJsonValue row : rows) {
        const QJsonObject o = row.toObject();
        names.append({o.value(u"control").toString(), o.value(u"nl").toString(), o.value(u"en").toString()});
    }
    if (names.isEmpty())
        qFatal("no names of the %s window in %s", window, qPrintable(file.fileName()));
    return names;
}

// A click where a user clicks a check box: on its indicator.
void clickBox(QCheckBox *box)
{
    QStyleOptionButton opt;
    opt.initFrom(box);
    // The style decides where the indicator lies. Without a position, mouseClick takes the centre
    // of the widget, which can fall beyond the box and its label when the widget is wide.
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, box);
    QTest::mouseClick(box, Qt::LeftButton, {}, indicator.center());
}

using Change = std::function<void(QCheckBox *)>;

// The shipped program folder, a registry over it and the messages shown.
struct Program {
    // The order of the members matters: the registry is built from the folder's path, so the
    // folder must come first, and as members are destroyed in reverse the registry goes before the
    // log and the folder.
    test::ProgramFolder folder;
    test::MessageLog log;
    ui::WindowRegistry registry{folder.path()};
    // The main window, shown and with the keyboard.
    ui::MainWindow *shownMain()
    {
        ui::MainWindow *main = registry.show<ui::MainWindow>();
        // Keyboard focus needs an active window, so a window that does not become active in time
        // gives null; callers check for that before they use it.
        return QTest::qWaitForWindowActive(main) ? main : nullptr;
    }
};

} // namespace

// Lets a test data column hold a Change. The macro has to stand outside every namespace and before
// the first addColumn or QFETCH of the type.
Q_DECLARE_METATYPE(Change)

class TestAccessibility : public QObject {
    Q_OBJECT
private slots:
    void everyControlIsNamed_data();
    void everyControlIsNamed();
    void anyChangeOfValueRunsTheCoupling_data();
    void anyChangeOfValueRunsTheCoupling();
    void pastedLineBreaksBecomeBlanks_data();
    void pastedLineBreaksBecomeBlanks();
};

void TestAccessibility::everyControlIsNamed_data()
{
    QTest::addColumn<bool>("english");
    QTest::newRow("Nederlands, through Ok's Press") << false;
    QTest::newRow("English, through its Toggle") << true;
}

// Gets past the startup window by an accessible action alone, then compares the names in the main
// and help windows with the list. The one flag picks the control, the action and the language
// column together.
void TestAccessibility::everyControlIsNamed()
{
    QFETCH(bool, english);
    Program program;
    ui::WindowRegistry &registry = program.registry;
    test::MessageLog &log = program.log;
    // The startup window is deleted while the test runs; a QPointer turns null then, and the wait
    // below relies on that.
    QPointer<ui::StartupWindow> startup = registry.show<ui::StartupWindow>();
    QVERIFY(QTest::qWaitForWindowExposed(startup));
    act(child(startup, english ? "Option3" : "Command1"),
        english ? QAccessibleActionInterface::toggleAction() : QAccessibleActionInterface::pressAction());
    // Polls with the event loop running, so it holds whether the action takes effect at once or a
    // little later.
    QTRY_VERIFY(registry.find<ui::MainWindow>() && registry.find<ui::MainWindow>()->isVisible());
    QTRY_VERIFY(startup.isNull());
    QCOMPARE(log.messages, QStringList{});

    ui::MainWindow *main = registry.find<ui::MainWindow>();
    for (const Names &n : namesOf("main")) {
        QWidget *w = main->findChild<QWidget *>(n.control);
        QVERIFY2(w, qPrintable(n.control));
        QCOMPARE(nameOf(w), english ? n.english : n.dutch);
    }
    // Nothing that a user can reach is left without a name.
    for (QWidget *w : main->findChildren<QWidget *>()) {
        // isVisibleTo leaves out widgets that would stay hidden even with the main window shown.
        // The tab strip is exempt from this check.
        if (w->isVisibleTo(main) && w->focusPolicy() != Qt::NoFocus && !qobject_cast<ui::TabStrip *>(w))
            QVERIFY2(!nameOf(w).isEmpty(), qPrintable(w->objectName()));
    }

    // After Option3 a hidden help window already exists, as test_lifecycle.cpp checks, and show
    // then brings up that same window. Its names must therefore have followed the switch too.
    auto *help = registry.show<ui::HelpWindow>();
    for (const Names &n : namesOf("help")) {
        QWidget *w = help->findChild<QWidget *>(n.control);
        QVERIFY2(w, qPrintable(n.control));
        QCOMPARE(nameOf(w), english ? n.english : n.dutch);
    }
}

void TestAccessibility::anyChangeOfValueRunsTheCoupling_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<Change>("change");
    // Each lambda has a type of its own; storing them as Change gives the four ways one type that
    // fits the column.
    const Change toggle = [](QCheckBox *b) { act(b, QAccessibleActionInterface::toggleAction()); };
    const Change mouse = [](QCheckBox *b) { clickBox(b); };
    const Change keyboard = [](QCheckBox *b) {
        b->setFocus();
        QTest::keyClick(b, Qt::Key_Space);
    };
    // setChecked emits toggled but not clicked, so these rows fail if the coupling listens to
    // clicked alone.
    const Change code = [](QCheckBox *b) { b->setChecked(!b->isChecked()); };
    for (const char *box : {"Check1", "Check2"}) {
        QTest::addRow("%s, accessible Toggle", box) << box << toggle;
        QTest::addRow("%s, mouse", box) << box << mouse;
        QTest::addRow("%s, keyboard", box) << box << keyboard;
        QTest::addRow("%s, code", box) << box << code;
    }
}

// Changes one box twice and expects the other box and both text fields to follow. The boxes must
// start unchecked, since the first change has to end in true.
void TestAccessibility::anyChangeOfValueRunsTheCoupling()
{
    QFETCH(QString, box);
    QFETCH(Change, change);
    Program program;
    ui::MainWindow *main = program.shownMain();
    QVERIFY(main);
    auto *variable = child<QCheckBox>(main, "Check1");
    auto *reply = child<QCheckBox>(main, "Check2");
    auto *driven = box == u"Check1" ? variable : reply;
    // The box's own tab is in view, as for a user.
    test::mainTabStrip(main)->setCurrentTab(driven == variable ? 0 : 1);
    // The spies start after the window is set up, so they count only what the loop below causes:
    // on and off, two signals for each box.
    QSignalSpy variableChanges(variable, &QCheckBox::toggled);
    QSignalSpy replyChanges(reply, &QCheckBox::toggled);

    for (const bool on : {true, false}) {
        change(driven);
        QCOMPARE(driven->isChecked(), on);
        QCOMPARE(variable->isChecked(), on);
        QCOMPARE(reply->isChecked(), on);
        QCOMPARE(child(main, "Text10")->isEnabled(), on);
        QCOMPARE(child(main, "Text11")->isEnabled(), on);
    }
    // One round each way: every box changed once per change, no echo.
    QCOMPARE(variableChanges.count(), 2);
    QCOMPARE(replyChanges.count(), 2);
}

void TestAccessibility::pastedLineBreaksBecomeBlanks_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("after");
    QTest::newRow("CR LF") << "Text3"
                           << ""
                           << "Vraag\r\nover de site"
                           << "Vraag over de site";
    QTest::newRow("LF") << "Text3"
                        << ""
                        << "Vraag\nover"
                        << "Vraag over";
    // A CR without LF counts as a break as well, not only as the first half of a pair.
    QTest::newRow("lone CR") << "Text3"
                             << ""
                             << "Vraag\rover"
                             << "Vraag over";
    // A CR LF pair gives one blank, not two: the two pairs become two blanks and the last LF
    // becomes a trailing one. Blanks are neither merged nor trimmed.
    QTest::newRow("each break a blank") << "Text12"
                                        << ""
                                        << "email,\r\n\r\nnaam\n"
                                        << "email,  naam ";
    QTest::newRow("into typed text") << "Text1"
                                     << "ab"
                                     << "1\r\n2"
                                     << "ab1 2";
    // The breaks use up room too: the text would become "2 0 1", five characters, and the first
    // three stay. Dropping the breaks instead would give "201".
    QTest::newRow("three characters at most") << "Text6"
                                              << ""
                                              << "2\n0\n1"
                                              << "2 0";
}

void TestAccessibility::pastedLineBreaksBecomeBlanks()
{
    QFETCH(QString, field);
    QFETCH(QString, before);
    QFETCH(QString, pasted);
    QFETCH(QString, after);
    Program program;
    ui::MainWindow *main = program.shownMain();
    QVERIFY(main);
    // The temporary byte array lives until the end of this statement, long enough for the child
    // call that reads the pointer.
    auto *edit = child<QLineEdit>(main, field.toLatin1().constData());
    // The last character of the parent's object name is the index of its tab, so a name that ends
    // in 1 selects tab 1. A field used in the data must therefore sit directly in a parent named
    // that way.
    test::mainTabStrip(main)->setCurrentTab(edit->parentWidget()->objectName().back().digitValue());
    edit->setFocus();
    // Clears whatever the field starts with, so that the result depends on the row alone; an empty
    // "before" then types nothing.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, before);

    QGuiApplication::clipboard()->setText(pasted);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(edit->text(), after);
    QCOMPARE(edit->cursorPosition(), static_cast<int>(after.size()));
    // Typing goes on where the paste ended.
    QTest::keyClick(edit, Qt::Key_Backspace);
    // For "ab1 2" the cursor stands at 5 and Backspace leaves "ab1 ", so the paste left no
    // selection and no misplaced cursor.
    QCOMPARE(edit->text(), after.chopped(1));
}

// The class with Q_OBJECT is defined in this .cpp, so the moc output has to be included after it;
// without that the test does not link.
QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
