#include "ui/about_window.h"
#include "ui/help_window.h"
#include "ui/main_window.h"
#include "ui/platform/line_break_label.h"
#include "ui/platform/rich_text_box.h"
#include "ui/platform/tab_strip.h"
#include "ui/platform/window_registry.h"
#include "ui/startup_window.h"
#include "window_test_support.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextLayout>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <stdexcept>

using namespace vantrel;
using vantrel::test::child;
using vantrel::test::clickOption;
using vantrel::test::helpText;

namespace {

const QString kTemplatesMissing = QStringLiteral("Hoofdbestand niet gevonden!");
const QString kHelpMissing = QStringLiteral("Help database niet gevonden");
// The same messages once English is chosen.
const QString kTemplatesMissingInEnglish = QStringLiteral("Template file not found!");
const QString kHelpMissingInEnglish = QStringLiteral("Help file not found");
const QStringList kTemplateFiles = {"header.txt", "footer.txt", "mailer.cgi"};

QString tabCaption(const ui::MainWindow *main, qint16 tab) { return test::mainTabStrip(main)->tabCaption(tab); }

QString menuText(const ui::MainWindow *main, const char *name)
{
    if (auto *menu = child<QMenu>(main, name))
        return menu->menuAction()->text();
    return main->findChild<QAction *>(QString::fromLatin1(name))->text();
}

// The start-up window is gone: closed and no longer handed out.
void verifyStartupGone(ui::WindowRegistry &registry, const QPointer<ui::StartupWindow> &startup)
{
    QCOMPARE(registry.find<ui::StartupWindow>(), nullptr);
    QVERIFY(startup.isNull() || !startup->isVisible());
    QTRY_VERIFY(startup.isNull());
}

// Notes whether the start-up window was still open at the moment the main window showed.
class MainShownWatch : public QObject {
public:
    explicit MainShownWatch(ui::WindowRegistry &registry) : registry_(registry) { qApp->installEventFilter(this); }
    bool startupOpenWhenMainShown = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->objectName() == QLatin1String(ui::layout::kMainWindowName)) {
            auto *startup = registry_.find<ui::StartupWindow>();
            startupOpenWhenMainShown = startup && startup->isVisible();
        }
        return false;
    }

private:
    ui::WindowRegistry &registry_;
};

} // namespace

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void designedState();
    void promptStandsOnTwoLines_data();
    void promptStandsOnTwoLines();
    void focusOrder();
    void dutchOpenings_data();
    void dutchOpenings();
    void englishSwitchWritesEveryCaption();
    void englishLeavesTheRestAsDesigned();
    void helpAfterEnglishShowsTheHiddenWindowThenEnglishAnew();
    void templateMessageOnceWhicheverLanguage_data();
    void templateMessageOnceWhicheverLanguage();
    void helpMessageDuringEnglishStartupOnly();
    void bothMessagesInTheirOrder();
    void aFailureEndsTheChoice_data();
    void aFailureEndsTheChoice();
};

void TestStartup::designedState()
{
    test::TestProgram program;
    auto *startup = program.registry.show<ui::StartupWindow>();
    QVERIFY(QTest::qWaitForWindowExposed(startup));
    test::compareWithTable(startup, ui::layout::kStartupWindow);
    if (QTest::currentTestFailed())
        return;
    // A few places typed from the design in pixels, so that a slip in the table shows.
    QCOMPARE(startup->size(), QSize(312, 128));
    QCOMPARE(child(startup, "Image1")->geometry(), QRect(8, 16, 32, 32));
    QCOMPARE(child(startup, "Option3")->geometry(), QRect(80, 80, 105, 17));
    QCOMPARE(child(startup, "Command1")->geometry(), QRect(240, 104, 73, 25));
    QCOMPARE(ui::caption(child(startup, "Frame1")), QString());
    QCOMPARE(ui::caption(child(startup, "Option3")), QStringLiteral("English"));
    QCOMPARE(ui::caption(child(startup, "Option2")), QStringLiteral("Nederlands"));
    QCOMPARE(ui::caption(child(startup, "Command1")), QStringLiteral("Ok"));
    QVERIFY(!child<QRadioButton>(startup, "Option3")->isChecked());
    QVERIFY(child<QRadioButton>(startup, "Option2")->isChecked());
    auto *ok = child<QPushButton>(startup, "Command1");
    QVERIFY(!ok->isDefault() && !ok->autoDefault());
    QCOMPARE(child<QLabel>(startup, "Image1")->pixmap().size(), QSize(32, 32));

    const QString prompt = ui::caption(child(startup, "Label1"));
    QCOMPARE(prompt.size(), 81);
    QCOMPARE(prompt,
             QStringLiteral("What's your language?") + QString(39, u' ') + QStringLiteral("Welke taal spreekt u?"));

    // Opening the window runs none of its actions.
    QCoreApplication::processEvents();
    QCOMPARE(program.registry.find<ui::MainWindow>(), nullptr);
    QCOMPARE(program.registry.find<ui::HelpWindow>(), nullptr);
    QVERIFY(program.log.messages.isEmpty());
}

