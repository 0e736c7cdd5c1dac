// The main window as a desktop shows it: framed by a real window manager, every designed
// control on it lies in the client area below the menu bar and is seen whole on the screen.
// Run by on_window_manager.sh on a real platform (xcb, or Windows under Wine).
#include "ui/layout_tables.h"
#include "ui/main_window.h"
#include "ui/platform/window_registry.h"
#include "window_test_support.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMenuBar>
#include <QScreen>

#include <string_view>

using namespace vantrel;

namespace {

// Whether two pictures of a control agree along its edges, `width` pixels in from each: a
// control cut off by the window or covered by its frame or menu bar differs there. Inside,
// text may be smoothed differently on the screen than in a picture of the widget (Windows).
bool edgesAgree(const QImage &a, const QImage &b, int width)
{
    if (a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const bool edge = x < width || y < width || x >= a.width() - width || y >= a.height() - width;
            if (edge && a.pixel(x, y) != b.pixel(x, y))
                return false;
        }
    return true;
}

} // namespace

class TestWholeWindow : public QObject {
    Q_OBJECT
private slots:
    void everyControlIsSeenWhole_data();
    void everyControlIsSeenWhole();
};

void TestWholeWindow::everyControlIsSeenWhole_data()
{
    QTest::addColumn<bool>("english");
    QTest::newRow("Dutch") << false;
    QTest::newRow("English") << true;
}

void TestWholeWindow::everyControlIsSeenWhole()
{
    QFETCH(bool, english);
    test::TestProgram program;
    auto *main = program.registry.touch<ui::MainWindow>();
    if (english)
        main->writeEnglishCaptions();
    program.registry.show<ui::MainWindow>();
    QVERIFY(QTest::qWaitForWindowExposed(main));
    // The window manager frames the window and may move it once more: wait until it holds still.
    QRect placed;
    for (int i = 0; i < 40 && placed != main->frameGeometry(); ++i) {
        placed = main->frameGeometry();
        QTest::qWait(100);
    }

    QWidget *client = main->centralWidget();
    const QRect clientOnScreen(client->mapToGlobal(QPoint(0, 0)), client->size());
    const QRect menuOnScreen(main->menuBar()->mapToGlobal(QPoint(0, 0)), main->menuBar()->size());
    QVERIFY2(menuOnScreen.bottom() < clientOnScreen.top(), "the menu bar takes part of the client area");
    QVERIFY(main->geometry().contains(clientOnScreen));
    QVERIFY(main->screen()->geometry().contains(main->frameGeometry()));

    const QImage screen = main->screen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    // The client area as it paints itself, whole, whatever the window shows of it; controls
    // see through to its white where they paint nothing of their own.
    const QImage paintedClient = client->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int checked = 0;
    for (const auto &row : ui::layout::kMainWindow.controls) {
        if (row.container != std::string_view(ui::layout::kMainWindowName))
            continue;
        QWidget *control = test::child(main, row.name);
        QVERIFY2(control && control->isVisible(), row.name);
        QVERIFY2(client->rect().contains(control->geometry()), row.name);
        // What the screen shows along the control's edges is what the client area paints there.
        const QRect onScreen(control->mapToGlobal(QPoint(0, 0)), control->size());
        const QImage painted = paintedClient.copy(control->geometry());
        const QImage seen = screen.copy(onScreen.translated(-main->screen()->geometry().topLeft()));
        if (!edgesAgree(seen, painted, 3)) {
            const QString saved = QDir::temp().filePath(QStringLiteral("whole-window-%1-").arg(row.name));
            seen.save(saved + QStringLiteral("seen.png"));
            painted.save(saved + QStringLiteral("painted.png"));
            QFAIL(qPrintable(QStringLiteral("%1 is not seen as painted: see %2*.png").arg(row.name, saved)));
        }
        ++checked;
    }
    // The banner, the tab strip and Save.
    QCOMPARE(checked, 3);
}

QTEST_MAIN(TestWholeWindow)
#include "test_whole_window.moc"
