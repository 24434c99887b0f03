// On a real X server (run_under_xvfb.sh), through the event loop: the banner's sweep and
// the running stopwatch reach the server's pixels, also with shared-memory images off
// (QT_XCB_NO_MITSHM=1, as over ssh -X; ctest sets it), and under a window manager
// (run_with_window_manager.sh) the main window's banner sleeps while the window is
// minimized and goes on from the same band when it is restored.
//
// Every wait polls up to a generous deadline, so a busy machine only makes it slower.

#include "about/BannerArt.h"
#include "about/BannerSurface.h"
#include "aids/Secundomer.h"
#include "platform/look/Vstiles.h"
#include "shell/Form1.h"
#include "support/TestKit.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

using kelvora::about::BannerSurface;
using kelvora::aids::Secundomer;
using kelvora::test::child;

constexpr int kDeadlineMs = 30000;

// Polls `done` through the event loop until it holds or the deadline passes.
template <typename F> bool waitFor(F done, int ms = kDeadlineMs) {
    return QTest::qWaitFor(done, ms);
}

// The part of `window` on its screen, in the window's logical pixels: at scale 2 the main
// window is larger than the test's screen, and the server keeps nothing beyond it.
QRect onScreen(const QWidget* window) {
    return QRect(-window->geometry().topLeft(), window->screen()->size());
}

// Shows a window at the top left of the screen and waits until it is exposed.
bool showAtTopLeft(QWidget* window) {
    window->move(0, 0);
    window->show();
    return QTest::qWaitForWindowExposed(window, kDeadlineMs);
}

// What the X server shows of `area` (the window's logical pixels), in device pixels.
QImage onServer(QWidget* window, const QRect& area) {
    const QPixmap pixels = window->screen()->grabWindow(window->winId(), area.x(), area.y(),
                                                        area.width(), area.height());
    return pixels.toImage().convertToFormat(QImage::Format_RGB32);
}

// The part `area` (the window's logical pixels) of a widget's own picture, in device pixels.
QImage partOf(const QImage& picture, const QWidget* widget, const QWidget* window,
              const QRect& area) {
    const qreal dpr = picture.devicePixelRatio();
    const QRect r = area.translated(-widget->mapTo(window, QPoint()));
    return picture
        .copy(qRound(r.x() * dpr), qRound(r.y() * dpr), qRound(r.width() * dpr),
              qRound(r.height() * dpr))
        .convertToFormat(QImage::Format_RGB32);
}

// Same pixels, whatever the images' device pixel ratios.
bool samePixels(QImage a, QImage b) {
    a.setDevicePixelRatio(1);
    b.setDevicePixelRatio(1);
    return a == b;
}

// The objects in `root`'s tree that have a timer running, by class and name.
QStringList runningTimers(QObject* root) {
    QStringList found;
    const auto* dispatcher = QAbstractEventDispatcher::instance();
    QList<QObject*> objects = root->findChildren<QObject*>();
    objects.prepend(root);
    for (QObject* o : objects) {
        if (!dispatcher->registeredTimers(o).isEmpty()) {
            found << QStringLiteral("%1 %2").arg(QString::fromLatin1(o->metaObject()->className()),
                                                 o->objectName());
        }
    }
    return found;
}

// The offset after one tick from `offset` with the program's pictures.
float nextOffset(float offset) {
    const auto width = static_cast<float>(kelvora::about::litBannerPicture().twipsSize().width());
    const float next = offset + BannerSurface::kSweepStep;
    return next > width ? 0.0f : next;
}

class OnScreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kelvora::platform::InitVisualStyles(*qApp); }

    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            GTEST_SKIP() << "needs an X server";
        }
    }

    // Shows the main window and waits for its banner to run.
    void showForm() {
        form = std::make_unique<kelvora::shell::Form1>();
        banner = child<BannerSurface>(form.get(), "Picture5");
        ASSERT_TRUE(showAtTopLeft(form.get()));
        ASSERT_TRUE(waitFor([&] { return banner->Timer1()->isActive(); }));
    }

    // The banner's part left of the link panel that lies above it, in the window.
    QRect openBanner() const {
        const QWidget* panel = child(form.get(), "Picture6");
        QRect r(banner->mapTo(form.get(), QPoint()), banner->size());
        r.setRight(panel->x() - 1);
        return r & form->rect() & onScreen(form.get());
    }

    // Waits until the server shows exactly what the banner holds.
    bool serverShowsBanner(const QRect& area) {
        return waitFor([&] {
            return samePixels(onServer(form.get(), area),
                              partOf(banner->backBuffer(), banner, form.get(), area));
        });
    }

    std::unique_ptr<kelvora::shell::Form1> form;
    BannerSurface* banner = nullptr;
};

