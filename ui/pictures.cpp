#include "ui/pictures.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

// Drawn with the sixteen-colour palette the pictures were first made in, so they
// keep their flat look at any size.
namespace vantrel::ui::pictures {

namespace {

const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);
const QColor kNavy(0, 0, 128);
const QColor kGreen(0, 128, 0);
const QColor kYellow(255, 255, 0);
const QColor kOlive(128, 128, 0);
const QColor kBlue(0, 0, 255);
const QColor kTeal(0, 128, 128);
const QColor kLime(0, 255, 0);
const QColor kLightGrey(192, 192, 192);
const QColor kGrey(128, 128, 128);

QPixmap transparentPixmap(int w, int h)
{
    QPixmap p(w, h);
    p.fill(Qt::transparent);
    return p;
}

enum class Glyph { Information, Question };

// A round sign: a disc with a black rim and one white character on it. The characters
// are drawn as shapes, so the sign needs no font and looks the same everywhere.
QPixmap roundSign(const QColor &disc, Glyph glyph, int size)
{
    QPixmap p = transparentPixmap(size, size);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size / 32.0;
    painter.scale(s, s);
    painter.setPen(QPen(kBlack, 2));
    painter.setBrush(disc);
    painter.drawEllipse(QRectF(1, 1, 30, 30));

    painter.setPen(Qt::NoPen);
    painter.setBrush(kWhite);
    if (glyph == Glyph::Information) {
        painter.drawEllipse(QRectF(13.5, 5.5, 5, 5));
        painter.drawRect(QRectF(14, 12.5, 4, 11));
        painter.drawRect(QRectF(12, 12.5, 2, 2));   // serif at the top left
        painter.drawRect(QRectF(12, 23.5, 8, 2.5)); // foot
    } else {
        QPen stroke(kWhite, 3.8, Qt::SolidLine, Qt::FlatCap);
        painter.setPen(stroke);
        painter.setBrush(Qt::NoBrush);
        painter.drawArc(QRectF(10.5, 5.5, 11, 10), 160 * 16, -250 * 16);
        painter.drawLine(QPointF(16, 14.8), QPointF(16, 19.5));
        painter.setPen(Qt::NoPen);
        painter.setBrush(kWhite);
        painter.drawEllipse(QRectF(13.8, 21.5, 4.4, 4.4));
    }
    return p;
}

QPixmap globe(int size)
{
    QPixmap p = transparentPixmap(size, size);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size / 32.0;
    painter.scale(s, s);

    // The stand: a yellow foot, a short post and a half ring around the ball.
    painter.setPen(QPen(kBlack, 1));
    painter.setBrush(kYellow);
    painter.drawRect(QRectF(8.5, 27.5, 15, 3));
    painter.drawRect(QRectF(14.5, 23.5, 3, 4));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(kOlive, 2.5));
    painter.drawArc(QRectF(3, 1, 26, 26), 200 * 16, 140 * 16);
    painter.setPen(QPen(kYellow, 1.5));
    painter.drawArc(QRectF(3, 1, 26, 26), 200 * 16, 140 * 16);

    // The ball: blue sea, green land, a grid of meridians.
    const QRectF ball(6, 3, 20, 20);
    painter.setPen(QPen(kNavy, 1));
    painter.setBrush(kBlue);
    painter.drawEllipse(ball);
    QPainterPath sea;
    sea.addEllipse(ball);
    painter.setClipPath(sea);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kLime);
    painter.drawEllipse(QRectF(8, 6, 7, 9));
    painter.drawEllipse(QRectF(17, 12, 6, 8));
    painter.setBrush(kGreen);
    painter.drawEllipse(QRectF(11, 15, 4, 5));
    painter.setPen(QPen(kTeal, 0.8));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(12, 3, 8, 20));
    painter.drawLine(QPointF(6, 13), QPointF(26, 13));
    painter.setClipping(false);
    painter.setPen(QPen(kNavy, 1));
    painter.drawEllipse(ball);
    return p;
}

} // namespace

QPixmap banner()
{
    constexpr int kWidth = 53;
    constexpr int kHeight = 475;
    QPixmap p(kWidth, kHeight);
    p.fill(QColor(248, 248, 252));
    QPainter painter(&p);

    painter.setPen(QColor(160, 176, 200));
    for (int x = 4; x < kWidth; x += 6)
        painter.drawLine(x, 0, x, kHeight - 1);

    // The name reads from the top down, as on a book's spine.
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setBold(true);
    font.setPixelSize(32);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 18);
    painter.setFont(font);
    painter.setPen(kLightGrey);
    painter.translate(kWidth / 2.0, 0);
    painter.rotate(90);
    painter.drawText(QRectF(0, -kWidth / 2.0, kHeight, kWidth), Qt::AlignCenter, QStringLiteral("BRENNOCK"));
    painter.resetTransform();
    painter.setPen(kGrey);
    painter.drawLine(kWidth - 1, 0, kWidth - 1, kHeight - 1);
    return p;
}

QIcon globeIcon()
{
    QIcon icon;
    icon.addPixmap(globe(32));
    icon.addPixmap(globe(16));
    return icon;
}

QPixmap informationSign() { return roundSign(kNavy, Glyph::Information, 32); }

QIcon informationIcon()
{
    QIcon icon;
    icon.addPixmap(informationSign());
    icon.addPixmap(roundSign(kNavy, Glyph::Information, 16));
    return icon;
}

QPixmap questionMark() { return roundSign(kGreen, Glyph::Question, 32); }

} // namespace vantrel::ui::pictures
