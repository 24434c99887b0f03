/*
 * Renders a drawing the first time a device pixel ratio is asked for and hands out the stored
 * image from then on. Copies of a picture share one Data, so a rendering made through one serves
 * the others.
 */
#include "about/BannerPicture.h"

#include "platform/Twips.h"

#include <map>

namespace kelvora::about {

struct BannerPicture::Data {
    QSize size;
    Renderer render;
    std::map<qreal, QImage> renderings;
};

BannerPicture::BannerPicture(QSize logicalSize, Renderer renderer)
    : d_(std::make_shared<Data>(Data{logicalSize, std::move(renderer), {}})) {}

QSize BannerPicture::logicalSize() const {
    return d_ ? d_->size : QSize();
}

QSizeF BannerPicture::twipsSize() const {
    const QSize s = logicalSize();
    return QSizeF(platform::pxToTwips(s.width()), platform::pxToTwips(s.height()));
}

QImage BannerPicture::at(qreal devicePixelRatio) const {
    if (!d_) {
        return {};
    }
    auto found = d_->renderings.find(devicePixelRatio);
    if (found == d_->renderings.end()) {
        // BannerSurface compares and copies rows at four bytes a pixel, which this format
        // guarantees.
        QImage image = d_->render(devicePixelRatio).convertToFormat(QImage::Format_RGB32);
        found = d_->renderings.emplace(devicePixelRatio, std::move(image)).first;
    }
    return found->second;
}

} // namespace kelvora::about
