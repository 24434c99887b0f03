#include "about/BannerSurface.h"

#include "about/BannerArt.h"

#include <QPainter>

namespace kelvora::about {

BannerSurface::BannerSurface(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void BannerSurface::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.drawPixmap(0, 0, plainBannerPicture(devicePixelRatioF()));
}

} // namespace kelvora::about
