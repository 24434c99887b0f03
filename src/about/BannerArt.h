#pragma once

#include "about/BannerPicture.h"

#include <QImage>

namespace kelvora::about {

// The logo of the window headers, 258 x 52 logical pixels, drawn in code at the given
// device pixel ratio so it stays crisp on every screen.
inline constexpr int kBannerWidth = 258;
inline constexpr int kBannerHeight = 52;

// From this logical column on the brighter rendering equals the plain logo: the sweep
// never restores its last band, so nothing there may differ.
inline constexpr int kBannerLitEnd = 256;

QImage plainBannerImage(qreal devicePixelRatio);

// The same logo in lighter, livelier colours, drawn with the same geometry so that any band
// of it lies exactly over the same band of the plain logo.
QImage litBannerImage(qreal devicePixelRatio);

// The two drawings as pictures for the image holders.
BannerPicture plainBannerPicture();
BannerPicture litBannerPicture();

} // namespace kelvora::about