TEST_F(OnScreenTest, BannerSweepReachesTheServer) {
    ASSERT_NO_FATAL_FAILURE(showForm());
    const QRect area = openBanner();
    banner->Timer1()->stop();
    ASSERT_TRUE(serverShowsBanner(area)) << "the stopped banner never reached the server";
    const QImage still = onServer(form.get(), area);

    banner->Timer1()->start();
    EXPECT_TRUE(waitFor([&] { return !samePixels(onServer(form.get(), area), still); }))
        << "the server's pixels stayed as they were while the banner ran";
    banner->Timer1()->stop();
    EXPECT_TRUE(serverShowsBanner(area)) << "the server shows other pixels than the banner holds";
}

TEST_F(OnScreenTest, RunningStopwatchReachesTheServer) {
    Secundomer watch(kelvora::aids::StopwatchTag::Plain);
    QWidget* display = child(&watch, "Picture1");
    ASSERT_TRUE(showAtTopLeft(&watch));
    const QRect area = QRect(display->mapTo(&watch, QPoint()), display->size()) & onScreen(&watch);
    const auto showsPicture = [&] {
        return samePixels(onServer(&watch, area),
                          partOf(watch.displayImage(), display, &watch, area));
    };
    ASSERT_TRUE(waitFor(showsPicture)) << "the display never reached the server";
    const QImage still = onServer(&watch, area);

    watch.Toolbar1_ButtonClick(Secundomer::StartButton);
    EXPECT_TRUE(waitFor([&] { return !samePixels(onServer(&watch, area), still); }))
        << "the server's pixels stayed as they were while the stopwatch ran";
    watch.Toolbar1_ButtonClick(Secundomer::StopButton);
    EXPECT_TRUE(waitFor(showsPicture)) << "the server shows another time than the display";
}

TEST_F(OnScreenTest, BannerSleepsWhileMinimizedAndGoesOnFromTheSameBand) {
    if (!qEnvironmentVariableIsSet("KELVORA_TEST_WINDOW_MANAGER")) {
        GTEST_SKIP() << "needs a window manager (run_with_window_manager.sh)";
    }
    ASSERT_NO_FATAL_FAILURE(showForm());
    QTimer* timer = banner->Timer1();
    const float shownAt = banner->sweepOffset();
    ASSERT_TRUE(waitFor([&] { return banner->sweepOffset() != shownAt; }));

    form->showMinimized();
    // The window manager takes the window off the screen, and the banner sleeps.
    ASSERT_TRUE(waitFor([&] { return !form->windowHandle()->isExposed(); }))
        << "the window manager did not minimize the window";
    EXPECT_TRUE(waitFor([&] { return banner->asleep(); }));
    EXPECT_FALSE(timer->isActive());
    // Nothing in the window keeps a timer running, so nothing wakes the program.
    EXPECT_TRUE(waitFor([&] { return runningTimers(form.get()).isEmpty(); }))
        << runningTimers(form.get()).join(QStringLiteral(", ")).toStdString();
    const float stoppedAt = banner->sweepOffset();
    QSignalSpy ticks(timer, &QTimer::timeout);
    QTest::qWait(1000); // a second of nothing to be seen: no tick may come
    EXPECT_EQ(ticks.count(), 0);
    EXPECT_FLOAT_EQ(banner->sweepOffset(), stoppedAt);

    // Restored, the first tick lights the band after the one where the sweep stopped.
    float firstAfter = -1.0f;
    QObject watching;
    QObject::connect(timer, &QTimer::timeout, &watching, [&] {
        if (firstAfter < 0) {
            firstAfter = banner->sweepOffset();
        }
    });
    form->showNormal();
    ASSERT_TRUE(waitFor([&] { return form->windowHandle()->isExposed(); }));
    EXPECT_TRUE(waitFor([&] { return firstAfter >= 0; })) << "the banner did not wake";
    EXPECT_FLOAT_EQ(firstAfter, nextOffset(stoppedAt));
    EXPECT_FALSE(banner->asleep());
    // And the sweep is on the screen again.
    const QRect area = openBanner();
    const QImage restored = onServer(form.get(), area);
    EXPECT_TRUE(waitFor([&] { return !samePixels(onServer(form.get(), area), restored); }))
        << "the server's pixels stayed as they were after the restore";
}

} // namespace
