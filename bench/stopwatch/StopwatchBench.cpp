// The stopwatch over a run of some seconds: how far its count is from the monotonic clock at
// the end (drift), and how much processor time the process used meanwhile, as a share of
// one core. The program's stopwatch runs beside baselines: the same tick handlers of the
// same window on plain repeating timers (the three intervals, coarse and precise) with no
// clock behind the seconds; a display that draws its whole text through the font engine and
// repaints itself whole at every tick; and the bare timers with nothing drawn.
//
//   stopwatch_bench [seconds per run, default 60] [program]
//
// With "program" only the program's stopwatch runs (for a full ten minutes, say).
//
// Runs one after the other in one process; the drift is also given extrapolated to ten
// minutes. Run under a real X server (tools/dev bench uses Xvfb) or offscreen.

#include "aids/Secundomer.h"
#include "platform/look/Vstiles.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

using kelvora::aids::Secundomer;

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec +
           u.ru_stime.tv_usec / 1e6;
}

struct Figures {
    double counted = 0; // seconds on the stopwatch at the end
    double elapsed = 0; // seconds by the monotonic clock
    double cpu = 0;     // processor seconds used
};

// Runs `startRun`, lets the event loop go for `seconds`, then `stopRun`, and measures.
Figures measure(int seconds, Secundomer& watch, const std::function<void()>& startRun,
                const std::function<void()>& stopRun) {
    watch.show();
    QEventLoop settle;
    QTimer::singleShot(500, &settle, &QEventLoop::quit);
    settle.exec();

    Figures f;
    QEventLoop loop;
    QTimer end;
    end.setSingleShot(true);
    end.setTimerType(Qt::PreciseTimer);
    QObject::connect(&end, &QTimer::timeout, &loop, &QEventLoop::quit);

    const double cpu0 = cpuSeconds();
    QElapsedTimer clock;
    clock.start();
    startRun();
    end.start(seconds * 1000);
    loop.exec();
    stopRun();
    f.elapsed = clock.nsecsElapsed() / 1e9;
    f.cpu = cpuSeconds() - cpu0;
    f.counted = watch.count().totalSeconds();
    watch.hide();
    return f;
}

void report(const char* name, const Figures& f, int seconds) {
    const double drift = f.counted - f.elapsed;
    if (f.counted == 0) { // not running: no drift to speak of
        std::printf("%-34s %9.2f s %11s %11s %12s %7.2f %%\n", name, f.elapsed, "-", "-", "-",
                    100.0 * f.cpu / f.elapsed);
        return;
    }
    std::printf("%-34s %9.2f s %9.2f s %+9.3f s %+10.3f s %7.2f %%\n", name, f.elapsed, f.counted,
                drift, drift * 600.0 / seconds, 100.0 * f.cpu / f.elapsed);
}

// The stopwatch's three handlers' rhythm as plain repeating timers of one type.
struct PlainTimers {
    explicit PlainTimers(Qt::TimerType type) {
        hundredths.setInterval(10);
        seconds.setInterval(1000);
        tenths.setInterval(100);
        for (QTimer* t : {&hundredths, &seconds, &tenths}) {
            t->setTimerType(type);
        }
    }
    QTimer hundredths, seconds, tenths;
};

// Measures a run of `seconds` with the timers going.
Figures measureTimers(int seconds, Secundomer& watch, PlainTimers& timers) {
    return measure(
        seconds, watch,
        [&] {
            timers.hundredths.start();
            timers.tenths.start();
            timers.seconds.start();
        },
        [&] {
            timers.hundredths.stop();
            timers.tenths.stop();
            timers.seconds.stop();
        });
}

// The baseline: the three handlers on plain repeating timers of the given type.
Figures plainTimers(int seconds, Qt::TimerType type) {
    Secundomer watch(kelvora::aids::StopwatchTag::Plain);
    PlainTimers timers(type);
    QObject::connect(&timers.hundredths, &QTimer::timeout, &watch, &Secundomer::Timer1_Timer);
    QObject::connect(&timers.seconds, &QTimer::timeout, &watch, &Secundomer::Timer2_Timer);
    QObject::connect(&timers.tenths, &QTimer::timeout, &watch, &Secundomer::Timer3_Timer);
    return measureTimers(seconds, watch, timers);
}

