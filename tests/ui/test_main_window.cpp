/*
 * Drives the main window with simulated mouse and keyboard input and checks its layout, focus
 * order, coupled controls, tabs and the bytes that Save writes. Each window test builds a Program,
 * which fills a temporary folder with the program files, records messages and questions through
 * sinks and creates the window; helpers then find controls by object name. Expected places and
 * states come from the layout table, so the same table steers both the input and the checks. The
 * path of the publishing library and the sinks are shared by the whole process, so the tests put
 * them back after changing them.
 */
#include "generator/form_values.h"
#include "generator/messages.h"
#include "generator/script_writer.h"
#include "ui/layout_tables.h"
#include "ui/main_window.h"
#include "ui/messages.h"
#include "ui/platform/captions.h"
#include "ui/platform/controls.h"
#include "ui/platform/message_box.h"
#include "ui/platform/rich_text_box.h"
#include "ui/platform/tab_strip.h"
#include "ui/platform/twips.h"
#include "ui/publishing.h"
#include "window_test_support.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string_view>
#include <sys/stat.h>
#ifdef _WIN32
#include <windows.h>
#endif

using namespace vantrel::ui;

namespace {

// Whether libcurl, which only the publishing library links, is in the process.
bool transfersLoaded()
{
#ifdef _WIN32
    // Looks the module up among those already loaded. It neither loads it nor adds a reference, so
    // asking does not change the answer.
    return GetModuleHandleW(L"libcurl.dll") != nullptr;
#else
    // The kernel lists each file mapped into the process here, with its path. The slash in the
    // search text ties the match to the start of a file name, as in `/usr/lib/libcurl.so.4`. If
    // the list cannot be opened, the answer is false.
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/libcurl.so");
#endif
}

// Header and footer stand word for word inside kTemplate, and that is how Save finds them there.
// Their line feeds belong to the replaced text, so typed text without any runs together:
// `<h1>Eigen kop</h1><p>Eigen voet</p>` in the save test.
const QByteArray kHeader = "<h1>Kop</h1>\n<p>Welkom</p>\n";
const QByteArray kFooter = "<p>Voet</p>\n";
// Every placeholder once; the sample recipient stands before the statement of `var`.
const QByteArray kTemplate = "#!/usr/bin/perl\n"
                             "# to: webmaster\\@example.com\n"
                             "$recipient = \"webmaster\\@example.com\";\n"
                             "$subject = \"Form Results\";\n"
                             "$thanks = \"BDank u wel voor uw medewerking.\";\n"
                             "$version = \"12.0\";\n"
                             "$mailprog = \"/usr/sbin/sendmail\";\n"
                             "$home = \"www.example.com\";\n"
                             "$reply = a090; $rsubject = \"b090\"; $rmessage = \"c090\";\n"
                             "@required = ('email','name');\n"
                             "$show = a080; $again = a070;\n"
                             // The page ends in a line end of its own, so a typed footer
                             // without one still leaves END alone on its line.
                             "print <<'END';\n" +
                             kHeader + kFooter + "\nEND\n";
// The fourth file of the folder. It counts towards the five entries that
// saveFailureShowsTheErrorMessage expects.
const QByteArray kReadme = "Vul de velden in en kies Opslaan.\n";

// The main window's table with its rows in reverse order: nothing may depend on it.
struct ReversedTable {
    // Must stay declared before `window`: members are initialised in the order of declaration, and
    // `window` is made from these rows.
    std::vector<layout::Control> rows{layout::kMainWindow.controls.rbegin(), layout::kMainWindow.controls.rend()};
    layout::Window window = withRows(layout::kMainWindow, rows);

    // Takes the window by value, so all its other properties stay as designed and only the rows
    // are exchanged.
    static layout::Window withRows(layout::Window w, const std::vector<layout::Control> &rows)
    {
        w.controls = rows;
        return w;
    }
};

// A program folder of the test's own, a registry over it and the messages shown.
class Program {
public:
    // With `reversedRows`, the main window is built from the reversed table, outside the registry.
    explicit Program(const QStringList &missing = {}, const QString &emptyFile = {}, bool reversedRows = false)
        : reversedRows_(reversedRows)
    {
        const std::pair<const char *, QByteArray> files[] = {
            {"header.txt", kHeader}, {"footer.txt", kFooter}, {"mailer.cgi", kTemplate}, {"readme.txt", kReadme}};
        for (const auto &[name, bytes] : files) {
            // A name in `missing` gets no file at all, while `emptyFile` gets one of zero bytes.
            // The load treats the two differently: the first brings a message, the second does
            // not.
            if (missing.contains(QLatin1String(name)))
                continue;
            QFile f(dir.filePath(QLatin1String(name)));
            if (f.open(QIODevice::WriteOnly))
                f.write(name == emptyFile ? QByteArray() : bytes);
        }
        // The lambda holds `this`, so the destructor has to put the earlier sink back; otherwise a
        // later message would be written into a dead object. The sinks are set before any window
        // exists, so messages from the load are recorded too.
        previous_ = setMessageSink([this](QWidget *, const QString &text) { messages << text; });
        // `answer` is read when the question comes, not here, so a test can set it at any time
        // before the step that asks. The choices offered are ignored.
        previousQuestions_ = setQuestionSink([this](QWidget *, const QString &text, const std::vector<Choice> &) {
            questions << text;
            return answer;
        });
        registry = std::make_unique<WindowRegistry>(dir.path());
    }
    ~Program()
    {
        // The order matters. The reversed window was built on the registry, so it goes first; both
        // go before the sinks are restored, so that anything said while the windows close still
        // lands in this object.
        reversedWindow_.reset();
        registry.reset();
        setMessageSink(previous_);
        setQuestionSink(previousQuestions_);
    }

    // Returns the window loaded but not yet shown, which lets a test look at the state before the
    // first show. Later calls, and shown(), give the same window.
    MainWindow *main()
    {
        if (!reversedRows_)
            return registry->touch<MainWindow>();
        if (!reversedWindow_) {
            reversedWindow_ = std::make_unique<MainWindow>(*registry, reversed_.window);
            // This window does not come from the registry's touch(), so its load is started by
            // hand, once, when it is created.
            reversedWindow_->load();
        }
        return reversedWindow_.get();
    }
    // Shows the main window and waits until it has the keyboard.
    MainWindow *shown()
    {
        // The registry does not know the reversed window, so showing and activating it is done
        // here step by step.
        MainWindow *w = reversedRows_ ? main() : registry->show<MainWindow>();
        if (reversedRows_) {
            w->show();
            w->activateWindow();
        }
        // Null when the window does not become active within Qt's default wait. Callers verify the
        // pointer before they use it, since focus checks mean nothing in an inactive window.
        return QTest::qWaitForWindowActive(w) ? w : nullptr;
    }