void TestStartup::promptStandsOnTwoLines_data()
{
    // A narrow face fits the English question, the blanks after it and the start of the Dutch
    // one on one line of the label's width: it joins them when the caption simply wraps. A
    // large wide face needs two lines for a question, so the prompt takes it smaller.
    QTest::addColumn<QString>("family"); // empty for the platform's default
    QTest::addColumn<int>("points");
    QTest::addColumn<bool>("joinsWhenWrapped");
    // The faces of the packages the build installs must be there; another is tried where the
    // machine has it (Wine, for one, does not offer DejaVu Sans Condensed by that name).
    QTest::addColumn<bool>("mayBeMissing");
    QTest::newRow("default face") << QString() << 0 << false << false;
    QTest::newRow("narrow: Liberation Sans Narrow, 9 pt") << "Liberation Sans Narrow" << 9 << true << false;
    QTest::newRow("narrow: DejaVu Sans Condensed, 6 pt") << "DejaVu Sans Condensed" << 6 << true << true;
    QTest::newRow("wide: DejaVu Sans Mono, 9 pt") << "DejaVu Sans Mono" << 9 << false << false;
    QTest::newRow("wide and large: DejaVu Sans Mono, 14 pt") << "DejaVu Sans Mono" << 14 << false << false;
}

void TestStartup::promptStandsOnTwoLines()
{
    QFETCH(QString, family);
    QFETCH(int, points);
    QFETCH(bool, joinsWhenWrapped);
    QFETCH(bool, mayBeMissing);
    const QFont applicationFont = QApplication::font();
    const auto restore = qScopeGuard([&] { QApplication::setFont(applicationFont); });
    if (!family.isEmpty()) {
        const QFont face(family, points);
        if (mayBeMissing && QFontInfo(face).family() != family)
            QSKIP("this face is not installed here");
        QCOMPARE(QFontInfo(face).family(), family);
        QApplication::setFont(face);
    }
    ui::WindowRegistry registry(QDir::tempPath());
    auto *startup = registry.show<ui::StartupWindow>();
    QVERIFY(QTest::qWaitForWindowExposed(startup));
    auto *label = child<ui::LineBreakLabel>(startup, "Label1");
    QVERIFY(label);
    const QString designed = QString::fromUtf8(ui::layout::kStartupWindow.control("Label1").text);
    const QStringList questions = {"What's your language?", "Welke taal spreekt u?"};

    // The face is what the row is about: simply wrapped, the caption would join the questions or not.
    QTextLayout wrapped(designed, label->font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    wrapped.setTextOption(option);
    wrapped.beginLayout();
    QTextLine first = wrapped.createLine();
    first.setLineWidth(label->contentsRect().width());
    wrapped.endLayout();
    QCOMPARE(designed.mid(first.textStart(), first.textLength()).contains(u"Welke"), joinsWhenWrapped);

    // The caption stays as designed; the questions stand one per line, inside the label.
    QCOMPARE(ui::caption(label), designed);
    QCOMPARE(label->shownLines(), questions);
    QVERIFY2(label->shownHeight() <= label->height(), qPrintable(QString::number(label->shownHeight())));

    // As painted: two rows of ink, each as wide as its question.
    const QImage image = label->grab().toImage();
    QList<std::pair<int, int>> rows; // first and last line of pixels of each row of ink
    QList<int> rightEdges;
    for (int y = 0; y < image.height(); ++y) {
        int right = -1;
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                right = x;
        if (right < 0)
            continue;
        if (rows.isEmpty() || rows.back().second != y - 1) {
            rows.append({y, y});
            rightEdges.append(right);
        } else {
            rows.back().second = y;
            rightEdges.back() = std::max(rightEdges.back(), right);
        }
    }
    QCOMPARE(rows.size(), 2);
    const QFontMetrics metrics(label->font());
    for (int i = 0; i < 2; ++i) {
        const int width = metrics.horizontalAdvance(questions[i]);
        QVERIFY2(std::abs(rightEdges[i] + 1 - width) <= 4,
                 qPrintable(QStringLiteral("%1: ink to %2, text %3").arg(questions[i]).arg(rightEdges[i]).arg(width)));
    }
}

void TestStartup::focusOrder()
{
    ui::WindowRegistry registry(QDir::tempPath());
    auto *startup = registry.show<ui::StartupWindow>();
    QVERIFY(QTest::qWaitForWindowActive(startup));
    // The designed order of the chain. (Of a group of option buttons Qt lets Tab stop
    // at one only, so it moves TabFocus among them: count every control that takes focus.)
    QStringList chain;
    QWidget *w = child(startup, "Option3");
    do {
        if (w->focusPolicy() != Qt::NoFocus)
            chain << w->objectName();
        w = w->nextInFocusChain();
    } while (w != child(startup, "Option3"));
    QCOMPARE(chain.join(u' '), QStringLiteral("Option3 Option2 Command1"));
    for (const char *name : {"Frame1", "Image1", "Label1"})
        QCOMPARE(child(startup, name)->focusPolicy(), Qt::NoFocus);

    // Walked with Tab, the two options are one stop, as a group of option buttons is.
    child(startup, "Command1")->setFocus();
    QTRY_COMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("Command1"));
    for (Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
        QTest::keyClick(QApplication::focusWidget(), key);
        QVERIFY(qobject_cast<QRadioButton *>(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), key);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("Command1"));
    }
    // Moving the focus acted on nothing.
    QCOMPARE(registry.find<ui::MainWindow>(), nullptr);
    QVERIFY(child<QRadioButton>(startup, "Option2")->isChecked());
}

