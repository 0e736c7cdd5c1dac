/*
 * Loads, reads and searches plain text, with text() as the common ground: its indexes are also
 * cursor positions in the document.
 */
#include "ui/platform/rich_text_box.h"

#include "generator/text_buffer.h"

#include <QTextCursor>

namespace vantrel::ui {

RichTextBox::RichTextBox(QWidget *parent) : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::NoWrap);
    // The Tab key walks the window's focus order, as in every other field.
    setTabChangesFocus(true);
}

void RichTextBox::loadFile(const QString &path)
{
    // Reading and decoding come before setPlainText(), so an exception here leaves the content
    // alone.
    const auto decoded = decodeFileBytes(readFileBytes(path.toStdString()));
    setPlainText(QString::fromStdString(decoded.text));
}

QString RichTextBox::text() const
{
    QString text = document()->toRawText();
    // One character replaces one, which keeps the indexes that selectFirst() relies on.
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}

void RichTextBox::selectFirst(const QString &needle)
{
    QTextCursor cursor = textCursor();
    cursor.clearSelection();
    // An empty needle would match at 0, so it counts as not found.
    const qsizetype at = needle.isEmpty() ? -1 : text().indexOf(needle, 0, Qt::CaseSensitive);
    if (at >= 0) {
        cursor.setPosition(static_cast<int>(at));
        // Extends from the anchor: "lo" found at 3 selects 3 to 5.
        cursor.setPosition(static_cast<int>(at + needle.size()), QTextCursor::KeepAnchor);
    }
    setTextCursor(cursor);
}

} // namespace vantrel::ui