    // Declared first and therefore destroyed last: the folder, with any scripts saved into it, is
    // removed after the registry and the windows are gone.
    QTemporaryDir dir;
    std::unique_ptr<WindowRegistry> registry;
    QStringList messages;
    // The questions asked, each answered with `answer`.
    QStringList questions;
    // A test that expects Save to go on past a question has to set another answer first.
    Answer answer = Answer::Cancel;

private:
    MessageSink previous_;
    QuestionSink previousQuestions_;
    bool reversedRows_;
    // Stands before reversedWindow_ so that the table outlives the window built from it.
    ReversedTable reversed_;
    std::unique_ptr<MainWindow> reversedWindow_;
};

// Rows for a test that must pass whichever order the table's rows come in.
void addRowOrders()
{
    QTest::addColumn<bool>("reversedRows");
    QTest::newRow("rows as designed") << false;
    QTest::newRow("rows reversed") << true;
}

// Searches all descendants by object name, which for the controls is the name in the layout table.
// Gives null when no object has both that name and the type W, and most callers use the result
// unchecked, so a wrong name or type ends in a crash rather than a failed check.
template <class W = QWidget> W *ctl(QWidget *window, const QString &name) { return window->findChild<W *>(name); }

TabStrip *tabs(QWidget *window) { return vantrel::test::mainTabStrip(window); }

// The name must belong to a RichTextBox, as the result of the search is used directly.
QString boxText(QWidget *window, const char *name) { return ctl<RichTextBox>(window, QLatin1String(name))->text(); }

// `looks` is a set of bits, so one control can have several looks at once, such as grey and
// disabled.
bool hasLook(const layout::Control &c, layout::Look look) { return (c.facts.looks & look) != 0; }

// The tab that shows a control, so that the user can reach it.
void selectTabOf(QWidget *window, const QString &name)
{
    // The tab comes from the designed table, not from the window, so it is the same in runs with
    // reversed rows. A negative tab marks a control that is on no tab page; for it the strip stays
    // as it is.
    const int tab = layout::kMainWindow.control(name.toStdString()).tab;
    if (tab >= 0)
        tabs(window)->setCurrentTab(tab);
}

// Clicks a check box or button the way a user does: its tab first, then the mouse
// on its caption's left end, where a check box takes the click.
void click(QWidget *window, const QString &name)
{
    selectTabOf(window, name);
    QWidget *w = ctl(window, name);
    // The event is sent straight to this widget, even if another lies in front of it. That is why
    // labelsLieBehindAndFramesInFront asks childAt() what a real click would hit.
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(8, w->height() / 2));
}

// Replaces the whole text of a field. Ctrl+A selects what is there and the first typed character
// overwrites it; the keys pass through the widget, so a length limit applies as it does for a
// user.
void typeInto(QWidget *window, const QString &name, const QString &text)
{
    selectTabOf(window, name);
    QWidget *w = ctl(window, name);
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    // With no characters to send, nothing would overwrite the selection and the old text would
    // stay, so an empty text needs the Delete key.
    if (text.isEmpty())
        QTest::keyClick(w, Qt::Key_Delete);
    else
        QTest::keyClicks(w, text);
}

// Everything a user can see of the controls: place, visibility, enabled state, text.
QStringList visibleState(QWidget *window)
{
    QStringList state;
    // The table gives a fixed order, so two snapshots of one window can be compared entry by
    // entry.
    for (const auto &c : layout::kMainWindow.controls) {
        QWidget *w = ctl(window, QLatin1String(c.name));
        QString text = caption(w);
        if (auto *edit = qobject_cast<QLineEdit *>(w))
            text = edit->text();
        else if (auto *box = qobject_cast<RichTextBox *>(w))
            text = box->text();
        auto *check = qobject_cast<QCheckBox *>(w);
        // A control that is no check box gets -1, which no check state uses (unchecked is 0). The
        // text goes in last because arg() fills the lowest marker left: a typed `%4` inserted
        // earlier would be taken for a marker.
        state << QStringLiteral("%1 %2 %3 %4 %5")
                     .arg(QLatin1String(c.name))
                     .arg(w->isVisibleTo(window))
                     .arg(w->isEnabled())
                     .arg(check ? check->checkState() : -1)
                     .arg(text);
    }
    state << QString::number(tabs(window)->currentTab());
    return state;
}

} // namespace

// Qt Test runs the private slots in the order in which they are declared here. A slot whose name
// ends in `_data` fills the table for the slot of the same name, which then runs once for each
// row.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void designedTextsAndStates_data() { addRowOrders(); }
    void designedTextsAndStates();
    void geometryFollowsTheTable_data() { addRowOrders(); }
    void geometryFollowsTheTable();
    void clientAreaAndMenuBar();
    void labelsLieBehindAndFramesInFront_data() { addRowOrders(); }
    void labelsLieBehindAndFramesInFront();
    void startsWithFocusOnTheTabStrip();
    void focusOrder_data();
    void focusOrder();
    void versionTakesThreeCharacters();
    void saveWritesTheFieldsAsTyped_data();
    void saveWritesTheFieldsAsTyped();
    void saveFailureShowsTheErrorMessage();
    // Has to stay ahead of publishWithoutItsLibrary, which ends by opening the Publish window.
    // That loads libcurl, and this test checks that it is not yet in the process.
    void publishTakesTheScriptTheLastSaveWrote();
    void publishWithoutItsLibrary_data();
    void publishWithoutItsLibrary();
    void templateLoadFailure_data();
    void templateLoadFailure();
    void templateThatIsNoFile_data();
    void templateThatIsNoFile();
    void coupledCheckBoxes_data();
    void coupledCheckBoxes();
    void defaultsSwitch_data();
    void defaultsSwitch();
    void headerLabelClickShowsNothing_data();
    void headerLabelClickShowsNothing();
    void tabsShowOnlyTheirControlsAndKeepValues();
    void tabStripCaptionsAndKeys();
};

