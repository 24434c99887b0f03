#include "JournalFixture.h"

#include "journal/store/CsvExport.h"
#include "platform/Identity.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>

using kelvora::journal::Entry;
using kelvora::journal::everyonesEntries;
using kelvora::journal::JournalStore;

namespace {

// Runs `work` on a plain SQLite connection to `path`, outside the store.
template <typename Work> void withRawDatabase(const QString& path, Work work) {
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        work(q);
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
}

int countEntries(const QString& path) {
    int n = -1;
    withRawDatabase(path, [&n](QSqlQuery& q) {
        if (q.exec(QStringLiteral("SELECT COUNT(*) FROM entries")) && q.next()) {
            n = q.value(0).toInt();
        }
    });
    return n;
}

QFileDevice::Permissions ownerOnly() {
    return QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
           QFileDevice::WriteUser;
}

// Sets the process's time zone for its lifetime, as a change of the system's zone does.
class TimeZone {
public:
    explicit TimeZone(const char* zone) {
        if (const char* tz = std::getenv("TZ")) {
            saved_ = tz;
        }
        set(zone);
    }
    ~TimeZone() {
        if (saved_) {
            set(saved_->c_str());
        } else {
            ::unsetenv("TZ");
            ::tzset();
        }
    }
    static void set(const char* zone) {
        ::setenv("TZ", zone, 1);
        ::tzset();
    }

private:
    std::optional<std::string> saved_;
};

} // namespace

TEST_F(JournalTest, EntriesSurviveReopeningWithEveryFieldNewestFirst) {
    QList<Entry> written{sample(QStringLiteral("Иван"), 1, at(3, 9)),
                         sample(QStringLiteral("Иван"), 2, at(5, 18)),
                         sample(QStringLiteral("Иван"), 3, at(4, 7))};
    {
        JournalStore store;
        ASSERT_EQ(store.state(), JournalStore::State::Ok) << store.lastError().toStdString();
        EXPECT_EQ(store.path(), journalFile());
        for (Entry& e : written) {
            ASSERT_TRUE(store.add(e)) << store.lastError().toStdString();
            EXPECT_GT(e.id, 0);
        }
        // Private to the user, the write-ahead log and its index too.
        for (const QString& name :
             {journalFile(), journalFile() + "-wal", journalFile() + "-shm"}) {
            ASSERT_TRUE(QFileInfo::exists(name)) << name.toStdString();
            EXPECT_EQ(QFile::permissions(name), ownerOnly()) << name.toStdString();
        }
    }
    // The file stays in write-ahead-log mode (bytes 18 and 19 of the header are 2).
    EXPECT_EQ(bytes(journalFile()).mid(18, 2), QByteArray("\x02\x02"));
    JournalStore reopened;
    ASSERT_EQ(reopened.state(), JournalStore::State::Ok);
    const QList<Entry> read = reopened.entries(QStringLiteral("Иван"));
    ASSERT_EQ(read.size(), 3);
    // Newest first, every field as written (the ids included).
    EXPECT_EQ(read[0], written[1]);
    EXPECT_EQ(read[1], written[2]);
    EXPECT_EQ(read[2], written[0]);
    EXPECT_EQ(entryLines(read), entryLines({written[1], written[2], written[0]}));
    EXPECT_EQ(read[0].takenUtc.time().msec(), 125);
    EXPECT_EQ(read[0].version, kelvora::platform::VersionString());
    EXPECT_EQ(read[0].conclusion.count(QStringLiteral("\r\n")), 1);
}

TEST_F(JournalTest, TwoPeopleAreKeptApartAndRemovingTouchesOneEntry) {
    JournalStore store;
    QList<Entry> anna, boris;
    for (unsigned i = 0; i < 6; ++i) {
        Entry e =
            sample(i % 2 ? QStringLiteral("Анна") : QStringLiteral("Борис"), i, at(1 + i, 12));
        ASSERT_TRUE(store.add(e));
        (i % 2 ? anna : boris).prepend(e);
    }
    EXPECT_EQ(store.people(), (QStringList{QStringLiteral("Анна"), QStringLiteral("Борис")}));
    EXPECT_EQ(store.entries(QStringLiteral("Анна")), anna);
    EXPECT_EQ(store.entries(QStringLiteral("Борис")), boris);

    ASSERT_TRUE(store.remove(anna[1].id));
    EXPECT_FALSE(store.remove(anna[1].id)); // already gone
    anna.removeAt(1);
    EXPECT_EQ(store.entries(QStringLiteral("Анна")), anna);
    EXPECT_EQ(store.entries(QStringLiteral("Борис")), boris);

    for (const Entry& e : anna) {
        ASSERT_TRUE(store.remove(e.id));
    }
    EXPECT_EQ(store.people(), QStringList{QStringLiteral("Борис")});
    JournalStore reopened;
    EXPECT_EQ(reopened.entries(QStringLiteral("Борис")), boris);
    EXPECT_TRUE(reopened.entries(QStringLiteral("Анна")).isEmpty());
}