void TestStartup::dutchOpenings_data()
{
    QTest::addColumn<QString>("clicked");
    QTest::newRow("Ok untouched") << "Command1";
    QTest::newRow("Nederlands") << "Option2";
}

void TestStartup::dutchOpenings()
{
    QFETCH(QString, clicked);
    test::TestProgram program;
    QPointer<ui::StartupWindow> startup = program.registry.show<ui::StartupWindow>();
    QCOMPARE(program.registry.find<ui::MainWindow>(), nullptr);

    MainShownWatch watch(program.registry);
    auto *target = child(startup, clicked.toLatin1().constData());
    if (clicked == u"Option2")
        clickOption(target);
    else
        QTest::mouseClick(target, Qt::LeftButton);

    auto *main = program.registry.find<ui::MainWindow>();
    QVERIFY(main);
    QVERIFY(main->isVisible());
    QVERIFY2(watch.startupOpenWhenMainShown, "the start-up window closes after the main window is shown");
    verifyStartupGone(program.registry, startup);
    QCOMPARE(tabCaption(main, 0), QStringLiteral("Ontvanger"));
    QCOMPARE(tabCaption(main, 1), QStringLiteral("Eigenschappen"));
    QCOMPARE(ui::caption(child(main, "Command2")), QStringLiteral("Opslaan"));
    QCOMPARE(ui::caption(child(main, "Label4")), QStringLiteral("Bedankbericht:"));
    QCOMPARE(ui::caption(child(main, "Command1")), QStringLiteral("Standaard >>"));
    QCOMPARE(program.registry.find<ui::HelpWindow>(), nullptr);
    QVERIFY(program.log.messages.isEmpty());
}

