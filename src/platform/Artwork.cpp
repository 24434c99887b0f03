#include "platform/Artwork.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOption>

#include <cmath>

namespace kelvora::platform {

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
    }
}

// Paints a picture at whatever size and device pixel ratio it is asked for, when it is
// asked for; disabled pictures are greyed the way the style greys any icon.
class PaintedIconEngine : public QIconEngine {
public:
    explicit PaintedIconEngine(Picture picture) : picture_(picture) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, scaledPixmap(rect.size(), mode, state, dpr));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
        QPixmap pm(QSize(static_cast<int>(std::ceil(size.width() * scale)),
                         static_cast<int>(std::ceil(size.height() * scale))));
        pm.setDevicePixelRatio(scale);
        pm.fill(Qt::transparent);
        {
            QPainter p(&pm);
            p.setRenderHint(QPainter::Antialiasing);
            const qreal unit = static_cast<qreal>(pictureSize(picture_));
            p.scale(size.width() / unit, size.height() / unit);
            draw(p, picture_);
        }
        if (mode == QIcon::Disabled) {
            QStyleOption opt;
            opt.palette = QGuiApplication::palette();
            return QApplication::style()->generatedIconPixmap(QIcon::Disabled, pm, &opt);
        }
        return pm;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine* clone() const override { return new PaintedIconEngine(picture_); }
    QString key() const override { return QStringLiteral("kelvora-painted"); }

private:
    Picture picture_;
};

} // namespace

int pictureSize(Picture picture) {
    return picture == Picture::Info ? 32 : 16;
}

QIcon pictureIcon(Picture picture) {
    return QIcon(new PaintedIconEngine(picture));
}

} // namespace kelvora::platform
