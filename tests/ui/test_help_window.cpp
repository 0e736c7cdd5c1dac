/*
 * Checks the help window from its layout to its life in the registry: places and texts, Tab order,
 * a help text that can be selected and copied but not edited, and when readme.txt is read. Each
 * test builds its own program folder and a registry over that folder's path, then gets the window
 * from the registry. The file is read when a window is created, not when it is shown again, so the
 * tests change or remove readme.txt between calls and see which content, and how many messages,
 * come out. Folders built with an empty list start without a help text.
 */
#include "ui/help_window.h"
#include "ui/platform/rich_text_box.h"
#include "ui/platform/window_registry.h"
#include "window_test_support.h"

#include <QClipboard>
#include <QGroupBox>
#include <QMouseEvent>
#include <QTextCursor>

#include <QLabel>
#include <QPushButton>
#include <functional>

using namespace vantrel;
using vantrel::test::child;
using vantrel::test::helpText;

Q_DECLARE_METATYPE(std::function<void(QWidget *)>)

namespace {
const QString kHelpMissing = QStringLiteral("Help database niet gevonden");

} // namespace

class TestHelpWindow : public QObject {
    Q_OBJECT
private slots:
    void designedTextsAndPlaces();
    void focusOrder();
    void helpTextIsReadNotTyped_data();
    void helpTextIsReadNotTyped();
    void readsTheHelpTextWhenCreated();
    void missingHelpTextOpensEmptyWithOneMessage();
    void showingAgainReadsNothing();
    void closingAndShowingReadsTheFileAnew();
};

void TestHelpWindow::designedTextsAndPlaces()
{
    test::ProgramFolder folder;
    test::MessageLog log;
    ui::WindowRegistry registry(folder.path());
    auto *help = registry.show<ui::HelpWindow>();
    test::compareWithTable(help, ui::layout::kHelpWindow);
    // A failed check inside compareWithTable returns from that helper only, so the test has to ask
    // for the result and stop by itself.
    if (QTest::currentTestFailed())
        return;
    // A few places typed from the design in pixels, so that a slip in the table shows.
    QCOMPARE(help->size(), QSize(465, 387));
    // geometry is measured from the control's own parent, not from the window.
    QCOMPARE(child(help, "Label1")->geometry(), QRect(24, 32, 417, 25));
    QCOMPARE(child(help, "RichTextBox1")->geometry(), QRect(8, 80, 449, 281));
    QCOMPARE(child(help, "Command2")->geometry(), QRect(248, 368, 97, 17));
    QCOMPARE(ui::caption(child(help, "Frame1")), QStringLiteral("Vantrel help"));
    QCOMPARE(ui::caption(child(help, "Label1")),
             QStringLiteral("Als u hulp nodig heeft voor Vantrel kunt u het hier verkrijgen"));
    QCOMPARE(ui::caption(child(help, "Command1")), QStringLiteral("Afsluiten"));
    QCOMPARE(ui::caption(child(help, "Command2")), QStringLiteral("Afdrukken"));
    QVERIFY(log.messages.isEmpty());
}

void TestHelpWindow::focusOrder()
{
    test::ProgramFolder folder;
    ui::WindowRegistry registry(folder.path());
    auto *help = registry.show<ui::HelpWindow>();
    // focusWidget gives a widget only while a window of the application is active, so the test
    // waits for that before it moves the focus.
    QVERIFY(QTest::qWaitForWindowActive(help));
    // The frame and its label take no focus; the box hands Tab on instead of typing it.
    const QStringList order = {"RichTextBox1", "Command1", "Command2", "RichTextBox1"};
    child(help, "RichTextBox1")->setFocus();
    QTRY_COMPARE(QApplication::focusWidget()->objectName(), order.first());
    // Starts at 1 because the first name was checked above. The list ends with the name it began
    // with, so three Tabs must close the ring.
    for (qsizetype i = 1; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), order[i]);
    }
    QVERIFY(!helpText(help).contains(u'\t'));
}

