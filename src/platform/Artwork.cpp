/*
 * Turns drawing code into icons and pictures. Each built-in drawing works on a fixed square grid,
 * 16 or 32 units wide as pictureSize() says, and draw() picks the one for a picture. The icon
 * engine keeps a drawing as a callable and runs it into a new pixmap for each request, while
 * paintPicture() runs it straight on the caller's painter. Both scale the painter from grid units
 * to the wanted size first, so the drawing functions work in grid units alone.
 */
#include "platform/Artwork.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOption>

#include <cmath>
#include <utility>

namespace kelvora::platform {

namespace {

void drawSave(QPainter& p) {
    // A floppy disk on a 16 x 16 grid.
    p.setPen(QPen(QColor(30, 60, 120), 1));
    p.setBrush(QColor(70, 110, 190));
    // The half-unit offsets put the 1-unit outline on whole grid units: it covers 1 to 2 and 14 to
    // 15, which stays sharp at 16 pixels.
    p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 1.5, 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(235, 240, 250));
    p.drawRect(QRectF(4, 2, 8, 5));
    p.setBrush(QColor(70, 110, 190));
    p.drawRect(QRectF(9, 3, 2, 3));
    p.setBrush(QColor(220, 225, 235));
    p.drawRect(QRectF(3.5, 9, 9, 5));
}

// The round caps reach 1.3 units (half the pen) past each end, so the cross spans 2.2 to 13.8 and
// stays inside the 16-unit grid.
void drawDelete(QPainter& p) {
    QPen pen(QColor(200, 30, 30), 2.6, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
    p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
}

void drawStopwatch(QPainter& p) {
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(QColor(90, 90, 90));
    p.drawRect(QRectF(6.5, 0.5, 3, 2));
    p.drawLine(QPointF(12.5, 3), QPointF(13.8, 1.8));
    p.setBrush(Qt::white);
    p.setPen(QPen(QColor(40, 40, 40), 1.4));
    // The centre is (2 + 6, 3 + 6) = (8, 9), where both hands below start; moving the dial means
    // moving them too.
    p.drawEllipse(QRectF(2, 3, 12, 12));
    p.setPen(QPen(QColor(200, 30, 30), 1.3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8, 9), QPointF(8, 5));
    p.setPen(QPen(QColor(40, 40, 40), 1.1, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8, 9), QPointF(10.5, 10.5));
}

void drawInfo(QPainter& p) {
    // Centred up and to the left of the disc's own centre (16, 16), so the light seems to fall
    // from that side.
    QRadialGradient g(QPointF(12, 10), 18);
    g.setColorAt(0, QColor(90, 150, 245));
    g.setColorAt(1, QColor(20, 70, 190));
    p.setPen(QPen(QColor(15, 50, 150), 1));
    p.setBrush(g);
    p.drawEllipse(QRectF(1.5, 1.5, 29, 29));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(14, 6.5, 4.5, 4.5));
    QPainterPath stem;
    stem.moveTo(12.5, 13.5);
    stem.lineTo(18.5, 13.5);
    stem.lineTo(18.5, 23.5);
    stem.lineTo(20.5, 23.5);
    stem.lineTo(20.5, 26);
    stem.lineTo(12, 26);
    stem.lineTo(12, 23.5);
    stem.lineTo(14, 23.5);
    stem.lineTo(14, 16);
    stem.lineTo(12.5, 16);
    stem.closeSubpath();
    p.drawPath(stem);
}

void drawProgram(QPainter& p) {
    // A pulse trace across a rounded tile, with a small heart above it.
    QLinearGradient tile(QPointF(0, 1), QPointF(0, 31));
    tile.setColorAt(0, QColor(40, 170, 160));
    tile.setColorAt(1, QColor(15, 95, 140));
    p.setPen(QPen(QColor(10, 70, 105), 1));
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(1.5, 1.5, 29, 29), 6, 6);

    QPainterPath heart;
    // Starts at the bottom tip and runs up the left half, then down the right; the control points
    // mirror each other about x = 16.
    heart.moveTo(16, 14);
    heart.cubicTo(12.5, 11.5, 10, 9.5, 10, 7.5);
    heart.cubicTo(10, 5.5, 11.5, 4.5, 13, 4.5);
    heart.cubicTo(14.5, 4.5, 15.5, 5.5, 16, 6.5);
    heart.cubicTo(16.5, 5.5, 17.5, 4.5, 19, 4.5);
    heart.cubicTo(20.5, 4.5, 22, 5.5, 22, 7.5);
    heart.cubicTo(22, 9.5, 19.5, 11.5, 16, 14);
    heart.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(235, 70, 80));
    p.drawPath(heart);

    QPainterPath trace;
    trace.moveTo(4, 21);
    trace.lineTo(10, 21);
    trace.lineTo(12.5, 16);
    trace.lineTo(16, 27);
    trace.lineTo(19, 18);
    trace.lineTo(21, 21);
    trace.lineTo(28, 21);
    p.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // An open path is still filled as if closed, so the heart's red brush would otherwise fill the
    // area under the trace.
    p.setBrush(Qt::NoBrush);
    p.drawPath(trace);
}

