// The profile store with 1,000 profiles, left by 2,000 saves of which every other one was
// deleted (so listing and removal walk 2,000 index numbers, half of them holes), against an
// empty store, in one run:
//
//   - start-up to the main window's first frame, and to its list of profiles filled (which
//     comes right after that frame), in alternating fresh processes; medians with minimum
//     and maximum, and the ratios of the full store's figures to the empty store's;
//   - save (a new name), load (choosing a name in the list) and delete (the last listed
//     name), each through the toolbar's commands in this process, on either store; medians
//     with minimum and maximum, wall and processor time.
//
//   profile_bench [runs] [--today OTHER]   (default 11; run it in an X server, e.g. under
//                                           xvfb-run)
//
// With --today, OTHER is the profile_bench of an earlier build, whose profiles lived in the
// settings file ($XDG_CONFIG_HOME/Quelt_Programming.conf): its start-up probe runs in every
// round beside this build's over the same 1,000 profiles in that file, and this build's first
// start over that file alone (which reads it into its own store once) is timed as well.

#include "../Spread.h"

#include "platform/look/MessageBox.h"
#include "platform/look/Translation.h"
#include "platform/look/Vstiles.h"
#include "profiles/ProfileToolbar.h"
#include "profiles/store/ProfileFile.h"
#include "profiles/store/ProfileStore.h"
#include "shell/Form1.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include <unistd.h>

namespace {

using kelvora::platform::MessageScript;
using kelvora::profiles::ProfileFile;
using kelvora::profiles::ProfileStore;

constexpr int kSaved = 2000;

// Processor time of this thread in milliseconds.
double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Where a program started with $XDG_DATA_HOME at `folder` keeps its profiles.
QString dataFolder(const QString& folder) {
    return folder + QStringLiteral("/Quelt_Programming/Quelt Kelvora");
}

// 2,000 profiles saved, every other one deleted again.
void fillStore(const QString& folder) {
    ProfileFile::useFolder(dataFolder(folder));
    ProfileFile store;
    store.begin();
    ProfileStore profiles(store);
    std::array<QString, kelvora::profiles::kSavedControls> values;
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = QString::number(i % 2);
    }
    for (int n = 1; n <= kSaved; ++n) {
        profiles.add(QStringLiteral("Профиль %1").arg(n), values);
    }
    for (int n = 1; n <= kSaved; n += 2) {
        profiles.DelPreset(QStringLiteral("Профиль %1").arg(n));
    }
    if (!store.commit()) {
        std::fprintf(stderr, "could not write the store in %s\n", qPrintable(folder));
        std::exit(1);
    }
}

struct Start {
    double frame = 0;  // to the first frame on the screen
    double listed = 0; // to the list of profiles filled
};

// One fresh start of the main window with the store in `folder`, up to its first frame
// and its list of profiles.
Start startOnce(const QString& self, const QString& folder) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder);
    env.insert(QStringLiteral("XDG_DATA_HOME"), folder);
    child.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    child.start(self, {QStringLiteral("--start")});
    Start s;
    QByteArray output;
    const auto waitFor = [&](const char* line) {
        while (!output.contains(line)) {
            if (!child.waitForReadyRead(60000)) {
                std::fprintf(stderr, "the start-up probe did not report '%s'\n", line);
                std::exit(1);
            }
            output += child.readAllStandardOutput();
        }
        return static_cast<double>(clock.nsecsElapsed()) / 1e6;
    };
    s.frame = waitFor("frame\n");
    s.listed = waitFor("listed\n");
    child.waitForFinished();
    return s;
}

