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
    if (picture_.isNull() || picture_.devicePixelRatio() != devicePixelRatioF()) {
        picture_ = plainBannerPicture(devicePixelRatioF());
    }
    p.drawPixmap(0, 0, picture_);
}

} // namespace kelvora::about
