#include "CsvFixtureEntries.h"
#include "JournalFixture.h"

#include "journal/store/CsvExport.h"
#include "journal/store/CsvImport.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

#include <functional>

using kelvora::journal::CsvReading;
using kelvora::journal::Entry;
using kelvora::journal::everyonesEntries;
using kelvora::journal::fromCsv;
using kelvora::journal::JournalStore;
using kelvora::journal::readCsv;
using kelvora::journal::toCsv;
using kelvora::journal::writeCsv;

namespace {

// The entries with their moments cut to the local minute, as a table without seconds has them.
QList<Entry> toTheMinute(QList<Entry> entries) {
    for (Entry& e : entries) {
        const QTime local = e.takenLocal().time();
        e.takenUtc = e.takenUtc.addMSecs(-(local.second() * 1000 + local.msec()));
    }
    return entries;
}

// `text` with every match of `re` replaced by what `by` makes of it.
QString replacedEach(const QString& text, const QRegularExpression& re,
                     const std::function<QString(const QRegularExpressionMatch&)>& by) {
    QString out;
    qsizetype from = 0;
    for (auto it = re.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).sliced(from, m.capturedStart() - from);
        out += by(m);
        from = m.capturedEnd();
    }
    out += QStringView(text).sliced(from);
    return out;
}

// The table as a spreadsheet may save it back, one change at a time.
namespace saved {

QString lf(QString text) {
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// Every moment "31.12.2026 23:59:59" as `form` writes its day, month, year (four digits),
// hours, minutes and seconds.
QString dates(const QString& text, const std::function<QString(const QStringList&)>& form) {
    static const QRegularExpression moment(
        QStringLiteral("(\\d\\d)\\.(\\d\\d)\\.(\\d{4}) (\\d\\d):(\\d\\d):(\\d\\d)(?=;)"));
    return replacedEach(text, moment, [&form](const QRegularExpressionMatch& m) {
        return form(m.capturedTexts().mid(1));
    });
}
QString yy(const QString& year) {
    return year.right(2);
}
QString noLeadingZero(const QString& s) {
    return s.startsWith(u'0') ? s.mid(1) : s;
}

// Every bare number with decimals rounded to `decimals` (half away from zero), or with its
// trailing zeros dropped (-1), as a spreadsheet's number format writes it.
QString decimals(const QString& text, int decimals) {
    static const QRegularExpression number(QStringLiteral("(?<=;)(-?)(\\d+),(\\d{4})(?=;)"));
    return replacedEach(text, number, [decimals](const QRegularExpressionMatch& m) {
        if (decimals < 0) {
            QString fraction = m.captured(3);
            while (fraction.endsWith(u'0')) {
                fraction.chop(1);
            }
            return m.captured(1) + m.captured(2) +
                   (fraction.isEmpty() ? QString() : u',' + fraction);
        }
        qint64 unit = 1;
        for (int k = decimals; k < 4; ++k) {
            unit *= 10;
        }
        const qint64 raw = m.captured(2).toLongLong() * 10000 + m.captured(3).toLongLong();
        const qint64 rounded = (raw + unit / 2) / unit * unit;
        QString out = m.captured(1) + QString::number(rounded / 10000);
        if (decimals > 0) {
            out +=
                u',' +
                QStringLiteral("%1").arg(rounded % 10000, 4, 10, QLatin1Char('0')).left(decimals);
        }
        return out;
    });
}

// Quotes taken off the fields that need none.
QString unquoted(const QString& text) {
    static const QRegularExpression field(
        QStringLiteral("(^|;|\\n)\"([^\";\\r\\n]*)\"(?=;|\\r|\\n)"));
    return replacedEach(text, field, [](const QRegularExpressionMatch& m) {
        return m.captured(1) + m.captured(2);
    });
}

} // namespace saved

} // namespace

class CsvImportTest : public JournalTest {
protected:
    // Entries whose names need quoting or a formula guard, of both sexes, in several offsets
    // (one with seconds), with milliseconds, two people with two entries each at one moment.
    static QList<Entry> awkwardEntries() {
        const QStringList names{QStringLiteral("Иван \"Грозный\"; 1/2, 50%"),
                                QStringLiteral("две\r\nстроки"),
                                QStringLiteral("строка\nс LF"),
                                QStringLiteral("=1+2"),
                                QStringLiteral("+7"),
                                QStringLiteral("-1"),
                                QStringLiteral("@x"),
                                QChar(0xFF1D) + QStringLiteral("1+2"),
                                QChar(0xFF0B) + QStringLiteral("7"),
                                QChar(0xFF0D) + QStringLiteral("1"),
                                QChar(0xFF20) + QStringLiteral("x"),
                                QChar(0x2212) + QStringLiteral("1"),
                                QStringLiteral("'=1"),
                                QStringLiteral("''+7"),
                                QStringLiteral("'Анна"),
                                QStringLiteral("Анна-Мария")};
        const int offsets[] = {3 * 3600, 0, -(9 * 3600 + 30 * 60), 5 * 3600 + 45 * 60,
                               2 * 3600 + 30 * 60 + 17};
        QList<Entry> entries;
        for (int i = 0; i < names.size(); ++i) {
            for (int k = 0; k < 2; ++k) {
                Entry e = sample(names[i], static_cast<unsigned>(10 * i + k),
                                 at(1 + i, 8 + k, 30).addMSecs(i * 37 + k));
                e.inputs.sex = (i + k) % 2 ? kelvora::Sex::Female : kelvora::Sex::Male;
                e.utcOffsetSeconds = offsets[(i + k) % std::size(offsets)];
                entries << e;
            }
        }
        // Two entries of one person at one moment, and no health level chosen.
        entries[0].takenUtc = entries[1].takenUtc;
        entries[0].inputs.health = -1;
        for (Entry& e : entries) {
            e = calculated(e);
        }
        return entries;
    }