TEST_F(JournalTest, NamesAreKeptExactlyAsTyped) {
    // Quotes, slashes, SQL's wildcards, Cyrillic, inner spaces kept, and names that differ only
    // in case or by a wildcard's match.
    const QStringList names{QStringLiteral("\"Иван\" 'Грозный'"),
                            QStringLiteral("a/b\\c"),
                            QStringLiteral("50%"),
                            QStringLiteral("5_%"),
                            QStringLiteral("50"),
                            QStringLiteral("Пётр  Ильич"),
                            QStringLiteral("пётр"),
                            QStringLiteral("Ёлка; x, y"),
                            QStringLiteral("=1+1"),
                            QString(300, QChar(u'ж'))};
    QList<Entry> written;
    {
        JournalStore store;
        for (int i = 0; i < names.size(); ++i) {
            written << sample(names[i], static_cast<unsigned>(i), at(1, i));
            ASSERT_TRUE(store.add(written.back())) << names[i].toStdString();
        }
    }
    JournalStore store;
    QStringList people = store.people();
    people.sort();
    QStringList expected = names;
    expected.sort();
    EXPECT_EQ(people, expected);
    for (int i = 0; i < names.size(); ++i) {
        EXPECT_EQ(store.entries(names[i]), QList<Entry>{written[i]}) << names[i].toStdString();
    }
}

// The person is the trimmed name: names that differ only by blanks at either end are one
// person, read by any of them. A blank name names nobody: the store refuses it, and a batch
// with one refuses the batch.
TEST_F(JournalTest, ThePersonIsTheTrimmedNameAndABlankNameIsRefused) {
    const QString nbsp(QChar(0x00A0));
    const QString person = QStringLiteral("Петров П.");
    const QStringList typed{person, person + QLatin1Char(' '), QLatin1Char('\t') + person + nbsp,
                            nbsp + QLatin1Char(' ') + person + QLatin1Char('\n')};
    JournalStore store;
    for (int i = 0; i < typed.size(); ++i) {
        Entry e = sample(person, static_cast<unsigned>(i), at(1, i));
        e.person = typed[i]; // as an older caller handed it over
        ASSERT_TRUE(store.add(e)) << store.lastError().toStdString();
        EXPECT_EQ(e.person, person);
    }
    EXPECT_EQ(store.people(), QStringList{person});
    EXPECT_EQ(store.entries(typed[3]).size(), 4);
    EXPECT_EQ(store.entries(typed[2]), store.entries(person));
    // A typed name becomes its person before it reaches the store.
    EXPECT_EQ(sample(typed[3], 1, at(1, 1)).person, person);

    for (const QString& blank : {QString(), QStringLiteral(" "), QStringLiteral("\t") + nbsp,
                                 QString(QChar(0x3000)) + QStringLiteral("\r\n")}) {
        SCOPED_TRACE(blank.toStdString());
        Entry e = sample(person, 9, at(2, 1));
        e.person = blank;
        EXPECT_FALSE(store.add(e));
        EXPECT_FALSE(store.lastError().isEmpty());
        EXPECT_EQ(e.id, 0);
        QList<Entry> batch{sample(QStringLiteral("Анна"), 1, at(3, 1)), e};
        EXPECT_FALSE(store.addAll(batch));
        EXPECT_EQ(batch[0].id, 0);
        EXPECT_TRUE(store.entries(blank).isEmpty());
    }
    EXPECT_EQ(JournalStore().people(), QStringList{person});
    EXPECT_EQ(countEntries(journalFile()), 4);
}

// Renaming puts every entry of a person under the new (trimmed) name and merges with a person
// who has entries already; only the name changes. The same name does nothing; a blank name and
// a person without entries are refused.
TEST_F(JournalTest, RenamingMovesAPersonsEntriesAndMergesWithAnExistingPerson) {
    const auto under = [](QList<Entry> entries, const QString& person) {
        for (Entry& e : entries) {
            e.person = person;
        }
        return entries;
    };
    const auto newestFirst = [](QList<Entry> entries) {
        std::sort(entries.begin(), entries.end(),
                  [](const Entry& a, const Entry& b) { return a.takenUtc > b.takenUtc; });
        return entries;
    };
    JournalStore store;
    QList<Entry> anna, boris, vera;
    for (unsigned i = 0; i < 6; ++i) {
        const QString name = i < 3   ? QStringLiteral("Анна")
                             : i < 5 ? QStringLiteral("Борис")
                                     : QStringLiteral("Вера");
        Entry e = sample(name, i, at(1 + static_cast<int>(i) * 3 % 7, 12));
        ASSERT_TRUE(store.add(e));
        (i < 3 ? anna : i < 5 ? boris : vera).append(e);
    }

    ASSERT_TRUE(store.rename(QStringLiteral("Анна"), QStringLiteral(" Анна Петровна\t")))
        << store.lastError().toStdString();
    EXPECT_EQ(store.people(), (QStringList{QStringLiteral("Анна Петровна"), QStringLiteral("Борис"),
                                           QStringLiteral("Вера")}));
    EXPECT_EQ(store.entries(QStringLiteral("Анна Петровна")),
              newestFirst(under(anna, QStringLiteral("Анна Петровна"))));

    ASSERT_TRUE(store.rename(QStringLiteral("Борис "), QStringLiteral("Вера")));
    EXPECT_EQ(store.people(),
              (QStringList{QStringLiteral("Анна Петровна"), QStringLiteral("Вера")}));
    EXPECT_EQ(store.entries(QStringLiteral("Вера")),
              newestFirst(under(boris + vera, QStringLiteral("Вера"))));

    const QList<Entry> before = everyonesEntries(store);
    EXPECT_TRUE(store.rename(QStringLiteral("Вера"), QStringLiteral("Вера ")));
    EXPECT_FALSE(store.rename(QStringLiteral("Вера"), QStringLiteral(" \t")));
    EXPECT_FALSE(store.lastError().isEmpty());
    EXPECT_FALSE(store.rename(QStringLiteral("Борис"), QStringLiteral("Анна Петровна")));
    EXPECT_FALSE(store.lastError().isEmpty());
    EXPECT_EQ(everyonesEntries(JournalStore()), before);
}

