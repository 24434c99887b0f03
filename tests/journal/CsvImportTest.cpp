#include "JournalFixture.h"

#include "journal/CsvExport.h"
#include "journal/CsvImport.h"

using kelvora::journal::CsvReading;
using kelvora::journal::Entry;
using kelvora::journal::everyonesEntries;
using kelvora::journal::fromCsv;
using kelvora::journal::JournalStore;
using kelvora::journal::readCsv;
using kelvora::journal::toCsv;
using kelvora::journal::writeCsv;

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
        entries[2].conclusion = QStringLiteral("=\"вывод\";\r\nвторая строка");
        return entries;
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
// the line (as a text editor counts it) where the fault is.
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
    // Entry i's text with field `column` (one before the conclusion) replaced by `value`.
    const auto withField = [&](int i, int column, const QString& value) {
        qsizetype start = recordAt(i);
        for (int c = 0; c < column; ++c) {
            start = text.indexOf(u';', start) + 1;
        }
        const qsizetype end = text.indexOf(u';', start);
        return QString(text).replace(start, end - start, value);
    };
    struct Case {
        const char* what;
        QByteArray bytes;
        int line;
        const char* says;
    };
    const int third = lineAt(recordAt(3));
    QByteArray badUtf8 = withField(3, 0, QStringLiteral("\"X\"")).toUtf8();
    badUtf8.replace("\"X\"", "\"\xC3\x28\"");
    const QString truncated = text.left(text.size() - 3);
    const QString cutInQuote = text.left(text.lastIndexOf(QStringLiteral("Quelt")));
    const QList<Case> cases{
        {"another table", QByteArray("\xEF\xBB\xBFName;Age\r\nАнна;37\r\n"), 1,
         "не таблица журнала"},
        {"an empty file", QByteArray(), 1, "не таблица журнала"},
        {"a letter in a number", withField(3, 38, QStringLiteral("1O")).toUtf8(), third,
         "«Баллы анкеты»: «1O» — не число"},
        {"a decimal point", withField(3, 39, QStringLiteral("37.1234")).toUtf8(), third,
         "«Должный биологический возраст, лет»"},
        {"five decimals", withField(3, 40, QStringLiteral("37,12345")).toUtf8(), third,
         "«Биологический возраст, лет»"},
        {"a date that is none", withField(3, 1, QStringLiteral("31.02.2026 10:00:00")).toUtf8(),
         third, "«Дата и время (местное)»"},
        {"an offset that is none", withField(3, 2, QStringLiteral("\"UTC+3\"")).toUtf8(), third,
         "«Смещение от UTC»"},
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
        {"the end cut off", truncated.toUtf8(), lineAt(truncated.size()), "нет конца строки"},
        {"cut inside a quoted field", cutInQuote.toUtf8(), lineAt(cutInQuote.lastIndexOf(u'"')),
         "кавычка не закрыта"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CsvReading read = fromCsv(c.bytes);
        EXPECT_FALSE(read.ok());
        EXPECT_TRUE(read.entries.isEmpty());
        EXPECT_TRUE(read.error.startsWith(QStringLiteral("Строка %1: ").arg(c.line)))
            << read.error.toStdString();
        EXPECT_TRUE(read.error.contains(QString::fromUtf8(c.says))) << read.error.toStdString();
    }
    // A missing field: one field fewer than the header.
    QString missing = text;
    const qsizetype at3 = recordAt(3);
    missing.remove(at3, text.indexOf(u';', at3) + 1 - at3);
    const CsvReading read = fromCsv(missing.toUtf8());
    EXPECT_EQ(read.error,
              QStringLiteral("Строка %1: полей 49, а столбцов в таблице 50.").arg(third));

    EXPECT_FALSE(readCsv(folder.filePath(QStringLiteral("missing.csv"))).error.isEmpty());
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
