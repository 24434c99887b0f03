/*
 * Turns twip geometry into Qt rectangles and points.
 */
#include "platform/Twips.h"

#include <cmath>

namespace kelvora::platform {

int twipsToPxInt(double twips) {
    return static_cast<int>(std::lround(twipsToPx(twips)));
}

QRect twipsRect(double x, double y, double w, double h) {
    // Position and size round separately: x = 8 and w = 8 give 1 + 1, though 16 twips round to 1.
    return QRect(twipsToPxInt(x), twipsToPxInt(y), twipsToPxInt(w), twipsToPxInt(h));
}

QRectF twipsRectF(double x, double y, double w, double h) {
    return QRectF(twipsToPx(x), twipsToPx(y), twipsToPx(w), twipsToPx(h));
}

QPointF pxToTwips(const QPointF& px) {
    return QPointF(pxToTwips(px.x()), pxToTwips(px.y()));
}

} // namespace kelvora::platform