// Moving an entry changes its person alone; the person it leaves keeps the others, or is gone
// with the last one.
TEST_F(JournalTest, MovingAnEntryChangesItsPersonAlone) {
    JournalStore store;
    QList<Entry> unnamed;
    for (unsigned i = 0; i < 2; ++i) {
        unnamed << sample(QStringLiteral("Без имени"), i, at(1 + static_cast<int>(i), 9));
        ASSERT_TRUE(store.add(unnamed.back()));
    }
    Entry olga = sample(QStringLiteral("Ольга"), 7, at(5, 9));
    ASSERT_TRUE(store.add(olga));

    ASSERT_TRUE(store.moveEntry(unnamed[1].id, QStringLiteral(" Ольга ")))
        << store.lastError().toStdString();
    Entry moved = unnamed[1];
    moved.person = QStringLiteral("Ольга");
    EXPECT_EQ(store.entries(QStringLiteral("Ольга")), (QList<Entry>{olga, moved}));
    EXPECT_EQ(store.entries(QStringLiteral("Без имени")), QList<Entry>{unnamed[0]});

    EXPECT_FALSE(store.moveEntry(unnamed[0].id, QStringLiteral("\u00A0")));
    EXPECT_FALSE(store.moveEntry(olga.id + 100, QStringLiteral("Ольга")));
    EXPECT_FALSE(store.lastError().isEmpty());
    EXPECT_EQ(store.entries(QStringLiteral("Без имени")), QList<Entry>{unnamed[0]});

    ASSERT_TRUE(store.moveEntry(unnamed[0].id, QStringLiteral("Павел")));
    EXPECT_EQ(JournalStore().people(),
              (QStringList{QStringLiteral("Ольга"), QStringLiteral("Павел")}));
}

// A person's details (date of birth, record number) are kept beside their entries: read back
// after reopening, taken away when emptied. A rename carries them; a merge keeps the target's
// and fills what they lack from the source's; moving a person's last entry carries them as a
// merge does, moving another leaves them; deleting the last entry takes them away. Each is one
// transaction with the entries' change: a details step that fails leaves the entries too.
// Moving several entries is all or none: one that is gone or another person's leaves every
// entry where it was. The person's details go with their last entries, or, given, are kept as
// given (an undone rename puts back what each had).
TEST_F(JournalTest, MovingEntriesIsAllOrNoneAndCarriesOrSetsTheDetails) {
    using kelvora::journal::PersonDetails;
    JournalStore store;
    QList<Entry> anna{sample(QStringLiteral("Анна"), 1, at(1, 9)),
                      sample(QStringLiteral("Анна"), 2, at(2, 9))};
    Entry boris = sample(QStringLiteral("Борис"), 3, at(3, 9));
    ASSERT_TRUE(store.addAll(anna));
    ASSERT_TRUE(store.add(boris));
    const PersonDetails annas{QDate(1979, 3, 5), QStringLiteral("А-1")};
    ASSERT_TRUE(store.setDetails(QStringLiteral("Анна"), annas));
    const QList<Entry> before = everyonesEntries(store);

    for (const QList<qint64>& ids :
         {QList<qint64>{anna[0].id, boris.id}, QList<qint64>{anna[0].id, 999}}) {
        EXPECT_FALSE(store.moveEntries(ids, QStringLiteral("Анна"), QStringLiteral("Вера")));
        EXPECT_TRUE(store.entryMissing());
        EXPECT_EQ(everyonesEntries(store), before);
    }
    EXPECT_FALSE(store.moveEntries({anna[0].id}, QStringLiteral("Анна"), QStringLiteral(" ")));

    // One of two: the details stay; both: they go with them.
    ASSERT_TRUE(store.moveEntries({anna[0].id}, QStringLiteral("Анна"), QStringLiteral("Вера")));
    EXPECT_EQ(store.details(QStringLiteral("Анна")), annas);
    EXPECT_EQ(store.details(QStringLiteral("Вера")), PersonDetails());
    ASSERT_TRUE(store.moveEntries({anna[1].id}, QStringLiteral("Анна"), QStringLiteral("Вера")));
    EXPECT_EQ(store.details(QStringLiteral("Вера")), annas);
    EXPECT_EQ(store.entries(QStringLiteral("Вера")).size(), 2);

    // Back, each person's details as given.
    ASSERT_TRUE(store.moveEntries({anna[0].id, anna[1].id}, QStringLiteral("Вера"),
                                  QStringLiteral("Анна"),
                                  {{QStringLiteral("Анна"), annas}, {QStringLiteral("Вера"), {}}}));
    EXPECT_EQ(JournalStore().details(QStringLiteral("Анна")), annas);
    EXPECT_EQ(JournalStore().details(QStringLiteral("Вера")), PersonDetails());
    EXPECT_EQ(everyonesEntries(JournalStore()), before);
}