void TestMainWindow::designedTextsAndStates()
{
    QFETCH(bool, reversedRows);
    Program program({}, {}, reversedRows);
    MainWindow *w = program.main();
    // Creating the window already ran the load, so no message here means that all the templates
    // were read.
    QVERIFY(program.messages.isEmpty());
    QCOMPARE(w->objectName(), QStringLiteral("Form1"));
    QCOMPARE(w->windowTitle(), QStringLiteral("Brennock scripting Vantrel"));
    QVERIFY(!w->windowIcon().isNull());
    QVERIFY(!w->isVisible());

    // Every row's facts, as its control shows them; a field the design leaves empty shows the
    // settings table's Dutch default, and a note the table's explanation.
    const vantrel::FormValues defaults = vantrel::valuesAfterLoad(vantrel::TemplateSet{}, vantrel::Language::Dutch);
    // An empty template set leaves the values at their Dutch defaults. The loop goes through the
    // designed table, while the controls are looked up by name, so it checks the reversed window
    // in the same way.
    for (const auto &c : layout::kMainWindow.controls) {
        const QString name = QLatin1String(c.name);
        QWidget *x = ctl(w, name);
        QVERIFY2(x, c.name);
        QVERIFY2(vantrel::ui::isOfKind(x, c.kind), c.name);
        // Null when the row is bound to something other than a text value. It is followed only for
        // a line edit whose designed text is empty, so such a row must name a std::string member
        // of FormValues.
        const auto *member = std::get_if<std::string vantrel::FormValues::*>(&c.facts.value);
        if (auto *edit = qobject_cast<QLineEdit *>(x))
            QCOMPARE(edit->text(), QString::fromStdString(*c.text ? std::string(c.text) : defaults.*(*member)));
        else if (c.facts.explains)
            QVERIFY2(!caption(x).isEmpty(), c.name);
        else if (c.kind != layout::Kind::TextBox && c.kind != layout::Kind::Picture && c.kind != layout::Kind::TabStrip)
            QCOMPARE(caption(x), QString::fromUtf8(c.text));
        if (auto *check = qobject_cast<QCheckBox *>(x))
            QCOMPARE(check->checkState(), Qt::Unchecked);
        QVERIFY2(x->isEnabled() == !hasLook(c, layout::kDisabled), c.name);
        // isHidden() reads the control's own flag. isVisible() would be false for every control
        // here, because the window has not been shown.
        QVERIFY2(x->isHidden() == hasLook(c, layout::kHidden), c.name);

        const bool asLoaded = hasLook(c, layout::kAsLoaded);
        QCOMPARE(x->font().family(), QStringLiteral("Arial"));
        // The condition covers both looks: boxes that show a file as loaded and notes use the
        // small size, everything else the large one.
        QCOMPARE(x->font().pointSizeF(), asLoaded || hasLook(c, layout::kNote) ? 8.25 : 9.75);
        QCOMPARE(x->font().weight(), QFont::Normal);
        // Of the text boxes, the ones that show the defaults are read-only; the edited copies and
        // the working copy are not.
        if (auto *box = qobject_cast<RichTextBox *>(x))
            QVERIFY2(box->isReadOnly() == asLoaded, c.name);

        // Labels and check boxes fill their background only when the design makes them grey. The
        // others let what lies behind them show through.
        if (c.kind == layout::Kind::Label || c.kind == layout::Kind::CheckBox) {
            const bool grey = hasLook(c, layout::kGrey);
            QVERIFY2(x->autoFillBackground() == grey, c.name);
            if (grey)
                QCOMPARE(x->palette().color(x->backgroundRole()), QColor(192, 192, 192));
        }
    }
    // What the user meets first, spelled out: the greyed field beside "Naam textbox", the
    // reply fields greyed until Reply is ticked, the defaults and the statements out of sight.
    for (const char *name : {"Text2", "Text10", "Text11"})
        QVERIFY2(!ctl(w, QLatin1String(name))->isEnabled(), name);
    for (const char *name : {"var", "var2", "RichTextBox5", "Frame1", "Frame2"})
        QVERIFY2(ctl(w, QLatin1String(name))->isHidden(), name);
    QVERIFY(ctl<RichTextBox>(w, "RichTextBox3")->isReadOnly() && ctl<RichTextBox>(w, "RichTextBox4")->isReadOnly());
    QCOMPARE(w->centralWidget()->palette().color(QPalette::Window), QColor(Qt::white));
    QVERIFY(w->centralWidget()->autoFillBackground());

    QCOMPARE(ctl<QLineEdit>(w, "Text6")->maxLength(), 3);
    QCOMPARE(caption(ctl(w, "Command1")), QStringLiteral("Standaard >>"));
    TabStrip *strip = tabs(w);
    QCOMPARE(strip->tabCount(), 5);
    QCOMPARE(strip->currentTab(), 0);
    QCOMPARE(strip->tabCaption(0), QStringLiteral("Ontvanger"));
    QCOMPARE(strip->tabCaption(1), QStringLiteral("Eigenschappen"));
    QCOMPARE(strip->tabCaption(2), QStringLiteral("HTML"));
    QCOMPARE(strip->tabCaption(3), QStringLiteral("Script"));
    QCOMPARE(strip->tabCaption(4), QStringLiteral("Limieten"));

    // The picture is compared by its size in pixels, so a banner that failed to load would show as
    // an empty pixmap here.
    auto *banner = ctl<QLabel>(w, "Image1");
    QCOMPARE(banner->pixmap().size(), QSize(53, 475));

    // The load filled the five boxes: defaults and edited copies alike.
    QCOMPARE(boxText(w, "RichTextBox3"), QString::fromUtf8(kHeader));
    QCOMPARE(boxText(w, "RichTextBox1"), QString::fromUtf8(kHeader));
    QCOMPARE(boxText(w, "RichTextBox4"), QString::fromUtf8(kFooter));
    QCOMPARE(boxText(w, "RichTextBox2"), QString::fromUtf8(kFooter));
    QCOMPARE(boxText(w, "RichTextBox5"), QString::fromUtf8(kTemplate));
}

void TestMainWindow::geometryFollowsTheTable()
{
    QFETCH(bool, reversedRows);
    Program program({}, {}, reversedRows);
    MainWindow *w = program.shown();
    QVERIFY(w);
    TabStrip *strip = tabs(w);
    for (const auto &c : layout::kMainWindow.controls) {
        QWidget *x = ctl(w, QLatin1String(c.name));
        const std::string_view container = c.container;
        // Rows placed on the form itself are measured from the client area, which begins below the
        // menu bar. Other rows are measured from the control named as their container.
        QWidget *frame = container == "Form1" ? w->centralWidget() : ctl(w, QLatin1String(c.container));
        // Asks for an ancestor and not for the direct parent, because a tab page stands between
        // the strip and the controls on it.
        QVERIFY2(frame && frame->isAncestorOf(x), c.name);
        // mapTo() adds up the offsets of all the widgets in between, so the position compares
        // directly with the table however deep the control is nested.
        const QRect actual(x->mapTo(frame, QPoint(0, 0)), x->size());
        QCOMPARE(actual, toPixels(c.rect));
        // Places on the strip count from its top left corner and include the row of tabs, so a
        // control placed too high would slide under that row.
        if (container == "SSTab1")
            QVERIFY2(actual.top() >= strip->tabRowHeight(), c.name);
    }
    // A few places typed from the design in pixels, so that a slip in the table shows.
    QCOMPARE(strip->geometry(), QRect(64, 16, 473, 489));
    QCOMPARE(ctl(w, "Command2")->geometry(), QRect(432, 512, 105, 25));
    QCOMPARE(ctl(w, "Text9")->geometry(), QRect(104, 288, 361, 24));
    QCOMPARE(ctl(w, "RichTextBox3")->geometry(), QRect(8, 24, 441, 161));
}

void TestMainWindow::clientAreaAndMenuBar()
{
    Program program;
    MainWindow *w = program.shown();
    QVERIFY(w);
    // There are 15 twips to a pixel: 8085 / 15 = 539 and 8040 / 15 = 536. The Save button starts
    // at 512 and is 25 high, so it ends at 537 and needs the extra pixel.
    QWidget *client = w->centralWidget();
    // The designed 8085 x 8040 twips, one pixel taller for the Save button's lower edge.
    QCOMPARE(client->size(), QSize(539, 537));
    // QRect::bottom() gives the last row inside the rectangle, hence the 1 to reach the first row
    // below the menu bar.
    QCOMPARE(client->y(), w->menuBar()->geometry().bottom() + 1);
    QCOMPARE(w->size(), QSize(539, 537 + w->menuBar()->height()));
    // Equal minimum and maximum sizes mean that the user cannot resize the window, so the fixed
    // places of the controls hold.
    QCOMPARE(w->minimumSize(), w->maximumSize());

    const QList<QAction *> bar = w->menuBar()->actions();
    QCOMPARE(bar.size(), 2);
    auto *cgi = ctl<QMenu>(w, "miCGI_01");
    QVERIFY(cgi);
    QCOMPARE(bar[0], cgi->menuAction());
    QCOMPARE(cgi->title(), QStringLiteral("&CGI"));
    // Open and the recent scripts, a line, then the designed items with Publish among them.
    const QList<QAction *> items = cgi->actions();
    QCOMPARE(items[0]->objectName(), QStringLiteral("miOpen"));
    QCOMPARE(items[0]->text(), QStringLiteral("&Openen..."));
    QCOMPARE(items[1]->menu()->objectName(), QStringLiteral("miRecent"));
    QVERIFY(items[2]->isSeparator());
    const std::pair<const char *, const char *> designed[] = {
        {"miInfo", "Info"}, {"miPublish", "Publish..."}, {"miExit", "Exit"}};
    // Three entries before the designed ones, two actions and a separator, and three designed ones
    // make six. The exact count catches an added item that the loop below would not look at.
    QCOMPARE(items.size(), qsizetype(3 + std::size(designed)));
    for (qsizetype i = 0; i < qsizetype(std::size(designed)); ++i) {
        QCOMPARE(items[3 + i]->objectName(), QString::fromLatin1(designed[i].first));
        QCOMPARE(items[3 + i]->text(), QString::fromLatin1(designed[i].second));
    }
    QCOMPARE(bar[1]->objectName(), QStringLiteral("miHelp"));
    QCOMPARE(bar[1]->text(), QStringLiteral("&Help"));
    // Help is an action that sits directly in the bar and opens no menu.
    QVERIFY(!bar[1]->menu());
    // The search goes through all levels, so it covers the items inside the menus as well as those
    // in the bar.
    for (QAction *a : w->findChildren<QAction *>())
        QVERIFY2(a->shortcut().isEmpty(), qPrintable(a->objectName()));
}

