#pragma once

#include <QPointF>
#include <QRect>
#include <QRectF>

namespace kelvora::platform {

// Window geometry is kept in twips (1/1440 inch). At 96 DPI fifteen twips make one
// device-independent pixel; Qt scales those to device pixels on high-DPI screens.
inline constexpr double kTwipsPerPixel = 15.0;

constexpr double twipsToPx(double twips) {
    return twips / kTwipsPerPixel;
}
constexpr double pxToTwips(double px) {
    return px * kTwipsPerPixel;
}

// Whole-pixel geometry for placing widgets.
int twipsToPxInt(double twips);
QRect twipsRect(double x, double y, double w, double h);
QRectF twipsRectF(double x, double y, double w, double h);
QPointF pxToTwips(const QPointF& px);

} // namespace kelvora::platform