// An entry removed is put back under its own id, with its person's details when they went
// with it; under another id when a new entry has taken its own; and not at all when the
// journal holds the same entry again.
TEST_F(JournalTest, AnEntryRemovedIsPutBackOnce) {
    using kelvora::journal::PersonDetails;
    JournalStore store;
    Entry first = sample(QStringLiteral("Анна"), 1, at(1, 9));
    Entry last = sample(QStringLiteral("Борис"), 2, at(2, 9));
    ASSERT_TRUE(store.add(first));
    ASSERT_TRUE(store.add(last));
    const PersonDetails boris{QDate(), QStringLiteral("Б-7")};
    ASSERT_TRUE(store.setDetails(QStringLiteral("Борис"), boris));
    const QList<Entry> before = everyonesEntries(store);

    ASSERT_TRUE(store.remove(first.id));
    Entry back = first;
    ASSERT_TRUE(store.putBack(back));
    EXPECT_EQ(back.id, first.id);
    EXPECT_EQ(everyonesEntries(JournalStore()), before);

    // The same entry twice: refused, nothing added.
    Entry again = first;
    EXPECT_FALSE(store.putBack(again));
    EXPECT_TRUE(store.entryPresent());
    EXPECT_EQ(everyonesEntries(store), before);

    // Boris's last entry, and his details with it; a new entry takes the freed id meanwhile.
    ASSERT_TRUE(store.remove(last.id));
    EXPECT_EQ(store.details(QStringLiteral("Борис")), PersonDetails());
    Entry newer = sample(QStringLiteral("Вера"), 3, at(3, 9));
    ASSERT_TRUE(store.add(newer));
    ASSERT_EQ(newer.id, last.id) << "the highest id, freed, is the next entry's";
    back = last;
    ASSERT_TRUE(store.putBack(back, boris));
    EXPECT_NE(back.id, newer.id);
    JournalStore reopened;
    EXPECT_EQ(reopened.details(QStringLiteral("Борис")), boris);
    ASSERT_EQ(reopened.entries(QStringLiteral("Борис")).size(), 1);
    EXPECT_EQ(entryLine(reopened.entries(QStringLiteral("Борис")).front()), entryLine(last));
}

TEST_F(JournalTest, APersonsDetailsGoWithThemThroughRenameMergeMoveAndRemove) {
    using kelvora::journal::PersonDetails;
    const auto peopleRows = [this] {
        QStringList rows;
        withRawDatabase(journalFile(), [&](QSqlQuery& q) {
            EXPECT_TRUE(q.exec(QStringLiteral("SELECT * FROM people ORDER BY person")));
            while (q.next()) {
                rows << q.value(0).toString() + QLatin1Char('|') + q.value(1).toString() +
                            QLatin1Char('|') + q.value(2).toString();
            }
        });
        return rows;
    };
    QList<Entry> gleb;
    {
        JournalStore store;
        int day = 1;
        for (const char* name : {"Анна", "Анна", "Борис", "Вера", "Глеб", "Глеб"}) {
            Entry e = sample(QString::fromUtf8(name), static_cast<unsigned>(day), at(day, 9));
            ++day;
            ASSERT_TRUE(store.add(e));
            if (e.person == QStringLiteral("Глеб")) {
                gleb << e;
            }
        }
        EXPECT_EQ(store.details(QStringLiteral("Анна")), PersonDetails());
        ASSERT_TRUE(store.setDetails(QStringLiteral(" Анна"), {QDate(1979, 3, 5), "А-1024"}));
        ASSERT_TRUE(store.setDetails(QStringLiteral("Борис"), {QDate(), "Б-7"}));
        ASSERT_TRUE(store.setDetails(QStringLiteral("Вера"), {QDate(1990, 1, 1), ""}));
        ASSERT_TRUE(store.setDetails(QStringLiteral("Глеб"), {QDate(1985, 7, 30), "Г-1"}));
        EXPECT_FALSE(store.setDetails(QStringLiteral(" \t"), {QDate(1985, 7, 30), "Г-1"}));
    }
    JournalStore store;
    EXPECT_EQ(store.details(QStringLiteral("Анна ")),
              (PersonDetails{QDate(1979, 3, 5), QStringLiteral("А-1024")}));
    EXPECT_EQ(store.details(QStringLiteral("Борис")), (PersonDetails{QDate(), "Б-7"}));

    ASSERT_TRUE(store.rename(QStringLiteral("Анна"), QStringLiteral("Анна Петровна")));
    EXPECT_EQ(store.details(QStringLiteral("Анна Петровна")),
              (PersonDetails{QDate(1979, 3, 5), QStringLiteral("А-1024")}));
    ASSERT_TRUE(store.rename(QStringLiteral("Борис"), QStringLiteral("Вера")));
    EXPECT_EQ(store.details(QStringLiteral("Вера")), (PersonDetails{QDate(1990, 1, 1), "Б-7"}));

    ASSERT_TRUE(store.moveEntry(gleb[0].id, QStringLiteral("Дарья")));
    EXPECT_EQ(store.details(QStringLiteral("Глеб")), (PersonDetails{QDate(1985, 7, 30), "Г-1"}));
    EXPECT_EQ(store.details(QStringLiteral("Дарья")), PersonDetails());
    ASSERT_TRUE(store.moveEntry(gleb[1].id, QStringLiteral("Дарья")));
    EXPECT_EQ(store.details(QStringLiteral("Дарья")), (PersonDetails{QDate(1985, 7, 30), "Г-1"}));
    EXPECT_EQ(peopleRows(), (QStringList{"Анна Петровна|1979-03-05|А-1024", "Вера|1990-01-01|Б-7",
                                         "Дарья|1985-07-30|Г-1"}));

    ASSERT_TRUE(store.remove(gleb[0].id));
    EXPECT_EQ(store.details(QStringLiteral("Дарья")), (PersonDetails{QDate(1985, 7, 30), "Г-1"}));
    ASSERT_TRUE(store.remove(gleb[1].id));
    ASSERT_TRUE(store.setDetails(QStringLiteral("Вера"), {}));
    EXPECT_EQ(peopleRows(), QStringList{"Анна Петровна|1979-03-05|А-1024"});

    // The details cannot be carried: the rename is not made either.
    withRawDatabase(journalFile(), [](QSqlQuery& q) {
        EXPECT_TRUE(q.exec(QStringLiteral("CREATE TRIGGER no_details BEFORE DELETE ON people"
                                          " BEGIN SELECT RAISE(ABORT, 'no details'); END")));
    });
    const QList<Entry> before = everyonesEntries(store);
    EXPECT_FALSE(store.rename(QStringLiteral("Анна Петровна"), QStringLiteral("Анна")));
    EXPECT_TRUE(store.lastError().contains(QStringLiteral("no details")))
        << store.lastError().toStdString();
    EXPECT_EQ(everyonesEntries(store), before);
    EXPECT_EQ(peopleRows(), QStringList{"Анна Петровна|1979-03-05|А-1024"});
}