void TestMainWindow::labelsLieBehindAndFramesInFront()
{
    QFETCH(bool, reversedRows);
    Program program({}, {}, reversedRows);
    MainWindow *w = program.shown();
    QVERIFY(w);
    TabStrip *strip = tabs(w);
    // Wherever a label and another control of the same tab overlap, the other one
    // is in front and takes the click.
    int pairs = 0;
    for (const auto &label : layout::kMainWindow.controls) {
        if (label.kind != layout::Kind::Label)
            continue;
        for (const auto &other : layout::kMainWindow.controls) {
            // Only controls of one container and one tab share an origin and can be in view
            // together. Wrapping the name in a string_view compares the text and not the
            // addresses.
            if (other.kind == layout::Kind::Label || std::string_view(other.container) != label.container ||
                other.tab != label.tab)
                continue;
            // `&` on two QRects gives their common area, which is empty when they do not touch.
            const QRect overlap = toPixels(label.rect) & toPixels(other.rect);
            strip->setCurrentTab(label.tab);
            QWidget *front = ctl(w, QLatin1String(other.name));
            // Hidden controls, such as the frames before the defaults are shown, take no clicks
            // and are passed over.
            if (overlap.isEmpty() || !front->isVisible())
                continue;
            ++pairs;
            QWidget *parent = ctl(w, QLatin1String(label.name))->parentWidget();
            // The label's parent is the tab page, which covers the strip from its corner, so table
            // coordinates can be used in it unchanged. childAt() returns the innermost widget at
            // the point; for a text box that may be a part inside it, so a descendant of the
            // control counts as a hit too.
            QWidget *hit = parent->childAt(overlap.center());
            QVERIFY2(hit == front || front->isAncestorOf(hit), label.name);
        }
    }
    // Without this floor, the loop would pass unnoticed if it found no overlap at all.
    QVERIFY(pairs >= 2); // Label4 under Text4, Label10 under Text10 at least

    click(w, "Command1");
    QVERIFY(ctl(w, "Frame1")->isVisible());
    // Once the defaults are shown, Frame1 has to cover the edited header and Frame2 the edited
    // footer. A click in the middle of either box must reach the frame and not the text beneath
    // it.
    for (const char *edited : {"RichTextBox1", "RichTextBox2"}) {
        QWidget *box = ctl(w, QLatin1String(edited));
        QWidget *hit = box->parentWidget()->childAt(box->geometry().center());
        QWidget *frame = ctl(w, edited == std::string_view("RichTextBox1") ? "Frame1" : "Frame2");
        QVERIFY2(hit == frame || frame->isAncestorOf(hit), edited);
    }
}

void TestMainWindow::startsWithFocusOnTheTabStrip()
{
    Program program;
    MainWindow *w = program.shown();
    QVERIFY(w);
    // Focus may arrive a little after the window becomes active, so this keeps running the event
    // loop until some widget has it.
    QTRY_VERIFY(QApplication::focusWidget());
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("SSTab1"));
}

void TestMainWindow::focusOrder_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<bool>("reversedRows");

    struct Row {
        const char *name;
        int tab;
        QStringList clicks;
        QStringList order;
    };
    // Each order begins with the strip, where the test puts the focus. Tab skips disabled and
    // hidden controls: ticking Reply brings in Text10 before Check2 and Text11 before Text12, and
    // showing the defaults brings in RichTextBox3 and RichTextBox4 before Save.
    const Row rows[] = {
        {"Ontvanger", 0, {}, {"SSTab1", "Check1", "Text1", "Command2"}},
        {"Eigenschappen",
         1,
         {},
         {"SSTab1", "Check2", "Text9", "Text8", "Text7", "Text6", "Text5", "Text4", "Text3", "Text12", "Check3",
          "Check4", "Command2"}},
        {"Eigenschappen, Reply on",
         1,
         {"Check2"},
         {"SSTab1", "Text10", "Check2", "Text9", "Text8", "Text7", "Text6", "Text5", "Text4", "Text3", "Text11",
          "Text12", "Check3", "Check4", "Command2"}},
        {"HTML", 2, {}, {"SSTab1", "RichTextBox1", "RichTextBox2", "Command1", "Command2"}},
        {"HTML, defaults shown",
         2,
         {"Command1"},
         {"SSTab1", "RichTextBox1", "RichTextBox2", "Command1", "RichTextBox3", "RichTextBox4", "Command2"}},
    };
    // Every row runs with both table orders, which makes ten runs. The reversed ones show that the
    // focus order does not come from the order of the rows.
    for (bool reversed : {false, true})
        for (const Row &row : rows)
            QTest::addRow("%s%s", row.name, reversed ? ", rows reversed" : "")
                << row.tab << row.clicks << row.order << reversed;
}

void TestMainWindow::focusOrder()
{
    QFETCH(int, tab);
    QFETCH(QStringList, clicks);
    QFETCH(QStringList, order);
    QFETCH(bool, reversedRows);
    Program program({}, {}, reversedRows);
    MainWindow *w = program.shown();
    QVERIFY(w);
    for (const QString &name : clicks)
        click(w, name);
    // Comes after the clicks, because click() switches to the tab of the control it presses.
    tabs(w)->setCurrentTab(tab);
    tabs(w)->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(tabs(w)));

    // Forward once round, back to the strip, then backward once round.
    for (qsizetype i = 1; i <= order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // With the four names of `Ontvanger`, i runs from 1 to 4 and the index goes 1, 2, 3, 0, so
        // the last step checks that focus wraps from Save to the strip.
        QCOMPARE(QApplication::focusWidget()->objectName(), order[i % order.size()]);
    }
    // Focus is on the strip again, so the first step back must wrap to the last name; the walk
    // then runs down to index 0.
    for (qsizetype i = order.size() - 1; i >= 0; --i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget()->objectName(), order[i]);
    }
    // Moving the focus, even across the strip itself, must not switch tabs.
    QCOMPARE(tabs(w)->currentTab(), tab);
}

void TestMainWindow::versionTakesThreeCharacters()
{
    Program program;
    MainWindow *w = program.shown();
    QVERIFY(w);
    auto *version = ctl<QLineEdit>(w, "Text6");
    selectTabOf(w, "Text6");
    // The designed `1.0` already fills the three places, so a character added at the end is
    // refused.
    QTest::keyClick(version, Qt::Key_End);
    QTest::keyClicks(version, "5");
    QCOMPARE(version->text(), QStringLiteral("1.0"));
    // The selected text is replaced key by key: `2`, `.` and `1` fit, and the `5` is dropped.
    typeInto(w, "Text6", "2.15");
    QCOMPARE(version->text(), QStringLiteral("2.1"));
}

