// What the report says, computed from a person's entries, their details and who signs, without
// painting a page: the method, the due age, the verdict and its bands, the parts shown only when
// given, and the trend up to the reported entry.
#include "JournalWindowFixture.h"

#include "journal/ReportContent.h"
#include "journal/store/AttributionText.h"
#include "journal/store/Figures.h"
#include "platform/Identity.h"

#include <algorithm>

namespace journal_window_test {
namespace {

using kelvora::journal::PersonDetails;
using kelvora::journal::ReportContent;
using kelvora::journal::reportContentOf;
using kelvora::journal::ReportSigning;
using kelvora::journal::ReportText;
using kelvora::journal::reportText;

QString valueOf(const QList<QPair<QString, QString>>& rows, const QString& caption) {
    const auto it = std::find_if(rows.cbegin(), rows.cend(),
                                 [&](const auto& row) { return row.first == caption; });
    return it == rows.cend() ? QStringLiteral("(none)") : it->second;
}

QStringList captionsOf(const QList<QPair<QString, QString>>& rows) {
    QStringList captions;
    for (const auto& row : rows) {
        captions << row.first;
    }
    return captions;
}

// Four entries of one person a month apart, newest first, as the journal lists them.
QList<Entry> history() {
    QList<Entry> entries;
    for (int i = 3; i >= 0; --i) {
        entries << entryFor(QStringLiteral("Анна"), utc(2026, 3 + i, 5), 40 + 2 * i, true);
        entries.back().id = i + 1;
    }
    return entries;
}

// The second newest entry reported, with the person's details and who signs: the method line,
// the ages in full, the verdict split from its explanation, what changed since the entry
// before, the trend up to it with it marked, the table from it back, and each part given.
TEST(ReportContent, SaysWhatTheEntryAndItsPersonAndTheSignerGive) {
    const QList<Entry> entries = history();
    const Entry& e = entries[1];
    const PersonDetails details{QDate(1985, 4, 2), QStringLiteral("К-1042")};
    const ReportSigning signing{QStringLiteral("Поликлиника № 3"), QStringLiteral("Петрова А. А.")};
    const ReportContent c = reportContentOf(entries, 1, details, signing, QDate(2026, 12, 16));
    const ReportText t = reportText(c);

    EXPECT_EQ(t.method, QStringLiteral("Определение биологического возраста по методу Войтенко"));
    EXPECT_EQ(t.title, QStringLiteral("Отчет о биологическом возрасте"));
    EXPECT_EQ(t.program, QStringLiteral("Quelt Kelvora ") + kelvora::platform::VersionString());
    EXPECT_EQ(captionsOf(t.head),
              (QStringList{QStringLiteral("Человек"), QStringLiteral("Дата рождения"),
                           QStringLiteral("Номер медицинской карты"), QStringLiteral("Дата")}));
    EXPECT_EQ(valueOf(t.head, QStringLiteral("Дата рождения")), QStringLiteral("02.04.1985"));
    EXPECT_EQ(valueOf(t.head, QStringLiteral("Номер медицинской карты")), QStringLiteral("К-1042"));
    EXPECT_EQ(valueOf(t.head, QStringLiteral("Дата")), QStringLiteral("05.05.2026 15:00"));

    EXPECT_EQ(valueOf(t.result, QStringLiteral("Календарный возраст, лет")), QStringLiteral("44"));
    EXPECT_EQ(valueOf(t.result, QStringLiteral("Должный биологический возраст")),
              kelvora::journal::yearsWithHundredths(e.dueAge));
    EXPECT_EQ(valueOf(t.result, QStringLiteral("Биологический возраст")),
              kelvora::journal::yearsWithHundredths(e.biologicalAge));
    EXPECT_EQ(valueOf(t.result, QStringLiteral("Разница, лет")),
              kelvora::journal::differenceHundredths(e.difference));
    EXPECT_EQ(t.verdict, QStringLiteral("Вывод: ") + kelvora::journal::verdictTitle(e.conclusion));
    EXPECT_FALSE(t.explanation.isEmpty());
    EXPECT_FALSE(t.explanation.contains(QLatin1Char('\n')));
    EXPECT_TRUE(e.conclusion.endsWith(t.explanation));

    EXPECT_EQ(t.changesTitle, QStringLiteral("Что изменилось с прошлой записи (05.04.2026)"));
    EXPECT_EQ(t.changes,
              kelvora::journal::attributionLines(kelvora::journal::attributionOf(entries[2], e)));

    // The newest entry came after the reported one: left out of the chart and the table.
    EXPECT_EQ(t.trendTitle, QStringLiteral("Динамика (записей: 3)"));
    EXPECT_EQ(t.markLegend, QStringLiteral("отмеченная запись, 05.05.2026 15:00"));
    ASSERT_EQ(t.recentRows.size(), 3);
    EXPECT_EQ(t.recentRows[0].value(0), QStringLiteral("05.05.2026 15:00"));
    EXPECT_EQ(t.recentRows[2].value(0), QStringLiteral("05.03.2026 15:00"));
    EXPECT_EQ(t.recentRows[0].size(), t.recentHeader.size());

    EXPECT_TRUE(t.dueLine.startsWith(QStringLiteral("Должный биологический возраст — ")));
    EXPECT_EQ(t.bands.size(), 4);
    EXPECT_TRUE(t.bands.contains(QStringLiteral("Ускоренное старение: +3 ≤ разница < +30")));
    EXPECT_EQ(t.clinic, QStringLiteral("Учреждение: Поликлиника № 3"));
    EXPECT_EQ(t.doctor, QStringLiteral("Врач: Петрова А. А."));
    EXPECT_EQ(t.printed, QStringLiteral("Дата печати: 16.12.2026"));
}

// A result not yet recorded, for no one named yet, by another version, with nothing else
// given: filed under the journal's name for the unnamed, the version said, no chart, no
// changes, no details; blanks to fill in by hand for the doctor and the date.
TEST(ReportContent, LeavesOutWhatIsNotGiven) {
    Entry pending = entryFor(QString(), utc(2026, 12, 1), 50);
    pending.version = QStringLiteral("2.2.79");
    const ReportContent c =
        reportContentOf({pending}, 0, PersonDetails{}, ReportSigning{}, QDate());
    EXPECT_EQ(c.person, kelvora::journal::unnamedPerson());
    const ReportText t = reportText(c);
    EXPECT_EQ(t.program, QStringLiteral("Quelt Kelvora ") + kelvora::platform::VersionString() +
                             QStringLiteral(" (результат рассчитан версией 2.2.79)"));
    EXPECT_EQ(captionsOf(t.head), (QStringList{QStringLiteral("Человек"), QStringLiteral("Дата")}));
    EXPECT_EQ(valueOf(t.head, QStringLiteral("Человек")), kelvora::journal::unnamedPerson());
    EXPECT_TRUE(t.changesTitle.isEmpty());
    EXPECT_TRUE(t.changes.isEmpty());
    EXPECT_TRUE(t.trendTitle.isEmpty());
    EXPECT_EQ(t.recentRows.size(), 1);
    EXPECT_TRUE(t.clinic.isEmpty());
    EXPECT_EQ(t.doctor, QStringLiteral("Врач: ______________________________"));
    EXPECT_EQ(t.printed, QStringLiteral("Дата печати: __________"));
}

} // namespace
} // namespace journal_window_test