void TestStartup::englishSwitchWritesEveryCaption()
{
    test::TestProgram program;
    QPointer<ui::StartupWindow> startup = program.registry.show<ui::StartupWindow>();
    MainShownWatch watch(program.registry);
    clickOption(child(startup, "Option3"));

    auto *main = program.registry.find<ui::MainWindow>();
    auto *help = program.registry.find<ui::HelpWindow>();
    QVERIFY(main && help);
    QVERIFY(main->isVisible());
    QVERIFY(watch.startupOpenWhenMainShown);
    QVERIFY(!help->isVisible());
    verifyStartupGone(program.registry, startup);
    QVERIFY(program.log.messages.isEmpty());

    // Every row with an English caption reached its control; every other kept its Dutch.
    for (const auto &[window, table] :
         {std::pair<const QWidget *, const ui::layout::Window &>{main, ui::layout::kMainWindow},
          {help, ui::layout::kHelpWindow}})
        for (const auto &row : table.controls)
            if (row.kind != ui::layout::Kind::Field && row.kind != ui::layout::Kind::TextBox && !row.facts.explains)
                QCOMPARE(ui::caption(child(window, row.name)),
                         QString::fromUtf8(row.facts.english ? row.facts.english : row.text));
    for (std::size_t i = 0; i < ui::layout::kMainWindow.tabs.size(); ++i) {
        const auto &tab = ui::layout::kMainWindow.tabs[i];
        QCOMPARE(tabCaption(main, qint16(i)), QString::fromUtf8(tab.english ? tab.english : tab.text));
    }
    // What the user reads, spelled out.
    QCOMPARE(tabCaption(main, 0), QStringLiteral("Recipient"));
    QCOMPARE(tabCaption(main, 1), QStringLiteral("Properties"));
    QCOMPARE(ui::caption(child(main, "Command2")), QStringLiteral("Save"));
    QCOMPARE(ui::caption(child(main, "Label4")), QStringLiteral("Thanks message:"));
    QCOMPARE(ui::caption(child(main, "Label11")), QStringLiteral("Thanks message:"));
    QCOMPARE(ui::caption(child(main, "Label15")), QStringLiteral("Don't forget the \\ before the @!"));
    QCOMPARE(ui::caption(child(main, "Command1")), QStringLiteral("Standard >>"));
    QCOMPARE(ui::caption(child(help, "Command2")), QStringLiteral("Print"));
    QCOMPARE(ui::caption(child(help, "Command1")), QStringLiteral("Exit"));
    QCOMPARE(ui::caption(child(help, "Label1")), QStringLiteral("If you need help, you can get that here"));
    // The hidden help window already holds its text.
    QVERIFY(!helpText(help).isEmpty());
}

void TestStartup::englishLeavesTheRestAsDesigned()
{
    test::TestProgram program;
    clickOption(child(program.registry.show<ui::StartupWindow>(), "Option3"));
    auto *main = program.registry.find<ui::MainWindow>();
    auto *help = program.registry.find<ui::HelpWindow>();
    QVERIFY(main && help);

    QCOMPARE(main->windowTitle(), QString::fromUtf8(ui::layout::kMainWindow.caption));
    QCOMPARE(tabCaption(main, 2), QStringLiteral("HTML"));
    const std::pair<const char *, const char *> kept[] = {{"Check2", "Reply"},
                                                          {"Label7", "Mail prog:"},
                                                          {"Label8", "Homepage:"},
                                                          {"Label13", "Header:"},
                                                          {"Label14", "Footer:"}};
    for (const auto &[name, text] : kept)
        QCOMPARE(ui::caption(child(main, name)), QString::fromLatin1(text));
    const std::pair<const char *, const char *> menus[] = {
        {"miCGI_01", "&CGI"}, {"miInfo", "Info"}, {"miExit", "Exit"}, {"miHelp", "&Help"}};
    for (const auto &[name, text] : menus)
        QCOMPARE(menuText(main, name), QString::fromLatin1(text));
    // The fields show the English defaults where the settings table has them, the rest as
    // designed; the served form's message box takes the name the required fields give it.
    QCOMPARE(child<QLineEdit>(main, "Text4")->text(), QStringLiteral("Your e-mail has been sent!"));
    QCOMPARE(child<QLineEdit>(main, "Text12")->text(), QStringLiteral("email,message"));
    QCOMPARE(child<QLineEdit>(main, "Text7")->text(), QStringLiteral("/usr/sbin/sendmail"));
    QCOMPARE(help->windowTitle(), QStringLiteral("Help"));
    QCOMPARE(ui::caption(child(help, "Frame1")), QStringLiteral("Vantrel help"));
    // The about window, made after the switch, speaks English; its name and button stay.
    main->findChild<QAction *>(QStringLiteral("miInfo"))->trigger();
    auto *about = program.registry.find<ui::AboutWindow>();
    QVERIFY(about && about->isVisible());
    QCOMPARE(about->windowTitle(), QStringLiteral("Information"));
    QCOMPARE(ui::caption(child(about, "Command1")), QStringLiteral("Ok"));
    QCOMPARE(ui::caption(child(about, "Label1")), QStringLiteral("Vantrel"));
}