void TestMainWindow::saveWritesTheFieldsAsTyped_data()
{
    QTest::addColumn<QStringList>("edits"); // name=text, typed in this order
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<bool>("reversedRows");

    // Only the title is typed, so this shows what the designed values do to each placeholder. With
    // Reply off, `a090` becomes 0, while `b090` and `c090` stay as they are in the template. The
    // written file ends in `\r\n` after the template's own last line feed.
    QTest::newRow("designed values") << QStringList{"Text9=standaard"} << QStringList{}
                                     << QByteArray("#!/usr/bin/perl\n"
                                                   "# to: \n"
                                                   "$recipient = \"webmaster\\@example.com\";\n"
                                                   "$subject = \"Brennock CGI handler result\";\n"
                                                   "$thanks = \"Uw e-mail is verstuurd!\";\n"
                                                   "$version = \"1.0\";\n"
                                                   "$mailprog = \"/usr/sbin/sendmail\";\n"
                                                   "$home = \"https://www.example.com\";\n"
                                                   "$reply = 0; $rsubject = \"b090\"; $rmessage = \"c090\";\n"
                                                   "@required = (email,bericht);\n"
                                                   "$show = 0; $again = 0;\n"
                                                   "print <<'END';\n"
                                                   "<h1>Kop</h1>\n<p>Welkom</p>\n<p>Voet</p>\n\nEND\n\r\n")
                                     << false;
    // `Text6=2.15` is saved as 2.1 because of the field's length limit. The backslash in the
    // address is typed as such and arrives in the script unchanged.
    const QStringList everyField{"Text1=info\\@site.test",
                                 "Text3=Vraag",
                                 "Text4=Dank!",
                                 "Text5=#!/opt/bin/perl",
                                 "Text6=2.15",
                                 "Text7=/opt/sendmail",
                                 "Text8=site.test",
                                 "Text9=formulier",
                                 "Text12=naam,adres",
                                 "RichTextBox1=<h1>Eigen kop</h1>",
                                 "RichTextBox2=<p>Eigen voet</p>"};
    // Check2 also ticks Check1, as coupledCheckBoxes shows, so this script is saved with both on.
    // The two texts must come after Check2, which enables their fields.
    const QStringList everyClick{"Check2", "Check3", "Text10=Re: vraag", "Text11=Tot snel"};
    const QByteArray everyExpected("#!/opt/bin/perl\n"
                                   "# to: info\\@site.test\n"
                                   "$recipient = ('to');\n"
                                   "$subject = \"Vraag\";\n"
                                   "$thanks = \"Dank!\";\n"
                                   "$version = \"2.1\";\n"
                                   "$mailprog = \"/opt/sendmail\";\n"
                                   "$home = \"site.test\";\n"
                                   "$reply = 1; $rsubject = \"Re: vraag\"; $rmessage = \"Tot snel\";\n"
                                   "@required = (naam,adres);\n"
                                   "$show = 1; $again = 1;\n"
                                   "print <<'END';\n"
                                   "<h1>Eigen kop</h1><p>Eigen voet</p>\nEND\n\r\n");
    QTest::newRow("every field typed") << everyField << everyClick << everyExpected << false;
    // The bindings from controls to values hold whatever the order of the rows.
    QTest::newRow("every field typed, rows reversed") << everyField << everyClick << everyExpected << true;
}

void TestMainWindow::saveWritesTheFieldsAsTyped()
{
    QFETCH(QStringList, edits);
    QFETCH(QStringList, clicks);
    QFETCH(QByteArray, expected);
    QFETCH(bool, reversedRows);
    Program program({}, {}, reversedRows);
    MainWindow *w = program.shown();
    QVERIFY(w);
    // Clicks come after the plain edits; the reply fields can only be typed once enabled.
    for (const QString &step : edits + clicks) {
        // The first equals sign splits a step: `Text10=Re: vraag` gives the name `Text10` and the
        // text `Re: vraag`. A step without one is a control to click.
        const qsizetype eq = step.indexOf(u'=');
        if (eq < 0)
            click(w, step);
        else
            typeInto(w, step.left(eq), step.mid(eq + 1));
    }
    // Read back from the field, so that the file name follows what the window really holds.
    const QString title = ctl<QLineEdit>(w, "Text9")->text();

    click(w, "Command2");
    // The title only names the file; it does not appear in the expected script.
    const QString path = program.dir.filePath(title + ".cgi");
    QCOMPARE(program.messages, QStringList{messages::textOf(messages::Id::SavedAs, vantrel::Language::Dutch) +
                                           QDir::toNativeSeparators(path)});
    QFile out(path);
    // Opened without text mode, so line ends reach the comparison exactly as they are on disk.
    QVERIFY(out.open(QIODevice::ReadOnly));
    QCOMPARE(out.readAll(), expected);
    // The working copy holds what was written, less the final line end.
    QCOMPARE(boxText(w, "RichTextBox5").toUtf8() + "\r\n", expected);
    QVERIFY(ctl(w, "RichTextBox5")->isHidden());
}

void TestMainWindow::saveFailureShowsTheErrorMessage()
{
    // A folder stands where the script would go: the author lets it be replaced, the write fails.
    Program program;
    QVERIFY(QDir(program.dir.path()).mkdir(QStringLiteral("script.cgi")));
    // The name is taken, so Save asks before it goes on. The test wants to get past that question
    // to the write itself.
    program.answer = Answer::Overwrite;
    MainWindow *w = program.shown();
    QVERIFY(w);
    typeInto(w, "Text9", "script");
    click(w, "Command2");
    QCOMPARE(program.questions.size(), 1);
    QCOMPARE(program.messages.size(), 1);
    // Only the start is fixed: the heading and a line feed. What follows describes the failure and
    // is left open.
    QVERIFY(program.messages[0].startsWith(messages::textOf(messages::Id::Error, vantrel::Language::Dutch) + u'\n'));
    QVERIFY(QFileInfo(program.dir.filePath(QStringLiteral("script.cgi"))).isDir());
    // The four program files and the folder `script.cgi` make five. Hidden entries are counted
    // too, so a temporary file left behind by the failed write would show.
    QCOMPARE(QDir(program.dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden).size(),
             5);
}

// Publish... before any Save asks for one; after it, the Publish window opens on that script,
// with the site's own address (typed as Perl text) for the test message.
// Publishing's libraries load only once the author publishes: the window up to then runs
// without libcurl in the process (the first test here to publish).
void TestMainWindow::publishTakesTheScriptTheLastSaveWrote()
{
    // Set before the window can publish, since this is where the publishing library is looked for.
    setPublishingModuleFile(QStringLiteral(VANTREL_PUBLISHING_MODULE));
    Program program;
    // Settings kept by the XDG rules then go into this test's folder, away from those of the user
    // who runs the tests.
    qputenv("XDG_CONFIG_HOME", program.dir.filePath(QStringLiteral("config")).toUtf8());
    MainWindow *w = program.shown();
    QVERIFY(w);
    // Creating and showing the window must not pull in the publishing library, which is what
    // brings libcurl with it.
    QVERIFY(!transfersLoaded());
    QAction *publishItem = w->findChild<QAction *>(QStringLiteral("miPublish"));
    QVERIFY(publishItem);
    publishItem->trigger();
    QCOMPARE(program.messages,
             QStringList{messages::textOf(messages::Id::SaveBeforePublish, vantrel::Language::Dutch)});
    QVERIFY(!w->findChild<QDialog *>(QStringLiteral("frmPublish")));

    typeInto(w, "Text1", "site\\@example.org, sales@example.org");
    typeInto(w, "Text9", "contact");
    click(w, "Command2");
    publishItem->trigger();
    // The dialog is looked up after trigger() has returned, so it has to open without waiting to
    // be closed. It is also found as a child of the main window.
    auto *publish = w->findChild<QDialog *>(QStringLiteral("frmPublish"));
    QVERIFY(publish);
    QCOMPARE(publish->windowTitle(), QStringLiteral("Publiceren: contact.cgi"));
    QCOMPARE(ctl<QLineEdit>(publish, "txtTestAddress")->text(), QStringLiteral("site@example.org"));
    QVERIFY(transfersLoaded());
    publish->close();
}