// A journal of version 1 kept names as typed. Opened, it is brought to the current version:
// every entry under its trimmed name (a blank one under "Без имени", which stays a person of
// its own), ids and every other field kept.
TEST_F(JournalTest, AVersion1JournalJoinsUntrimmedNamesToTheirPerson) {
    QList<Entry> written;
    const auto makeVersion1 = [&](const QList<QPair<QString, QString>>& names) {
        QDir(folder.path()).removeRecursively();
        QDir().mkpath(folder.path());
        written.clear();
        {
            JournalStore store;
            for (int i = 0; i < names.size(); ++i) {
                written << sample(names[i].second, static_cast<unsigned>(i), at(1 + i, 8));
                ASSERT_TRUE(store.add(written.back()));
            }
        }
        // Version 2 changed no table, and version 3 added the people's details: a version 1
        // file is this one without them, with the names as they were typed and the older
        // version number.
        withRawDatabase(journalFile(), [&](QSqlQuery& q) {
            EXPECT_TRUE(q.exec(QStringLiteral("DROP TABLE people")));
            for (int i = 0; i < names.size(); ++i) {
                q.prepare(QStringLiteral("UPDATE entries SET person = ? WHERE id = ?"));
                q.addBindValue(names[i].first);
                q.addBindValue(written[i].id);
                EXPECT_TRUE(q.exec());
            }
            EXPECT_TRUE(q.exec(QStringLiteral("PRAGMA user_version = 1")));
        });
    };
    const auto versionAndNames = [this] {
        QStringList seen;
        withRawDatabase(journalFile(), [&](QSqlQuery& q) {
            EXPECT_TRUE(q.exec(QStringLiteral("PRAGMA user_version")) && q.next());
            seen << q.value(0).toString();
            EXPECT_TRUE(q.exec(QStringLiteral("SELECT person FROM entries ORDER BY id")));
            while (q.next()) {
                seen << q.value(0).toString();
            }
        });
        return seen;
    };
    ASSERT_EQ(JournalStore::schemaVersion(), 3);
    const QString nbsp(QChar(0x00A0));
    // As typed, and the person each joins.
    const QList<QPair<QString, QString>> names{
        {QStringLiteral("Петров П."), QStringLiteral("Петров П.")},
        {QStringLiteral("Петров П. "), QStringLiteral("Петров П.")},
        {QStringLiteral("\tПетров П.") + nbsp, QStringLiteral("Петров П.")},
        {QStringLiteral("  Анна"), QStringLiteral("Анна")},
        {QStringLiteral("Без имени"), QStringLiteral("Без имени")},
        {QStringLiteral("   "), QStringLiteral("Без имени")},
        {QStringLiteral(""), QStringLiteral("Без имени")}, // not NULL: an empty text
        {QStringLiteral("Анна  Мария"), QStringLiteral("Анна  Мария")},
    };
    ASSERT_NO_FATAL_FAILURE(makeVersion1(names));
    {
        JournalStore store;
        ASSERT_EQ(store.state(), JournalStore::State::Ok) << store.lastError().toStdString();
        EXPECT_EQ(store.people(),
                  (QStringList{QStringLiteral("Анна"), QStringLiteral("Анна  Мария"),
                               QStringLiteral("Без имени"), QStringLiteral("Петров П.")}));
        QList<Entry> read = everyonesEntries(store);
        std::sort(read.begin(), read.end(),
                  [](const Entry& a, const Entry& b) { return a.id < b.id; });
        EXPECT_EQ(read, written);
    }
    EXPECT_EQ(versionAndNames().value(0), QStringLiteral("3"));

    // One transaction: a step that fails after some names are joined leaves the file at
    // version 1 with every name as it was. The trigger stops the second name's join,
    // whichever the migration takes first.
    const QList<QPair<QString, QString>> two{{QStringLiteral("Анна "), QStringLiteral("Анна")},
                                             {QStringLiteral("Яков "), QStringLiteral("Яков")},
                                             {QStringLiteral("Яков "), QStringLiteral("Яков")}};
    ASSERT_NO_FATAL_FAILURE(makeVersion1(two));
    withRawDatabase(journalFile(), [](QSqlQuery& q) {
        EXPECT_TRUE(
            q.exec(QStringLiteral("CREATE TRIGGER second_join BEFORE UPDATE OF person ON entries"
                                  " WHEN EXISTS (SELECT 1 FROM entries WHERE person ="
                                  "  CASE WHEN OLD.person = 'Анна ' THEN 'Яков' ELSE 'Анна' END)"
                                  " BEGIN SELECT RAISE(ABORT, 'the second join fails'); END")));
    });
    const QStringList asTyped = versionAndNames();
    EXPECT_EQ(asTyped, (QStringList{QStringLiteral("1"), QStringLiteral("Анна "),
                                    QStringLiteral("Яков "), QStringLiteral("Яков ")}));
    {
        JournalStore store;
        EXPECT_NE(store.state(), JournalStore::State::Ok);
        EXPECT_TRUE(store.lastError().contains(QStringLiteral("the second join fails")))
            << store.lastError().toStdString();
    }
    EXPECT_EQ(versionAndNames(), asTyped);
    withRawDatabase(journalFile(), [](QSqlQuery& q) {
        EXPECT_TRUE(q.exec(QStringLiteral("DROP TRIGGER second_join")));
    });
    JournalStore store;
    ASSERT_EQ(store.state(), JournalStore::State::Ok) << store.lastError().toStdString();
    EXPECT_EQ(store.people(), (QStringList{QStringLiteral("Анна"), QStringLiteral("Яков")}));
    EXPECT_EQ(store.entries(QStringLiteral("Яков")).size(), 2);
}