// Expects a painter already scaled to the grid that pictureSize() gives for the same picture.
void draw(QPainter& p, Picture picture) {
    switch (picture) {
    case Picture::Save:
        drawSave(p);
        break;
    case Picture::Delete:
        drawDelete(p);
        break;
    case Picture::Stopwatch:
        drawStopwatch(p);
        break;
    case Picture::Info:
        drawInfo(p);
        break;
    case Picture::Program:
        drawProgram(p);
        break;
    }
}

// Paints a drawing at whatever size and device pixel ratio it is asked for, when it is
// asked for; disabled pictures are greyed the way the style greys any icon.
class PaintedIconEngine : public QIconEngine {
public:
    // The unit is the side of the drawing's square and a divisor in scaledPixmap(), so it must not
    // be zero.
    PaintedIconEngine(Drawing drawing, qreal unit, QList<QSize> sizes = {})
        : drawing_(std::move(drawing)), unit_(unit), sizes_(std::move(sizes)) {}

    // Empty unless sizes were named: a window system that asks which sizes there are then
    // takes a few of its own choosing.
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return sizes_; }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        // The target's own ratio makes the pixmap as fine as the device; a painter with no device
        // counts as 1.
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, scaledPixmap(rect.size(), mode, state, dpr));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
        // Rounded up so that a fractional ratio does not cut the edge: 17 logical pixels at 1.25
        // are 21.25, so 22 device pixels.
        QPixmap pm(QSize(static_cast<int>(std::ceil(size.width() * scale)),
                         static_cast<int>(std::ceil(size.height() * scale))));
        // Set before the painter is opened, so that it works in logical pixels. At size 48, ratio
        // 2 and unit 32 the pixmap is 96 pixels wide, the painter scales by 1.5 below and the
        // ratio doubles that.
        pm.setDevicePixelRatio(scale);
        pm.fill(Qt::transparent);
        {
            // The inner block ends this painter before the pixmap is handed to the style or
            // returned.
            QPainter p(&pm);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(size.width() / unit_, size.height() / unit_);
            drawing_(p);
        }
        // Only the disabled mode looks different; active and selected icons come out as normal
        // ones, and the on/off state is ignored.
        if (mode == QIcon::Disabled) {
            QStyleOption opt;
            opt.palette = QGuiApplication::palette();
            return QApplication::style()->generatedIconPixmap(QIcon::Disabled, pm, &opt);
        }
        return pm;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine* clone() const override { return new PaintedIconEngine(drawing_, unit_, sizes_); }
    QString key() const override { return QStringLiteral("kelvora-painted"); }

private:
    Drawing drawing_;
    qreal unit_;
    QList<QSize> sizes_;
};

} // namespace

// Must agree with the coordinates in the drawing functions: a 32-unit drawing declared as 16 would
// come out twice too large and be cut off.
int pictureSize(Picture picture) {
    return picture == Picture::Info || picture == Picture::Program ? 32 : 16;
}

QIcon drawnIcon(Drawing drawing, qreal unit) {
    // QIcon takes ownership of the engine.
    return QIcon(new PaintedIconEngine(std::move(drawing), unit));
}

QIcon pictureIcon(Picture picture) {
    // Captures the picture by value, because the icon runs this long after the function has
    // returned.
    auto drawing = [picture](QPainter& p) { draw(p, picture); };
    if (picture == Picture::Program) {
        // The window icon: X11 paints every size an icon names when a window is shown, and
        // up to 256 pixels when it names none. Task bars and menus take the larger sizes
        // from the installed icon theme, so the window carries the small ones only.
        return QIcon(new PaintedIconEngine(
            drawing, pictureSize(picture),
            {QSize(16, 16), QSize(24, 24), QSize(32, 32), QSize(48, 48), QSize(64, 64)}));
    }
    return drawnIcon(drawing, pictureSize(picture));
}

void paintPicture(QPainter& painter, Picture picture, const QRectF& target) {
    const qreal unit = static_cast<qreal>(pictureSize(picture));
    // The drawings leave their own pen and brush set, so the caller's state is saved here along
    // with its transform.
    painter.save();
    painter.translate(target.topLeft());
    // Width and height scale separately: a 32-unit picture in a 64 x 32 target is stretched to
    // double width.
    painter.scale(target.width() / unit, target.height() / unit);
    draw(painter, picture);
    painter.restore();
}

} // namespace kelvora::platform