void TestStartup::helpAfterEnglishShowsTheHiddenWindowThenEnglishAnew()
{
    test::TestProgram program;
    program.folder.write("readme.txt", "read at start-up\n");
    clickOption(child(program.registry.show<ui::StartupWindow>(), "Option3"));
    auto *main = program.registry.find<ui::MainWindow>();
    QPointer<ui::HelpWindow> hidden = program.registry.find<ui::HelpWindow>();
    QVERIFY(main && hidden);

    program.folder.write("readme.txt", "read again\n");
    main->findChild<QAction *>(QStringLiteral("miHelp"))->trigger();
    QCOMPARE(program.registry.find<ui::HelpWindow>(), hidden.data());
    QVERIFY(hidden->isVisible());
    QCOMPARE(ui::caption(child(hidden, "Command2")), QStringLiteral("Print"));
    QCOMPARE(helpText(hidden), QStringLiteral("read at start-up\n"));

    QTest::mouseClick(child(hidden, "Command1"), Qt::LeftButton);
    main->findChild<QAction *>(QStringLiteral("miHelp"))->trigger();
    auto *fresh = program.registry.find<ui::HelpWindow>();
    QVERIFY(fresh && fresh->isVisible());
    // Made anew, it reads the file again and keeps the language the author chose.
    QCOMPARE(ui::caption(child(fresh, "Command2")), QStringLiteral("Print"));
    QCOMPARE(ui::caption(child(fresh, "Command1")), QStringLiteral("Exit"));
    QCOMPARE(ui::caption(child(fresh, "Label1")), QStringLiteral("If you need help, you can get that here"));
    QCOMPARE(helpText(fresh), QStringLiteral("read again\n"));
    // The main window keeps its English for the rest of the run.
    QCOMPARE(ui::caption(child(main, "Command2")), QStringLiteral("Save"));
    QVERIFY(program.log.messages.isEmpty());
}

void TestStartup::templateMessageOnceWhicheverLanguage_data()
{
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<QString>("tab0");
    QTest::addColumn<QString>("message");
    QTest::newRow("Ok") << "Command1"
                        << "Ontvanger" << kTemplatesMissing;
    QTest::newRow("Nederlands") << "Option2"
                                << "Ontvanger" << kTemplatesMissing;
    QTest::newRow("English") << "Option3"
                             << "Recipient" << kTemplatesMissingInEnglish;
}

void TestStartup::templateMessageOnceWhicheverLanguage()
{
    QFETCH(QString, clicked);
    QFETCH(QString, tab0);
    QFETCH(QString, message);
    test::TestProgram program({"readme.txt"});
    QString captionAtMessage;
    bool mainShownAtMessage = true;
    program.log.onMessage = [&](const QString &) {
        auto *main = program.registry.find<ui::MainWindow>();
        mainShownAtMessage = main && main->isVisible();
        captionAtMessage = main ? tabCaption(main, 0) : QString();
    };
    QPointer<ui::StartupWindow> startup = program.registry.show<ui::StartupWindow>();
    auto *target = child(startup, clicked.toLatin1().constData());
    if (clicked.startsWith(u"Option"))
        clickOption(target);
    else
        QTest::mouseClick(target, Qt::LeftButton);

    QCOMPARE(program.log.messages, QStringList{message});
    QVERIFY(!mainShownAtMessage);
    QCOMPARE(captionAtMessage, QStringLiteral("Ontvanger")); // before any caption is written
    auto *main = program.registry.find<ui::MainWindow>();
    QVERIFY(main && main->isVisible());
    QCOMPARE(tabCaption(main, 0), tab0);
    verifyStartupGone(program.registry, startup);
}

