#pragma once

#include <QPointF>
#include <QRect>
#include <QRectF>

#include <cmath>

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

// The device pixels that cover `logical` pixels at the ratio `dpr`. A product that is whole
// stays whole though the ratio is a binary fraction: Qt 6.8 reports a ratio of 1.1 as the
// double nearest to it, and 50 × 1.1 comes out as 55.000000000000007, not 55 (Qt 6.4 rounded
// ratios down to a 65536th, which hid this).
inline int coveringPixels(double logical, double dpr) {
    return static_cast<int>(std::ceil(logical * dpr - 1e-9));
}

// Whole-pixel geometry for placing widgets.
int twipsToPxInt(double twips);
QRect twipsRect(double x, double y, double w, double h);
QRectF twipsRectF(double x, double y, double w, double h);
QPointF pxToTwips(const QPointF& px);

} // namespace kelvora::platform
