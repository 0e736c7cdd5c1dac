#pragma once

#include <QRect>
#include <QSize>
#include <QWidget>

namespace vantrel::ui {

// Places and sizes are designed in twips; Qt's device-independent pixels are 1/96 inch.
inline constexpr int kTwipsPerPixel = 15;

struct TwipsRect {
    int left;
    int top;
    int width;
    int height;
};

constexpr int toPixels(int twips) { return twips / kTwipsPerPixel; }
inline QRect toPixels(const TwipsRect &r)
{
    return {toPixels(r.left), toPixels(r.top), toPixels(r.width), toPixels(r.height)};
}
inline QSize toPixels(int widthTwips, int heightTwips) { return {toPixels(widthTwips), toPixels(heightTwips)}; }

inline void place(QWidget *w, const TwipsRect &r) { w->setGeometry(toPixels(r)); }

} // namespace vantrel::ui
