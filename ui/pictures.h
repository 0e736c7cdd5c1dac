#pragma once

#include <QIcon>
#include <QPixmap>

// The program's pictures, drawn by our own code.
namespace vantrel::ui::pictures {

QPixmap banner();          // 53 x 475: pale band, thin blue-grey lines, the company name top to bottom
QIcon globeIcon();         // a desk globe on a yellow stand, 32 and 16 px
QPixmap informationSign(); // 32 x 32: white i on a dark-blue disc with a black rim
QIcon informationIcon();   // the same sign as a window icon
QPixmap questionMark();    // 32 x 32: white question mark on a green disc with a black rim

} // namespace vantrel::ui::pictures
