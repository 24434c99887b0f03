#include "about/BannerArt.h"
#include "about/BannerSurface.h"

#include <QApplication>
#include <QPaintEvent>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using kelvora::about::BannerPicture;
using kelvora::about::BannerSurface;

const QColor kDesign(0, 0, 255), kLit(255, 0, 0), kPlain(0, 160, 0), kWhite(255, 255, 255);

// A one-colour picture of the given logical size.
BannerPicture solid(int width, int height, QColor colour) {
    return BannerPicture(QSize(width, height), [=](qreal dpr) {
        QImage image(qRound(width * dpr), qRound(height * dpr), QImage::Format_RGB32);
        image.fill(colour);
        return image;
    });
}

// A banner surface at its main-window size (585 x 50 pixels) whose timer is stopped, so
// the test drives every tick. Design picture blue; the band is lit in red and restored in
// green, so the buffer shows which step painted where.
struct Banner {
    explicit Banner(int litWidth = 258, int plainWidth = 258)
        : lit(solid(litWidth, 52, kLit)), plain(solid(plainWidth, 52, kPlain)) {
        surface = std::make_unique<BannerSurface>(solid(258, 52, kDesign));
        surface->resize(585, 50);
        surface->Timer1()->stop();
        surface->setSources(&lit, &plain);
    }

    // Colour of the 4-pixel band i, sampled at its second column.
    QColor band(int i) const { return surface->backBuffer().pixelColor(i * 4 + 1, 25); }

    BannerPicture lit, plain;
    std::unique_ptr<BannerSurface> surface;
};

TEST(BannerTest, OffsetRunsAcrossThePictureAndWraps) {
    const struct {
        int litWidthPx; // 258 px = 3870 twips, 256 px = 3840 twips
        int bandsPerSweep;
    } cases[] = {{258, 65}, {256, 65}, {4, 2}};
    for (const auto& c : cases) {
        Banner b(c.litWidthPx);
        for (int sweep = 0; sweep < 2; ++sweep) {
            for (int i = 0; i < c.bandsPerSweep; ++i) {
                EXPECT_FLOAT_EQ(b.surface->sweepOffset(), 60.0f * i) << c.litWidthPx;
                b.surface->Timer1_Timer();
            }
        }
        EXPECT_FLOAT_EQ(b.surface->sweepOffset(), 0.0f) << c.litWidthPx;
    }
}

TEST(BannerTest, RealPicturesSweepIn65TicksAndWrapAfter3840) {
    BannerPicture lit = kelvora::about::litBannerPicture();
    BannerPicture plain = kelvora::about::plainBannerPicture();
    EXPECT_EQ(lit.twipsSize(), QSizeF(3870, 780));
    BannerSurface surface(plain);
    surface.Timer1()->stop();
    surface.setSources(&lit, &plain);
    for (int i = 0; i < 64; ++i) {
        surface.Timer1_Timer();
    }
    EXPECT_FLOAT_EQ(surface.sweepOffset(), 3840.0f);
    surface.Timer1_Timer(); // the band at 3840, then 3900 > 3870
    EXPECT_FLOAT_EQ(surface.sweepOffset(), 0.0f);
}

TEST(BannerTest, EachTickLightsOneBandAndRestoresTheOneBehind) {
    Banner b;
    EXPECT_EQ(b.band(0), kDesign);

    b.surface->Timer1_Timer(); // lights 0, restores nothing
    EXPECT_EQ(b.band(0), kLit);
    EXPECT_EQ(b.band(1), kDesign);

    b.surface->Timer1_Timer(); // lights 1, restores 0
    EXPECT_EQ(b.band(0), kPlain);
    EXPECT_EQ(b.band(1), kLit);
    EXPECT_EQ(b.band(2), kDesign);

    // Band edges are exact: the lit band is 4 pixels, nothing on either side.
    const QImage& buffer = b.surface->backBuffer();
    EXPECT_EQ(buffer.pixelColor(3, 10), kPlain);
    EXPECT_EQ(buffer.pixelColor(4, 10), kLit);
    EXPECT_EQ(buffer.pixelColor(7, 10), kLit);
    EXPECT_EQ(buffer.pixelColor(8, 10), kDesign);
    // The surface is white right of its design picture.
    EXPECT_EQ(buffer.pixelColor(300, 10), kWhite);

    for (int i = 2; i < 65; ++i) {
        b.surface->Timer1_Timer();
    }
    // After the last band (at pixel 256) the sweep starts again; that band is never
    // restored, and the copy stopped at the picture's right edge.
    EXPECT_EQ(b.band(63), kPlain);
    EXPECT_EQ(b.band(64), kLit);
    EXPECT_EQ(b.surface->backBuffer().pixelColor(258, 10), kWhite);
    b.surface->Timer1_Timer();
    EXPECT_EQ(b.band(0), kLit);
    EXPECT_EQ(b.band(64), kLit);
}

