// On a real X server (run_under_xvfb.sh), at the scale the run sets (QT_SCALE_FACTOR): the
// banner's ticks and the stopwatch's redraws, which put their changed pixels on the screen
// without a repaint of the window, leave on the server exactly what the widgets hold in
// their buffers, and nothing of them where the link panel lies above the banner.

#include "about/BannerPicture.h"
#include "about/BannerSurface.h"
#include "aids/Secundomer.h"
#include "platform/ScreenPatch.h"
#include "platform/Vstiles.h"
#include "shell/Form1.h"
#include "support/TestKit.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

namespace {

using kelvora::about::BannerPicture;
using kelvora::about::BannerSurface;
using kelvora::aids::Secundomer;
using kelvora::platform::ScreenPatch;
using kelvora::test::child;

// The window's pixels as the X server has them, in device pixels. Asked over Qt's own
// connection, so the server has carried out every request the program sent before.
QImage serverPixels(QWidget* window, const QRect& device) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr) {
        return {};
    }
    xcb_connection_t* c = x11->connection();
    const xcb_get_image_cookie_t cookie = xcb_get_image(
        c, XCB_IMAGE_FORMAT_Z_PIXMAP, static_cast<xcb_drawable_t>(window->winId()),
        static_cast<int16_t>(device.x()), static_cast<int16_t>(device.y()),
        static_cast<uint16_t>(device.width()), static_cast<uint16_t>(device.height()), ~0u);
    std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(
        xcb_get_image_reply(c, cookie, nullptr), &std::free);
    if (!reply || reply->depth != 24) {
        return {};
    }
    const QImage image(xcb_get_image_data(reply.get()), device.width(), device.height(),
                       device.width() * 4, QImage::Format_RGB32);
    return image.copy();
}

int ratio(const QWidget* w) {
    return static_cast<int>(w->devicePixelRatioF());
}

QRect deviceRect(const QRect& logical, int f) {
    return {logical.x() * f, logical.y() * f, logical.width() * f, logical.height() * f};
}

// Counts the paint events of a widget.
class PaintCount : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

// Shows the window at the top left of the screen and waits for its first paint.
void showAndPaint(QWidget* window, QWidget* watched) {
    PaintCount count;
    watched->installEventFilter(&count);
    window->move(0, 0);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return count.paints > 0; }, 5000));
    watched->removeEventFilter(&count);
}

// Where the picture of `widget` (device pixels of `picture`) and the server's pixels differ
// inside `area` (the window's device pixels) as a count, the first one described.
struct Difference {
    int pixels = 0;
    QString first;
};

Difference compare(const QImage& server, const QRect& serverRect, const QImage& expected,
                   const QPoint& expectedOrigin, const QRect& area) {
    Difference d;
    const QRect r = area & serverRect;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb want =
                expected.pixel(x - expectedOrigin.x(), y - expectedOrigin.y()) & 0xffffff;
            const QRgb got = server.pixel(x - serverRect.x(), y - serverRect.y()) & 0xffffff;
            if (want != got) {
                if (d.pixels++ == 0) {
                    d.first = QStringLiteral("at %1,%2: server %3, expected %4")
                                  .arg(x)
                                  .arg(y)
                                  .arg(got, 6, 16, QLatin1Char('0'))
                                  .arg(want, 6, 16, QLatin1Char('0'));
                }
            }
        }
    }
    return d;
}

class ScreenPixelsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kelvora::platform::InitVisualStyles(*qApp); }

    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            GTEST_SKIP() << "needs an X server";
        }
    }
};

