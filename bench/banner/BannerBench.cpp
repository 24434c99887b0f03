// What the animated banner costs an idle program: processor time of the main window left
// alone with its banner running, against the same window with the banner stopped, in one
// run (alternating slices, so drift hits both alike), and the area each tick repaints. A
// third side runs the banner's timer with ticks that do nothing, to show how much of the
// cost is waking up ten times a second at all, and a fourth sends one band of unchanged
// pixels to the display server at each tick, drawing nothing (the floor of anything shown
// anew ten times a second). Beside the processor time, each side counts how often the
// process's threads were woken (voluntary context switches of all threads). Ticks whose
// bands go to the screen without a repaint (platform::ScreenPatch) are counted apart: they
// make no paint event.
//
//   banner_bench [seconds per side, default 60]
//
// Run it on a real display server (tools/dev bench uses Xvfb), so painting goes all the way
// to the screen. The server's own work is not counted: only this process's.
#include "about/BannerSurface.h"
#include "platform/ScreenPatch.h"
#include "platform/Vstiles.h"
#include "shell/Form1.h"

#include <QApplication>
#include <QBackingStore>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPaintEvent>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

double processCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Counts the banner's paints and the pixels they cover.
class PaintMeter : public QObject {
public:
    long long paints = 0;
    long long pixels = 0;
    int widest = 0;
    int tallest = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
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
    // Settle: the first paint, fonts and the banner's pictures.
    Side warmUp;
    idle(2000, warmUp);

    PaintMeter meter;
    banner->installEventFilter(&meter);
    Side running, stopped, emptyTicks, flushOnly;
    const QRect band =
        QRect(banner->mapTo(&form, QPoint()), QSize(8, banner->height())) & form.rect();
    long long ticksRunning = 0;
    quint64 putDirectly = 0; // ticks whose bands went to the screen without a repaint
    constexpr int kSliceSeconds = 10;
    const int slices = std::max(1, seconds / kSliceSeconds);
    const int sliceMs = seconds * 1000 / slices;
    QTimer* timer = banner->Timer1();
    const auto countTick = [&] { ++ticksRunning; };
    for (int i = 0; i < slices; ++i) {
        auto counter = QObject::connect(timer, &QTimer::timeout, countTick);
        const quint64 direct0 = kelvora::platform::ScreenPatch::directCount();
        timer->start();
        idle(sliceMs, running);
        putDirectly += kelvora::platform::ScreenPatch::directCount() - direct0;
        timer->stop();
        QObject::disconnect(counter);
        // The timer alone, its ticks doing nothing: the floor any 100 ms animation pays.
        QObject::disconnect(timer, &QTimer::timeout, banner,
                            &kelvora::about::BannerSurface::Timer1_Timer);
        timer->start();
        idle(sliceMs, emptyTicks);
        timer->stop();
        // The timer sending one band of unchanged pixels to the display server, nothing
        // drawn: the floor of anything shown anew ten times a second.
        auto flusher = QObject::connect(timer, &QTimer::timeout, [&] {
            form.backingStore()->flush(band, form.windowHandle());
        });
        timer->start();
        idle(sliceMs, flushOnly);
        timer->stop();
        QObject::disconnect(flusher);
        QObject::connect(timer, &QTimer::timeout, banner,
                         &kelvora::about::BannerSurface::Timer1_Timer);
        QApplication::processEvents(); // the last tick's repaint
        const long long paintsBefore = meter.paints;
        idle(sliceMs, stopped);
        if (meter.paints != paintsBefore) {
            std::fprintf(stderr, "the stopped banner painted\n");
        }
    }
    timer->start();

    std::printf("Idle main window, %d s each side, %s\n", slices * sliceMs / 1000,
                qPrintable(QGuiApplication::platformName()));
    std::printf("  %-26s %9s %9s %12s %12s\n", "", "cpu s", "wall s", "% of a core", "wake-ups/s");
    std::printf("  %-26s %9.3f %9.1f %12.3f %12.1f\n", "banner running", running.cpu, running.wall,
                running.percent(), running.wakesPerSecond());
    std::printf("  %-26s %9.3f %9.1f %12.3f %12.1f\n", "banner stopped (baseline)", stopped.cpu,
                stopped.wall, stopped.percent(), stopped.wakesPerSecond());
    std::printf("  %-26s %9.3f %9.1f %12.3f %12.1f\n", "timer only, empty ticks", emptyTicks.cpu,
                emptyTicks.wall, emptyTicks.percent(), emptyTicks.wakesPerSecond());
    std::printf("  %-26s %9.3f %9.1f %12.3f %12.1f\n", "timer only, a band flushed", flushOnly.cpu,
                flushOnly.wall, flushOnly.percent(), flushOnly.wakesPerSecond());
    std::printf("  %-26s %9s %9s %12.3f\n", "banner's own cost", "", "",
                running.percent() - stopped.percent());
    std::printf("Banner ticks %lld, paints %lld, pixels painted per tick %.1f "
                "(largest rectangle %d x %d; the banner is %d x %d)\n",
                ticksRunning, meter.paints,
                ticksRunning > 0 ? static_cast<double>(meter.pixels) / ticksRunning : 0.0,
                meter.widest, meter.tallest, banner->width(), banner->height());
    std::printf("Ticks put on the screen without a repaint: %llu\n",
                static_cast<unsigned long long>(putDirectly));
    return 0;
}
