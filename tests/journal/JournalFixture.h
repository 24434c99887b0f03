#pragma once

#include "EntryLine.h"
#include "journal/store/JournalEntry.h"
#include "journal/store/JournalStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <random>

// Texts read as text in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace kelvora::journal {
inline void PrintTo(const Entry& e, std::ostream* os) {
    *os << e.id << ": " << entryLine(e).toStdString();
}
} // namespace kelvora::journal

// Entries as their lines (everything but the id), in their order, to compare what was read
// with what was written.
inline QStringList entryLines(const QList<kelvora::journal::Entry>& entries) {
    QStringList lines;
    for (const kelvora::journal::Entry& e : entries) {
        lines << entryLine(e);
    }
    return lines;
}

// A journal of its own in a temporary folder, through the real SQLite driver.
class JournalTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        kelvora::journal::JournalStore::useFolder(folder.path());
    }
    void TearDown() override { kelvora::journal::JournalStore::useFolder(QString()); }

    QString journalFile() const { return folder.filePath(QStringLiteral("journal.sqlite")); }

    static QByteArray bytes(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void writeBytes(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    // The files in the folder, sorted.
    QStringList files() const { return QDir(folder.path()).entryList(QDir::Files, QDir::Name); }

    // A calculated entry for `person` at `whenUtc`, its inputs varied by `seed`.
    static kelvora::journal::Entry sample(const QString& person, unsigned seed,
                                          const QDateTime& whenUtc) {
        std::mt19937 random(seed);
        const kelvora::assessment::InputValues in = randomInputs(random);
        return kelvora::journal::makeEntry(
            person, in, kelvora::Calculate(kelvora::assessment::assessmentInputs(in)), whenUtc);
    }
    static QDateTime at(int day, int hour, int minute = 0) {
        return QDateTime(QDate(2026, 1, day), QTime(hour, minute, 7, 125), QTimeZone::utc());
    }

    QTemporaryDir folder;
};