TEST_F(JournalTest, AnEntryAt2359LocalReadsBackInItsOwnOffsetAfterTheZoneChanges) {
    struct Case {
        const char* recordedIn;
        const char* readIn;
        QDate date;
        int offsetSeconds;
    };
    const Case cases[] = {
        {"Asia/Vladivostok", "America/Los_Angeles", QDate(2026, 12, 31), 10 * 3600},
        {"Asia/Kathmandu", "Europe/Moscow", QDate(2026, 2, 28), 5 * 3600 + 45 * 60},
        // Summer time in force when recorded: -02:30.
        {"America/St_Johns", "Asia/Tokyo", QDate(2026, 7, 15), -(2 * 3600 + 30 * 60)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recordedIn);
        Entry written;
        {
            const TimeZone zone(c.recordedIn);
            const QDateTime local(c.date, QTime(23, 59, 30, 250)); // local time
            written = sample(QString::fromLatin1(c.recordedIn), 7, local.toUTC());
            EXPECT_EQ(written.utcOffsetSeconds, c.offsetSeconds);
            JournalStore store;
            ASSERT_TRUE(store.add(written));
        }
        const TimeZone zone(c.readIn);
        JournalStore store;
        const QList<Entry> read = store.entries(QString::fromLatin1(c.recordedIn));
        ASSERT_EQ(read.size(), 1);
        EXPECT_EQ(read[0].takenUtc, written.takenUtc);
        EXPECT_EQ(read[0].takenLocal().date(), c.date);
        EXPECT_EQ(read[0].takenLocal().time(), QTime(23, 59, 30, 250));
        EXPECT_EQ(read[0].takenLocal().offsetFromUtc(), c.offsetSeconds);
        // The zone really changed: here the same moment is another time of day.
        EXPECT_NE(read[0].takenUtc.toLocalTime().time(), QTime(23, 59, 30, 250));
    }
}

