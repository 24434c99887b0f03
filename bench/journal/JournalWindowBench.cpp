// The journal window over a journal of 100,000 entries of 100 people (1,000 each):
//
//   - opening "Журнал результатов" with one person's table and chart, to its first paint;
//   - "Записать результат": the durable write alone, and the whole click (write, then the
//     table, list and chart read back);
//   - repainting the chart (1,000 points, and 10,000 points of one person);
//   - the same opening and click on the journal a practice shares, when PostgreSQL is at hand:
//     the same entries on a private server, over its local socket and through a relay that
//     adds 20 ms a round trip;
//   - the day's copy, which the window's first showing on a day starts on a thread of its
//     own: how long it takes, and the longest the window's event loop waits for a 5 ms timer
//     from the showing until the copy is done, beside the same span of an opening on a day
//     whose copy is made already.
//
// Figures are medians with their minimum and maximum. Start-up with the journal linked in is
// startup_bench's to measure.
//
//   journal_window_bench [runs]   (default 15 runs; run it in an X server, e.g. under xvfb-run)

#include "../Spread.h"
#include "DelayRelay.h"
#include "support/PrivateCluster.h"

#include "journal/JournalWindow.h"
#include "journal/TrendChart.h"
#include "journal/store/JournalCopies.h"
#include "journal/store/JournalEntry.h"
#include "journal/store/JournalLocation.h"
#include "journal/store/JournalStore.h"
#include "journal/store/ServerJournal.h"
#include "platform/look/MessageBox.h"
#include "platform/look/Vstiles.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/resource.h>
#include <vector>

namespace {

using kelvora::journal::Entry;
using kelvora::journal::JournalLocation;
using kelvora::journal::JournalStore;
using kelvora::journal::JournalWindow;

constexpr int kPeople = 100;
constexpr int kPerPerson = 1000;

void print(const char* what, const Spread& s, const char* limit = "") {
    std::printf("%-58s median %8.2f ms  (min %8.2f, max %8.2f)%s\n", what, s.median, s.min, s.max,
                limit);
}

QString personName(int i) {
    return QStringLiteral("Человек %1").arg(i, 3, 10, QLatin1Char('0'));
}

Entry entry(int person, int k) {
    kelvora::assessment::InputValues v;
    using kelvora::assessment::Input;
    v.sex = person % 2 ? kelvora::Sex::Female : kelvora::Sex::Male;
    v[Input::Age] = 20 + person % 60 + k / 100;
    v[Input::BodyMass] = 60 + k % 30;
    v[Input::Systolic] = 11 + k % 5;
    v[Input::Diastolic] = 7 + k % 3;
    v[Input::BreathHold] = 20 + k % 50;
    v[Input::Balance] = 3 + k % 40;
    v.answers[static_cast<std::size_t>(k % 27)] = true;
    const QDateTime when = QDateTime(QDate(2020, 1, 1), QTime(9, 0), QTimeZone::utc())
                               .addSecs(qint64(k) * 3 * 86400 + person * 60);
    return kelvora::journal::makeEntry(
        personName(person), v, kelvora::Calculate(kelvora::assessment::assessmentInputs(v)), when);
}

void fill(const QString& path) {
    JournalStore store(path);
    for (int p = 0; p < kPeople; ++p) {
        QList<Entry> batch;
        for (int k = 0; k < kPerPerson; ++k) {
            batch.append(entry(p, k));
        }
        if (!store.addAll(batch)) {
            std::fprintf(stderr, "cannot fill the journal: %s\n", qPrintable(store.lastError()));
            std::exit(1);
        }
    }
}

// Wall time and this thread's processor time (steadier on a busy machine) since start().
struct Timer {
    QElapsedTimer wall;
    double cpuStart = 0;
    static double cpuNow() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    }
    void start() {
        wall.start();
        cpuStart = cpuNow();
    }
    void into(std::vector<double>& wallMs, std::vector<double>& cpuMs) {
        wallMs.push_back(double(wall.nsecsElapsed()) / 1e6);
        cpuMs.push_back(cpuNow() - cpuStart);
        start();
    }
};

// Notes the widget's next paint (done once the event that carries it is delivered).
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* w) : w_(w) { w->installEventFilter(this); }
    bool painted = false;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == w_ && e->type() == QEvent::Paint) {
            // The paint runs right after this, within the same delivery.
            w_->removeEventFilter(this);
            painted = true;
        }
        return false;
    }