    // The entry with the results its inputs give.
    static Entry calculated(Entry e) {
        const kelvora::AssessmentResult r =
            kelvora::Calculate(kelvora::assessment::assessmentInputs(e.inputs));
        e.calendarAge = e.inputs[kelvora::assessment::Input::Age];
        e.score = r.Score;
        e.dueAge = r.DueAge;
        e.biologicalAge = r.BiologicalAge;
        e.difference = r.Difference;
        e.grade = r.Grade;
        e.conclusion = QString::fromStdString(r.Conclusion);
        return e;
    }
};

// Export, import into an empty journal, export again: byte for byte the same, for one
// person's table and for everyone's; what was read is every stored field; a second import
// adds nothing.
TEST_F(CsvImportTest, ExportImportExportIsByteForByteTheSame) {
    JournalStore original(folder.filePath(QStringLiteral("original.sqlite")));
    QList<Entry> entries = awkwardEntries();
    ASSERT_TRUE(original.addAll(entries));
    const QByteArray everyone = toCsv(everyonesEntries(original));
    const QString person = entries[0].person;
    const QByteArray one = toCsv(original.entries(person));

    const CsvReading read = fromCsv(everyone);
    ASSERT_TRUE(read.ok()) << read.error.toStdString();
    EXPECT_EQ(entryLines(read.entries), entryLines(everyonesEntries(original)));

    for (const QByteArray& table : {everyone, one}) {
        SCOPED_TRACE(table.size());
        const QString copyPath =
            folder.filePath(QStringLiteral("copy-%1.sqlite").arg(table.size()));
        JournalStore copy(copyPath);
        QList<Entry> imported = fromCsv(table).entries;
        JournalStore::Added count;
        ASSERT_TRUE(copy.addMissing(imported, &count)) << copy.lastError().toStdString();
        EXPECT_EQ(count.added, imported.size());
        EXPECT_EQ(count.present, 0);
        const QByteArray again =
            table == one ? toCsv(copy.entries(person)) : toCsv(everyonesEntries(copy));
        EXPECT_EQ(again, table);

        // Through the files, and again: nothing new.
        const QString file = folder.filePath(QStringLiteral("table.csv"));
        ASSERT_TRUE(writeCsv(file, everyonesEntries(copy)));
        QList<Entry> twice = readCsv(file).entries;
        ASSERT_EQ(twice.size(), imported.size());
        ASSERT_TRUE(copy.addMissing(twice, &count));
        EXPECT_EQ(count.added, 0);
        EXPECT_EQ(count.present, imported.size());
        for (const Entry& e : twice) {
            EXPECT_EQ(e.id, 0);
        }
        EXPECT_EQ(everyonesEntries(copy).size(), imported.size());
    }
}

// A table of the version before the column of milliseconds reads, the milliseconds 0.
TEST_F(CsvImportTest, ReadsATableWithoutTheMillisecondsColumn) {
    Entry e = sample(QStringLiteral("Анна"), 3, at(2, 10));
    const QByteArray current = toCsv({e});
    const QString text = QString::fromUtf8(current.mid(3));
    // The last field of both records dropped.
    const qsizetype header = text.indexOf(QStringLiteral("\r\n"));
    QString older = text.left(text.lastIndexOf(u';', header)) + QStringLiteral("\r\n");
    const QString rest = text.mid(header + 2);
    older += rest.left(rest.lastIndexOf(u';')) + QStringLiteral("\r\n");
    const CsvReading read = fromCsv(older.toUtf8());
    ASSERT_TRUE(read.ok()) << read.error.toStdString();
    ASSERT_EQ(read.entries.size(), 1);
    e.takenUtc = e.takenUtc.addMSecs(-e.takenUtc.time().msec());
    EXPECT_EQ(entryLine(read.entries[0]), entryLine(e));
}

