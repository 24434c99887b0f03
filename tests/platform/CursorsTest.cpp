#include "platform/look/Cursors.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using kelvora::platform::cursorForCode;
using kelvora::platform::handCursor;
using kelvora::platform::handCursorPixmap;

namespace {

// B opaque black, W opaque white, . fully transparent, ~ anything in between.
char kindOf(QRgb p) {
    if (qAlpha(p) == 0) {
        return '.';
    }
    if (qAlpha(p) == 255 && p == qRgb(0, 0, 0)) {
        return 'B';
    }
    if (qAlpha(p) == 255 && p == qRgb(255, 255, 255)) {
        return 'W';
    }
    return '~';
}

std::string deviceRow(const QImage& image, int y) {
    std::string row;
    for (int x = 0; x < image.width(); ++x) {
        row += kindOf(image.pixel(x, y));
    }
    return row;
}

} // namespace

TEST(HandCursor, Is32By32WithTheHotSpotOnTheFingertip) {
    const QCursor& hand = handCursor();
    EXPECT_EQ(hand.shape(), Qt::BitmapCursor);
    EXPECT_EQ(hand.hotSpot(), QPoint(6, 0));
    EXPECT_EQ(hand.pixmap().deviceIndependentSize(), QSizeF(32, 32));
    EXPECT_EQ(&handCursor(), &hand); // one cursor for the whole program
}

TEST(HandCursor, IsDrawnSharpAtEveryDevicePixelRatio) {
    for (qreal ratio : {1.0, 1.25, 1.5, 2.0, 3.0}) {
        SCOPED_TRACE(ratio);
        const QImage image =
            handCursorPixmap(ratio).toImage().convertToFormat(QImage::Format_ARGB32);
        const int side = static_cast<int>(std::lround(32 * ratio));
        ASSERT_EQ(image.size(), QSize(side, side));
        EXPECT_EQ(image.devicePixelRatio(), ratio);

        auto at = [&](double x, double y) {
            return kindOf(image.pixel(static_cast<int>(x * ratio), static_cast<int>(y * ratio)));
        };
        EXPECT_EQ(at(6.5, 0.5), 'B');   // the hot spot pixel is the fingertip's outline
        EXPECT_EQ(at(6.5, 6.5), 'W');   // inside the index finger
        EXPECT_EQ(at(12.5, 22.5), 'W'); // palm
        EXPECT_EQ(at(0.5, 0.5), '.');
        EXPECT_EQ(at(26.5, 4.5), '.'); // beside the finger
        EXPECT_EQ(at(31.5, 31.5), '.');

        // Straight edges fall on whole device pixels: a row across the four fingers, right
        // of the smoothed thumb, holds only black, white and clear pixels, never a blurred one.
        const std::string row =
            deviceRow(image, static_cast<int>(13 * ratio)).substr(static_cast<size_t>(3 * ratio));
        EXPECT_EQ(row.find('~'), std::string::npos) << row;
        EXPECT_NE(row.find("BW"), std::string::npos) << row;
    }
}

// The one code the program sets: 99, its own hand.
TEST(CursorCodes, NinetyNineIsTheHand) {
    const QCursor cursor = cursorForCode(99);
    EXPECT_EQ(cursor.shape(), Qt::BitmapCursor);
    EXPECT_EQ(cursor.hotSpot(), QPoint(6, 0));
}
