/*
 * Paints the pictures from hard-coded vector shapes, each on its own grid of 16 or 32 units.
 * drawPicture() picks the painting function and leaves scaling to its caller, so one set of shapes
 * serves live painting and images alike. drawPictureImage() is such a caller: it sizes an image in
 * device pixels, scales the grid to the logical size and draws. A change to a grid has to be
 * matched in pictureSize(), which scaling relies on.
 */
#include "platform/art/ArtworkDrawing.h"

#include "platform/Twips.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <span>

namespace kelvora::platform {

namespace {

void drawSave(QPainter& p) {
    // A floppy disk on a 16 x 16 grid.
    p.setPen(QPen(QColor(30, 60, 120), 1));
    p.setBrush(QColor(70, 110, 190));
    // With a pen one unit wide, an edge at 1.5 covers 1 to 2, so at 16 pixels the straight sides
    // fill whole pixels.
    p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 1.5, 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(235, 240, 250));
    p.drawRect(QRectF(4, 2, 8, 5));
    // The body colour again, so that this slot looks like an opening in the light plate beneath
    // it.
    p.setBrush(QColor(70, 110, 190));
    p.drawRect(QRectF(9, 3, 2, 3));
    p.setBrush(QColor(220, 225, 235));
    p.drawRect(QRectF(3.5, 9, 9, 5));
}

void drawDelete(QPainter& p) {
    QPen pen(QColor(200, 30, 30), 2.6, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    // The round caps reach 1.3 units past each end, to about 2.2 and 13.8, still inside the grid.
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
    p.drawLine(QPointF(8, 9), QPointF(8, 5));
    p.setPen(QPen(QColor(40, 40, 40), 1.1, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8, 9), QPointF(10.5, 10.5));
}

void drawInfo(QPainter& p) {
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
    // Starts and ends at the lower tip; the right half mirrors the left about x = 16.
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
    // An open path is filled as if closed, so the heart's red brush would otherwise colour the
    // area under the trace.
    p.setBrush(Qt::NoBrush);
    p.drawPath(trace);
}

} // namespace

// Pen and brush stay changed afterwards; a caller that goes on painting saves and restores the
// painter, as paintPicture() does.
void drawPicture(QPainter& p, Picture picture) {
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

int pictureSize(Picture picture) {
    return picture == Picture::Info || picture == Picture::Program ? 32 : 16;
}

// The arrays are static, so the returned span stays valid after the call.
std::span<const int> shownSizes(Picture picture) {
    // The toolbars show 16 x 16, the About sign 32 x 32; a window icon names five sizes.
    static constexpr int kSmall[] = {16};
    static constexpr int kSign[] = {32};
    static constexpr int kWindow[] = {16, 24, 32, 48, 64};
    switch (picture) {
    case Picture::Info:
        return kSign;
    case Picture::Program:
        return kWindow;
    default:
        return kSmall;
    }
}

QImage drawPictureImage(Picture picture, QSize size, qreal scale) {
    // Rounded up: 16 logical pixels at 1.1 make 17.6, so the image gets 18.
    QImage image(QSize(coveringPixels(size.width(), scale), coveringPixels(size.height(), scale)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    // A new QImage holds undefined pixels, and the shapes leave parts of the ground bare.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal unit = static_cast<qreal>(pictureSize(picture));
    // The painter already applies the image's ratio, so only grid to logical size is left: 24
    // pixels on a 16 grid scale by 1.5.
    p.scale(size.width() / unit, size.height() / unit);
    drawPicture(p, picture);
    return image;
}

} // namespace kelvora::platform
