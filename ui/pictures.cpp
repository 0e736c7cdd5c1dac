#include "pictures.h"

// First versions: plain fills of the right sizes, to be drawn properly.
namespace vantrel::ui::pictures {

namespace {
QPixmap filled(int w, int h, QColor c)
{
    QPixmap p(w, h);
    p.fill(c);
    return p;
}
} // namespace

QPixmap banner() { return filled(53, 475, QColor(245, 247, 250)); }
QIcon globeIcon()
{
    QIcon icon;
    icon.addPixmap(filled(32, 32, Qt::yellow));
    icon.addPixmap(filled(16, 16, Qt::yellow));
    return icon;
}
QPixmap informationSign() { return filled(32, 32, Qt::darkBlue); }
QIcon informationIcon() { return QIcon(informationSign()); }
QPixmap questionMark() { return filled(32, 32, Qt::darkGreen); }

} // namespace vantrel::ui::pictures
