/*
 * Draws the logo banner, a leaf and ring mark beside two lines of text, in a plain and a lit
 * colouring. One routine renders both from the same geometry, so they differ only in their palette
 * and can be mixed column by column. The lit image relies on this: it is rendered whole, then its
 * right-hand columns are overwritten from a plain one.
 */
#include "about/BannerArt.h"

#include "platform/Twips.h"
#include "platform/look/Vstiles.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstring>

namespace kelvora::about {

namespace {

// Both palettes fill these fields by position, so reordering them would silently swap colours.
struct Palette {
    QColor leafTop, leafBottom, vein, ring, title, subtitle;
};

const Palette kPlain{QColor(70, 170, 90), QColor(20, 110, 60), QColor(255, 255, 255, 200),
                     QColor(0, 70, 160),  QColor(0, 50, 140),  QColor(80, 80, 80)};
const Palette kLit{QColor(150, 230, 160), QColor(70, 190, 110), QColor(255, 255, 255, 240),
                   QColor(60, 150, 255),  QColor(40, 130, 250), QColor(150, 150, 150)};

QImage render(qreal dpr, const Palette& c) {
    // Four bytes per pixel in this format; the column copy in litBannerImage counts on it.
    QImage image(platform::coveringPixels(kBannerWidth, dpr),
                 platform::coveringPixels(kBannerHeight, dpr), QImage::Format_RGB32);
    // Set before painting starts, so the coordinates below are logical: at ratio 2, x = 26 lands
    // on device column 52.
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // The mark: a leaf-shaped drop over a ring.
    QLinearGradient leaf(8, 6, 40, 46);
    leaf.setColorAt(0, c.leafTop);
    leaf.setColorAt(1, c.leafBottom);
    QPainterPath drop;
    drop.moveTo(26, 6);
    drop.cubicTo(40, 18, 42, 30, 34, 40);
    drop.cubicTo(28, 47, 16, 46, 12, 38);
    drop.cubicTo(7, 28, 14, 16, 26, 6);
    p.setPen(Qt::NoPen);
    p.setBrush(leaf);
    p.drawPath(drop);
    p.setPen(QPen(c.vein, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(24, 14), QPointF(20, 40));
    p.setPen(QPen(c.ring, 2));
    // Otherwise the ellipse would be filled with the leaf's gradient and hide the leaf.
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(4, 4, 44, 44));

    p.setFont(platform::uiFont(15, true));
    p.setPen(c.title);
    p.drawText(QRectF(56, 4, 200, 26), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Quelt Kelvora"));
    p.setFont(platform::uiFont(8.25));
    p.setPen(c.subtitle);
    p.drawText(QRectF(57, 29, 200, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Биологический возраст"));
    return image;
}

} // namespace

QImage plainBannerImage(qreal dpr) {
    return render(dpr, kPlain);
}

QImage litBannerImage(qreal dpr) {
    QImage lit = render(dpr, kLit);
    // The columns the sweep never restores are taken from the plain logo, device pixel for
    // device pixel (from the first device column that reaches into them).
    const QImage plain = plainBannerImage(dpr);
    // Rounded down to include a partly covered column: an end at 101 and ratio 1.5 give 151.5, so
    // 151.
    const int from = static_cast<int>(std::floor(kBannerLitEnd * dpr));
    const int bytes = (lit.width() - from) * 4;
    // A negative count would become a huge length in the cast below.
    if (bytes > 0) {
        for (int y = 0; y < lit.height(); ++y) {
            std::memcpy(lit.scanLine(y) + from * 4, plain.constScanLine(y) + from * 4,
                        static_cast<size_t>(bytes));
        }
    }
    return lit;
}

BannerPicture plainBannerPicture() {
    return BannerPicture(QSize(kBannerWidth, kBannerHeight), plainBannerImage);
}

BannerPicture litBannerPicture() {
    return BannerPicture(QSize(kBannerWidth, kBannerHeight), litBannerImage);
}

} // namespace kelvora::about