// A publishing library that is missing or does not load: Publish says so, and Save and the
// rest of the window go on working; once the library is back, Publish opens.
void TestMainWindow::publishWithoutItsLibrary_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<QByteArray>("contents"); // written at that name first, unless empty
    QTest::addColumn<bool>("present");

    // The three ways to fail: no file, a file the system cannot load, and a real library that
    // lacks the expected function. Only the first has its own message; the other two share one.
    QTest::newRow("missing") << QStringLiteral("vantrel_publishing.so") << QByteArray() << false;
    QTest::newRow("not a library") << QStringLiteral("vantrel_publishing.so") << QByteArray("not a library\n") << true;
    QTest::newRow("a library without the entry point")
        << QStringLiteral(VANTREL_NOT_PUBLISHING_MODULE) << QByteArray() << true;
}

void TestMainWindow::publishWithoutItsLibrary()
{
    QFETCH(QString, library);
    QFETCH(QByteArray, contents);
    QFETCH(bool, present);
    Program program;
    qputenv("XDG_CONFIG_HOME", program.dir.filePath(QStringLiteral("config")).toUtf8());
    // A bare file name is placed in the test's folder, while the built module already comes with a
    // full path.
    const QString file = QFileInfo(library).isAbsolute() ? library : program.dir.filePath(library);
    if (!contents.isEmpty()) {
        // The file is closed at the end of this block, so the bytes are on disk before anything
        // tries to load it.
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(contents);
    }
    setPublishingModuleFile(file);
    // The path holds for the whole process and a failed check returns early. The guard puts the
    // working path back on each way out, so the next row starts from it.
    const auto restore = qScopeGuard([] { setPublishingModuleFile(QStringLiteral(VANTREL_PUBLISHING_MODULE)); });
    MainWindow *w = program.shown();
    QVERIFY(w);
    // Publish asks for a Save first, so a script has to be written before the test can reach the
    // library.
    typeInto(w, "Text9", "contact");
    click(w, "Command2");
    QCOMPARE(program.messages.size(), 1);
    QAction *publishItem = w->findChild<QAction *>(QStringLiteral("miPublish"));
    publishItem->trigger();
    QCOMPARE(program.messages.size(), 2);
    // The file's name, and for a library that did not load the system's words on why.
    const std::string name = QFileInfo(file).fileName().toStdString();
    const QString shown = program.messages.last();
    if (!present) {
        // This message holds nothing but the file's name, so the whole text can be compared.
        QCOMPARE(shown, QString::fromStdString(vantrel::messages::format(vantrel::messages::Id::PublishingMissing,
                                                                         vantrel::Language::Dutch, {name})));
    } else {
        // The system's reason differs between machines. A character that the message does not use
        // is put in its place and the text is split there, giving the parts before and after it.
        // The shown message must have both parts and be longer than the two together, so the
        // reason cannot be empty.
        const QStringList around =
            QString::fromStdString(vantrel::messages::format(vantrel::messages::Id::PublishingNotLoaded,
                                                             vantrel::Language::Dutch, {name, "\x01"}))
                .split(QChar(1));
        QVERIFY2(shown.startsWith(around[0]) && shown.endsWith(around[1]) &&
                     shown.size() > around[0].size() + around[1].size(),
                 qPrintable(shown));
    }
    QVERIFY(!w->findChild<QDialog *>(QStringLiteral("frmPublish")));

    // Nothing else is broken: Save writes the script again.
    click(w, "Command2");
    // One message from the first Save, one from the failed Publish and one from this Save.
    QCOMPARE(program.messages.size(), 3);
    QVERIFY(program.messages.last().startsWith(messages::textOf(messages::Id::SavedAs, vantrel::Language::Dutch)));
    QVERIFY(QFileInfo::exists(program.dir.filePath(QStringLiteral("contact.cgi"))));
    // The library put back: the next Publish finds it.
    setPublishingModuleFile(QStringLiteral(VANTREL_PUBLISHING_MODULE));
    // The failure before must not be remembered: the library is tried again at this request, in
    // the same window.
    publishItem->trigger();
    auto *publish = w->findChild<QDialog *>(QStringLiteral("frmPublish"));
    QVERIFY(publish);
    publish->close();
}

void TestMainWindow::templateLoadFailure_data()
{
    QTest::addColumn<QStringList>("missing");
    QTest::addColumn<QString>("emptyFile");
    QTest::addColumn<QStringList>("filled"); // boxes that hold their file's text
    QTest::addColumn<int>("messageCount");

    const QStringList all = {"RichTextBox3", "RichTextBox4", "RichTextBox5", "RichTextBox1", "RichTextBox2"};
    // Header, footer and script template are read in that order, and the load stops at the first
    // one that fails. So a missing template leaves the two default boxes filled, and a missing
    // header leaves all five empty. The edited copies are filled only after all three files have
    // been read, and several missing files still bring one message.
    QTest::newRow("mailer.cgi missing") << QStringList{"mailer.cgi"} << QString()
                                        << QStringList{"RichTextBox3", "RichTextBox4"} << 1;
    QTest::newRow("header.txt missing") << QStringList{"header.txt"} << QString() << QStringList{} << 1;
    QTest::newRow("footer.txt missing") << QStringList{"footer.txt"} << QString() << QStringList{"RichTextBox3"} << 1;
    QTest::newRow("two missing") << QStringList{"footer.txt", "mailer.cgi"} << QString() << QStringList{"RichTextBox3"}
                                 << 1;
    QTest::newRow("all three missing") << QStringList{"header.txt", "footer.txt", "mailer.cgi"} << QString()
                                       << QStringList{} << 1;
    // A file of zero bytes has been found and read, so it is no failure and the other boxes are
    // filled as usual.
    QTest::newRow("empty header") << QStringList{} << QStringLiteral("header.txt") << all << 0;
}

void TestMainWindow::templateLoadFailure()
{
    QFETCH(QStringList, missing);
    QFETCH(QString, emptyFile);
    QFETCH(QStringList, filled);
    QFETCH(int, messageCount);
    Program program(missing, emptyFile);
    MainWindow *w = program.main();
    // The message comes during the load, before the window is shown.
    QCOMPARE(program.messages.size(), messageCount);
    QVERIFY(!w->isVisible());
    // The first message may be looked at only when there is one; in the empty header row the list
    // is empty.
    if (messageCount)
        QCOMPARE(program.messages[0], messages::textOf(messages::Id::TemplatesNotFound, vantrel::Language::Dutch));

    const std::pair<const char *, QByteArray> boxes[] = {{"RichTextBox3", kHeader},
                                                         {"RichTextBox4", kFooter},
                                                         {"RichTextBox5", kTemplate},
                                                         {"RichTextBox1", kHeader},
                                                         {"RichTextBox2", kFooter}};
    // The header's text is expected in two boxes, the default and the edited copy, so in the empty
    // header row both must be empty.
    const QByteArray headerNow = emptyFile == "header.txt" ? QByteArray() : kHeader;
    for (const auto &[name, text] : boxes) {
        const QByteArray expected = text == kHeader ? headerNow : text;
        // A box that is not in `filled` has to be empty, so text left over from a load that
        // stopped half-way shows up.
        QCOMPARE(boxText(w, name), filled.contains(QLatin1String(name)) ? QString::fromUtf8(expected) : QString());
    }

    // The window opens all the same, in its designed state, and asks nothing more.
    QVERIFY(program.shown() == w);
    QVERIFY(w->isVisible());
    QCOMPARE(tabs(w)->currentTab(), 0);
    QCOMPARE(ctl<QLineEdit>(w, "Text3")->text(), QStringLiteral("Brennock CGI handler result"));
    QVERIFY(ctl(w, "Frame1")->isHidden());
    // Showing the window does not repeat the load or its message.
    QCOMPARE(program.messages.size(), messageCount);
}

