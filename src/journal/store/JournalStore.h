#pragma once

#include "journal/store/Journal.h"
#include "journal/store/JournalEntry.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

namespace kelvora::journal {

// The journal's entries in one SQLite file of their own (Qt's QSQLITE driver), private to
// the user (0600, its -wal and -shm files too). Every change is one transaction and is on
// disk when it returns (write-ahead log, synchronous=FULL).
//
// A file that is not our database, is damaged or was written by a newer version of the
// program is never changed: state() says so, nothing is read or written, and
// moveAsideAndStartNew() keeps it aside and starts an empty journal.
class JournalStore : public Journal {
public:
    // Unavailable: the folder or the file cannot be created, opened or written.

    // Default file: "journal.sqlite" in the user's data folder under the organisation name.
    // useFolder() puts it into `folder` instead (tests and benchmarks); an empty folder
    // restores the default.
    static void useFolder(const QString& folder);
    static QString defaultPath();

    // Opens the file at once, creating it when it does not exist, and any missing folder
    // above it private to the user (rwx------).
    explicit JournalStore(const QString& path = defaultPath());
    ~JournalStore() override;
    JournalStore(const JournalStore&) = delete;
    JournalStore& operator=(const JournalStore&) = delete;

    State state() const override { return state_; }
    QString path() const { return path_; }
    // The file's name.
    QString title() const override;
    // The file or its folder may not be written (a read-only disk or folder, a file without
    // write permission): when Ok, the entries can be read; whatever the state, every change
    // is refused, and the file is never moved aside nor replaced. Such a journal may be written
    // by another program (a shared folder another computer writes); one that SQLite finds
    // damaged, on opening or on reading, is opened and read once more before it is judged.
    bool readOnly() const override { return readOnly_; }

    // The people with entries, sorted for the user's locale. Each is a name as personName()
    // makes it.
    QStringList people() const override;
    // The entries of personName(person), newest first (the same moment: the later recorded
    // first).
    QList<Entry> entries(const QString& person) const override;
    // Stores the entry in one transaction, on disk when it returns true; sets entry.id, and
    // entry.person to the person stored (personName()). An entry with a blank name is refused.
    bool add(Entry& entry) override;
    // Stores all the entries in one transaction (all or none), on disk when it returns
    // true; sets their ids, and their names as add() does. One blank name refuses them all.
    bool addAll(QList<Entry>& entries) override;
    // Stores those of `entries` that the journal does not hold yet, in one transaction (all
    // or none), on disk when it returns true. An entry is there already when the journal holds
    // one of the same person (personName()), the same moment to the millisecond and the same
    // inputs; so is one that repeats an entry before it in the list. The entries are stored
    // last to first, so that entries of one person and one moment read back (newest first,
    // the later stored first) in the list's order. Sets the ids of the added entries and their
    // names as add() does; the others get id 0. `progress(done, total)` is called now and
    // then; when it returns false nothing is stored and false is returned. One blank name or
    // missing time refuses them all.
    bool addMissing(QList<Entry>& entries, Added* count = nullptr,
                    const Progress& progress = {}) override;
    // Removes one entry; true when it was there and is gone from the disk. With the person's
    // last entry their details go too.
    bool remove(qint64 id) override;
    // Puts every entry of `from` under personName(to), in one transaction; when `to` has
    // entries already, the two merge. The details go with the entries: where `to` has details
    // of their own, those are kept, and what they lack is taken from `from`'s. True when it is
    // on disk, and at once when both name one person; false for a blank `to` and when `from`
    // has no entries.
    bool rename(const QString& from, const QString& to) override;
    // Puts one entry under personName(person), in one transaction; true when it is on disk,
    // false for a blank name and when there is no such entry. When it was its person's last
    // entry, their details go with it as rename()'s do.
    bool moveEntry(qint64 id, const QString& person) override;
    // Puts the entries `ids`, each of them personName(from)'s now, under personName(to), in one
    // transaction: all or none. When `from` has none left, their details go with them as
    // rename()'s do; given `details`, each of those people keeps exactly those instead (an
    // undone rename or move puts back what each had). True when it is on disk; false for a
    // blank `to`, and, with nothing changed and entryMissing() true, when one of them is gone
    // or no longer `from`'s.
    bool moveEntries(const QList<qint64>& ids, const QString& from, const QString& to,
                     const QList<DetailsOf>& details = {}) override;
    // Puts back an entry remove() took away, in one transaction: under its own id while no
    // entry has taken that, and, when its person has no details kept, with `details` (what
    // went with their last entry). Sets entry.id to the id it has, entry.person as add()
    // does. False, with nothing changed and entryPresent() true, when the journal holds the
    // same entry already (the same person, moment and inputs, as addMissing() judges); false
    // for a blank name or a missing time.
    bool putBack(Entry& entry, const PersonDetails& details = {}) override;
    // The last change was refused because an entry it named was not there, or not where it
    // was said to be.
    bool entryMissing() const override;
    // The last change was refused because the entry it would add is there already.
    bool entryPresent() const override;

