// Writes a script the way a web author does: the main window is opened on a program
// folder, its fields are typed into, its check boxes clicked, and "Opslaan" pressed.
//   e2e_save_through_window PROGRAM_FOLDER [Name=value ...]
// Name is a control's objectName: a text box (TextN) gets its text replaced by typing,
// a check box (CheckN) is clicked when its state differs from the value (0 or 1).
// Steps run in the given order, so a reply field is typed after "Reply" enables it.
// On success prints the saved path; any surprise is printed and exits non-zero.
#include "generator/messages.h"
#include "ui/main_window.h"
#include "ui/platform/message_box.h"
#include "ui/platform/window_registry.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include <cstdio>

namespace {

int fail(const QString &why)
{
    std::fprintf(stderr, "%s\n", why.toUtf8().constData());
    return 1;
}

// Brings a control's tab to the front, by clicking it as a user would.
void revealTab(QWidget *window, QWidget *control)
{
    if (control->isVisible())
        return;
    for (auto *bar : window->findChildren<QTabBar *>()) {
        for (int i = 0; i < bar->count(); ++i) {
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
            if (control->isVisible())
                return;
        }
    }
}

// Types text key by key. Qt Test maps only ASCII to keys; other characters arrive as a key
// event that carries just their text, as an input method would deliver them.
void typeText(QWidget *w, const QString &text)
{
    for (const char32_t cp : text.toUcs4()) {
        if (cp >= 0x20 && cp < 0x7f)
            QTest::keyClick(w, static_cast<char>(cp));
        else
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString::fromUcs4(&cp, 1), Qt::NoModifier);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2)
        return fail("usage: e2e_save_through_window PROGRAM_FOLDER [Name=value ...]");
    const QString folder = QDir(args.at(1)).absolutePath();

    QStringList messages;
    vantrel::ui::setMessageSink([&](QWidget *, const QString &text) { messages << text; });

    vantrel::ui::WindowRegistry registry(folder);
    auto *window = registry.show<vantrel::ui::MainWindow>();
    if (!messages.isEmpty())
        return fail("opening the window said: " + messages.join(" | "));

    for (int i = 2; i < args.size(); ++i) {
        const QString &step = args.at(i);
        const auto eq = step.indexOf('=');
        const QString name = step.left(eq);
        const QString value = eq < 0 ? QString() : step.mid(eq + 1);
        auto *control = window->findChild<QWidget *>(name);
        if (!control)
            return fail("no control named " + name);
        revealTab(window, control);
        if (auto *edit = qobject_cast<QLineEdit *>(control)) {
            if (!edit->isEnabled())
                return fail(name + " is disabled");
            QTest::mouseClick(edit, Qt::LeftButton);
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(edit, Qt::Key_Delete);
            typeText(edit, value);
            if (edit->text() != value)
                return fail(QString("%1 holds \"%2\" after typing \"%3\"").arg(name, edit->text(), value));
        } else if (auto *box = qobject_cast<QCheckBox *>(control)) {
            const bool wanted = value == "1";
            if (box->isChecked() != wanted)
                QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->height() / 2, box->height() / 2));
            if (box->isChecked() != wanted)
                return fail("clicking " + name + " did not change it");
        } else {
            return fail(name + " is neither a text box nor a check box");
        }
    }

    auto *save = window->findChild<QPushButton *>("Command2");
    if (!save)
        return fail("no Command2");
    revealTab(window, save);
    QTest::mouseClick(save, Qt::LeftButton);

    if (messages.size() != 1)
        return fail(QString("Save showed %1 messages: %2").arg(messages.size()).arg(messages.join(" | ")));
    const QString prefix =
        QString::fromUtf8(vantrel::messages::text(vantrel::messages::Id::SavedAs, vantrel::Language::Dutch));
    if (!messages.first().startsWith(prefix))
        return fail("Save said: " + messages.first());
    const QString path = messages.first().mid(prefix.size());
    const auto title = window->findChild<QLineEdit *>("Text9")->text();
    if (QFileInfo(path) != QFileInfo(QDir(folder).filePath(title + ".cgi")) || !QFileInfo(path).isFile())
        return fail("Save reported " + path + ", which is not <folder>/<title>.cgi");
    std::printf("%s\n", path.toUtf8().constData());
    return 0;
}
