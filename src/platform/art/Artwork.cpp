#include "platform/art/Artwork.h"

#include "platform/art/ArtworkPrerendered.h"
#include "platform/Twips.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <cmath>
#include <optional>
#include <utility>

namespace kelvora::platform {

namespace {

// Paints a drawing at whatever size and device pixel ratio it is asked for, when it is
// asked for; disabled pictures are greyed the way the style greys any icon.
class PaintedIconEngine : public QIconEngine {
public:
    PaintedIconEngine(Drawing drawing, qreal unit, QList<QSize> sizes = {},
                      std::optional<Picture> picture = std::nullopt)
        : drawing_(std::move(drawing)), unit_(unit), sizes_(std::move(sizes)), picture_(picture) {}

    // Empty unless sizes were named: a window system that asks which sizes there are then
    // takes a few of its own choosing.
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return sizes_; }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QSize device(coveringPixels(rect.width(), dpr), coveringPixels(rect.height(), dpr));
        painter->drawPixmap(rect, devicePixmap(device, mode, dpr));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        return devicePixmap(size, mode, 1.0);
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine* clone() const override {
        return new PaintedIconEngine(drawing_, unit_, sizes_, picture_);
    }
    QString key() const override { return QStringLiteral("kelvora-painted"); }

    // QIcon asks for the logical size from Qt 6.8 on, and for the logical size times `scale`
    // before (QIcon::pixmap() says so since 6.8).
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
        return devicePixmap(size * scale, mode, scale);
#else
        return devicePixmap(size, mode, scale);
#endif
    }

private:
    // `size` is in device pixels; the pixmap has exactly that many, and `scale` as its ratio.
    QPixmap devicePixmap(const QSize& size, QIcon::Mode mode, qreal scale) const {
        QPixmap pm;
        if (picture_) {
            const QSize logical(static_cast<int>(std::lround(size.width() / scale)),
                                static_cast<int>(std::lround(size.height() / scale)));
            if (logical * scale == size) {
                pm = QPixmap::fromImage(prerenderedPicture(*picture_, logical, scale));
            }
        }
        if (pm.isNull()) {
            pm = drawn(size, scale);
        }
        if (mode == QIcon::Disabled) {
            QStyleOption opt;
            opt.palette = QGuiApplication::palette();
            return QApplication::style()->generatedIconPixmap(QIcon::Disabled, pm, &opt);
        }
        return pm;
    }

    // Drawn the way drawPictureImage() draws: `size` device pixels at the ratio `scale`, the
    // drawing scaled from its unit square to the logical size.
    QPixmap drawn(const QSize& size, qreal scale) const {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(size.width() / scale / unit_, size.height() / scale / unit_);
            drawing_(p);
        }
        return QPixmap::fromImage(std::move(image));
    }

    Drawing drawing_;
    qreal unit_;
    QList<QSize> sizes_;
    std::optional<Picture> picture_; // one of the main window's: it may be prerendered
};

} // namespace

QImage prerenderedPicture(Picture picture, QSize size, qreal scale) {
    if (size.width() != size.height()) {
        return {};
    }
    for (const PrerenderedPicture& p : prerenderedPictures()) {
        if (p.picture == picture && p.size == size.width() && p.scale == scale) {
            const int side = p.size * p.scale;
            QImage image(reinterpret_cast<const uchar*>(p.argb), side, side, side * 4,
                         QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(p.scale);
            return image;
        }
    }
    return {};
}

QIcon drawnIcon(Drawing drawing, qreal unit) {
    return QIcon(new PaintedIconEngine(std::move(drawing), unit));
}

QIcon pictureIcon(Picture picture) {
    auto drawing = [picture](QPainter& p) { drawPicture(p, picture); };
    if (picture == Picture::Program) {
        // The window icon: X11 paints every size an icon names when a window is shown, and
        // up to 256 pixels when it names none. Task bars and menus take the larger sizes
        // from the installed icon theme, so the window carries the small ones only.
        return QIcon(new PaintedIconEngine(
            drawing, pictureSize(picture),
            {QSize(16, 16), QSize(24, 24), QSize(32, 32), QSize(48, 48), QSize(64, 64)}, picture));
    }
    return QIcon(new PaintedIconEngine(drawing, pictureSize(picture), {}, picture));
}

void paintPicture(QPainter& painter, Picture picture, const QRectF& target) {
    const qreal unit = static_cast<qreal>(pictureSize(picture));
    painter.save();
    painter.translate(target.topLeft());
    painter.scale(target.width() / unit, target.height() / unit);
    drawPicture(painter, picture);
    painter.restore();
}

} // namespace kelvora::platform
