/*
 * Paints each small picture with vector calls and packs the renderings into an icon. pictureIcon()
 * calls render() once per pixel ratio, and render() prepares a transparent pixmap, then hands its
 * painter to the picture's own drawing function. Those functions use logical coordinates, so they
 * know nothing of the ratio.
 */
#include "shell/Artwork.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace kelvora::shell {

namespace {

void drawSave(QPainter& p) {
    // A floppy disk on a 16 x 16 grid.
    p.setPen(QPen(QColor(30, 60, 120), 1));
    p.setBrush(QColor(70, 110, 190));
    p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 1.5, 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(235, 240, 250));
    p.drawRect(QRectF(4, 2, 8, 5));
    p.setBrush(QColor(70, 110, 190));
    p.drawRect(QRectF(9, 3, 2, 3));
    p.setBrush(QColor(220, 225, 235));
    p.drawRect(QRectF(3.5, 9, 9, 5));
}

void drawDelete(QPainter& p) {
    // The round caps reach 1.3 units past the end points, so the stroke still fits the 16-unit
    // grid.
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
    p.drawEllipse(QRectF(2, 3, 12, 12));
    p.setPen(QPen(QColor(200, 30, 30), 1.3, Qt::SolidLine, Qt::RoundCap));
    // Both hands start at (8, 9), the centre of the 12-unit dial placed at (2, 3).
    p.drawLine(QPointF(8, 9), QPointF(8, 5));
    p.setPen(QPen(QColor(40, 40, 40), 1.1, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8, 9), QPointF(10.5, 10.5));
}

void drawInfo(QPainter& p) {
    // The gradient's centre lies up and left of the disc's centre at (16, 16), which makes the
    // disc look lit from there.
    QRadialGradient g(QPointF(12, 10), 18);
    g.setColorAt(0, QColor(90, 150, 245));
    g.setColorAt(1, QColor(20, 70, 190));
    p.setPen(QPen(QColor(15, 50, 150), 1));
    p.setBrush(g);
    p.drawEllipse(QRectF(1.5, 1.5, 29, 29));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(14, 6.5, 4.5, 4.5));
    // The stem with its serifs, which together with the dot above forms the letter "i".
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

QPixmap render(Picture picture, qreal dpr) {
    const int size = pictureSize(picture);
    // Rounded up so that a fractional product cannot cut off the edge: 16 at 1.25 gives 20 device
    // pixels.
    const int device = static_cast<int>(std::ceil(size * dpr));
    QPixmap pm(device, device);
    // Set before the painter is opened, so that it scales the logical coordinates to device
    // pixels.
    pm.setDevicePixelRatio(dpr);
    // A new pixmap's content is undefined until it is filled.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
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
    }
    return pm;
}

} // namespace

// The drawing functions have their coordinates fixed for these sizes, so a size cannot change
// without its drawing.
int pictureSize(Picture picture) { return picture == Picture::Info ? 32 : 16; }

QIcon pictureIcon(Picture picture) {
    QIcon icon;
    for (qreal dpr : {1.0, 1.25, 1.5, 2.0, 3.0}) {
        icon.addPixmap(render(picture, dpr));
    }
    return icon;
}

} // namespace kelvora::shell
