#pragma once

#include <QPlainTextEdit>

namespace vantrel::ui {

// A text box holding plain text with the operations the program uses. selectFirst (the
// platform's Find) selects the first case-sensitive occurrence in the whole box, or nothing.
class RichTextBox : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit RichTextBox(QWidget *parent = nullptr);

    // Replaces the content with the file's text (UTF-8, or Windows-1252 when not
    // valid UTF-8; line ends become LF). Throws vantrel::FileError and keeps the
    // content when the file cannot be read.
    void loadFile(const QString &path);
    // The content exactly as held: unlike toPlainText(), no-break spaces stay.
    QString text() const;
    void selectFirst(const QString &needle);
};

} // namespace vantrel::ui
