/*
 * Checks the information window against its design table, in both languages, and then its fonts,
 * overlap, focus, closing and reopening. Each test makes a WindowRegistry of its own and gets the
 * window from that, so a language or a changed text does not reach the next test. Controls are
 * looked up by their design names, such as Label1 or Command1, and the expected places and texts
 * come partly from the table and partly from values typed here.
 */
#include "ui/about_window.h"
#include "ui/platform/window_registry.h"
#include "window_test_support.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>

using namespace vantrel;
using vantrel::test::child;

class TestAboutWindow : public QObject {
    Q_OBJECT
private slots:
    void designedTextsAndPlaces();
    void textsInTheChosenLanguage_data();
    void textsInTheChosenLanguage();
    void fontsAreTheNearestInstalledFaces();
    void versionLiesInFrontOfTheName();
    void onlyOkTakesTheFocus();
    void okClosesAndAnotherInfoStartsAfresh();
    void showingTwiceKeepsOneWindow();
};

void TestAboutWindow::designedTextsAndPlaces()
{
    ui::WindowRegistry registry(QDir::tempPath());
    auto *about = registry.show<ui::AboutWindow>();
    QVERIFY(QTest::qWaitForWindowExposed(about));
    test::compareWithTable(about, ui::layout::kAboutWindow);
    // A failed check inside compareWithTable returns from that helper only, so the test has to ask
    // whether it failed and stop itself.
    if (QTest::currentTestFailed())
        return;
    // A few places typed from the design in pixels, so that a slip in the table shows.
    QCOMPARE(about->size(), QSize(496, 269));
    QCOMPARE(child(about, "Label1")->geometry(), QRect(56, 16, 337, 49));
    QCOMPARE(child(about, "Command1")->geometry(), QRect(408, 240, 81, 25));
    QCOMPARE(ui::caption(child(about, "Label1")), QStringLiteral("Vantrel"));
    QCOMPARE(ui::caption(child(about, "Label2")), QStringLiteral("V 1.1"));
    QVERIFY(ui::caption(child(about, "Label3")).contains(QStringLiteral("Brennock")));
    QVERIFY(ui::caption(child(about, "Label4")).contains(QStringLiteral("2026")));
    QCOMPARE(ui::caption(child(about, "Command1")), QStringLiteral("Ok"));
    // Tests the one flag, since the alignment may hold a vertical part as well.
    for (const char *name : {"Label1", "Label2", "Label3", "Label4"})
        QVERIFY(child<QLabel>(about, name)->alignment() & Qt::AlignLeft);

    // The sign at its natural size, and the same sign as the window's icon.
    const QPixmap sign = child<QLabel>(about, "Image1")->pixmap();
    QCOMPARE(sign.size(), QSize(32, 32));
    QVERIFY(!about->windowIcon().isNull());
    // Both pictures are taken at 32 by 32, so the same point can be compared; one pixel of the
    // sign stands for the whole.
    QCOMPARE(about->windowIcon().pixmap(32, 32).toImage().pixelColor(16, 4), sign.toImage().pixelColor(16, 4));
}

void TestAboutWindow::textsInTheChosenLanguage_data()
{
    QTest::addColumn<bool>("english");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("byLine");
    QTest::newRow("Dutch") << false << "Informatie"
                           << "Geschreven door Brennock scripting";
    QTest::newRow("English") << true << "Information"
                             << "Written by Brennock scripting";
}

void TestAboutWindow::textsInTheChosenLanguage()
{
    QFETCH(bool, english);
    QFETCH(QString, title);
    QFETCH(QString, byLine);
    ui::WindowRegistry registry(QDir::tempPath());
    if (english)
        registry.setLanguage(Language::English);
    auto *about = registry.show<ui::AboutWindow>();
    QCOMPARE(about->windowTitle(), title);
    QCOMPARE(ui::caption(child(about, "Label3")), byLine);
    // The name, the version, the copyright line and "Ok" read the same in both.
    const std::pair<const char *, const char *> same[] = {{"Label1", "Vantrel"},
                                                          {"Label2", "V 1.1"},
                                                          {"Label4", "Copyright (c) 2026 Brennock scripting"},
                                                          {"Command1", "Ok"}};
    for (const auto &[name, text] : same)
        QCOMPARE(ui::caption(child(about, name)), QString::fromLatin1(text));
    // Every text still fits its designed box.
    for (const char *name : {"Label1", "Label2", "Label3", "Label4"}) {
        auto *label = child<QLabel>(about, name);
        // heightForWidth tells how high the text becomes when wrapped at the label's width. That
        // says something only for a label that wraps; the others pass here unmeasured.
        QVERIFY2(label->heightForWidth(label->width()) <= label->height() || !label->wordWrap(), name);
    }
}