void TestStartup::helpMessageDuringEnglishStartupOnly()
{
    test::TestProgram program(kTemplateFiles);
    QString mainCommand1, helpCommand2;
    bool mainShownAtMessage = true;
    program.log.onMessage = [&](const QString &) {
        auto *main = program.registry.find<ui::MainWindow>();
        mainShownAtMessage = main->isVisible();
        mainCommand1 = ui::caption(child(main, "Command1"));
        helpCommand2 = ui::caption(child(program.registry.find<ui::HelpWindow>(), "Command2"));
    };
    clickOption(child(program.registry.show<ui::StartupWindow>(), "Option3"));
    QCOMPARE(program.log.messages, QStringList{kHelpMissingInEnglish});
    // Step 21 creates the help window: the main window's rows are written, the help
    // window's not yet, and nothing is shown.
    QVERIFY(!mainShownAtMessage);
    QCOMPARE(mainCommand1, QStringLiteral("Standard >>"));
    QCOMPARE(helpCommand2, QStringLiteral("Afdrukken"));

    auto *main = program.registry.find<ui::MainWindow>();
    QVERIFY(main && main->isVisible());
    main->findChild<QAction *>(QStringLiteral("miHelp"))->trigger();
    auto *help = program.registry.find<ui::HelpWindow>();
    QVERIFY(help->isVisible());
    QCOMPARE(program.log.messages.size(), 1);
    QCOMPARE(helpText(help), QString());
    QCOMPARE(ui::caption(child(help, "Command2")), QStringLiteral("Print"));
}

void TestStartup::bothMessagesInTheirOrder()
{
    test::TestProgram program(QStringList{});
    clickOption(child(program.registry.show<ui::StartupWindow>(), "Option3"));
    QCOMPARE(program.log.messages, (QStringList{kTemplatesMissingInEnglish, kHelpMissingInEnglish}));
    auto *main = program.registry.find<ui::MainWindow>();
    QVERIFY(main && main->isVisible());
    QCOMPARE(ui::caption(child(main, "Command2")), QStringLiteral("Save"));
}

void TestStartup::aFailureEndsTheChoice_data()
{
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<bool>("outOfMemory"); // else a fault of the program
    for (const char *clicked : {"Option3", "Command1"}) {
        QTest::addRow("%s, out of memory", clicked) << clicked << true;
        QTest::addRow("%s, a fault of the program", clicked) << clicked << false;
    }
}

void TestStartup::aFailureEndsTheChoice()
{
    // A message box fails while the choice opens the windows: in English the help window's
    // (step 21 of the switch), in Dutch the main window's.
    QFETCH(QString, clicked);
    QFETCH(bool, outOfMemory);
    const bool english = clicked == u"Option3";
    test::TestProgram program(english ? kTemplateFiles : QStringList{});
    program.log.onMessage = [outOfMemory](const QString &) {
        if (outOfMemory)
            throw std::bad_alloc();
        throw std::logic_error("a fault of the program");
    };
    QPointer<ui::StartupWindow> startup = program.registry.show<ui::StartupWindow>();
    auto *target = child(startup, clicked.toLatin1().constData());
    bool thrown = false;
    try {
        if (english)
            clickOption(target);
        else
            QTest::mouseClick(target, Qt::LeftButton);
    } catch (const std::logic_error &) {
        thrown = true;
    }
    // Running out of memory ends the choice without a word; a fault goes on up, loud.
    QCOMPARE(thrown, !outOfMemory);

    QCOMPARE(program.log.messages, QStringList{english ? kHelpMissingInEnglish : kTemplatesMissing});
    QVERIFY(startup && startup->isVisible());
    QCOMPARE(program.registry.find<ui::StartupWindow>(), startup.data());
    auto *main = program.registry.find<ui::MainWindow>();
    QVERIFY(main && !main->isVisible());
    if (!english) {
        QCOMPARE(program.registry.find<ui::HelpWindow>(), nullptr);
        return;
    }
    auto *help = program.registry.find<ui::HelpWindow>();
    QVERIFY(help && !help->isVisible());
    // What was written before the failure stays written.
    QCOMPARE(ui::caption(child(main, "Command1")), QStringLiteral("Standard >>"));
    QCOMPARE(ui::caption(child(help, "Command2")), QStringLiteral("Afdrukken"));
}

QTEST_MAIN(TestStartup)
#include "test_startup.moc"