// A file that is not the journal's table, or is damaged anywhere, gives no entries and names
// the line (as a text editor counts it) where the fault is, in words for the user; a file cut
// short says so, and a first line the reader cannot read gives the reader's own reason.
TEST_F(CsvImportTest, ADamagedTableGivesNothingAndNamesTheLine) {
    QList<Entry> entries;
    for (int i = 0; i < 6; ++i) {
        entries << sample(QStringLiteral("Запись %1").arg(i), static_cast<unsigned>(i),
                          at(1 + i, 9));
    }
    const QByteArray good = toCsv(entries);
    ASSERT_TRUE(fromCsv(good).ok());
    const QString text = QString::fromUtf8(good);

    // The line where entry `i`'s record starts, and the record's fields from there.
    const auto recordAt = [&text](int i) {
        return text.indexOf(QStringLiteral("\"Запись %1\"").arg(i));
    };
    const auto lineAt = [&text](qsizetype position) {
        return static_cast<int>(text.left(position).count(u'\n')) + 1;
    };
    // `from` with field `column` (one before the conclusion) of entry i's record replaced by
    // `value`, and the same in the table as written.
    const auto replaced = [](QString from, int i, int column, const QString& value) {
        qsizetype start = from.indexOf(QStringLiteral("\"Запись %1\"").arg(i));
        for (int c = 0; c < column; ++c) {
            start = from.indexOf(u';', start) + 1;
        }
        const qsizetype end = from.indexOf(u';', start);
        return from.replace(start, end - start, value);
    };
    const auto withField = [&](int i, int column, const QString& value) {
        return replaced(text, i, column, value);
    };
    // Entry i's text with its last field, the milliseconds, replaced by `value`.
    const auto withMilliseconds = [&](int i, const QString& value) {
        const qsizetype end = text.lastIndexOf(QStringLiteral("\r\n"), recordAt(i + 1));
        const qsizetype start = text.lastIndexOf(u';', end) + 1;
        return QString(text).replace(start, end - start, value);
    };
    const QString taken = QStringLiteral("«Дата и время (местное)»: «%1» — ");
    const QString offset = QStringLiteral("«Смещение от UTC»: «%1» — ");
    struct Case {
        const char* what;
        QByteArray bytes;
        int line;
        QString says;
    };
    const int third = lineAt(recordAt(3));
    QByteArray badUtf8 = withField(3, 0, QStringLiteral("\"X\"")).toUtf8();
    badUtf8.replace("\"X\"", "\"\xC3\x28\"");
    const QString truncated = text.left(text.size() - 3);
    const QString cutInQuote = text.left(text.lastIndexOf(QStringLiteral("Quelt")));
    // Cut after the first byte of the last two-byte character (in the last record's summary).
    QByteArray cutInCharacter = good;
    for (qsizetype k = good.size() - 1; k >= 0; --k) {
        if ((static_cast<unsigned char>(good[k]) & 0xE0) == 0xC0) {
            cutInCharacter.truncate(k + 1);
            break;
        }
    }
    QString lfText = text;
    lfText.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QString lfCut = lfText.left(lfText.size() - 2);
    const QString cut = QStringLiteral("Файл обрезан: последняя запись неполная (строка %1).")
                            .arg(lineAt(recordAt(5)));
    QString header = text;
    header.insert(header.indexOf(u';'), u'x');
    const QList<Case> cases{
        {"another table", QByteArray("\xEF\xBB\xBFName;Age\r\nАнна;37\r\n"), 1,
         "это не таблица журнала результатов: в первой строке не те названия столбцов, что "
         "пишет «Экспорт CSV…» (столбец 1 — «Name», а должен быть «Имя»)."},
        {"a table of fewer columns",
         QByteArray("\xEF\xBB\xBF\"Имя\";\"Дата и время (местное)\"\r\nАнна;x\r\n"), 1,
         "(столбцов 2, а должно быть 50)."},
        {"an empty file", QByteArray(), 0, "Файл пуст."},
        {"only a byte order mark", QByteArray("\xEF\xBB\xBF"), 0, "Файл пуст."},
        // The reader's own reason for the first line, not a word on the columns' titles.
        {"text after a quote in the header", header.toUtf8(), 1,
         "«Имя»: после закрывающей кавычки идет еще текст."},
        {"a lone CR", withField(3, 4, QStringLiteral("40\rX")).toUtf8(), third,
         "строка кончается знаком CR без LF"},
        {"a letter in a number", withField(3, 38, QStringLiteral("1O")).toUtf8(), third,
         "«Баллы анкеты»: «1O» — не число"},
        {"a decimal point", withField(3, 39, QStringLiteral("37.1234")).toUtf8(), third,
         "«Должный биологический возраст, лет»: «37.1234» — не число вида 37,635 (дробная "
         "часть после запятой, не больше четырех знаков)."},
        {"five decimals", withField(3, 40, QStringLiteral("37,12345")).toUtf8(), third,
         "«Биологический возраст, лет»"},
        {"a date that is none", withField(3, 1, QStringLiteral("31.02.2026 10:00:00")).toUtf8(),
         third, "«Дата и время (местное)»"},
        {"an offset that is none", withField(3, 2, QStringLiteral("\"UTC+3\"")).toUtf8(), third,
         "«Смещение от UTC»"},
        {"a letter in the year", withField(3, 1, QStringLiteral("22.04.19x7 10:00:00")).toUtf8(),
         third, taken.arg("22.04.19x7 10:00:00")},
        {"letters for the year", withField(3, 1, QStringLiteral("22.04.abcd 10:00:00")).toUtf8(),
         third, taken.arg("22.04.abcd 10:00:00")},
        {"a minus in the year", withField(3, 1, QStringLiteral("22.04.-001 10:00:00")).toUtf8(),
         third, taken.arg("22.04.-001 10:00:00")},
        {"the year 0", withField(3, 1, QStringLiteral("22.04.0000 10:00:00")).toUtf8(), third,
         taken.arg("22.04.0000 10:00:00")},
        {"a sign in the day", withField(3, 1, QStringLiteral("+2.04.2026 10:00:00")).toUtf8(),
         third, taken.arg("+2.04.2026 10:00:00")},
        {"a letter in the time", withField(3, 1, QStringLiteral("22.04.2026 10:0O:00")).toUtf8(),
         third, taken.arg("22.04.2026 10:0O:00")},
        {"a minus for the milliseconds", withMilliseconds(3, QStringLiteral("-0")).toUtf8(), third,
         "«Миллисекунды времени записи»: «-0» — "},
        {"an offset of 99 hours", withField(3, 2, QStringLiteral("\"UTC+99:59\"")).toUtf8(), third,
         offset.arg("UTC+99:59")},
        {"an offset past 14:00", withField(3, 2, QStringLiteral("\"UTC+14:01\"")).toUtf8(), third,
         offset.arg("UTC+14:01")},
        {"an offset past −14:00", withField(3, 2, QStringLiteral("\"UTC-14:00:01\"")).toUtf8(),
         third, offset.arg("UTC-14:00:01")},
        {"a letter in the offset", withField(3, 2, QStringLiteral("\"UTC+0a:00\"")).toUtf8(), third,
         offset.arg("UTC+0a:00")},
        {"a pressure not in tens", withField(3, 6, QStringLiteral("125")).toUtf8(), third,
         "не кратно 10"},
        {"a statement neither yes nor no", withField(3, 12, QStringLiteral("\"может\"")).toUtf8(),
         third, "не «да» и не «нет»"},
        {"a sex that is none", withField(3, 3, QStringLiteral("\"м\"")).toUtf8(), third, "«Пол»"},
        {"a blank name", withField(3, 0, QStringLiteral("\" \"")).toUtf8(), third, "имя пустое"},
        {"an empty number", withField(3, 5, QString()).toUtf8(), third, "«Масса тела, кг»"},
        {"a quote inside a number", withField(3, 4, QStringLiteral("4\"0")).toUtf8(), third,
         "кавычка"},
        {"text after a closing quote", withField(3, 3, QStringLiteral("\"мужской\"x")).toUtf8(),
         third, "после закрывающей кавычки"},
        {"not UTF-8", badUtf8, third, "UTF-8"},
        {"a health level that is none", withField(3, 37, QStringLiteral("\"так себе\"")).toUtf8(),
         third,
         "«так себе» — не одно из состояний здоровья (хорошее, удовлетворительное, плохое, "
         "очень плохое)."},
        {"a version that is none", withField(3, 44, QStringLiteral("\"2.2.80\"")).toUtf8(), third,
         "«Версия программы»: «2.2.80» — не версия программы вида «Quelt Kelvora "},
        // Cut short: the line where the last record starts.
        {"the end cut off", truncated.toUtf8(), 0, cut},
        {"cut inside a quoted field", cutInQuote.toUtf8(), 0, cut},
        {"cut inside a character", cutInCharacter, 0, cut},
        {"cut, with LF line ends", lfCut.toUtf8(), 0, cut},
        {"cut between CR and LF", good.chopped(1), 0, cut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CsvReading read = fromCsv(c.bytes);
        EXPECT_FALSE(read.ok());
        EXPECT_TRUE(read.entries.isEmpty());
        if (c.line > 0) {
            EXPECT_TRUE(read.error.startsWith(QStringLiteral("Строка %1: ").arg(c.line)))
                << read.error.toStdString();
        } else {
            EXPECT_EQ(read.error, c.says);
        }
        EXPECT_TRUE(read.error.contains(c.says)) << read.error.toStdString();
    }
    // The edges that are still dates and offsets.
    for (const auto& [date, offsetText] : {std::pair{"01.01.0001 00:00:00", "\"UTC+14:00\""},
                                           std::pair{"31.12.9999 23:59:59", "\"UTC-14:00\""}}) {
        SCOPED_TRACE(date);
        const QString edge = replaced(withField(3, 1, QString::fromLatin1(date)), 3, 2,
                                      QString::fromLatin1(offsetText));
        const CsvReading read = fromCsv(edge.toUtf8());
        EXPECT_TRUE(read.ok()) << read.error.toStdString();
    }
    // A missing field: one field fewer than the header.
    QString missing = text;
    const qsizetype at3 = recordAt(3);
    missing.remove(at3, text.indexOf(u';', at3) + 1 - at3);
    const CsvReading read = fromCsv(missing.toUtf8());
    EXPECT_EQ(read.error, QStringLiteral("Строка %1: значений 49, а столбцов в таблице 50: "
                                         "значение пропущено или лишнее.")
                              .arg(third));

    EXPECT_EQ(readCsv(folder.filePath(QStringLiteral("missing.csv"))).error,
              QStringLiteral("Файл не найден: его переместили, переименовали или удалили."));
}

// An entry is there already when one of the same person, moment (to the millisecond) and
// inputs is; the results do not count. The rest are added, all in one transaction.
TEST_F(CsvImportTest, AddsOnlyWhatIsNotThereAllOrNothing) {
    JournalStore store;
    ASSERT_EQ(store.state(), JournalStore::State::Ok);
    const Entry base = sample(QStringLiteral("Анна"), 1, at(3, 9));
    QList<Entry> stored{base};
    ASSERT_TRUE(store.addAll(stored));

    struct Case {
        const char* what;
        std::function<void(Entry&)> change;
        bool present;
    };
    const QList<Case> cases{
        {"the same", [](Entry&) {}, true},
        {"other results", [](Entry& e) { e.biologicalAge = kelvora::Fixed4::fromRaw(1); }, true},
        {"another offset", [](Entry& e) { e.utcOffsetSeconds += 3600; }, true},
        {"the name with blanks", [](Entry& e) { e.person = QStringLiteral(" Анна "); }, true},
        {"a millisecond later", [](Entry& e) { e.takenUtc = e.takenUtc.addMSecs(1); }, false},
        {"another person", [](Entry& e) { e.person = QStringLiteral("Борис"); }, false},
        {"another sex",
         [](Entry& e) {
             e.inputs.sex =
                 e.inputs.sex == kelvora::Sex::Male ? kelvora::Sex::Female : kelvora::Sex::Male;
         },
         false},
        {"another statement", [](Entry& e) { e.inputs.answers[26] = !e.inputs.answers[26]; },
         false},
        {"another health", [](Entry& e) { e.inputs.health = (e.inputs.health + 2) % 4; }, false},
        {"another balance", [](Entry& e) { ++e.inputs[kelvora::assessment::Input::Balance]; },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Entry e = base;
        e.id = 0;
        c.change(e);
        QList<Entry> batch{e};
        JournalStore::Added count;
        ASSERT_TRUE(store.addMissing(batch, &count));
        EXPECT_EQ(count.added, c.present ? 0 : 1);
        EXPECT_EQ(count.present, c.present ? 1 : 0);
        EXPECT_EQ(batch[0].id != 0, !c.present);
        if (!c.present) {
            ASSERT_TRUE(store.remove(batch[0].id));
        }
    }

    // A repeat within the batch counts once; a blank name refuses the whole batch; so does a
    // progress callback that says stop.
    const Entry fresh = sample(QStringLiteral("Вера"), 2, at(4, 9));
    QList<Entry> twice{fresh, fresh};
    JournalStore::Added count;
    ASSERT_TRUE(store.addMissing(twice, &count));
    EXPECT_EQ(count.added, 1);
    EXPECT_EQ(count.present, 1);
    EXPECT_EQ(store.entries(QStringLiteral("Вера")).size(), 1);

    QList<Entry> blank{sample(QStringLiteral("Галина"), 3, at(5, 9)), fresh};
    blank[1].person = QStringLiteral("  ");
    EXPECT_FALSE(store.addMissing(blank));
    EXPECT_TRUE(store.entries(QStringLiteral("Галина")).isEmpty());

    QList<Entry> many;
    for (int i = 0; i < 2500; ++i) {
        many << sample(QStringLiteral("Дмитрий"), static_cast<unsigned>(i),
                       at(6, 9).addSecs(60LL * i));
    }
    int calls = 0;
    EXPECT_FALSE(store.addMissing(many, nullptr, [&calls](qsizetype done, qsizetype total) {
        EXPECT_EQ(total, 2500);
        EXPECT_EQ(done, 1000 * ++calls);
        return calls < 2;
    }));
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(store.problem().isEmpty());
    EXPECT_TRUE(store.entries(QStringLiteral("Дмитрий")).isEmpty());
    EXPECT_EQ(store.people(), QStringList({QStringLiteral("Анна"), QStringLiteral("Вера")}));
}

// What a spreadsheet changes when it saves the table back reads as the table itself: line
// ends, the byte order mark, quotes, the dates' forms, fewer decimals, blank lines at the end.
// Without seconds a moment is the whole minute.
TEST_F(CsvImportTest, ReadsTheTableAsASpreadsheetSavesItBack) {
    QList<Entry> entries;
    for (int i = 0; i < 6; ++i) {
        Entry e = sample(i == 2 ? QStringLiteral("Иван \"Грозный\"; 1/2") : QStringLiteral("Анна"),
                         static_cast<unsigned>(40 + i), at(1 + i, 8 + i, 5 * i));
        e.utcOffsetSeconds = i % 2 ? 3 * 3600 : -(9 * 3600 + 30 * 60);
        entries << e;
    }
    // Years a two-digit year has to place: last century, and next year (a local date ahead of
    // the reader's).
    entries[3].takenUtc = QDateTime(QDate(1999, 3, 4), QTime(5, 6, 7, 8), QTimeZone::utc());
    entries[4].takenUtc = QDateTime(QDate(2026, 12, 31), QTime(23, 10, 2, 3), QTimeZone::utc());
    entries[4].utcOffsetSeconds = 3 * 3600;
    const QByteArray exported = toCsv(entries);
    ASSERT_TRUE(exported.startsWith("\xEF\xBB\xBF"));
    const QString text = QString::fromUtf8(exported.mid(3));
    const QDate today(2026, 12, 18);

    using namespace saved;
    const auto yyNoSeconds = [](const QStringList& d) {
        return QStringLiteral("%1.%2.%3 %4:%5").arg(d[0], d[1], yy(d[2]), d[3], d[4]);
    };
    struct Case {
        const char* what;
        QString text;
        bool byteOrderMark;
        bool toTheMinute;
    };
    const QList<Case> cases{
        {"LF line ends", lf(text), true, false},
        {"no byte order mark", text, false, false},
        {"fields unquoted", unquoted(text), true, false},
        {"trailing zeros dropped", decimals(text, -1), true, false},
        {"two decimals", decimals(text, 2), true, false},
        {"whole numbers", decimals(text, 0), true, false},
        {"a two-digit year",
         dates(text,
               [](const QStringList& d) {
                   return QStringLiteral("%1.%2.%3 %4:%5:%6")
                       .arg(d[0], d[1], yy(d[2]), d[3], d[4], d[5]);
               }),
         true, false},
        {"no leading zeros",
         dates(text,
               [](const QStringList& d) {
                   return QStringLiteral("%1.%2.%3 %4:%5:%6")
                       .arg(noLeadingZero(d[0]), noLeadingZero(d[1]), d[2], noLeadingZero(d[3]),
                            d[4], d[5]);
               }),
         true, false},
        {"no seconds",
         dates(text,
               [](const QStringList& d) {
                   return QStringLiteral("%1.%2.%3 %4:%5").arg(d[0], d[1], d[2], d[3], d[4]);
               }),
         true, true},
        {"a two-digit year, no seconds", dates(text, yyNoSeconds), true, true},
        {"blank lines at the end", text + QStringLiteral("\r\n\n"), true, false},
        {"all of these, as LibreOffice saves it",
         lf(unquoted(decimals(dates(text, yyNoSeconds), -1))) + u'\n', false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.byteOrderMark) {
            EXPECT_NE(c.text, text); // the change is there to be read
        }
        const QByteArray bytes =
            (c.byteOrderMark ? QByteArrayLiteral("\xEF\xBB\xBF") : QByteArray()) + c.text.toUtf8();
        const CsvReading read = fromCsv(bytes, {}, today);
        ASSERT_TRUE(read.ok()) << read.error.toStdString();
        EXPECT_EQ(entryLines(read.entries),
                  entryLines(c.toTheMinute ? toTheMinute(entries) : entries));
    }
}

// A two-digit year is the latest year ending in those digits that is not after next year.
TEST_F(CsvImportTest, PlacesATwoDigitYearInTheHundredYearsUpToNextYear) {
    Entry e = sample(QStringLiteral("Анна"), 5, at(5, 9));
    e.utcOffsetSeconds = 3 * 3600;
    const QString text = QString::fromUtf8(toCsv({e}));
    const QString written = e.takenLocal().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    ASSERT_TRUE(text.contains(written));
    for (const auto& [yy, year] :
         {std::pair{"00", 2000}, std::pair{"26", 2026}, std::pair{"27", 2027},
          std::pair{"28", 1928}, std::pair{"99", 1999}}) {
        SCOPED_TRACE(yy);
        const QString table = QString(text).replace(
            written, QStringLiteral("05.01.%1 12:00").arg(QString::fromLatin1(yy)));
        const CsvReading read = fromCsv(table.toUtf8(), {}, QDate(2026, 12, 18));
        ASSERT_TRUE(read.ok()) << read.error.toStdString();
        ASSERT_EQ(read.entries.size(), 1);
        EXPECT_EQ(read.entries[0].takenLocal().toString(Qt::ISODate),
                  QStringLiteral("%1-01-05T12:00:00+03:00").arg(year));
    }
}

// The results are calculated again from the inputs: a result that is not what the inputs
// give refuses the whole file, naming the line and both values, as far as the file's decimals
// go; one rounded to fewer decimals, or left empty, is taken, and the entry gets the
// calculated results.
TEST_F(CsvImportTest, RefusesResultsTheInputsDoNotGive) {
    // A man of 40: biological age 48,75, due 43,76, difference 4,99, score 0, grade 4.
    kelvora::assessment::InputValues in;
    using kelvora::assessment::Input;
    in.sex = kelvora::Sex::Male;
    in[Input::Age] = 40;
    in[Input::BodyMass] = 70;
    in[Input::Systolic] = 12;
    in[Input::Diastolic] = 8;
    in[Input::BreathHold] = 30;
    in[Input::Balance] = 1;
    in.answers[24] = in.answers[25] = in.answers[26] = true;
    in.health = 1;
    const Entry base = kelvora::journal::makeEntry(
        QStringLiteral("Борис"), in, kelvora::Calculate(kelvora::assessment::assessmentInputs(in)),
        at(9, 10));
    ASSERT_EQ(base.biologicalAge, kelvora::Fixed4::fromRaw(487500));
    ASSERT_EQ(base.dueAge, kelvora::Fixed4::fromRaw(437600));
    ASSERT_EQ(base.difference, kelvora::Fixed4::fromRaw(49900));
    ASSERT_EQ(base.score, 0);
    ASSERT_EQ(base.grade, 4);
    const QList<Entry> entries{sample(QStringLiteral("Анна"), 1, at(8, 10)), base};
    const QString text = QString::fromUtf8(toCsv(entries));
    const qsizetype record = text.indexOf(QStringLiteral("\"Борис\""));
    const int line = static_cast<int>(text.left(record).count(u'\n')) + 1;
    // Борис's record with fields (column, value) replaced.
    const auto edited = [&](const QList<std::pair<int, QString>>& fields) {
        QString t = text;
        for (const auto& [column, value] : fields) {
            qsizetype start = record;
            for (int c = 0; c < column; ++c) {
                start = t.indexOf(u';', start) + 1;
            }
            t.replace(start, t.indexOf(u';', start) - start, value);
        }
        return t.toUtf8();
    };
    constexpr int kAge = 4, kStatement = 10, kScore = 38, kDue = 39, kBiological = 40,
                  kDifference = 41, kGrade = 42, kConclusion = 43;
    const auto quoted = [](const std::string& s) {
        return u'"' + QString::fromStdString(s) + u'"';
    };

    struct Refused {
        const char* what;
        QList<std::pair<int, QString>> fields;
        QString says;
    };
    const QList<Refused> refused{
        {"the biological age",
         {{kBiological, "38,7500"}},
         "биологический возраст 38,7500 не соответствует данным (48,7500)."},
        {"the biological age in hundredths",
         {{kBiological, "38,75"}},
         "биологический возраст 38,75 не соответствует данным (48,75)."},
        {"a tenth off",
         {{kBiological, "48,6"}},
         "биологический возраст 48,6 не соответствует данным (48,8)."},
        {"a year off",
         {{kBiological, "48"}},
         "биологический возраст 48 не соответствует данным (49)."},
        {"a ten-thousandth off",
         {{kBiological, "48,7501"}},
         "биологический возраст 48,7501 не соответствует данным (48,7500)."},
        {"a hundredth off",
         {{kBiological, "48,76"}},
         "биологический возраст 48,76 не соответствует данным (48,75)."},
        {"the due age",
         {{kDue, "43,0000"}},
         "должный биологический возраст 43,0000 не соответствует данным (43,7600)."},
        {"the difference",
         {{kDifference, "0,14"}},
         "разница биологического и должного возраста 0,14 не соответствует данным (4,99)."},
        {"the difference's sign",
         {{kDifference, "-4,9900"}},
         "разница биологического и должного возраста -4,9900 не соответствует данным "
         "(4,9900)."},
        {"the score", {{kScore, "3"}}, "баллы анкеты 3 не соответствуют данным (0)."},
        {"the grade", {{kGrade, "3"}}, "степень старения 3 не соответствует данным (4)."},
        {"the conclusion",
         {{kConclusion, quoted(kelvora::ConclusionFor(3))}},
         "заключение «Соответствие биологического возраста календарному.» не соответствует "
         "данным («Ускоренное старение.»)."},
        {"an input, the results left",
         {{kAge, "50"}},
         "должный биологический возраст 43,7600 не соответствует данным (50,0500)."},
        {"a statement, the results left",
         {{kStatement, "\"да\""}},
         "баллы анкеты 0 не соответствуют данным (1)."},
        {"the age and the difference both",
         {{kBiological, "38,75"}, {kDifference, "-5"}},
         "биологический возраст 38,75 не соответствует данным (48,75)."},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.what);
        const CsvReading read = fromCsv(edited(c.fields));
        EXPECT_TRUE(read.entries.isEmpty());
        EXPECT_EQ(read.error, QStringLiteral("Строка %1: %2").arg(line).arg(c.says));
    }

    const QList<QList<std::pair<int, QString>>> taken{
        {{kBiological, "48,75"}},
        {{kBiological, "48,750"}},
        {{kBiological, "48,8"}}, // 48,75 to tenths either way
        {{kBiological, "48,7"}},
        {{kBiological, "49"}},
        {{kDue, "44"}, {kDifference, "5"}},
        {{kScore, ""},
         {kDue, ""},
         {kBiological, ""},
         {kDifference, ""},
         {kGrade, ""},
         {kConclusion, ""}},
        {{kConclusion,
          quoted(kelvora::ConclusionFor(4)).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))}},
    };
    for (const auto& fields : taken) {
        SCOPED_TRACE(fields.front().second.toStdString());
        const CsvReading read = fromCsv(edited(fields));
        ASSERT_TRUE(read.ok()) << read.error.toStdString();
        EXPECT_EQ(entryLines(read.entries), entryLines(entries));
    }
}