TEST_F(JournalTest, AFileThatIsNotASoundJournalIsLeftUntouchedUntilMovedAside) {
    // A journal with entries whose pages after the first are overwritten: the header and
    // the schema still read, the entries do not.
    const auto damagedPages = [this] {
        {
            JournalStore store;
            for (unsigned i = 0; i < 40; ++i) {
                Entry e = sample(QStringLiteral("Иван"), i, at(1, 1));
                EXPECT_TRUE(store.add(e));
            }
        }
        QByteArray b = bytes(journalFile());
        for (qsizetype i = 4096; i < b.size(); ++i) {
            b[i] = static_cast<char>(0xA5 ^ (i & 0xff));
        }
        return b;
    };
    const auto foreignDatabase = [this] {
        withRawDatabase(journalFile(), [](QSqlQuery& q) {
            EXPECT_TRUE(q.exec(QStringLiteral("CREATE TABLE entries (person TEXT)")));
            EXPECT_TRUE(q.exec(QStringLiteral("INSERT INTO entries VALUES ('Иван')")));
        });
        return bytes(journalFile());
    };
    struct Case {
        const char* what;
        std::function<QByteArray()> make;
        bool seenAtOpen;
    };
    const Case cases[] = {
        {"text", [] { return QByteArray("name;age\r\nИван;40\r\n"); }, true},
        {"a cut header", [] { return QByteArray("SQLite format 3\0\x10\0", 19); }, true},
        {"another program's database", foreignDatabase, true},
        {"damaged pages", damagedPages, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(folder.path()).removeRecursively();
        QDir().mkpath(folder.path());
        const QByteArray original = c.make();
        writeBytes(journalFile(), original);
        {
            JournalStore store;
            if (c.seenAtOpen) {
                EXPECT_EQ(store.state(), JournalStore::State::Damaged);
            }
            EXPECT_TRUE(store.people().isEmpty());
            EXPECT_TRUE(store.entries(QStringLiteral("Иван")).isEmpty());
            EXPECT_EQ(store.state(), JournalStore::State::Damaged);
            EXPECT_FALSE(store.lastError().isEmpty());
            Entry e = sample(QStringLiteral("Иван"), 1, at(2, 2));
            EXPECT_FALSE(store.add(e));
            EXPECT_FALSE(store.remove(1));
        }
        EXPECT_EQ(bytes(journalFile()), original) << "the damaged file was changed";

        JournalStore store;
        const QString moved = store.moveAsideAndStartNew();
        ASSERT_FALSE(moved.isEmpty()) << store.lastError().toStdString();
        EXPECT_TRUE(QFileInfo(moved).fileName().startsWith("journal.sqlite.damaged-"))
            << moved.toStdString();
        EXPECT_EQ(bytes(moved), original);
        EXPECT_EQ(store.state(), JournalStore::State::Ok);
        EXPECT_TRUE(store.people().isEmpty());
        Entry e = sample(QStringLiteral("Иван"), 1, at(2, 2));
        EXPECT_TRUE(store.add(e));
        EXPECT_EQ(QFile::permissions(journalFile()), ownerOnly());
        // Nothing of the old file stays beside the new one under the journal's name.
        for (const QString& name : files()) {
            EXPECT_TRUE(name.startsWith("journal.sqlite.damaged-") ||
                        name.startsWith("journal.sqlite"))
                << name.toStdString();
        }
    }
}

TEST_F(JournalTest, AJournalOfANewerVersionIsLeftUntouchedUntilMovedAside) {
    {
        JournalStore store;
        for (unsigned i = 0; i < 3; ++i) {
            Entry e = sample(QStringLiteral("Иван"), i, at(1, 1));
            ASSERT_TRUE(store.add(e));
        }
    }
    withRawDatabase(journalFile(), [](QSqlQuery& q) {
        EXPECT_TRUE(q.exec(
            QStringLiteral("PRAGMA user_version = %1").arg(JournalStore::schemaVersion() + 1)));
        EXPECT_TRUE(q.exec(QStringLiteral("ALTER TABLE entries ADD COLUMN pulse INTEGER")));
    });
    const QStringList before = files();
    const QByteArray original = bytes(journalFile());
    {
        JournalStore store;
        EXPECT_EQ(store.state(), JournalStore::State::Newer);
        EXPECT_TRUE(store.entries(QStringLiteral("Иван")).isEmpty());
        Entry e = sample(QStringLiteral("Иван"), 9, at(2, 2));
        EXPECT_FALSE(store.add(e));
    }
    EXPECT_EQ(bytes(journalFile()), original);
    EXPECT_EQ(files(), before);

    JournalStore store;
    const QString moved = store.moveAsideAndStartNew();
    ASSERT_FALSE(moved.isEmpty()) << store.lastError().toStdString();
    EXPECT_TRUE(QFileInfo(moved).fileName().startsWith("journal.sqlite.newer-"));
    EXPECT_EQ(store.state(), JournalStore::State::Ok);
    EXPECT_TRUE(store.entries(QStringLiteral("Иван")).isEmpty());
    EXPECT_EQ(countEntries(moved), 3);
}

TEST_F(JournalTest, ANewerVersionsChangeStillInTheLogIsSeenAndLeftThere) {
    {
        JournalStore store;
        Entry e = sample(QStringLiteral("Иван"), 1, at(1, 1));
        ASSERT_TRUE(store.add(e));
    }
    // A newer version changed the schema and was stopped before its log reached the file:
    // the file's header still says version 1, the log says otherwise.
    QTemporaryDir crashed;
    const QString file = crashed.filePath(QStringLiteral("journal.sqlite"));
    withRawDatabase(journalFile(), [&](QSqlQuery& q) {
        EXPECT_TRUE(q.exec(
            QStringLiteral("PRAGMA user_version = %1").arg(JournalStore::schemaVersion() + 1)));
        EXPECT_TRUE(q.exec(QStringLiteral("ALTER TABLE entries ADD COLUMN pulse INTEGER")));
        EXPECT_TRUE(QFile::copy(journalFile(), file));
        EXPECT_TRUE(QFile::copy(journalFile() + "-wal", file + "-wal"));
    });
    const QByteArray original = bytes(file);
    const QByteArray log = bytes(file + "-wal");
    ASSERT_GT(log.size(), 0);
    {
        JournalStore store(file);
        EXPECT_EQ(store.state(), JournalStore::State::Newer) << store.lastError().toStdString();
    }
    EXPECT_EQ(bytes(file), original);
    EXPECT_EQ(bytes(file + "-wal"), log);

    // Moved aside, the change reaches the moved file, which then needs no log.
    JournalStore store(file);
    const QString moved = store.moveAsideAndStartNew();
    ASSERT_FALSE(moved.isEmpty());
    EXPECT_FALSE(QFileInfo(moved + "-wal").size() > 0);
    withRawDatabase(moved, [](QSqlQuery& q) {
        EXPECT_TRUE(q.exec(QStringLiteral("PRAGMA user_version")) && q.next());
        EXPECT_EQ(q.value(0).toInt(), JournalStore::schemaVersion() + 1);
    });
}

TEST_F(JournalTest, MovingAsideCheckpointsSoTheFileAloneHoldsEveryEntry) {
    JournalStore store;
    for (unsigned i = 0; i < 25; ++i) {
        Entry e = sample(QStringLiteral("Иван"), i, at(1, 1));
        ASSERT_TRUE(store.add(e));
    }
    // The entries are in the log so far, not yet in the file.
    ASSERT_GT(QFileInfo(journalFile() + "-wal").size(), 0);
    const QString moved = store.moveAsideAndStartNew();
    ASSERT_FALSE(moved.isEmpty());
    EXPECT_TRUE(QFileInfo(moved).fileName().startsWith("journal.sqlite.old-"));
    EXPECT_FALSE(QFileInfo(moved + "-wal").size() > 0);

    // Only the moved file, copied elsewhere without any log, still holds all 25.
    QTemporaryDir elsewhere;
    const QString copy = elsewhere.filePath(QStringLiteral("copy.sqlite"));
    ASSERT_TRUE(QFile::copy(moved, copy));
    EXPECT_EQ(countEntries(copy), 25);
    EXPECT_TRUE(store.entries(QStringLiteral("Иван")).isEmpty());
}

TEST_F(JournalTest, AnEmptyFileBecomesAJournalAndAFolderThatCannotBeMadeIsUnavailable) {
    writeBytes(journalFile(), QByteArray());
    QFile::setPermissions(journalFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ReadOther);
    {
        JournalStore store;
        EXPECT_EQ(store.state(), JournalStore::State::Ok) << store.lastError().toStdString();
        EXPECT_EQ(QFile::permissions(journalFile()), ownerOnly());
    }

    // A plain file where the journal's folder should be.
    writeBytes(folder.filePath(QStringLiteral("blocker")), "x");
    JournalStore store(folder.filePath(QStringLiteral("blocker/journal.sqlite")));
    EXPECT_EQ(store.state(), JournalStore::State::Unavailable);
    EXPECT_FALSE(store.lastError().isEmpty());
    Entry e = sample(QStringLiteral("Иван"), 1, at(1, 1));
    EXPECT_FALSE(store.add(e));
    EXPECT_EQ(e.id, 0);
}

// The folders the journal makes for itself are the user's alone; a folder that was already
// there keeps its permissions.
TEST_F(JournalTest, FoldersTheJournalMakesArePrivate) {
    const QFileDevice::Permissions shared = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                            QFileDevice::ExeOther;
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("data")));
    ASSERT_TRUE(QFile::setPermissions(folder.filePath(QStringLiteral("data")), shared));
    const QString deep = folder.filePath(QStringLiteral("data/Организация/Программа"));
    {
        JournalStore store(deep + QStringLiteral("/journal.sqlite"));
        ASSERT_EQ(store.state(), JournalStore::State::Ok) << store.lastError().toStdString();
    }
    const QFileDevice::Permissions privateFolder =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
        QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    for (const QString& made : {deep, QFileInfo(deep).absolutePath()}) {
        EXPECT_EQ(QFile::permissions(made), privateFolder) << made.toStdString();
    }
    EXPECT_EQ(QFile::permissions(folder.filePath(QStringLiteral("data"))) & shared, shared);
}

