// What changed since the previous entry, over 100,000 entries of 100 people held in memory,
// beside a baseline in the same run:
//
//   - baseline: one Calculate() of the selected entry's inputs, the price of the result
//     itself;
//   - the journal window's case: the selected entry's previous one found among the person's
//     1,000 entries, the parts computed and worded (goal: 1 ms or less);
//   - the same with the previous entry looked for among all 100,000 entries;
//   - the CSV's case: the previous entry of every one of the 100,000 entries at once.
//
// Each figure is the median of its runs with the minimum and maximum, in milliseconds.
//
//   attribution_bench [runs]     (default 101)

#include "../Spread.h"
#include "SampleEntries.h"
#include "journal/store/AttributionText.h"
#include "journal/store/JournalEntry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimeZone>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

using kelvora::journal::Entry;

constexpr int kPeople = 100;
constexpr int kPerPerson = 1000;

void print(const char* what, const Spread& f) {
    std::printf("  %-58s %8.4f   %8.4f   %8.4f\n", what, f.median, f.min, f.max);
}

double ms(const QElapsedTimer& t) {
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 101;

    // Every person's entries newest first, as the store gives them; all of them person by
    // person, as the everyone export does.
    std::mt19937 random(7);
    const qint64 start =
        QDateTime(QDate(2020, 1, 1), QTime(8, 0), QTimeZone::utc()).toMSecsSinceEpoch();
    std::vector<QList<Entry>> byPerson(kPeople);
    QList<Entry> all;
    all.reserve(kPeople * kPerPerson);
    qint64 id = 1;
    for (int p = 0; p < kPeople; ++p) {
        const QString person = QStringLiteral("Пациент %1").arg(p, 3, 10, QLatin1Char('0'));
        const kelvora::Sex sex = p % 2 ? kelvora::Sex::Female : kelvora::Sex::Male;
        for (int n = kPerPerson - 1; n >= 0; --n) {
            Entry e = sampleEntry(random, person,
                                  start + static_cast<qint64>(n) * 86'400'000 + p * 60'000, sex);
            e.id = id++;
            byPerson[static_cast<std::size_t>(p)].append(e);
        }
        all += byPerson[static_cast<std::size_t>(p)];
    }

    std::vector<double> baseline, window, scanAll, everyPrevious;
    qsizetype lines = 0;
    for (int r = 0; r < runs; ++r) {
        const QList<Entry>& person = byPerson[static_cast<std::size_t>((r * 37) % kPeople)];
        // Any entry but the person's first (the last in the newest-first list).
        const Entry& selected = person[(r * 211) % (kPerPerson - 1)];

        QElapsedTimer t;
        t.start();
        const kelvora::AssessmentResult result =
            kelvora::Calculate(kelvora::assessment::assessmentInputs(selected.inputs));
        baseline.push_back(ms(t));
        if (result.BiologicalAge != selected.biologicalAge) {
            std::fprintf(stderr, "unexpected result\n");
            return 1;
        }

        t.restart();
        const Entry* previous = kelvora::journal::previousEntry(person, selected);
        const QStringList text = kelvora::journal::attributionLines(
            kelvora::journal::attributionOf(*previous, selected));
        window.push_back(ms(t));
        lines += text.size();

        t.restart();
        const Entry* found = kelvora::journal::previousEntry(all, selected);
        const QStringList again =
            kelvora::journal::attributionLines(kelvora::journal::attributionOf(*found, selected));
        scanAll.push_back(ms(t));
        if (found->id != previous->id || again != text) {
            std::fprintf(stderr, "the two searches disagree\n");
            return 1;
        }

        if (r < 5) {
            t.restart();
            const QList<qsizetype> previousOfEach = kelvora::journal::previousEntries(all);
            everyPrevious.push_back(ms(t));
            if (previousOfEach.count(-1) != kPeople) {
                std::fprintf(stderr, "unexpected first entries\n");
                return 1;
            }
        }
    }

    std::printf("What changed since the previous entry: %d people x %d entries in memory, "
                "%d runs (%lld lines worded)\n",
                kPeople, kPerPerson, runs, static_cast<long long>(lines));
    std::printf("  %-58s %8s   %8s   %8s\n", "ms", "median", "min", "max");
    print("baseline: Calculate() of the selected entry", spread(baseline));
    print("window: previous among the person's 1,000, parts, words", spread(window));
    print("previous among all 100,000, parts, words", spread(scanAll));
    print("CSV: the previous entry of each of the 100,000 (5 runs)", spread(everyPrevious));
    return 0;
}
