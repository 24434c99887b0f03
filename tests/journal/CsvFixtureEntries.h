#pragma once

#include "EntryLine.h"
#include "assessment/InputValues.h"
#include "journal/store/JournalEntry.h"

#include <QList>
#include <QTimeZone>

#include <random>

// A fixed set of entries for reading the CSV export with a real spreadsheet (tools/dev
// csv-check, and the import test of a table LibreOffice saved back): names that need quoting,
// names a spreadsheet would run as formulas (behind blanks, in full-width forms, behind an
// apostrophe of their own), both sexes, negative and half-hour offsets, and later entries of
// the first person (a few inputs changed, then the sex) so that the columns of what changed
// since the previous entry are filled.
inline QList<kelvora::journal::Entry> csvFixtureEntries() {
    using kelvora::journal::Entry;
    const QStringList names{
        QStringLiteral("Анна"),
        QStringLiteral("Иван \"Грозный\"; 1/2, 50%"),
        QStringLiteral("две\r\nстроки"),
        QStringLiteral("=HYPERLINK(\"http://x\";\"жми\")"),
        QStringLiteral("+7 999"),
        QStringLiteral("-1"),
        QStringLiteral("@SUM(A1)"),
        QStringLiteral(" =1+2"),
        QStringLiteral("\t=1+2"),
        QChar(0x00A0) + QStringLiteral("=1+2"),
        QChar(0xFEFF) + QStringLiteral("=1+2"),
        QStringLiteral("\n=1+2"),
        QChar(0xFF1D) + QStringLiteral("1+2"),
        QChar(0xFF0B) + QStringLiteral("1+2"),
        QChar(0xFF0D) + QStringLiteral("1+2"),
        QChar(0xFF20) + QStringLiteral("SUM(A1)"),
        QChar(0x2212) + QStringLiteral("1+2"),
        QStringLiteral("Анна-Мария"),
        QStringLiteral("'=1+2"),
    };
    const int offsets[] = {3 * 3600, 0, -(9 * 3600 + 30 * 60), 5 * 3600 + 30 * 60, -5 * 3600};
    QList<Entry> entries;
    for (int i = 0; i < names.size(); ++i) {
        std::mt19937 random(static_cast<unsigned>(i) + 11);
        kelvora::assessment::InputValues in = randomInputs(random);
        in.sex = i % 2 ? kelvora::Sex::Female : kelvora::Sex::Male;
        const QDateTime when(QDate(2026, 12, 1 + i), QTime(21, 6, 16), QTimeZone::utc());
        Entry e = kelvora::journal::makeEntry(
            names[i], in, kelvora::Calculate(kelvora::assessment::assessmentInputs(in)), when);
        e.utcOffsetSeconds = offsets[i % std::size(offsets)];
        e.version = QStringLiteral("2.2.80");
        entries << e;
    }
    kelvora::assessment::InputValues later = entries.front().inputs;
    for (int k = 0; k < 3; ++k) {
        using kelvora::assessment::Input;
        later[Input::Age] += 1;
        later[Input::Systolic] = k == 0 ? 36 : 4;
        later.answers[static_cast<std::size_t>(k * 11)] ^= true;
        if (k == 2) {
            later.sex = kelvora::Sex::Female;
        }
        const QDateTime when(QDate(2026, 12, 25 + k), QTime(8, 30, 0), QTimeZone::utc());
        Entry e = kelvora::journal::makeEntry(
            names[0], later, kelvora::Calculate(kelvora::assessment::assessmentInputs(later)),
            when);
        e.utcOffsetSeconds = offsets[0];
        e.version = QStringLiteral("2.2.80");
        entries << e;
    }
    return entries;
}