// Entries read without seconds count as there already where the journal holds one of the same
// person and inputs within that minute; another minute, other inputs, or a time with seconds
// do not.
TEST_F(CsvImportTest, EntriesWithoutSecondsFindTheirOwnInTheJournal) {
    JournalStore store;
    ASSERT_EQ(store.state(), JournalStore::State::Ok);
    QList<Entry> held;
    for (int i = 0; i < 3; ++i) {
        Entry e = sample(QStringLiteral("Анна"), static_cast<unsigned>(70 + i), at(2 + i, 9, 59));
        e.utcOffsetSeconds = 2 * 3600 + 30 * 60 + 17; // a minute of its own in UTC
        held << e;
    }
    ASSERT_TRUE(store.addAll(held));
    QList<Entry> table = held;
    Entry otherInputs = held[0];
    ++otherInputs.inputs[kelvora::assessment::Input::Balance];
    Entry nextMinute = held[1];
    nextMinute.takenUtc = nextMinute.takenUtc.addSecs(60);
    table << calculated(otherInputs) << nextMinute;
    for (Entry& e : table) {
        e.id = 0;
    }
    const QString text = saved::dates(QString::fromUtf8(toCsv(table)), [](const QStringList& d) {
        return QStringLiteral("%1.%2.%3 %4:%5").arg(d[0], d[1], d[2], d[3], d[4]);
    });
    CsvReading read = fromCsv(text.toUtf8());
    ASSERT_TRUE(read.ok()) << read.error.toStdString();
    EXPECT_EQ(read.withoutSeconds, (QList<qsizetype>{0, 1, 2, 3, 4}));
    kelvora::journal::matchWholeMinutes(read, store);
    EXPECT_EQ(entryLines(read.entries.mid(0, 3)), entryLines(held));
    JournalStore::Added count;
    ASSERT_TRUE(store.addMissing(read.entries, &count));
    EXPECT_EQ(count.added, 2);
    EXPECT_EQ(count.present, 3);

    // With seconds, another second is another moment.
    Entry later = held[2];
    later.takenUtc = later.takenUtc.addSecs(20);
    read = fromCsv(toCsv({later}));
    ASSERT_TRUE(read.ok());
    EXPECT_TRUE(read.withoutSeconds.isEmpty());
    kelvora::journal::matchWholeMinutes(read, store);
    EXPECT_EQ(entryLines(read.entries), entryLines({later}));
}