void TestMainWindow::templateThatIsNoFile_data()
{
    QTest::addColumn<QString>("inItsPlace");
    QTest::newRow("a folder") << "folder";
#ifndef _WIN32
    // Opening a pipe for reading normally blocks until some process opens it for writing. No one
    // does here, so a plain open would hang the test.
    QTest::newRow("a named pipe with no writer") << "pipe";
#endif
}

void TestMainWindow::templateThatIsNoFile()
{
    QFETCH(QString, inItsPlace);
    // The file is left out, so its name is free for the folder or the pipe.
    Program program({"mailer.cgi"});
    const QString path = program.dir.filePath("mailer.cgi");
    if (inItsPlace == u"folder")
        QVERIFY(QDir().mkdir(path));
#ifndef _WIN32
    else
        QCOMPARE(::mkfifo(path.toLocal8Bit().constData(), 0600), 0);
#endif
    // Refused at once: the window neither waits on the pipe nor opens without the message.
    MainWindow *w = program.main();
    QCOMPARE(program.messages,
             QStringList{messages::textOf(messages::Id::TemplatesNotFound, vantrel::Language::Dutch)});
    // The header comes before the template in the load, so its default box is filled although the
    // load failed later.
    QCOMPARE(boxText(w, "RichTextBox3"), QString::fromUtf8(kHeader));
    QCOMPARE(boxText(w, "RichTextBox5"), QString());
    QVERIFY(program.shown() == w);
    QCOMPARE(program.messages.size(), 1);
}

void TestMainWindow::coupledCheckBoxes_data()
{
    QTest::addColumn<QStringList>("steps"); // a box's name, or key:name for the space bar

    QTest::newRow("Variabel on, Variabel off") << QStringList{"Check1", "Check1"};
    QTest::newRow("Reply on, Reply off") << QStringList{"Check2", "Check2"};
    QTest::newRow("Variabel on, Reply off") << QStringList{"Check1", "Check2"};
    QTest::newRow("Reply on, Variabel off, Variabel on") << QStringList{"Check2", "Check1", "Check1"};
    QTest::newRow("space bar on Reply, then on Variabel") << QStringList{"key:Check2", "key:Check1"};
}

void TestMainWindow::coupledCheckBoxes()
{
    QFETCH(QStringList, steps);
    Program program;
    MainWindow *w = program.shown();
    QVERIFY(w);
    auto *variable = ctl<QCheckBox>(w, "Check1");
    auto *reply = ctl<QCheckBox>(w, "Check2");
    auto *subject = ctl<QLineEdit>(w, "Text10");
    auto *message = ctl<QLineEdit>(w, "Text11");
    // Set directly, because the reply fields start disabled and cannot be typed into. The texts
    // must survive each switch on and off.
    subject->setText("onderwerp");
    message->setText("bericht");

    // Both boxes start unticked. For the steps Check2, Check1, Check1 the shared state goes on,
    // off, on.
    bool on = false;
    for (const QString &step : steps) {
        if (step.startsWith("key:")) {
            // Drops the four characters of `key:`, leaving the control's name.
            const QString name = step.mid(4);
            selectTabOf(w, name);
            QTest::keyClick(ctl(w, name), Qt::Key_Space);
        } else {
            click(w, step);
        }
        // Either box flips the shared state.
        on = !on;
        const Qt::CheckState state = on ? Qt::Checked : Qt::Unchecked;
        QCOMPARE(variable->checkState(), state);
        QCOMPARE(reply->checkState(), state);
        QCOMPARE(subject->isEnabled(), on);
        QCOMPARE(message->isEnabled(), on);
        QCOMPARE(subject->text(), QStringLiteral("onderwerp"));
        QCOMPARE(message->text(), QStringLiteral("bericht"));
    }
    QVERIFY(program.messages.isEmpty());
}

void TestMainWindow::defaultsSwitch_data()
{
    QTest::addColumn<bool>("english");
    QTest::newRow("Dutch") << false;
    QTest::newRow("English") << true;
}

void TestMainWindow::defaultsSwitch()
{
    QFETCH(bool, english);
    Program program;
    MainWindow *w = program.main();
    // As the start-up window writes them, before the window is first shown.
    if (english)
        w->writeEnglishCaptions();
    QVERIFY(program.shown());
    QCOMPARE(caption(ctl(w, "Command1")), english ? QStringLiteral("Standard >>") : QStringLiteral("Standaard >>"));
    // Makes the edited header differ from the default one; with equal texts, a swap between the
    // boxes would go unseen.
    typeInto(w, "RichTextBox1", "<h1>Mijn kop</h1>");
    const QStringList boxes = {boxText(w, "RichTextBox1"), boxText(w, "RichTextBox2"), boxText(w, "RichTextBox3"),
                               boxText(w, "RichTextBox4")};

    // Two full rounds, so that a second showing is tested as well as the first. The loop ends with
    // the defaults hidden.
    for (bool shown : {true, false, true, false}) {
        click(w, "Command1");
        QCOMPARE(ctl(w, "Frame1")->isVisible(), shown);
        QCOMPARE(ctl(w, "Frame2")->isVisible(), shown);
        QCOMPARE(ctl(w, "RichTextBox3")->isVisible(), shown);
        QCOMPARE(ctl(w, "RichTextBox4")->isVisible(), shown);
        // isVisible() stays true for a widget that is merely covered, so this checks that the
        // edited box is not hidden beneath the frame.
        QVERIFY(ctl(w, "RichTextBox1")->isVisible());
        QVERIFY(ctl(w, "RichTextBox5")->isHidden());
        // These two captions are the same in both language runs. In the Dutch run the first
        // caption, `Standaard >>`, therefore does not come back after a click, while the frame's
        // caption stays Dutch.
        QCOMPARE(caption(ctl(w, "Command1")), shown ? QStringLiteral("<< Changed") : QStringLiteral("Standard >>"));
        QCOMPARE(caption(ctl(w, "Frame1")),
                 english ? QStringLiteral("Standard value") : QStringLiteral("Standaard waarde"));
        // Only covered and uncovered: no text moves between the boxes.
        QCOMPARE((QStringList{boxText(w, "RichTextBox1"), boxText(w, "RichTextBox2"), boxText(w, "RichTextBox3"),
                              boxText(w, "RichTextBox4")}),
                 boxes);
    }
    // The switch follows Frame1's own state, also while another tab is in view.
    tabs(w)->setCurrentTab(0);
    for (bool shown : {true, false}) {
        // Pressed through the button's own click(), since it now lies on a tab that is out of view
        // and the helper would switch to that tab first.
        ctl<QPushButton>(w, "Command1")->click();
        // On a tab out of view isVisible() is false either way, so the frame's own flag is
        // checked.
        QCOMPARE(ctl(w, "Frame1")->isHidden(), !shown);
        QCOMPARE(ctl(w, "Frame2")->isHidden(), !shown);
        QCOMPARE(caption(ctl(w, "Command1")), shown ? QStringLiteral("<< Changed") : QStringLiteral("Standard >>"));
    }
}