TEST_F(ScreenPixelsTest, BannerTicksOnTheServerMatchTheBufferAndSpareThePanel) {
    kelvora::shell::Form1 form;
    auto* banner = child<BannerSurface>(&form, "Picture5");
    QWidget* panel = child(&form, "Picture6");
    ASSERT_NO_FATAL_FAILURE(showAndPaint(&form, banner));
    const int f = ratio(&form);
    // The window's part on the screen (the server shows nothing beyond it): at scale 2 the
    // window is wider than the test's screen.
    const QRect window = QRect(QPoint(), form.size() * f) &
                         QRect(-form.geometry().topLeft() * f, form.screen()->size() * f);
    const QRect bannerArea = deviceRect(QRect(banner->mapTo(&form, QPoint()), banner->size()), f);
    const QRect panelArea = deviceRect(QRect(panel->mapTo(&form, QPoint()), panel->size()), f);
    const QRect header = (bannerArea | panelArea) & window;
    ASSERT_TRUE(bannerArea.intersects(panelArea));
    const QImage before = serverPixels(&form, header);
    ASSERT_FALSE(before.isNull());

    // A lit picture of plain red as wide as the banner, so that every band changes pixels,
    // also where the banner runs under the panel. The ticks run up to a little before the
    // panel at once, then go on through the event loop past its edge.
    const QSize size = banner->size();
    const BannerPicture red(size, [size](qreal dpr) {
        QImage image(size * dpr, QImage::Format_RGB32);
        image.fill(Qt::red);
        image.setDevicePixelRatio(dpr);
        return image;
    });
    const BannerPicture plain = banner->designPicture();
    banner->setSources(&red, &plain);
    const int panelLeftTwips = (panel->x() - banner->x()) * 15;
    const int steps = panelLeftTwips / static_cast<int>(BannerSurface::kSweepStep) - 3;
    for (int i = 0; i < steps; ++i) {
        banner->Timer1_Timer();
    }
    const quint64 direct = ScreenPatch::directCount();
    QSignalSpy ticks(banner->Timer1(), &QTimer::timeout);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks.count() >= 8; }, 5000));
    banner->Timer1()->stop();
    QCoreApplication::sendPostedEvents(); // repaints the plain way, where the panel lies
    QCoreApplication::processEvents();

    // The ticks before the panel went on the screen the direct way.
    EXPECT_GE(ScreenPatch::directCount() - direct, 3u);
    const QImage& buffer = banner->backBuffer();
    // The band lit last lies under the panel: there the buffer is red, the screen the
    // panel's.
    const int litLeft = static_cast<int>(banner->sweepOffset() - BannerSurface::kSweepStep) / 15;
    ASSERT_GE(litLeft, panel->x() - banner->x());
    EXPECT_EQ(buffer.pixel(litLeft * f + 1, buffer.height() / 2) & 0xffffff,
              QColor(Qt::red).rgb() & 0xffffff);

    const QImage after = serverPixels(&form, header);
    ASSERT_FALSE(after.isNull());
    const QRegion open = QRegion(bannerArea & window) - panelArea;
    for (const QRect& r : open) {
        const Difference d = compare(after, header, buffer, bannerArea.topLeft(), r);
        EXPECT_EQ(d.pixels, 0) << "banner " << d.first.toStdString();
    }
    const Difference d = compare(after, header, before, header.topLeft(), panelArea);
    EXPECT_EQ(d.pixels, 0) << "panel " << d.first.toStdString();
}

TEST_F(ScreenPixelsTest, StopwatchRedrawsOnTheServerMatchItsPicture) {
    Secundomer watch(kelvora::aids::StopwatchTag::Plain);
    QWidget* display = child(&watch, "Picture1");
    ASSERT_NO_FATAL_FAILURE(showAndPaint(&watch, display));
    const int f = ratio(&watch);
    const QRect area = deviceRect(QRect(display->mapTo(&watch, QPoint()), display->size()), f);

    const quint64 direct = ScreenPatch::directCount();
    watch.Toolbar1_ButtonClick(Secundomer::StartButton);
    // Redraws from the running count, a few tenths of a second of them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ScreenPatch::directCount() - direct >= 20; }, 5000));
    watch.Toolbar1_ButtonClick(Secundomer::StopButton);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();

    const QImage picture = watch.displayImage();
    ASSERT_EQ(picture.size(), area.size());
    const QImage server = serverPixels(&watch, area);
    ASSERT_FALSE(server.isNull());
    const Difference d = compare(server, area, picture, area.topLeft(), area);
    EXPECT_EQ(d.pixels, 0) << d.first.toStdString();
}

} // namespace