// The display drawn the plain way: at every hundredths tick the whole text goes through the
// font engine into a fresh copy of the background, and the whole display is repainted.
class PlainDisplay : public QWidget {
public:
    explicit PlainDisplay(QWidget* parent) : QWidget(parent) {
        setGeometry(11, 10, 250, 75);
        setAttribute(Qt::WA_OpaquePaintEvent);
        font_ = kelvora::platform::uiFont(39.75);
    }
    void draw(const QString& text) {
        const qreal dpr = devicePixelRatioF();
        if (background_.isNull()) {
            background_ = QPixmap(size() * dpr);
            background_.setDevicePixelRatio(dpr);
            QPainter p(&background_);
            QLinearGradient wash(0, 0, 0, height());
            wash.setColorAt(0, QColor(214, 214, 214));
            wash.setColorAt(1, Qt::white);
            p.fillRect(rect(), wash);
        }
        buffer_ = background_;
        QPainter p(&buffer_);
        p.setFont(font_);
        p.drawText(QPointF(17, QFontMetricsF(font_).ascent()), text);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawPixmap(0, 0, buffer_);
    }

private:
    QFont font_;
    QPixmap background_;
    QPixmap buffer_;
};

Figures plainDisplay(int seconds) {
    // A stopwatch window of the same size for the frame of the run, the plain display on it.
    Secundomer watch(kelvora::aids::StopwatchTag::Plain);
    auto* display = new PlainDisplay(&watch);
    kelvora::aids::StopwatchCount count;
    PlainTimers timers(Qt::PreciseTimer);
    QObject::connect(&timers.hundredths, &QTimer::timeout, [&] {
        count.hundredthsTick();
        display->draw(QString::fromStdString(count.text()));
    });
    QObject::connect(&timers.seconds, &QTimer::timeout, [&] { count.secondsTick(); });
    QObject::connect(&timers.tenths, &QTimer::timeout, [&] { count.tenthsTick(); });
    Figures f = measureTimers(seconds, watch, timers);
    f.counted = count.totalSeconds();
    return f;
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each row as soon as it is measured
    QApplication app(argc, argv);
    kelvora::platform::InitVisualStyles(app);

    std::printf("Stopwatch, %d s per run (drift extrapolated linearly to 10 min)\n", seconds);
    std::printf("%-34s %11s %11s %11s %12s %9s\n", "run", "clock", "counted", "drift",
                "drift/10min", "CPU");

    const bool programOnly = argc > 2 && QByteArray(argv[2]) == "program";
    if (!programOnly) {
        Secundomer watch(kelvora::aids::StopwatchTag::Plain);
        const auto nothing = [] {};
        report("window shown, stopped (idle)", measure(seconds, watch, nothing, nothing), seconds);
    }
    {
        Secundomer watch(kelvora::aids::StopwatchTag::Plain);
        const Figures f = measure(
            seconds, watch, [&] { watch.Toolbar1_ButtonClick(Secundomer::StartButton); },
            [&] { watch.Toolbar1_ButtonClick(Secundomer::StopButton); });
        report("program (seconds by the clock)", f, seconds);
    }
    if (programOnly) {
        return 0;
    }
    report("baseline: plain coarse timers", plainTimers(seconds, Qt::CoarseTimer), seconds);
    report("baseline: plain precise timers", plainTimers(seconds, Qt::PreciseTimer), seconds);
    report("baseline: whole text drawn per tick", plainDisplay(seconds), seconds);
    {
        // The floor: the same three timers ticking counters, with nothing drawn.
        Secundomer watch(kelvora::aids::StopwatchTag::Plain);
        kelvora::aids::StopwatchCount count;
        PlainTimers timers(Qt::PreciseTimer);
        QObject::connect(&timers.hundredths, &QTimer::timeout, [&] { count.hundredthsTick(); });
        QObject::connect(&timers.seconds, &QTimer::timeout, [&] { count.secondsTick(); });
        QObject::connect(&timers.tenths, &QTimer::timeout, [&] { count.tenthsTick(); });
        Figures f = measureTimers(seconds, watch, timers);
        f.counted = count.totalSeconds();
        report("floor: precise timers, no drawing", f, seconds);
    }
    return 0;
}
