#include "platform/look/Cursors.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <optional>

namespace kelvora::platform {

namespace {

constexpr int kHandSide = 32;
constexpr int kHandHotX = 6;
constexpr int kHandHotY = 0;

// The hand's white inside, in device-independent pixels, for one device pixel ratio.
// Straight edges are put on whole device pixels, so with the outline drawn a whole number
// of device pixels thick they are sharp at every ratio; only the rounded fingertips and the
// slanting thumb are smoothed. Fingers stand 1 pixel apart; the outline fills those gaps
// and so draws the knuckle lines.
QPainterPath handInside(qreal ratio) {
    auto snap = [ratio](qreal v) { return std::round(v * ratio) / ratio; };
    auto box = [&snap](qreal x, qreal y, qreal w, qreal h) {
        return QRectF(QPointF(snap(x), snap(y)), QPointF(snap(x + w), snap(y + h)));
    };

    QPainterPath hand;
    hand.setFillRule(Qt::WindingFill);

    // Index finger, pointing up; its rounded tip is centred on column 6 and its outline
    // reaches row 0.
    hand.addRoundedRect(box(4, 1, 5, 18), 2.5, 2.5);
    // Middle, ring and little fingers, bent under.
    hand.addRoundedRect(box(10, 8, 3, 11), 1.5, 1.5);
    hand.addRoundedRect(box(14, 9, 3, 10), 1.5, 1.5);
    hand.addRoundedRect(box(18, 11, 3, 8), 1.5, 1.5);

    // Palm, square at the top where the fingers join it, rounded at the bottom.
    QPainterPath palm;
    palm.moveTo(snap(4), snap(16));
    palm.lineTo(snap(21), snap(16));
    palm.lineTo(snap(21), 24);
    palm.quadTo(snap(21), snap(27), 18, snap(27));
    palm.lineTo(7, snap(27));
    palm.quadTo(snap(4), snap(27), snap(4), 24);
    palm.closeSubpath();
    hand.addPath(palm);

    // Thumb, reaching up and to the left from the side of the palm.
    QPainterPath thumb;
    thumb.addRoundedRect(QRectF(0, -2, 7, 4), 2, 2);
    QTransform turn;
    turn.translate(6, 20);
    turn.rotate(-135);
    hand.addPath(turn.map(thumb));

    // Cuff, separated from the palm by one outline row.
    hand.addRect(box(7, 28, 12, 3));

    return hand.simplified();
}

qreal highestScreenRatio() {
    qreal ratio = 1.0;
    for (const QScreen* screen : QGuiApplication::screens()) {
        ratio = std::max(ratio, screen->devicePixelRatio());
    }
    return ratio;
}

} // namespace

QPixmap handCursorPixmap(qreal devicePixelRatio) {
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    const int side = static_cast<int>(std::lround(kHandSide * ratio));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(ratio);

    const QPainterPath inside = handInside(ratio);
    // The outline: one device-independent pixel rounded to whole device pixels. The pen is
    // centred on the edge and twice as wide; the fill covers its inner half again.
    const qreal outline = std::max<qreal>(1.0, std::round(ratio)) / ratio;
    QPainter painter(&image);
    // Below two device pixels to the pixel, smoothing would only blur the small curves: the
    // hand stays pure black and white there, like a classic pointer.
    painter.setRenderHint(QPainter::Antialiasing, ratio >= 2.0);
    painter.strokePath(inside,
                       QPen(Qt::black, 2.0 * outline, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.fillPath(inside, Qt::white);
    painter.end();

    return QPixmap::fromImage(image);
}

const QCursor& handCursor() {
    static std::optional<QCursor> cursor;
    static qreal cursorRatio = 0.0;
    const qreal ratio = highestScreenRatio();
    if (!cursor || ratio != cursorRatio) {
        cursor.emplace(handCursorPixmap(ratio), kHandHotX, kHandHotY);
        cursorRatio = ratio;
    }
    return *cursor;
}

QCursor cursorForCode(short code) {
    switch (code) {
    case 2:
        return QCursor(Qt::CrossCursor);
    case 3:
        return QCursor(Qt::IBeamCursor);
    case 5:
    case 15:
        return QCursor(Qt::SizeAllCursor);
    case 6:
        return QCursor(Qt::SizeBDiagCursor);
    case 7:
        return QCursor(Qt::SizeVerCursor);
    case 8:
        return QCursor(Qt::SizeFDiagCursor);
    case 9:
        return QCursor(Qt::SizeHorCursor);
    case 10:
        return QCursor(Qt::UpArrowCursor);
    case 11:
        return QCursor(Qt::WaitCursor);
    case 12:
        return QCursor(Qt::ForbiddenCursor);
    case 13:
        return QCursor(Qt::BusyCursor);
    case 14:
        return QCursor(Qt::WhatsThisCursor);
    case kHandCursorCode:
        return handCursor();
    default:
        return QCursor(Qt::ArrowCursor);
    }
}

} // namespace kelvora::platform
