#include "platform/art/Artwork.h"
#include "platform/art/ArtworkPrerendered.h"
#include "platform/Twips.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using kelvora::platform::drawPictureImage;
using kelvora::platform::Picture;
using kelvora::platform::pictureIcon;
using kelvora::platform::prerenderedPicture;
using kelvora::platform::shownSizes;

namespace {

constexpr Picture kPictures[] = {Picture::Save, Picture::Delete, Picture::Stopwatch, Picture::Info,
                                 Picture::Program};

QImage premultiplied(const QImage& image) {
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// An empty picture would match another empty one: each must carry some opaque ink.
bool hasInk(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) == 255) {
                return true;
            }
        }
    }
    return false;
}

std::string where(Picture picture, int size, qreal scale) {
    return "picture " + std::to_string(static_cast<int>(picture)) + ", " + std::to_string(size) +
           " px at ratio " + std::to_string(scale);
}

} // namespace

// The pictures built into the program are the drawing code's own output, pixel for pixel, at
// every size the program shows them, at the ratios 1 and 2.
TEST(Artwork, PrerenderedPicturesAreTheDrawingPixelForPixel) {
    for (Picture picture : kPictures) {
        for (int size : shownSizes(picture)) {
            for (int scale : kelvora::platform::kPrerenderedScales) {
                SCOPED_TRACE(where(picture, size, scale));
                const QImage built = prerenderedPicture(picture, QSize(size, size), scale);
                ASSERT_FALSE(built.isNull());
                const QImage drawn = drawPictureImage(picture, QSize(size, size), scale);
                ASSERT_EQ(built.size(), QSize(size * scale, size * scale));
                EXPECT_EQ(built.devicePixelRatio(), scale);
                EXPECT_TRUE(hasInk(drawn));
                EXPECT_TRUE(premultiplied(built) == premultiplied(drawn));
            }
        }
    }
    // Sizes and ratios that were not built in are drawn when asked for.
    EXPECT_TRUE(prerenderedPicture(Picture::Save, QSize(20, 20), 1).isNull());
    EXPECT_TRUE(prerenderedPicture(Picture::Save, QSize(16, 16), 1.5).isNull());
}

// An icon hands out exactly the device pixels asked for (its logical size times the ratio)
// and the same pixels as the drawing, whether built in (1, 2) or drawn then (1.25, 1.5, 3).
TEST(Artwork, IconsHaveTheDevicePixelsOfTheirRatioAndTheDrawingsPixels) {
    struct Case {
        Picture picture;
        int size;
        qreal ratio;
    };
    const Case cases[] = {
        {Picture::Save, 16, 1},      {Picture::Save, 16, 2},      {Picture::Delete, 16, 1.5},
        {Picture::Stopwatch, 16, 2}, {Picture::Stopwatch, 16, 3}, {Picture::Info, 32, 2},
        {Picture::Info, 32, 1.25},   {Picture::Program, 64, 2},   {Picture::Program, 48, 1},
        {Picture::Program, 20, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(where(c.picture, c.size, c.ratio));
        const QPixmap pm = pictureIcon(c.picture).pixmap(QSize(c.size, c.size), c.ratio);
        const int device = static_cast<int>(std::ceil(c.size * c.ratio));
        ASSERT_EQ(pm.size(), QSize(device, device));
        EXPECT_DOUBLE_EQ(pm.devicePixelRatio(), c.ratio);
        const QImage drawn = drawPictureImage(c.picture, QSize(c.size, c.size), c.ratio);
        EXPECT_TRUE(hasInk(drawn));
        EXPECT_TRUE(premultiplied(pm.toImage()) == premultiplied(drawn));
    }
}

// Device sizes cover their logical size: a product that is whole only up to the last bits of
// a fractional ratio (50 × 1.1 is 55.000000000000007 in doubles) stays whole, and any real
// fraction of a pixel still takes a whole one.
TEST(Artwork, DeviceSizesOfWholeProductsStayWhole) {
    struct Case {
        int logical;
        double ratio;
        int device;
    };
    const Case cases[] = {
        {50, 1.1, 55},   {20, 1.1, 22},     {100, 1.1, 110}, {585, 1.1, 644},
        {258, 1.1, 284}, {16, 1.25, 20},    {17, 1.5, 26},   {52, 1.15, 60},
        {16, 2, 32},     {1, 1.0000001, 2}, {7, 1.2, 9},     {0, 1.1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kelvora::platform::coveringPixels(c.logical, c.ratio), c.device)
            << c.logical << " px at " << c.ratio;
    }
}
