// What the animated banner costs an idle program: processor time of the main window left
// alone with its banner running, against the same window with the banner stopped, in one
// run (alternating slices, so drift hits both alike), and the area each tick repaints.
// Beside them the two floors of any animation shown ten times a second: the banner's timer
// with ticks that do nothing (the cost of waking up ten times a second at all), and the
// timer repainting one unchanged band of the banner with update() at each tick. Then the
// running stopwatch over the main window with its banner stopped, and the main window
// minimized with its banner left running, which should wake nothing. Beside the processor
// time, each side counts how often the process's threads were woken (voluntary context
// switches of all threads).
//
//   banner_bench [seconds per side, default 60]
//
// Run it on a real display server (tools/dev bench uses Xvfb), so painting goes all the way
// to the screen. The server's own work is not counted: only this process's.
#include "about/BannerSurface.h"
#include "aids/Secundomer.h"
#include "platform/Twips.h"
#include "platform/look/Vstiles.h"
#include "shell/Form1.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPaintEvent>
#include <QTimer>
#include <QWindow>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>

namespace {

double processCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Counts the banner's paints and the pixels they cover, while on.
class PaintMeter : public QObject {
public:
    bool on = false;
    long long paints = 0;
    long long pixels = 0;
    int widest = 0;
    int tallest = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (on && event->type() == QEvent::Paint) {
            ++paints;
            for (const QRect& r : static_cast<QPaintEvent*>(event)->region()) {
                pixels += static_cast<long long>(r.width()) * r.height();
                widest = std::max(widest, r.width());
                tallest = std::max(tallest, r.height());
            }
        }
        return false;
    }
};

// Times any thread of this process went to sleep and was woken again: the voluntary context
// switches of all its threads (the event loop and Qt's own reader of the display's events).
long long wakeUps() {
    long long total = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks.filePath(task) + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly)) {
            continue;
        }
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:")) {
                total += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
            }
        }
    }
    return total;
}

struct Side {
    double cpu = 0;
    double wall = 0;
    long long wakes = 0;
    double percent() const { return wall > 0 ? 100.0 * cpu / wall : 0; }
    double wakesPerSecond() const { return wall > 0 ? static_cast<double>(wakes) / wall : 0; }
};

// Lets the event loop run, untouched, for the given time.
void idle(int ms, Side& side) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    QElapsedTimer wall;
    const long long wakes0 = wakeUps();
    const double cpu0 = processCpuSeconds();
    wall.start();
    loop.exec();
    side.cpu += processCpuSeconds() - cpu0;
    side.wakes += wakeUps() - wakes0;
    side.wall += static_cast<double>(wall.nsecsElapsed()) * 1e-9;
}

// Lets the event loop run until `done` holds or `ms` have passed; not measured.
bool waitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) {
            return false;
        }
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