// With a 3840-twip picture the offset 3840 does not wrap: one more tick paints the band at
// 3840 (wholly right of the picture, so nothing) and restores the band at 3780.
TEST(BannerTest, OffsetEqualToTheWidthDoesNotWrap) {
    Banner b(256);
    for (int i = 0; i < 64; ++i) {
        b.surface->Timer1_Timer();
    }
    EXPECT_FLOAT_EQ(b.surface->sweepOffset(), 3840.0f);
    EXPECT_EQ(b.band(63), kLit);
    b.surface->Timer1_Timer();
    EXPECT_EQ(b.band(63), kPlain);
    EXPECT_EQ(b.band(64), kDesign);
    EXPECT_FLOAT_EQ(b.surface->sweepOffset(), 0.0f);
}

TEST(BannerTest, MissingPicturesSkipTheirStep) {
    {
        // No plain picture yet: the bands are lit and stay lit.
        BannerPicture lit = solid(258, 52, kLit), none;
        BannerSurface surface(solid(258, 52, kDesign));
        surface.resize(585, 50);
        surface.Timer1()->stop();
        surface.setSources(&lit, &none);
        for (int i = 0; i < 3; ++i) {
            surface.Timer1_Timer();
        }
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(surface.backBuffer().pixelColor(i * 4 + 2, 25), kLit) << i;
        }
        EXPECT_FLOAT_EQ(surface.sweepOffset(), 180.0f);
    }
    {
        // No lit picture: nothing is lit and, with no width to run to, the offset stays at 0.
        BannerPicture none, plain = solid(258, 52, kPlain);
        BannerSurface surface(solid(258, 52, kDesign));
        surface.resize(585, 50);
        surface.Timer1()->stop();
        surface.setSources(&none, &plain);
        for (int i = 0; i < 3; ++i) {
            surface.Timer1_Timer();
            EXPECT_FLOAT_EQ(surface.sweepOffset(), 0.0f);
        }
        EXPECT_EQ(surface.backBuffer().pixelColor(2, 25), kDesign);
    }
}

TEST(BannerTest, BrighterLogoDiffersOnlyBeforeColumn256) {
    for (qreal dpr : {1.0, 2.0}) {
        const QImage plain = kelvora::about::plainBannerImage(dpr);
        const QImage lit = kelvora::about::litBannerImage(dpr);
        ASSERT_EQ(plain.size(), lit.size());
        EXPECT_EQ(plain.size(), QSize(qRound(258 * dpr), qRound(52 * dpr)));
        EXPECT_EQ(plain.copy(qRound(256 * dpr), 0, plain.width(), plain.height()),
                  lit.copy(qRound(256 * dpr), 0, lit.width(), lit.height()))
            << dpr;
        EXPECT_NE(plain.copy(0, 0, qRound(256 * dpr), plain.height()),
                  lit.copy(0, 0, qRound(256 * dpr), lit.height()))
            << dpr;
    }
}

// Records the region of every paint the surface receives.
class PaintLog : public QObject {
public:
    std::vector<QRegion> regions;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            regions.push_back(static_cast<QPaintEvent*>(event)->region());
        }
        return false;
    }
};

