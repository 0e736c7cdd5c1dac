/*
 * Shows a caption as several lines by splitting it whenever it is measured or painted, so that
 * text() keeps the designed string. Measuring and painting take separate paths: shownLines() and
 * shownHeight() lay the pieces out with QTextLayout, while paintEvent() hands the joined pieces to
 * the style. Both start from designedLines() and the contents rectangle.
 */
#include "ui/platform/line_break_label.h"

#include <QPainter>
#include <QRegularExpression>
#include <QStyle>
#include <QTextLayout>

#include <cmath>

namespace vantrel::ui {

namespace {

// The line each piece wraps into, within `width`, and their height.
struct Wrapped {
    QStringList lines;
    qreal height = 0;
};

Wrapped wrap(const QStringList &pieces, const QFont &font, int width)
{
    Wrapped out;
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    for (const QString &piece : pieces) {
        QTextLayout layout(piece, font);
        layout.setTextOption(option);
        layout.beginLayout();
        // createLine() gives an invalid line once the piece is used up. A line needs its width
        // first: its height and text range follow from it.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            out.height += line.height();
            out.lines << piece.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
    }
    return out;
}

} // namespace

LineBreakLabel::LineBreakLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setWordWrap(true);
}

QStringList LineBreakLabel::designedLines() const
{
    // A single blank stays inside its piece: "a b   c" gives "a b" and "c".
    static const QRegularExpression kBreak(QStringLiteral(" {2,}"));
    return text().split(kBreak);
}

QStringList LineBreakLabel::shownLines() const { return wrap(designedLines(), font(), contentsRect().width()).lines; }

int LineBreakLabel::shownHeight() const
{
    // Rounded up, so that a fraction of a pixel still counts as a whole one.
    return static_cast<int>(std::ceil(wrap(designedLines(), font(), contentsRect().width()).height));
}

void LineBreakLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // One designed line per text line; the painter wraps each within the width as shownLines() does.
    style()->drawItemText(&painter, contentsRect(), static_cast<int>(alignment()) | Qt::TextWordWrap, palette(),
                          isEnabled(), designedLines().join(u'\n'), foregroundRole());
}

} // namespace vantrel::ui
