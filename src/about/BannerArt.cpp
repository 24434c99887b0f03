#include "about/BannerArt.h"

#include "platform/Vstiles.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace kelvora::about {

QPixmap plainBannerPicture(qreal dpr) {
    QPixmap pm(static_cast<int>(std::ceil(kBannerWidth * dpr)),
               static_cast<int>(std::ceil(kBannerHeight * dpr)));
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // The mark: a leaf-shaped drop over a ring.
    QLinearGradient leaf(8, 6, 40, 46);
    leaf.setColorAt(0, QColor(70, 170, 90));
    leaf.setColorAt(1, QColor(20, 110, 60));
    QPainterPath drop;
    drop.moveTo(26, 6);
    drop.cubicTo(40, 18, 42, 30, 34, 40);
    drop.cubicTo(28, 47, 16, 46, 12, 38);
    drop.cubicTo(7, 28, 14, 16, 26, 6);
    p.setPen(Qt::NoPen);
    p.setBrush(leaf);
    p.drawPath(drop);
    p.setPen(QPen(QColor(255, 255, 255, 200), 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(24, 14), QPointF(20, 40));
    p.setPen(QPen(QColor(0, 70, 160), 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(4, 4, 44, 44));

    QFont title = platform::uiFont(15, true);
    p.setFont(title);
    p.setPen(QColor(0, 50, 140));
    p.drawText(QRectF(56, 4, 200, 26), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Quelt Kelvora"));
    QFont subtitle = platform::uiFont(8.25);
    p.setFont(subtitle);
    p.setPen(QColor(80, 80, 80));
    p.drawText(QRectF(57, 29, 200, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Биологический возраст"));
    return pm;
}

} // namespace kelvora::about