TEST(BannerTest, TickRepaintsOnlyTheTwoBandsAndRepaintsShowTheBuffer) {
    Banner b;
    b.surface->show();
    b.surface->Timer1_Timer();
    QApplication::processEvents();
    PaintLog log;
    b.surface->installEventFilter(&log);
    b.surface->Timer1_Timer();
    b.surface->Timer1_Timer();
    QApplication::processEvents();
    ASSERT_FALSE(log.regions.empty());
    QRegion painted;
    for (const QRegion& r : log.regions) {
        painted += r;
    }
    // Bands 1 and 2 were lit, 0 and 1 restored: 12 x 50 pixels in all.
    EXPECT_EQ(painted, QRegion(0, 0, 12, 50));

    // A full repaint shows the buffer as it is, and runs no tick.
    const QImage shown = b.surface->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown, b.surface->backBuffer());
    EXPECT_FLOAT_EQ(b.surface->sweepOffset(), 180.0f);
}

// Where the two pictures agree (the logo's white space), a tick changes nothing and so
// repaints nothing.
TEST(BannerTest, TickThatChangesNothingRepaintsNothing) {
    BannerPicture same = solid(258, 52, kDesign);
    BannerSurface surface(same);
    surface.resize(585, 50);
    surface.Timer1()->stop();
    surface.setSources(&same, &same);
    surface.show();
    QApplication::processEvents();
    PaintLog log;
    surface.installEventFilter(&log);
    for (int i = 0; i < 3; ++i) {
        surface.Timer1_Timer();
    }
    QApplication::processEvents();
    EXPECT_TRUE(log.regions.empty());
    EXPECT_FLOAT_EQ(surface.sweepOffset(), 180.0f);
}

// Nobody can see the surface: the timer stops and the sweep stays at its band; seen again,
// the timer runs on and the next tick lights the band after the one lit last. A timer
// stopped from outside is not started by the surface.
TEST(BannerSleepTest, UnseenTheTimerStopsSeenAgainTheSweepGoesOn) {
    Banner b;
    BannerSurface& surface = *b.surface;
    surface.Timer1()->start();
    for (int i = 0; i < 3; ++i) {
        surface.Timer1_Timer();
    }
    surface.seenChanged(false);
    EXPECT_FALSE(surface.Timer1()->isActive());
    EXPECT_TRUE(surface.asleep());
    surface.seenChanged(false);
    EXPECT_TRUE(surface.asleep());
    EXPECT_FLOAT_EQ(surface.sweepOffset(), 180.0f);

    surface.seenChanged(true);
    EXPECT_TRUE(surface.Timer1()->isActive());
    EXPECT_EQ(surface.Timer1()->interval(), 100);
    EXPECT_FALSE(surface.asleep());
    surface.Timer1_Timer();
    EXPECT_EQ(b.band(2), kPlain);
    EXPECT_EQ(b.band(3), kLit);
    EXPECT_FLOAT_EQ(surface.sweepOffset(), 240.0f);

    surface.Timer1()->stop();
    surface.seenChanged(false);
    surface.seenChanged(true);
    EXPECT_FALSE(surface.Timer1()->isActive());
    EXPECT_FALSE(surface.asleep());
}

// The surface follows its window: hidden or minimized, the timer stops at once; shown or
// restored, it runs again.
TEST(BannerSleepTest, HiddenOrMinimizedWindowStopsTheTimer) {
    QWidget window;
    window.resize(600, 60);
    auto* surface = new BannerSurface(solid(258, 52, kDesign), &window);
    surface->resize(585, 50);
    window.show();
    // Deadlines only a stuck run reaches.
    constexpr int kDeadlineMs = 30000;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kDeadlineMs));
    const auto running = [surface] { return surface->Timer1()->isActive(); };
    ASSERT_TRUE(QTest::qWaitFor(running, kDeadlineMs));

    const struct {
        const char* what;
        std::function<void()> away, back;
    } cases[] = {
        {"window hidden", [&] { window.hide(); }, [&] { window.show(); }},
        {"window minimized", [&] { window.showMinimized(); }, [&] { window.showNormal(); }},
        {"surface hidden", [&] { surface->hide(); }, [&] { surface->show(); }},
    };
    for (const auto& c : cases) {
        c.away();
        EXPECT_FALSE(running()) << c.what;
        EXPECT_TRUE(surface->asleep()) << c.what;
        c.back();
        EXPECT_TRUE(QTest::qWaitFor(running, kDeadlineMs)) << c.what;
        EXPECT_FALSE(surface->asleep()) << c.what;
    }
}

} // namespace