// A UTF-16 surrogate without its pair cannot be stored as text: it becomes U+FFFD, in the
// journal and in the entry the caller holds; whole pairs (an emoji) are kept.
TEST_F(JournalTest, ALoneSurrogateInANameIsReplacedBeforeStoring) {
    const QString emoji = QString::fromUtf8("Анна \xF0\x9F\x98\x80");
    struct Case {
        QString typed;
        QString stored;
    };
    const QString replacement(QChar(QChar::ReplacementCharacter));
    const Case cases[] = {
        {QStringLiteral("Иван") + QChar(0xD800), QStringLiteral("Иван") + replacement},
        {QChar(0xDC00) + QStringLiteral("Петр"), replacement + QStringLiteral("Петр")},
        {QStringLiteral("Ян") + QChar(0xDBFF) + QChar(0xDBFF),
         QStringLiteral("Ян") + replacement + replacement},
        {emoji, emoji},
    };
    JournalStore store;
    for (const Case& c : cases) {
        Entry e = sample(c.typed, 3, at(2, 10));
        ASSERT_TRUE(store.add(e)) << store.lastError().toStdString();
        EXPECT_EQ(e.person, c.stored);
        const QList<Entry> read = JournalStore().entries(c.stored);
        ASSERT_EQ(read.size(), 1);
        EXPECT_EQ(read.front().person, c.stored);
    }
}

TEST_F(JournalTest, TheDefaultFileIsInTheUsersDataFolderUnderTheOrganisation) {
    JournalStore::useFolder(QString());
    const QString path = JournalStore::defaultPath();
    EXPECT_TRUE(path.endsWith(QStringLiteral("/Quelt_Programming/Quelt Kelvora/journal.sqlite")))
        << path.toStdString();
    EXPECT_TRUE(QDir::isAbsolutePath(path));
}
