#pragma once

#include <QPlainTextEdit>

namespace vantrel::ui {

// A text box holding plain text with the four operations the program uses.
// Find selects the first case-sensitive occurrence in the whole box, or nothing;
// SelText without a selection changes nothing, so a value never lands at random.
class RichTextBox : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit RichTextBox(QWidget *parent = nullptr);

    // Replaces the content with the file's text (UTF-8, or Windows-1252 when not
    // valid UTF-8; line ends become LF). Throws vantrel::FileError and keeps the
    // content when the file cannot be read.
    void LoadFile(const QString &path);
    // The content exactly as held: unlike toPlainText(), no-break spaces stay.
    QString Text() const;
    void setTextContent(const QString &text) { setPlainText(text); }
    void Find(const QString &needle);
    void SelText(const QString &value);
};

} // namespace vantrel::ui
