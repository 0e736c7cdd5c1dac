#pragma once

#include <QLabel>
#include <QStringList>

namespace vantrel::ui {

// A label whose caption starts a new line at each run of two or more blanks, whatever the
// font: a designed caption pads its first line with blanks to push the rest below, which
// only works in a font as wide as the designer's. The caption (text(), and so the name read
// to assistive technology) stays as designed; each line wraps at blanks within the width.
class LineBreakLabel : public QLabel {
    Q_OBJECT
public:
    explicit LineBreakLabel(QWidget *parent = nullptr);

    // The lines as shown in the label's present font and width.
    QStringList shownLines() const;
    // The height of those lines, in pixels.
    int shownHeight() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The caption's designed lines: its pieces between runs of blanks.
    QStringList designedLines() const;
};

} // namespace vantrel::ui
