#include "ui/help_window.h"

#include "generator/template_set.h"
#include "generator/text_buffer.h"
#include "ui/layout_tables.h"
#include "ui/messages.h"
#include "ui/platform/captions.h"
#include "ui/platform/controls.h"
#include "ui/platform/message_box.h"
#include "ui/platform/printer.h"
#include "ui/platform/rich_text_box.h"
#include "ui/platform/window_registry.h"

#include <QGroupBox>
#include <QPushButton>

namespace vantrel::ui {

HelpWindow::HelpWindow(WindowRegistry &registry) : registry_(registry)
{
    const auto &table = layout::kHelpWindow;
    setClientArea(this, table);

    auto *frame = addControl<QGroupBox>(this, table, "Frame1");
    setCaption(frame, QString::fromUtf8(table.control("Frame1").text));
    addLabel(frame, table, "Label1");
    text_ = addControl<RichTextBox>(this, table, "RichTextBox1");
    // No label stands beside the help text: it is named after the frame above it.
    text_->setAccessibleName(QString::fromUtf8(table.control("Frame1").text));
    // Tab walks the window's focus order rather than typing into the help text.
    text_->setTabChangesFocus(true);
    // Help is read, not edited in columns: long lines wrap at the box's edge.
    text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Read, selected and copied, by mouse or keyboard, and printed; never typed into.
    text_->setReadOnly(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    auto *close = addControl<QPushButton>(this, table, "Command1");
    setCaption(close, QString::fromUtf8(table.control("Command1").text));
    auto *print = addControl<QPushButton>(this, table, "Command2");
    setCaption(print, QString::fromUtf8(table.control("Command2").text));
    for (auto *button : {close, print})
        button->setAutoDefault(false);

    setTabOrder(text_, close);
    setTabOrder(close, print);

    connect(close, &QPushButton::clicked, this, &QWidget::close);
    connect(print, &QPushButton::clicked, this, &HelpWindow::printText);
}

void HelpWindow::load()
{
    try {
        text_->loadFile(QString::fromStdString(joinPath(registry_.programFolder().toStdString(), kHelpFile)));
    } catch (const FileError &) {
        messages::show(this, messages::Id::HelpNotFound, registry_.language());
    }
    // A help window opened again after the English switch speaks English too.
    if (registry_.language() == Language::English)
        writeEnglishCaptions();
}

void HelpWindow::writeEnglishCaptions()
{
    applyEnglishCaptions(layout::kHelpWindow,
                         [this](const char *name) { return findChild<QWidget *>(QString::fromLatin1(name)); });
}

void HelpWindow::printText()
{
    try {
        printOnDefaultPrinter(text_->text());
    } catch (const PrinterError &) {
        messages::show(this, messages::Id::PrinterNotFound, registry_.language());
    }
}

} // namespace vantrel::ui
