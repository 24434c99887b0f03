#pragma once

#include "platform/art/ArtworkDrawing.h"

#include <QImage>

#include <cstdint>
#include <span>

namespace kelvora::platform {

// The main window's pictures as drawPictureImage() draws them, rendered when the program is
// built (by render_artwork, from the same drawing code) at the sizes the program shows them
// and at the device pixel ratios 1 and 2, so that starting the program draws none of them.
struct PrerenderedPicture {
    Picture picture;
    int size;                  // logical pixels, square
    int scale;                 // device pixel ratio
    const std::uint32_t* argb; // (size * scale)² premultiplied ARGB words, row by row
};

// Every prerendered picture (generated at build time).
std::span<const PrerenderedPicture> prerenderedPictures();

// The picture at that size and ratio, sharing the built-in pixels, if it was prerendered;
// otherwise a null image.
QImage prerenderedPicture(Picture picture, QSize size, qreal scale);

// The ratios prerendered, each at every size in shownSizes().
inline constexpr int kPrerenderedScales[] = {1, 2};

} // namespace kelvora::platform
