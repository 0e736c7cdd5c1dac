#pragma once

#include <QLineEdit>

namespace vantrel::ui {

// A single-line text box: it holds one line. Text that arrives with line breaks (pasted,
// dropped or set) keeps its words and gets a blank for each CR, LF or CR LF, as a user
// typing it on one line would have it.
class LineField : public QLineEdit {
public:
    explicit LineField(const QString &text, QWidget *parent = nullptr);
};

// `text` on one line, and where `cursor` then stands.
std::pair<QString, int> onOneLine(const QString &text, int cursor);

} // namespace vantrel::ui
