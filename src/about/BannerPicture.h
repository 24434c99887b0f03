#pragma once

#include <QImage>
#include <QSizeF>

#include <functional>
#include <memory>

namespace kelvora::about {

// A picture of the banner as an image holder keeps it: empty, or a drawing of a fixed
// logical size rendered on demand at each device pixel ratio asked for (and kept), so it
// is sharp on every screen. Copies share the drawing and its renderings.
class BannerPicture {
public:
    using Renderer = std::function<QImage(qreal devicePixelRatio)>;

    BannerPicture() = default; // an empty holder
    BannerPicture(QSize logicalSize, Renderer renderer);

    bool isNull() const { return !d_; }

    // Size in twips, 15 to a logical pixel; empty for an empty holder.
    QSizeF twipsSize() const;
    QSize logicalSize() const;

    // The picture in device pixels at the given ratio, in Format_RGB32. Null when empty.
    QImage at(qreal devicePixelRatio) const;

private:
    struct Data;
    std::shared_ptr<Data> d_;
};

// The two pictures the banners copy from: the brighter rendering (the lit band) and the
// plain logo (to restore the band behind it). The main window holds them; the About window
// borrows them.
struct BannerPictures {
    BannerPicture Image3; // the brighter rendering, held from the start
    BannerPicture Image4; // the plain logo, given during the main window's load
};

} // namespace kelvora::about
