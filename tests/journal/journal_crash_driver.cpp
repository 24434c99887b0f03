// Adds entries to the journal at the path it is given, in an endless loop, and reports each
// on standard output:
//
//   TRY <tab> the entry as one line       before adding it
//   OK <tab> id                           once the journal said it is on disk
//
// The crash test kills it at random moments and checks the journal against what it was told.

#include "EntryLine.h"
#include "journal/JournalStore.h"

#include <QCoreApplication>

#include <cstdio>
#include <random>

namespace {

const QStringList kPeople{QStringLiteral("Иван"), QStringLiteral("\"Мария\" 50%"),
                          QStringLiteral("a/b"), QStringLiteral("=1+1"),
                          QStringLiteral("Без имени")};

void say(const QString& line) {
    const QByteArray utf8 = line.toUtf8() + '\n';
    std::fwrite(utf8.constData(), 1, static_cast<std::size_t>(utf8.size()), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: journal_crash_driver <journal file> <seed>\n");
        return 2;
    }
    std::mt19937 random(static_cast<unsigned>(std::atoi(argv[2])));
    kelvora::journal::JournalStore store(QString::fromLocal8Bit(argv[1]));
    if (store.state() != kelvora::journal::JournalStore::State::Ok) {
        std::fprintf(stderr, "journal not usable: %s\n", qPrintable(store.lastError()));
        return 1;
    }
    for (;;) {
        const kelvora::assessment::InputValues in = randomInputs(random);
        kelvora::journal::Entry e = kelvora::journal::makeEntry(
            kPeople[static_cast<qsizetype>(random() % kPeople.size())], in,
            kelvora::Calculate(kelvora::assessment::assessmentInputs(in)), QDateTime());
        say(QStringLiteral("TRY\t") + entryLine(e));
        if (!store.add(e)) {
            std::fprintf(stderr, "add failed: %s\n", qPrintable(store.lastError()));
            return 1;
        }
        say(QStringLiteral("OK\t%1").arg(e.id));
    }
}