// Reports the window's first frame on the screen, then its filled list of profiles, and
// leaves. The frame counts as on the screen as the start-up benchmark has it: its paint is
// handled and its back buffer handed to the window system, and a grab of one pixel from the
// screen afterwards waits until the server has drawn everything sent before it. The watch
// sees that paint before the window's own parts do (the application's event filters come
// first, the newest first), so its report is queued ahead of the list's fill, which the
// window queues from the same paint.
class FrameThenList : public QObject {
public:
    explicit FrameThenList(kelvora::shell::Form1* window) : window_(window) {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Paint) {
            qApp->removeEventFilter(this);
            QMetaObject::invokeMethod(this, &FrameThenList::report, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void report() {
        QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
        (void)screen->grabWindow(window_->winId(), 0, 0, 1, 1);
        std::fputs("frame\n", stdout);
        std::fflush(stdout);
        while (!window_->profiles().presetsLoaded()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        std::fputs("listed\n", stdout);
        std::fflush(stdout);
        _exit(0);
    }

    kelvora::shell::Form1* window_;
};

// The probe: the program's main window over the store of $XDG_DATA_HOME.
int startProbe(int argc, char** argv) {
    QApplication app(argc, argv);
    kelvora::platform::InitVisualStyles(app);
    kelvora::platform::InstallRussianTranslation(app);
    MessageScript quiet;
    auto* form = new kelvora::shell::Form1;
    new FrameThenList(form);
    form->show();
    return QApplication::exec();
}

struct Timings {
    std::vector<double> wall, cpu;
};

struct Commands {
    Timings save, load, remove;
};

// The three commands on the store in `folder`, `runs` times each, through the toolbar of a
// main window over it. Every run saves a new name, loads a listed name and deletes the last
// listed one (on the empty store: the one just saved).
Commands measureCommands(const QString& folder, int runs) {
    ProfileFile::useFolder(dataFolder(folder));
    MessageScript answers; // every question answered Yes, nothing shown
    kelvora::shell::Form1 form;
    form.show();
    while (!form.profiles().presetsLoaded()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    kelvora::profiles::ProfileToolbar& toolbar = form.profiles();
    QComboBox* names = toolbar.nameBox();
    Commands c;
    QElapsedTimer clock;
    const auto measure = [&clock](Timings& t, auto run) {
        const double cpu0 = cpuMs();
        clock.start();
        run();
        t.wall.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        t.cpu.push_back(cpuMs() - cpu0);
    };
    for (int i = 0; i < runs; ++i) {
        names->setEditText(QStringLiteral("Новый %1").arg(i));
        toolbar.Combo2_Change();
        measure(c.save, [&toolbar] { toolbar.Save1(); });

        const int pick = (i * 37) % names->count();
        names->setCurrentIndex(-1);
        // Choosing it in the list loads it.
        measure(c.load, [names, pick] { names->setCurrentIndex(pick); });

        names->setCurrentIndex(names->count() - 1);
        measure(c.remove, [&toolbar] { toolbar.Del1(); });
    }
    if (answers.shown().size() != 2 * runs) { // saved, and the question before deleting
        std::fprintf(stderr, "the commands showed %lld messages instead of %d\n",
                     static_cast<long long>(answers.shown().size()), 2 * runs);
        std::exit(1);
    }
    return c;
}

void printRow(const char* what, const std::vector<double>& empty, const std::vector<double>& full) {
    const Spread e = spread(empty);
    const Spread f = spread(full);
    std::printf("  %-34s empty %7.1f (%.1f–%.1f)   1,000 profiles %7.1f (%.1f–%.1f)   ratio %.2f\n",
                what, e.median, e.min, e.max, f.median, f.min, f.max,
                e.median > 0 ? f.median / e.median : 0.0);
}

} // namespace

// The profiles of `folder`'s store written as the settings file of earlier versions, in
// `configFolder`.
void writeSettingsFile(const QString& folder, const QString& configFolder) {
    ProfileFile::useFolder(dataFolder(folder));
    ProfileFile store;
    QSettings file(configFolder + QStringLiteral("/Quelt_Programming.conf"), QSettings::IniFormat);
    for (const QString& section : {QStringLiteral("Kelvora2\\Presets")}) {
        for (const QString& key : store.keys(section)) {
            file.setValue(QStringLiteral("Kelvora2/Presets/") + key,
                          store.GetSetting(section, key, QString()));
        }
    }
    const kelvora::profiles::ProfileStore profiles(store);
    for (const QString& name : profiles.list()) {
        for (int i = 0; i < kelvora::profiles::kSavedControls; ++i) {
            file.setValue(QStringLiteral("Kelvora2/Presets/") + name + QLatin1Char('/') +
                              kelvora::profiles::valueKey(i),
                          profiles.read(name, i, QString()));
        }
    }
    file.sync();
}

void printPair(const char* what, const std::vector<double>& today, const std::vector<double>& now) {
    const Spread t = spread(today);
    const Spread n = spread(now);
    std::printf("  %-34s earlier build %7.1f (%.1f–%.1f)   this build %7.1f (%.1f–%.1f)   ratio "
                "%.2f\n",
                what, t.median, t.min, t.max, n.median, n.min, n.max,
                t.median > 0 ? n.median / t.median : 0.0);
}

// Start-up of this build beside an earlier one's probe over the same 1,000 profiles, in
// alternating rounds.
void compareWithEarlierBuild(const QString& self, const QString& other, const QString& full,
                             int runs) {
    QTemporaryDir earlier;
    writeSettingsFile(full, earlier.path());
    std::vector<double> todayFrame, nowFrame, todayListed, nowListed, firstListed;
    for (int i = 0; i < runs; ++i) {
        const bool todayFirst = i % 2 == 0;
        Start t, n;
        if (todayFirst) {
            t = startOnce(other, earlier.path());
            n = startOnce(self, full);
        } else {
            n = startOnce(self, full);
            t = startOnce(other, earlier.path());
        }
        todayFrame.push_back(t.frame);
        nowFrame.push_back(n.frame);
        todayListed.push_back(t.listed);
        nowListed.push_back(n.listed);
        // The first start of this build over the settings file alone: it reads the file
        // into its own store, once.
        QTemporaryDir first;
        QFile::copy(earlier.path() + QStringLiteral("/Quelt_Programming.conf"),
                    first.path() + QStringLiteral("/Quelt_Programming.conf"));
        firstListed.push_back(startOnce(self, first.path()).listed);
    }
    std::printf("start-up over 1,000 profiles, ms, median (min–max) of %d, alternating with "
                "%s:\n",
                runs, qPrintable(other));
    printPair("first frame", todayFrame, nowFrame);
    printPair("list ready", todayListed, nowListed);
    const Spread f = spread(firstListed);
    std::printf("  %-34s this build %7.1f (%.1f–%.1f), once\n", "list ready, reading the old file",
                f.median, f.min, f.max);
}

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--start") == 0) {
        return startProbe(1, argv);
    }
    int runs = 11;
    QString today;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--today") == 0 && i + 1 < argc) {
            today = QString::fromLocal8Bit(argv[++i]);
        } else {
            runs = std::max(1, std::atoi(argv[i]));
        }
    }
    QApplication app(argc, argv);
    kelvora::platform::InitVisualStyles(app);
    const QString self = QCoreApplication::applicationFilePath();

    QTemporaryDir empty;
    QTemporaryDir full;
    fillStore(full.path());

    std::vector<double> emptyFrame, fullFrame, emptyListed, fullListed, frameRatios;
    std::vector<double> emptyAfterFrame, fullAfterFrame;
    for (int i = 0; i < runs; ++i) {
        const bool emptyFirst = i % 2 == 0;
        const Start a = startOnce(self, emptyFirst ? empty.path() : full.path());
        const Start b = startOnce(self, emptyFirst ? full.path() : empty.path());
        const Start& e = emptyFirst ? a : b;
        const Start& f = emptyFirst ? b : a;
        emptyFrame.push_back(e.frame);
        fullFrame.push_back(f.frame);
        emptyListed.push_back(e.listed);
        fullListed.push_back(f.listed);
        emptyAfterFrame.push_back(e.listed - e.frame);
        fullAfterFrame.push_back(f.listed - f.frame);
        frameRatios.push_back(f.frame / e.frame);
    }
    const Spread ratio = spread(frameRatios);
    std::printf("start-up in fresh processes, ms, median (min–max) of %d, empty store against "
                "1,000 profiles (2,000 index numbers):\n",
                runs);
    printRow("first frame", emptyFrame, fullFrame);
    printRow("list ready", emptyListed, fullListed);
    printRow("list ready after the first frame", emptyAfterFrame, fullAfterFrame);
    std::printf("  first frame, ratio of each pair: median %.2f (%.2f–%.2f)\n", ratio.median,
                ratio.min, ratio.max);

    if (!today.isEmpty()) {
        compareWithEarlierBuild(self, today, full.path(), runs);
    }

    const Commands onEmpty = measureCommands(empty.path(), runs);
    const Commands onFull = measureCommands(full.path(), runs);
    std::printf("profile commands through the toolbar, ms, median (min–max) of %d, empty store "
                "against 1,000 profiles:\n",
                runs);
    printRow("save, wall", onEmpty.save.wall, onFull.save.wall);
    printRow("save, processor", onEmpty.save.cpu, onFull.save.cpu);
    printRow("load, wall", onEmpty.load.wall, onFull.load.wall);
    printRow("load, processor", onEmpty.load.cpu, onFull.load.cpu);
    printRow("delete, wall", onEmpty.remove.wall, onFull.remove.wall);
    printRow("delete, processor", onEmpty.remove.cpu, onFull.remove.cpu);
    return 0;
}