void row(const char* name, const Side& side) {
    std::printf("  %-34s %9.3f %9.1f %12.3f %12.2f %9lld\n", name, side.cpu, side.wall,
                side.percent(), side.wakesPerSecond(), side.wakes);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    kelvora::platform::InitVisualStyles(app);
    kelvora::shell::Form1 form;
    form.show();
    auto* banner = form.findChild<kelvora::about::BannerSurface*>(QStringLiteral("Picture5"));
    if (banner == nullptr) {
        std::fprintf(stderr, "no banner\n");
        return 1;
    }
    kelvora::aids::Secundomer stopwatch(kelvora::aids::StopwatchTag::Plain);
    // Settle: the first paint, fonts and the banner's pictures.
    Side warmUp;
    idle(2000, warmUp);

    PaintMeter meter;
    banner->installEventFilter(&meter);
    Side running, stopped, emptyTicks, oneBand, stopwatchRunning, minimized;
    // One band as the banner's ticks paint it, at the banner's left edge.
    const QRect band(0, 0,
                     static_cast<int>(std::lround(
                         kelvora::platform::twipsToPx(kelvora::about::BannerSurface::kSweepStep))),
                     banner->height());
    long long ticksRunning = 0;
    bool minimizedBySystem = true; // the window system took the window off the screen
    bool slept = true;
    constexpr int kSliceSeconds = 10;
    const int slices = std::max(1, seconds / kSliceSeconds);
    const int sliceMs = seconds * 1000 / slices;
    QTimer* timer = banner->Timer1();
    const auto tick = &kelvora::about::BannerSurface::Timer1_Timer;
    for (int i = 0; i < slices; ++i) {
        // The banner running.
        auto counter = QObject::connect(timer, &QTimer::timeout, [&] { ++ticksRunning; });
        meter.on = true;
        timer->start();
        idle(sliceMs, running);
        timer->stop();
        QApplication::processEvents(); // the last tick's repaint
        meter.on = false;
        QObject::disconnect(counter);
        // The timer alone, its ticks doing nothing: the floor any 100 ms animation pays.
        QObject::disconnect(timer, &QTimer::timeout, banner, tick);
        timer->start();
        idle(sliceMs, emptyTicks);
        timer->stop();
        // The timer repainting one unchanged band with update(), nothing drawn anew: the
        // floor of anything shown anew ten times a second.
        auto repaint = QObject::connect(timer, &QTimer::timeout, [&] { banner->update(band); });
        timer->start();
        idle(sliceMs, oneBand);
        timer->stop();
        QObject::disconnect(repaint);
        QObject::connect(timer, &QTimer::timeout, banner, tick);
        QApplication::processEvents();
        // Nothing running.
        PaintMeter still;
        still.on = true;
        banner->installEventFilter(&still);
        idle(sliceMs, stopped);
        banner->removeEventFilter(&still);
        if (still.paints != 0) {
            std::fprintf(stderr, "the stopped banner painted\n");
        }
        // The stopwatch running in its window over the main window, the banner stopped.
        Side unmeasured;
        stopwatch.show();
        waitFor([&] { return stopwatch.windowHandle()->isExposed(); }, 5000);
        idle(300, unmeasured);
        stopwatch.Toolbar1_ButtonClick(kelvora::aids::Secundomer::StartButton);
        idle(sliceMs, stopwatchRunning);
        stopwatch.Toolbar1_ButtonClick(kelvora::aids::Secundomer::StopButton);
        stopwatch.hide();
        // The main window minimized with its banner running: the banner sleeps.
        timer->start();
        form.showMinimized();
        slept = waitFor([&] { return banner->asleep(); }, 5000) && slept;
        minimizedBySystem =
            waitFor([&] { return !form.windowHandle()->isExposed(); }, 2000) && minimizedBySystem;
        idle(500, unmeasured); // the window system's last events about the change
        idle(sliceMs, minimized);
        form.showNormal();
        waitFor([&] { return timer->isActive(); }, 5000);
        idle(300, unmeasured);
        timer->stop();
        QApplication::processEvents();
    }
    timer->start();

    std::printf("Idle main window, %d s each side, %s\n", slices * sliceMs / 1000,
                qPrintable(QGuiApplication::platformName()));
    std::printf("  %-34s %9s %9s %12s %12s\n", "", "cpu s", "wall s", "% of a core", "wake-ups/s");
    row("floor: timer, empty ticks", emptyTicks);
    row("floor: timer, one band update()", oneBand);
    row("banner running", running);
    row("banner stopped (baseline)", stopped);
    row("stopwatch running, banner stopped", stopwatchRunning);
    row("minimized, banner left running", minimized);
    std::printf("  %-34s %9s %9s %12.3f\n", "banner's own cost", "", "",
                running.percent() - stopped.percent());
    std::printf("Banner ticks %lld, paints %lld, pixels painted per tick %.1f "
                "(largest rectangle %d x %d; the banner is %d x %d)\n",
                ticksRunning, meter.paints,
                ticksRunning > 0 ? static_cast<double>(meter.pixels) / ticksRunning : 0.0,
                meter.widest, meter.tallest, banner->width(), banner->height());
    std::printf("Each side's wake-ups include the bench's own timer that ends each slice: %d\n",
                slices);
    std::printf("Minimized: the banner %s; the window %s\n", slept ? "slept" : "did not sleep",
                minimizedBySystem ? "was taken off the screen by the window system"
                                  : "stayed exposed (no window manager took it away)");
    return 0;
}
