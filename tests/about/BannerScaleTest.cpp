// The banner on a screen whose device pixel ratio is not a whole number: this executable
// starts Qt at 1.1 times the size, where a 4-pixel band is 4.4 device pixels wide.
#include "about/BannerSurface.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using kelvora::about::BannerPicture;
using kelvora::about::BannerSurface;

constexpr double kScale = 1.1;
const QColor kDesign(0, 0, 255), kLit(255, 0, 0), kPlain(0, 160, 0);

BannerPicture solid(QColor colour) {
    return BannerPicture(QSize(258, 52), [=](qreal dpr) {
        QImage image(static_cast<int>(std::ceil(258 * dpr)), static_cast<int>(std::ceil(52 * dpr)),
                     QImage::Format_RGB32);
        image.fill(colour);
        return image;
    });
}

// After each tick every device column of the picture is restored (left of the lit band),
// lit, or untouched: the bands meet exactly, with no column skipped or painted twice.
TEST(BannerScaleTest, BandsTileTheBufferInDevicePixels) {
    BannerPicture lit = solid(kLit), plain = solid(kPlain);
    BannerSurface surface(solid(kDesign));
    surface.resize(585, 50);
    surface.Timer1()->stop();
    surface.setSources(&lit, &plain);
    const qreal dpr = surface.devicePixelRatioF();
    ASSERT_NEAR(dpr, kScale, 1e-3);
    const int pictureColumns = static_cast<int>(std::floor(258 * dpr));

    for (int k = 1; k <= 64; ++k) {
        surface.Timer1_Timer();
        const QImage& buffer = surface.backBuffer();
        ASSERT_EQ(buffer.size(), QSize(644, 55));
        const long litFrom = std::lround(4 * (k - 1) * dpr);
        const long litTo = std::lround(4 * k * dpr);
        int wrong = 0;
        for (int x = 0; x < pictureColumns; ++x) {
            const QColor expected = x < litFrom ? kPlain : x < litTo ? kLit : kDesign;
            for (int y : {0, buffer.height() - 1}) {
                wrong += buffer.pixelColor(x, y) != expected ? 1 : 0;
            }
        }
        EXPECT_EQ(wrong, 0) << "tick " << k;
    }
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    qputenv("QT_SCALE_FACTOR", QByteArray::number(kScale));
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