void TestHelpWindow::helpTextIsReadNotTyped_data()
{
    // What a user does in the box; then what it holds and what is selected.
    QTest::addColumn<std::function<void(QWidget *)>>("act");
    QTest::addColumn<QString>("selected");
    // The stream operator takes its type from the argument and must match the column, so the
    // lambda is wrapped by hand; a bare lambda would be a different type.
    QTest::newRow("typing") << std::function<void(QWidget *)>([](QWidget *box) { QTest::keyClicks(box, "xyz"); })
                            << QString();
    QTest::newRow("delete and backspace") << std::function<void(QWidget *)>([](QWidget *box) {
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClick(box, Qt::Key_Backspace);
    }) << QString();
    QTest::newRow("paste") << std::function<void(QWidget *)>([](QWidget *box) {
        QApplication::clipboard()->setText(QStringLiteral("pasted"));
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    }) << QString();
    QTest::newRow("select by keyboard") << std::function<void(QWidget *)>([](QWidget *box) {
        // The caret starts at position 0, so four steps to the right with Shift select the first
        // four characters, "Hulp".
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(box, Qt::Key_Right, Qt::ShiftModifier);
    }) << QStringLiteral("Hulp");
    QTest::newRow("select all") << std::function<void(QWidget *)>([](QWidget *box) {
        // selectedText separates paragraphs with U+2029 where the file has a line break, so the
        // expected text holds that character.
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    }) << QStringLiteral("Hulp bij het formulier.\u2029Tweede regel.");
    QTest::newRow("select by mouse") << std::function<void(QWidget *)>([](QWidget *box) {
        auto *edit = qobject_cast<QPlainTextEdit *>(box);
        // A text edit is a scroll area and takes its mouse events on the viewport; the caret
        // rectangles are in viewport coordinates as well.
        QWidget *view = edit->viewport();
        QTextCursor end = edit->textCursor();
        // textCursor returns a copy, so moving it to 4, just after "Hulp", only serves to find the
        // end point and leaves the caret of the box alone.
        end.setPosition(4);
        // Two pixels to the left of the caret, so that the press lands before the first letter and
        // the selection starts at 0.
        const QPoint from = edit->cursorRect(edit->textCursor()).center() - QPoint(2, 0);
        const QPoint to = edit->cursorRect(end).center();
        QTest::mousePress(view, Qt::LeftButton, {}, from);
        // The edit extends a selection only if the move event says that the left button is held.
        // That is the buttons argument; the button argument before it stays NoButton, as for any
        // move.
        QMouseEvent move(QEvent::MouseMove, to, view->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(view, &move);
        QTest::mouseRelease(view, Qt::LeftButton, {}, to);
    }) << QStringLiteral("Hulp");
}

// Runs the row's action on a focused box, then compares the whole text with what it was before and
// the selection with the expected one.
void TestHelpWindow::helpTextIsReadNotTyped()
{
    QFETCH(std::function<void(QWidget *)>, act);
    QFETCH(QString, selected);
    test::ProgramFolder folder;
    folder.write("readme.txt", "Hulp bij het formulier.\nTweede regel.");
    ui::WindowRegistry registry(folder.path());
    auto *help = registry.show<ui::HelpWindow>();
    QVERIFY(QTest::qWaitForWindowActive(help));
    auto *box = child<ui::RichTextBox>(help, "RichTextBox1");
    box->setFocus();
    QVERIFY(box->hasFocus());
    const QString before = helpText(help);
    act(box);
    QCOMPARE(helpText(help), before);
    QCOMPARE(box->textCursor().selectedText(), selected);
    // Whatever is selected can be copied out.
    if (!selected.isEmpty()) {
        QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
        // The clipboard has plain line feeds where selectedText has U+2029. replace works in
        // place, hence the copy.
        QCOMPARE(QApplication::clipboard()->text(), QString(selected).replace(QChar(0x2029), u'\n'));
    }
}

void TestHelpWindow::readsTheHelpTextWhenCreated()
{
    test::ProgramFolder folder(QStringList{});
    // Windows-1252 bytes and CRLF, as a help file saved by a Windows editor in a Western code page.
    folder.write("readme.txt", "Hulp bij Vantrel\r\nCaf\xe9 en \x93quotes\x94\r\n");
    test::MessageLog log;
    ui::WindowRegistry registry(folder.path());
    // touch creates the window without showing it, so text found here was read on creation and not
    // on showing.
    auto *help = registry.touch<ui::HelpWindow>();
    QVERIFY(!help->isVisible());
    // The byte \xe9 becomes é, \x93 and \x94 become the curly quotes, and each CR LF becomes a
    // single line feed.
    QCOMPARE(helpText(help), QString::fromUtf8("Hulp bij Vantrel\nCafé en “quotes”\n"));
    QVERIFY(log.messages.isEmpty());
}

void TestHelpWindow::missingHelpTextOpensEmptyWithOneMessage()
{
    test::ProgramFolder folder(QStringList{});
    test::MessageLog log;
    ui::WindowRegistry registry(folder.path());
    // Starts as true, so the check below also fails if no message ever comes.
    bool shownDuringMessage = true;
    log.onMessage = [&](const QString &) {
        // The window may not be in the registry yet while it is being created, so find is tested
        // before isVisible is called.
        shownDuringMessage = registry.find<ui::HelpWindow>() && registry.find<ui::HelpWindow>()->isVisible();
    };
    auto *help = registry.show<ui::HelpWindow>();
    QCOMPARE(log.messages, QStringList{kHelpMissing});
    QVERIFY2(!shownDuringMessage, "the message comes while the window is created, before it is shown");
    QVERIFY(help->isVisible());
    QCOMPARE(helpText(help), QString());
}

void TestHelpWindow::showingAgainReadsNothing()
{
    test::ProgramFolder folder(QStringList{});
    folder.write("readme.txt", "first\n");
    test::MessageLog log;
    ui::WindowRegistry registry(folder.path());
    auto *help = registry.show<ui::HelpWindow>();
    // The file is first changed and later removed while the window stays open; another read would
    // show "second" or bring the message.
    folder.write("readme.txt", "second\n");
    QCOMPARE(registry.show<ui::HelpWindow>(), help);
    QCOMPARE(helpText(help), QStringLiteral("first\n"));
    folder.remove("readme.txt");
    QCOMPARE(registry.show<ui::HelpWindow>(), help);
    QCOMPARE(helpText(help), QStringLiteral("first\n"));
    QVERIFY(log.messages.isEmpty());
}

void TestHelpWindow::closingAndShowingReadsTheFileAnew()
{
    test::ProgramFolder folder(QStringList{});
    folder.write("readme.txt", "first\n");
    test::MessageLog log;
    ui::WindowRegistry registry(folder.path());
    // The window is deleted some time after it closes; the QPointer turns null then, where a plain
    // pointer would dangle.
    QPointer<ui::HelpWindow> help = registry.show<ui::HelpWindow>();
    // Marks this window: the new one must show the designed "Afsluiten" again, which a reused
    // window would not.
    ui::setCaption(child(help, "Command1"), QStringLiteral("Exit"));

    QTest::mouseClick(child(help, "Command1"), Qt::LeftButton);
    // Closing hides the window at once but deletes it later, so it can still be asked here.
    QVERIFY(!help->isVisible());
    // Shown again at once, before the closed window is gone: a new window all the same.
    folder.write("readme.txt", "changed\n");
    auto *again = registry.show<ui::HelpWindow>();
    // While both windows exist they must differ; if the old one is already gone, the null QPointer
    // passes as well.
    QVERIFY(again != help.data() || help.isNull());
    QCOMPARE(helpText(again), QStringLiteral("changed\n"));
    QCOMPARE(ui::caption(child(again, "Command1")), QStringLiteral("Afsluiten"));
    // Lets the event loop carry out the deletion. The next check then shows that the old window
    // did not take the new one out of the registry as it went.
    QTRY_VERIFY(help.isNull());
    QCOMPARE(registry.find<ui::HelpWindow>(), again);

    // A still missing file brings the message each time the window is created.
    folder.remove("readme.txt");
    QTest::mouseClick(child(again, "Command1"), Qt::LeftButton);
    registry.show<ui::HelpWindow>();
    // The two earlier windows found their file, so this is the first message; the next creation
    // makes it two.
    QCOMPARE(log.messages, QStringList{kHelpMissing});
    QTest::mouseClick(child(registry.find<ui::HelpWindow>(), "Command1"), Qt::LeftButton);
    auto *third = registry.show<ui::HelpWindow>();
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(log.messages, (QStringList{kHelpMissing, kHelpMissing}));
    QCOMPARE(helpText(third), QString());
}

QTEST_MAIN(TestHelpWindow)
#include "test_help_window.moc"
