/*
 * Keeps a line edit on one line by rewriting its text whenever a change brings in a CR or LF, with
 * the cursor moved to match.
 */
#include "ui/platform/line_field.h"

namespace vantrel::ui {

std::pair<QString, int> onOneLine(const QString &text, int cursor)
{
    QString out;
    out.reserve(text.size());
    int newCursor = cursor;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (i == cursor)
            newCursor = static_cast<int>(out.size());
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            out += u' ';
            // CR LF gives one blank: "a\r\nb" with the cursor at 3 becomes "a b" with it at 2. A
            // cursor between the two keeps them apart, and each gives a blank.
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n' && i + 1 != cursor)
                ++i;
        } else {
            out += c;
        }
    }
    if (cursor >= text.size())
        newCursor = static_cast<int>(out.size());
    return {out, newCursor};
}

LineField::LineField(const QString &text, QWidget *parent) : QLineEdit(text, parent)
{
    connect(this, &QLineEdit::textChanged, this, [this](const QString &now) {
        if (!now.contains(u'\r') && !now.contains(u'\n'))
            return;
        const auto [line, cursor] = onOneLine(now, cursorPosition());
        // Emits textChanged again; that nested call finds no breaks and returns. The cursor was
        // read before, since setText() moves it to the end.
        setText(line);
        setCursorPosition(cursor);
    });
}

} // namespace vantrel::ui