// The program's own export, opened and saved by LibreOffice with its Russian CSV filter (as
// tools/dev csv-check opens it), reads back as the export: with the cells saved as shown (the
// Save dialog's default) the dates lose their seconds and the moments are the whole minutes;
// saved as their values they keep them and every entry is the same. A line break in a text
// comes back as the LF LibreOffice writes in its place. Skipped without LibreOffice.
TEST_F(CsvImportTest, ATableLibreOfficeSavedBackReadsAsTheExport) {
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) {
        GTEST_SKIP() << "LibreOffice (soffice) is not installed: apt-get install "
                        "libreoffice-calc-nogui";
    }
    const QList<Entry> entries = csvFixtureEntries();
    const QString exported = folder.filePath(QStringLiteral("journal.csv"));
    ASSERT_TRUE(writeCsv(exported, entries));
    QList<Entry> expected = entries;
    for (Entry& e : expected) {
        e.person.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    }
    // ';' (59), '"' (34), UTF-8 (76), from line 1, no column formats, Russian (1049), quoted
    // fields not forced to text, special numbers detected; formulas evaluated.
    const QString readOptions = QStringLiteral(
        "CSV Text - txt - csv (StarCalc):59,34,76,1,,1049,false,true,false,false,false,0,true");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The locale LibreOffice writes numbers and dates in.
    for (const char* name : {"LC_ALL", "LANG", "LANGUAGE"}) {
        environment.insert(QString::fromLatin1(name), QStringLiteral("ru_RU.UTF-8"));
    }
    for (const bool asShown : {true, false}) {
        SCOPED_TRACE(asShown ? "saved as shown" : "saved as values");
        const QString out =
            folder.filePath(asShown ? QStringLiteral("as-shown") : QStringLiteral("as-values"));
        QProcess office;
        office.setProcessEnvironment(environment);
        office.start(
            soffice,
            {QStringLiteral("--headless"),
             QStringLiteral("-env:UserInstallation=") +
                 QUrl::fromLocalFile(folder.filePath(QStringLiteral("profile"))).toString(),
             QStringLiteral("--infilter=") + readOptions, QStringLiteral("--convert-to"),
             QStringLiteral("csv:Text - txt - csv (StarCalc):59,34,76,1,,1049,false,true,%1")
                 .arg(asShown ? QStringLiteral("true") : QStringLiteral("false")),
             QStringLiteral("--outdir"), out, exported});
        ASSERT_TRUE(office.waitForFinished(240'000));
        ASSERT_EQ(office.exitCode(), 0) << office.readAllStandardError().toStdString();
        const QByteArray saved = bytes(QDir(out).filePath(QStringLiteral("journal.csv")));
        // What a spreadsheet changes is there: no byte order mark, LF, no seconds when shown.
        ASSERT_FALSE(saved.isEmpty()) << office.readAllStandardOutput().toStdString();
        EXPECT_FALSE(saved.startsWith("\xEF\xBB\xBF"));
        EXPECT_FALSE(saved.contains("\r\n"));
        EXPECT_EQ(saved.contains(" 00:06:16;"), !asShown); // the first entry's local time
        EXPECT_TRUE(saved.contains(";31,18;"));            // its due age, 31,1800

        const CsvReading read = fromCsv(saved, {}, QDate(2026, 12, 18));
        ASSERT_TRUE(read.ok()) << read.error.toStdString();
        EXPECT_EQ(entryLines(read.entries), entryLines(asShown ? toTheMinute(expected) : expected));
    }
}