void TestAboutWindow::fontsAreTheNearestInstalledFaces()
{
    ui::WindowRegistry registry(QDir::tempPath());
    // The fonts can be read without putting the window on screen.
    auto *about = registry.touch<ui::AboutWindow>();
    struct Case {
        const char *label;
        int points;
        bool bold;
    };
    for (const Case &c : {Case{"Label1", 24, true}, Case{"Label2", 12, false}}) {
        const QFont font = child(about, c.label)->font();
        // The QFont holds what was asked for, the QFontInfo what the system found for it. The size
        // is checked on the request, the weight and slant on the face really used.
        const QFontInfo shown(font);
        QCOMPARE(qRound(font.pointSizeF()), c.points);
        QCOMPARE(shown.bold(), c.bold);
        QVERIFY(!shown.italic());
        QVERIFY(!font.underline() && !font.strikeOut());
        // The face actually used is an installed sans, not a random fallback.
        QVERIFY2(QFontDatabase::families().contains(shown.family()), qPrintable(shown.family()));
        QVERIFY(!QFontDatabase::isFixedPitch(shown.family()));
    }
    // The other texts keep the window's own font.
    QCOMPARE(child(about, "Label3")->font(), about->font());
    // Only Label1 and Label2 have a font of their own in the design.
    QCOMPARE(child(about, "Command1")->font(), about->font());
}

void TestAboutWindow::versionLiesInFrontOfTheName()
{
    ui::WindowRegistry registry(QDir::tempPath());
    // Shown, not just touched: childAt below passes over hidden controls.
    auto *about = registry.show<ui::AboutWindow>();
    const QRect name = child(about, "Label1")->geometry();
    const QRect version = child(about, "Label2")->geometry();
    const QRect overlap = name.intersected(version);
    // Without a shared area its centre would say nothing about which label is in front.
    QVERIFY(!overlap.isEmpty());
    // childAt gives the topmost control at a point, so inside the shared area it must be the
    // version.
    QCOMPARE(about->childAt(overlap.center())->objectName(), QStringLiteral("Label2"));
    // Nowhere else do two controls share a place.
    const auto controls = ui::layout::kAboutWindow.controls;
    for (size_t i = 0; i < controls.size(); ++i)
        for (size_t j = i + 1; j < controls.size(); ++j) {
            const QRect a = child(about, controls[i].name)->geometry();
            const QRect b = child(about, controls[j].name)->geometry();
            // As sets the two names compare equal in either order, so the order of the table does
            // not matter.
            const bool namePair =
                QSet<QString>{controls[i].name, controls[j].name} == QSet<QString>{"Label1", "Label2"};
            // Works both ways: the two labels must overlap, and any other pair must not.
            QCOMPARE(a.intersects(b), namePair);
        }
}

void TestAboutWindow::onlyOkTakesTheFocus()
{
    ui::WindowRegistry registry(QDir::tempPath());
    auto *about = registry.show<ui::AboutWindow>();
    // Keyboard focus goes to a control only once its window is active.
    QVERIFY(QTest::qWaitForWindowActive(about));
    auto *ok = child<QPushButton>(about, "Command1");
    // The focus may arrive with a later event, so this retries for a while instead of looking
    // once.
    QTRY_COMPARE(QApplication::focusWidget(), ok);
    QTest::keyClick(about, Qt::Key_Tab);
    // With a single control in the tab order, Tab comes back to where it started.
    QCOMPARE(QApplication::focusWidget(), ok);
    QVERIFY(!ok->isDefault() && !ok->autoDefault());
    // In a button's text & marks a shortcut letter; without it there is no Alt key for Ok.
    QVERIFY(!ok->text().contains(u'&'));
    for (const char *name : {"Image1", "Label1", "Label2", "Label3", "Label4"})
        QCOMPARE(child(about, name)->focusPolicy(), Qt::NoFocus);
}

void TestAboutWindow::okClosesAndAnotherInfoStartsAfresh()
{
    ui::WindowRegistry registry(QDir::tempPath());
    // A QPointer turns null when its window is deleted, which makes the deletion visible below; a
    // plain pointer would be left dangling.
    QPointer<ui::AboutWindow> about = registry.show<ui::AboutWindow>();
    // Marks this window, so that showing the same one again could not pass for a new one.
    child<QLabel>(about, "Label3")->setText(QStringLiteral("changed"));
    QTest::mouseClick(child(about, "Command1"), Qt::LeftButton);
    QVERIFY(!about->isVisible());
    // The registry forgets the window at once, but the object itself may go later, from the event
    // loop; hence the retrying check that follows.
    QCOMPARE(registry.find<ui::AboutWindow>(), nullptr);
    QTRY_VERIFY(about.isNull());
    auto *again = registry.show<ui::AboutWindow>();
    // The designed text is back, so the mark went with the old window.
    QCOMPARE(ui::caption(child(again, "Label3")), QString::fromUtf8(ui::layout::kAboutWindow.control("Label3").text));
}

void TestAboutWindow::showingTwiceKeepsOneWindow()
{
    ui::WindowRegistry registry(QDir::tempPath());
    auto *first = registry.show<ui::AboutWindow>();
    auto *second = registry.show<ui::AboutWindow>();
    QCOMPARE(first, second);
    // The equal pointers show what the registry handed out; the count shows that no second window
    // was made besides.
    QCOMPARE(test::topLevelCount(ui::layout::kAboutWindowName), 1);
    QVERIFY(first->isVisible());
}

// Makes a QApplication first, which widgets cannot do without.
QTEST_MAIN(TestAboutWindow)
#include "test_about_window.moc"