    // The details kept for personName(person); empty when there are none (or they cannot be
    // read).
    PersonDetails details(const QString& person) const override;
    // Keeps `details` for personName(person), in one transaction, on disk when it returns true;
    // empty details take away what was kept. False for a blank name.
    bool setDetails(const QString& person, const PersonDetails& details) override;

    // Checkpoints the file when it can (so nothing stays behind in the -wal file), closes
    // it, renames it (and its -wal and -shm files) to "<name>.damaged-<yyyyMMdd-HHmmss>"
    // (".newer-…" for a newer file, ".old-…" for a sound one) beside it, and starts a new
    // empty journal in its place. Returns the moved file's path, empty on failure.
    QString moveAsideAndStartNew();

    // What failed last, for logs (English, from SQLite or the file system).
    QString lastError() const override { return lastError_; }
    // What failed last, as one Russian sentence for the user (a read-only journal, a full
    // disk, a file in use elsewhere, …); empty when nothing has failed.
    QString problem() const override;
    Cause cause() const override;

    // Replaces the journal by the copy at `copyPath` (one of journalCopies()) and opens it.
    // The journal being replaced is kept first: a sound one as a copy of its own
    // (CopyKind::BeforeRestore), a damaged or newer one as it is, under "<name>.damaged-…"
    // (".newer-…") beside it. The copy reaches the journal's name in one rename, on disk
    // before it, so the journal is at every moment either the old one or the copy, whole.
    // Returns where the replaced journal was kept; empty on failure, the journal as it was.
    // Refused when the journal is Unavailable or read-only, and for a copy that is not a sound
    // journal of this program.
    QString restoreFrom(const QString& copyPath);

    // The schema version this program writes (PRAGMA user_version).
    static int schemaVersion();

private:
    void open();
    void openOnce();
    void close();
    // Sets the connection that reads the journal without writing to it.
    void setReadingConnection() const;
    // Opens the read-only journal's connection afresh; true when it is still a journal this
    // version reads.
    bool reopenToRead() const;
    // Runs `query` (a read; it returns its error, an invalid one on success), and once more on
    // a fresh connection when a read-only journal reads as damaged; notes a failure.
    bool read(const std::function<QSqlError()>& query) const;
    bool exec(const QString& sql);
    bool migrate(int from);
    // Runs `work` in a transaction of its own, committed when it returns true; rolled back when
    // it returns false: Failed, the error it set noted, or NothingDone when it set none.
    enum class Transaction { Committed, NothingDone, Failed };
    Transaction transact(const std::function<bool(QSqlError& error)>& work);
    bool checkpoint();
    // True when changes may be made; otherwise notes why not.
    bool writableNow() const;
    // Keeps the error; one that shows damage marks the store Damaged (reads find it too).
    void noteFailure(const class QSqlError& error) const;

    QString path_;
    QString connection_;
    mutable QSqlDatabase db_; // a read-only journal's reads may open it afresh
    mutable State state_ = State::Unavailable;
    mutable QString lastError_;
    mutable int failure_ = 0; // SQLite's primary result code of the last failure, or one of ours
    bool readOnly_ = false;
};

// For tests: while one is alive, `beforeOpening(n)` runs each time a store is about to open a
// journal it may not write, the n-th time since the script began (from 1): a test changes the
// file there as another computer writing it would.
class ReadOnlyOpenScript {
public:
    explicit ReadOnlyOpenScript(std::function<void(int opening)> beforeOpening = {});
    ~ReadOnlyOpenScript();
    ReadOnlyOpenScript(const ReadOnlyOpenScript&) = delete;
    ReadOnlyOpenScript& operator=(const ReadOnlyOpenScript&) = delete;
    int openings() const { return openings_; }

private:
    friend class JournalStore;
    std::function<void(int)> beforeOpening_;
    int openings_ = 0;
    ReadOnlyOpenScript* previous_;
};

} // namespace kelvora::journal