void TestMainWindow::headerLabelClickShowsNothing_data()
{
    QTest::addColumn<QString>("header"); // typed into the edited header, or "-" to leave it
    QTest::addColumn<bool>("found");
    QTest::newRow("header as loaded") << QStringLiteral("-") << true;
    QTest::newRow("header not in the template") << QStringLiteral("<p>anders</p>") << false;
    QTest::newRow("header empty") << QString() << false;
}

void TestMainWindow::headerLabelClickShowsNothing()
{
    QFETCH(QString, header);
    QFETCH(bool, found);
    Program program;
    MainWindow *w = program.shown();
    QVERIFY(w);
    if (header != "-")
        typeInto(w, "RichTextBox1", header);
    // Needed for the row that types nothing, which would otherwise still be on the first tab.
    tabs(w)->setCurrentTab(2);
    // Noted just before the click, because the click must leave the focus where it is.
    QWidget *focus = QApplication::focusWidget();
    const QStringList before = visibleState(w);

    QTest::mouseClick(ctl(w, "Label13"), Qt::LeftButton, {}, QPoint(4, 4));

    QCOMPARE(visibleState(w), before);
    QCOMPARE(QApplication::focusWidget(), focus);
    QVERIFY(program.messages.isEmpty());
    // The one lasting effect: the match is the working copy's selection.
    QString selected = ctl<RichTextBox>(w, "RichTextBox5")->textCursor().selectedText();
    // QTextCursor::selectedText() returns U+2029 where a paragraph ends. Turning it back into a
    // line feed lets the selection be compared with kHeader.
    selected.replace(QChar::ParagraphSeparator, u'\n');
    // When the edited header is empty or is not in the working copy, nothing may be selected.
    QCOMPARE(selected, found ? QString::fromUtf8(kHeader) : QString());
}

void TestMainWindow::tabsShowOnlyTheirControlsAndKeepValues()
{
    Program program;
    MainWindow *w = program.shown();
    QVERIFY(w);
    TabStrip *strip = tabs(w);
    // The row of tabs inside the strip. Mouse clicks go to this widget, while the arrow keys
    // further down go to the strip itself.
    auto *row = strip->findChild<QTabBar *>();
    QVERIFY(row);
    typeInto(w, "Text1", "a\\@b.test");
    typeInto(w, "Text9", "titel");
    typeInto(w, "RichTextBox2", "<p>v</p>");

    const QStringList neverShown = {"var", "var2", "RichTextBox5"};
    const QStringList shownByDefaults = {"Frame1", "Frame2", "RichTextBox3", "RichTextBox4"};
    // Checks every control on a tab page against the tab in view. A failed check leaves only this
    // lambda; it is still recorded as a failure, and the test goes on with its next step.
    auto checkTab = [&](int tab) {
        QCOMPARE(strip->currentTab(), tab);
        for (const auto &c : layout::kMainWindow.controls) {
            if (c.tab < 0)
                continue;
            const QString name = QLatin1String(c.name);
            // Frame1 stands for all four controls in `shownByDefaults`, since Command1 shows and
            // hides them together.
            const bool expected = c.tab == tab && !neverShown.contains(name) &&
                                  (!shownByDefaults.contains(name) || !ctl(w, "Frame1")->isHidden());
            QVERIFY2(ctl(w, name)->isVisible() == expected, c.name);
        }
    };

    // Tabs by mouse, then by the arrow keys on the strip.
    for (int tab : {1, 2, 0, 2}) {
        QTest::mouseClick(row, Qt::LeftButton, {}, row->tabRect(tab).center());
        checkTab(tab);
    }
    strip->setFocus(Qt::TabFocusReason);
    // Starts at tab 2. Left goes to 1 and 0, a third Left stays at 0 because the strip does not
    // wrap round, and Right goes to 1.
    for (auto [key, tab] : {std::pair{Qt::Key_Left, 1}, {Qt::Key_Left, 0}, {Qt::Key_Left, 0}, {Qt::Key_Right, 1}}) {
        QTest::keyClick(strip, key);
        checkTab(tab);
    }

    // Whatever the user clicks, the working copy and the two statements stay out of sight.
    for (const char *name : {"Check1", "Check3", "Check4", "Command1", "Label13", "Command2", "Check2", "Command1"}) {
        click(w, name);
        // The current tab is passed in, so this call checks only which controls are visible.
        // Command1 comes twice in the list, so the check runs with the defaults shown and with
        // them hidden.
        checkTab(strip->currentTab());
    }
    QCOMPARE(ctl<QLineEdit>(w, "Text1")->text(), QStringLiteral("a\\@b.test"));
    QCOMPARE(ctl<QLineEdit>(w, "Text9")->text(), QStringLiteral("titel"));
    QCOMPARE(boxText(w, "RichTextBox2"), QStringLiteral("<p>v</p>"));
    // The two statements must still read as designed after all these clicks, Save among them.
    QCOMPARE(ctl<QLineEdit>(w, "var")->text(), QString::fromUtf8(vantrel::designed::kVar));
    QCOMPARE(ctl<QLineEdit>(w, "var2")->text(), QString::fromUtf8(vantrel::designed::kVar2));
}

void TestMainWindow::tabStripCaptionsAndKeys()
{
    TabStrip strip(3);
    strip.resize(300, 200);
    QCOMPARE(strip.currentTab(), 0);
    strip.setTabCaption(0, "Recipient");
    strip.setTabCaption(1, "Properties");
    // A strip of three has tabs 0 to 2. Captions for 3 and -1 are ignored, and reading a tab
    // outside the range gives an empty text, as does tab 2, which was given no caption.
    strip.setTabCaption(3, "none");
    strip.setTabCaption(-1, "none");
    QCOMPARE(strip.tabCaption(0), QStringLiteral("Recipient"));
    QCOMPARE(strip.tabCaption(1), QStringLiteral("Properties"));
    QCOMPARE(strip.tabCaption(2), QString());
    QCOMPARE(strip.tabCaption(3), QString());
    QCOMPARE(strip.findChild<QTabBar *>()->tabText(0), QStringLiteral("Recipient"));

    strip.show();
    // Being on screen is enough here, as the keys are sent straight to the strip and need no
    // active window.
    QVERIFY(QTest::qWaitForWindowExposed(&strip));
    QSignalSpy changed(&strip, &TabStrip::currentChanged);
    for (int key : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Left})
        QTest::keyClick(&strip, Qt::Key(key));
    // Starting from 0, Right gives 1 and then 2, the third Right stays at 2 without a signal, and
    // Left gives 1. That makes three signals for four keys.
    QCOMPARE(strip.currentTab(), 1);
    QCOMPARE(changed.size(), 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(strip.page(i)->isVisible(), i == 1);
    // The pages cover the whole strip, so places count from its corner.
    QCOMPARE(strip.page(2)->geometry(), strip.rect());
    QVERIFY(!strip.page(3));

    // The main window's tab captions can be written before it is first shown.
    Program program;
    MainWindow *w = program.main();
    tabs(w)->setTabCaption(0, "Recipient");
    QVERIFY(program.shown());
    QCOMPARE(tabs(w)->findChild<QTabBar *>()->tabText(0), QStringLiteral("Recipient"));
    // At 15 twips to a pixel, 720 twips are 48 pixels, the most that the row of tabs may take from
    // the pages.
    QVERIFY(tabs(w)->tabRowHeight() <= toPixels(720));
}

// Supplies main() with a QApplication and runs the slots of the class. The class is declared in a
// source file, so the generated code for its Q_OBJECT has to be included at the end.
QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
