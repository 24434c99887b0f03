#pragma once

#include <QPixmap>

namespace kelvora::about {

// The logo of the window headers, 258 x 52 logical pixels, drawn in code at the given
// device pixel ratio so it stays crisp on every screen.
inline constexpr int kBannerWidth = 258;
inline constexpr int kBannerHeight = 52;

QPixmap plainBannerPicture(qreal devicePixelRatio);

} // namespace kelvora::about