private:
    QWidget* w_;
};

// Shows a journal window and returns the longest wait of a 5 ms timer in the event loop until
// the window's daily copy is done, or for `spanMs` when `spanMs` is given (no copy is due);
// `tookMs` is how long that was.
double longestWait(const QString& path, int person, double spanMs, double& tookMs) {
    auto window = std::make_unique<JournalWindow>(nullptr, personName(person), std::nullopt, path);
    bool done = spanMs > 0;
    QObject::connect(window.get(), &JournalWindow::dailyCopyFinished, [&done] { done = true; });
    QElapsedTimer span;
    span.start();
    double last = 0, longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double now = double(span.nsecsElapsed()) / 1e6;
        longest = std::max(longest, now - last);
        last = now;
    });
    tick.start();
    window->show();
    while (!done || double(span.nsecsElapsed()) / 1e6 < spanMs) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    tookMs = double(span.nsecsElapsed()) / 1e6;
    longest = std::max(longest, tookMs - last);
    return longest;
}

// Opens the window on `where` with `pending` to record, to the chart's first paint (into
// `open`), then records it (into `click`).
void openAndRecord(const JournalLocation& where, int person, const Entry& pending,
                   std::vector<double>& open, std::vector<double>& click) {
    std::vector<double> cpu;
    Timer clock;
    clock.start();
    auto window = std::make_unique<JournalWindow>(nullptr, personName(person), pending, where);
    auto* chart = window->findChild<kelvora::journal::TrendChart*>();
    PaintWatch watch(chart);
    window->show();
    while (!watch.painted) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    clock.into(open, cpu);
    window->Command1_Click();
    clock.into(click, cpu);
}

