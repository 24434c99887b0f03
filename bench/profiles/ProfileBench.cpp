// The profile commands over a store that holds 1,000 profiles, left by 2,000 saves of which
// every other one was deleted (so listing and removal walk 2,000 index numbers, half of them
// holes), against an empty store:
//
//   - start-up to the main window's first frame, with the empty and with the full store, in
//     alternating fresh processes; the figures are the medians and their ratio;
//   - save (a new name), load (choosing a name in the list) and delete (the last listed
//     name), each through the toolbar's commands on the full store, as medians.
//
//   profile_bench [runs]     (default 11; run it in an X server, e.g. under xvfb-run)

#include "../startup/FirstPaint.h"

#include "platform/MessageBox.h"
#include "platform/SettingsStore.h"
#include "platform/Translation.h"
#include "platform/Vstiles.h"
#include "profiles/ProfileStore.h"
#include "profiles/ProfileToolbar.h"
#include "shell/Form1.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

using kelvora::platform::MessageScript;
using kelvora::platform::SettingsStore;
using kelvora::profiles::ProfileStore;

constexpr int kSaved = 2000;

// Processor time of this thread in milliseconds: steadier than the wall clock on a busy
// machine.
double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// 2,000 profiles saved, every other one deleted again.
void fillStore(const QString& folder) {
    SettingsStore::useFolder(folder);
    SettingsStore store(QStringLiteral("Quelt_Programming"));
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

// One fresh start of the main window with the store in `folder`, up to its first frame.
double startOnce(const QString& self, const QString& folder) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder);
    child.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    child.start(self, {QStringLiteral("--start")});
    while (!child.readAllStandardOutput().contains("painted")) {
        if (!child.waitForReadyRead(60000)) {
            std::fprintf(stderr, "the start-up probe did not paint\n");
            std::exit(1);
        }
    }
    const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    child.waitForFinished();
    return ms;
}

int startProbe(int argc, char** argv) {
    QApplication app(argc, argv);
    kelvora::platform::InitVisualStyles(app);
    kelvora::platform::InstallRussianTranslation(app);
    MessageScript quiet;
    auto* form = new kelvora::shell::Form1;
    new FirstPaint(form);
    form->show();
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--start") == 0) {
        return startProbe(1, argv);
    }
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
    QApplication app(argc, argv);
    kelvora::platform::InitVisualStyles(app);
    const QString self = QCoreApplication::applicationFilePath();

    QTemporaryDir empty;
    QTemporaryDir full;
    fillStore(full.path());

    std::vector<double> emptyStarts;
    std::vector<double> fullStarts;
    std::vector<double> ratios;
    for (int i = 0; i < runs; ++i) {
        const bool emptyFirst = i % 2 == 0;
        const double a = startOnce(self, emptyFirst ? empty.path() : full.path());
        const double b = startOnce(self, emptyFirst ? full.path() : empty.path());
        const double e = emptyFirst ? a : b;
        const double f = emptyFirst ? b : a;
        emptyStarts.push_back(e);
        fullStarts.push_back(f);
        ratios.push_back(f / e);
    }
    std::printf("start-up to first frame, median of %d: empty store %.1f ms, 1,000 profiles "
                "(2,000 index numbers) %.1f ms, ratio %.2f (min %.2f, max %.2f)\n",
                runs, median(emptyStarts), median(fullStarts), median(ratios),
                *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()));

    // The commands, in this process, on the full store.
    SettingsStore::useFolder(full.path());
    MessageScript answers; // every question answered Yes, nothing shown
    kelvora::shell::Form1 form;
    form.show();
    auto* toolbar = form.findChild<kelvora::profiles::ProfileToolbar*>(QStringLiteral("Toolbar1"));
    QComboBox* names = toolbar->nameBox();
    std::vector<double> saves, loads, deletes, saveCpu, loadCpu, deleteCpu;
    QElapsedTimer clock;
    auto measure = [&clock](std::vector<double>& wall, std::vector<double>& cpu, auto run) {
        const double cpu0 = cpuMs();
        clock.start();
        run();
        wall.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        cpu.push_back(cpuMs() - cpu0);
    };
    for (int i = 0; i < runs; ++i) {
        names->setEditText(QStringLiteral("Новый %1").arg(i));
        toolbar->Combo2_Change();
        measure(saves, saveCpu, [&form] { form.profiles().Save1(); });

        const int pick = (i * 37) % names->count();
        names->setCurrentIndex(-1);
        // Choosing it in the list loads it.
        measure(loads, loadCpu, [names, pick] { names->setCurrentIndex(pick); });

        names->setCurrentIndex(names->count() - 1);
        measure(deletes, deleteCpu, [&form] { form.profiles().Del1(); });
    }
    std::printf("with 1,000 profiles, median of %d, wall (processor) time: save %.1f (%.1f) ms, "
                "load %.1f (%.1f) ms, delete %.1f (%.1f) ms; %lld messages answered\n",
                runs, median(saves), median(saveCpu), median(loads), median(loadCpu),
                median(deletes), median(deleteCpu), static_cast<long long>(answers.shown().size()));
    return 0;
}
