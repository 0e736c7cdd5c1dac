#pragma once

// Shared by the tests of the windows and of the lifecycle.

#include "ui/layout_tables.h"
#include "ui/platform/captions.h"
#include "ui/platform/message_box.h"
#include "ui/platform/rich_text_box.h"
#include "ui/platform/tab_strip.h"
#include "ui/platform/twips.h"
#include "ui/platform/window_registry.h"
#include "vantrel_data_files.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRadioButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <functional>

namespace vantrel::test {

// Collects every message the program shows, instead of a modal box.
class MessageLog {
public:
    MessageLog()
    {
        previous_ = ui::setMessageSink([this](QWidget *, const QString &text) {
            messages.append(text);
            if (onMessage)
                onMessage(text);
        });
    }
    ~MessageLog() { ui::setMessageSink(std::move(previous_)); }
    MessageLog(const MessageLog &) = delete;
    MessageLog &operator=(const MessageLog &) = delete;

    QStringList messages;
    std::function<void(const QString &)> onMessage;

private:
    ui::MessageSink previous_;
};

// A program folder of the test's own, with copies of the shipped data files (all of them
// unless named). A copy that fails stops the test program: every check after it would mislead.
class ProgramFolder {
public:
    explicit ProgramFolder(const QStringList &files = allDataFiles())
    {
        if (!dir_.isValid())
            qFatal("no temporary program folder");
        for (const QString &name : files)
            if (!QFile::copy(QStringLiteral(VANTREL_TEST_DATA_DIR "/") + name, path(name)))
                qFatal("cannot copy %s into the program folder", qPrintable(name));
    }
    static QStringList allDataFiles()
    {
        QStringList names;
        for (const char *name : kVantrelDataFiles)
            names << QString::fromLatin1(name);
        return names;
    }
    QString path() const { return dir_.path(); }
    QString path(const QString &name) const { return dir_.filePath(name); }
    void write(const QString &name, const QByteArray &bytes) const
    {
        QFile f(path(name));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    void remove(const QString &name) const { QFile::remove(path(name)); }

private:
    QTemporaryDir dir_;
};

// A program as a test runs it: a folder of its own, the messages shown and the registry
// of windows over the folder. The windows go first, then the sink, then the folder.
struct TestProgram {
    explicit TestProgram(const QStringList &files = ProgramFolder::allDataFiles()) : folder(files) {}
    ProgramFolder folder;
    MessageLog log;
    ui::WindowRegistry registry{folder.path()};
};

template <class T = QWidget> T *child(const QWidget *window, const char *name)
{
    return window->findChild<T *>(QString::fromLatin1(name));
}

// A click where a user clicks an option button: on its round indicator.
inline void clickOption(QWidget *option)
{
    auto *button = qobject_cast<QRadioButton *>(option);
    QVERIFY(button);
    QStyleOptionButton opt;
    opt.initFrom(button);
    const QRect indicator = button->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &opt, button);
    QTest::mouseClick(button, Qt::LeftButton, {}, indicator.center());
}

// The main window's tab strip.
inline ui::TabStrip *mainTabStrip(const QWidget *main)
{
    return child<ui::TabStrip>(main, ui::layout::kMainTabStripName);
}

// The help text as the help window holds it.
inline QString helpText(const QWidget *help) { return child<ui::RichTextBox>(help, "RichTextBox1")->text(); }

// How many top-level windows of that designer name exist, shown or not.
inline int topLevelCount(const char *windowName)
{
    int count = 0;
    for (const QWidget *w : QApplication::topLevelWidgets())
        count += w->objectName() == QLatin1String(windowName) ? 1 : 0;
    return count;
}

// Every control of the table stands in its container at its designed place and size.
inline void compareWithTable(const QWidget *window, const ui::layout::Window &table)
{
    QCOMPARE(window->objectName(), QString::fromLatin1(table.name));
    QCOMPARE(window->windowTitle(), QString::fromUtf8(table.caption));
    QCOMPARE(window->size(), ui::toPixels(table.clientWidth, table.clientHeight));
    for (const auto &designed : table.controls) {
        const QWidget *control = child(window, designed.name);
        QVERIFY2(control, designed.name);
        const QString container =
            control->parentWidget() == window ? window->objectName() : control->parentWidget()->objectName();
        QCOMPARE(container, QString::fromLatin1(designed.container));
        QCOMPARE(control->geometry(), ui::toPixels(designed.rect));
    }
}

} // namespace vantrel::test