// The journal at `path` on a private server: the location over its socket, and one through
// `relay` (20 ms a round trip). False, said why, when no server can be made here.
struct Server {
    std::unique_ptr<kelvora::test::PrivateCluster> cluster;
    std::unique_ptr<DelayRelay> relay;
    JournalLocation socket, distant;
};
bool serve(const QString& path, Server& server) {
    const QString missing = kelvora::test::PrivateCluster::missing();
    if (!missing.isEmpty()) {
        std::printf("the journal on a server: not measured, %s\n", qPrintable(missing));
        return false;
    }
    server.cluster = std::make_unique<kelvora::test::PrivateCluster>();
    kelvora::test::PrivateCluster& cluster = *server.cluster;
    const QString base = QStringLiteral("journal");
    for (const QString& sql : {QStringLiteral("CREATE ROLE bench_owner LOGIN"),
                               QStringLiteral("CREATE ROLE bench_staff LOGIN PASSWORD 'bench-pw'"),
                               QStringLiteral("CREATE DATABASE journal OWNER bench_owner")}) {
        if (!cluster.ok() || !cluster.exec(sql).isEmpty()) {
            std::printf("the journal on a server: not measured, %s\n",
                        qPrintable(cluster.ok() ? cluster.exec(sql) : cluster.error()));
            return false;
        }
    }
    const auto setup = kelvora::journal::setupServer(
        JournalLocation::parse(cluster.socketUri(QStringLiteral("bench_owner"), base)),
        QStringLiteral("bench_staff"));
    server.socket = JournalLocation::parse(cluster.socketUri(QStringLiteral("bench_staff"), base));
    kelvora::journal::ServerJournal to(server.socket);
    kelvora::journal::Journal::Added count;
    if (!setup.ok || !copyToServer(JournalStore(path), to, &count)) {
        std::printf("the journal on a server: not measured, %s%s\n", qPrintable(setup.message),
                    qPrintable(to.lastError()));
        return false;
    }
    cluster.exec(QStringLiteral("VACUUM ANALYZE"), base);
    server.relay = std::make_unique<DelayRelay>(cluster.port(), std::chrono::milliseconds(10));
    server.distant = JournalLocation::parse(
        QStringLiteral("postgresql://bench_staff@127.0.0.1:%1/journal").arg(server.relay->port()));
    server.distant.givePassword(QStringLiteral("bench-pw"));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;
    QApplication app(argc, argv);
    kelvora::platform::InitVisualStyles(app);
    kelvora::platform::MessageScript quiet;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.sqlite"));
    QElapsedTimer fillClock;
    fillClock.start();
    fill(path);
    std::printf("journal of %d entries over %d people written in %.1f s\n\n", kPeople * kPerPerson,
                kPeople, double(fillClock.elapsed()) / 1000);

    // The day's copy made before, so that the openings below start none.
    kelvora::journal::ClockScript copyClock(QDateTime(QDate(2030, 1, 1), QTime(3, 0)));
    QString copyError;
    if (kelvora::journal::writeDailyCopy(path, copyClock.now(), &copyError).isEmpty()) {
        std::fprintf(stderr, "copy failed: %s\n", qPrintable(copyError));
        return 1;
    }

    Server server;
    const bool served = serve(path, server);
    std::vector<double> openServer, clickServer, openDistant, clickDistant;

    std::vector<double> open, record, click, repaint, repaintMany;
    std::vector<double> openCpu, recordCpu, clickCpu, repaintCpu, repaintManyCpu;
    for (int r = 0; r < runs; ++r) {
        const int person = (r * 37) % kPeople;
        Entry pending = entry(person, kPerPerson + r);
        Timer clock;
        clock.start();
        auto window = std::make_unique<JournalWindow>(nullptr, personName(person), pending, path);
        auto* chart = window->findChild<kelvora::journal::TrendChart*>();
        PaintWatch watch(chart);
        window->show();
        while (!watch.painted) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        clock.into(open, openCpu);
        chart->repaint();
        clock.into(repaint, repaintCpu);
        window->Command1_Click();
        clock.into(click, clickCpu);
        window.reset();

        if (served) {
            // Each opening records an entry of its own on the server.
            openAndRecord(server.socket, person, entry(person, 3 * kPerPerson + r), openServer,
                          clickServer);
            openAndRecord(server.distant, person, entry(person, 4 * kPerPerson + r), openDistant,
                          clickDistant);
        }

        JournalStore store(path);
        Entry another = entry(person, kPerPerson + runs + r);
        clock.start();
        store.add(another);
        clock.into(record, recordCpu);
    }
    {
        kelvora::journal::TrendChart chart;
        QList<kelvora::journal::TrendPoint> points;
        for (int k = 0; k < 10000; ++k) {
            const Entry e = entry(1, k);
            points.append({e.takenLocal(), double(e.calendarAge), e.dueAge.toDouble(),
                           e.biologicalAge.toDouble(), QString()});
        }
        chart.setPoints(points);
        chart.resize(900, 320);
        PaintWatch watch(&chart);
        chart.show();
        while (!watch.painted) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        for (int r = 0; r < runs; ++r) {
            Timer clock;
            clock.start();
            chart.repaint();
            clock.into(repaintMany, repaintManyCpu);
        }
    }
    std::vector<double> copyTook, copyWait, idleWait;
    for (int r = 0; r < std::min(runs, 7); ++r) {
        copyClock.set(copyClock.now().addDays(1));
        double took = 0, idle = 0;
        copyWait.push_back(longestWait(path, r, 0, took));
        copyTook.push_back(took);
        idleWait.push_back(longestWait(path, r, took, idle));
    }

    std::printf("%d runs, one person of %d each time:\n", runs, kPeople);
    print("open the window, table and chart painted", spread(open), "   (limit 200)");
    print("  processor time", spread(openCpu));
    print("record: the durable write alone", spread(record), "   (limit 20)");
    print("  processor time", spread(recordCpu));
    print("record: \"Записать результат\" with table and chart updated", spread(click));
    print("  processor time", spread(clickCpu));
    if (served) {
        print("open the window on the server (socket), painted", spread(openServer),
              "   (goal 300)");
        print("  record there, table and chart updated", spread(clickServer));
        print("open the window on the server, 20 ms a round trip", spread(openDistant),
              "   (goal 1000)");
        print("  record there, table and chart updated", spread(clickDistant));
    }
    print("chart repaint, 1,000 points", spread(repaint), "   (limit 16)");
    print("  processor time", spread(repaintCpu));
    print("chart repaint, 10,000 points, 900 px wide", spread(repaintMany), "   (limit 16)");
    print("  processor time", spread(repaintManyCpu));
    std::printf("%d runs of the day's copy:\n", static_cast<int>(copyTook.size()));
    print("the window's showing until its daily copy is done", spread(copyTook), "   (limit 1000)");
    print("  the event loop's longest wait meanwhile (5 ms timer)", spread(copyWait));
    print("  baseline: the same span, no copy to make", spread(idleWait));

    return 0;
}
