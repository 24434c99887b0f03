#pragma once

#include "journal/store/JournalEntry.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace kelvora::journal {

// The journal's commands, whatever keeps it: a file of its own (JournalStore, SQLite) or a
// database server several workstations share (ServerJournal, PostgreSQL). Every change is one
// transaction: it is kept whole when the command returns true, and not at all otherwise.
class Journal {
public:
    enum class State {
        Ok,
        Damaged,    // not a database, not ours, or damaged
        Newer,      // written by a newer version of the program (higher schema version)
        Unavailable // cannot be opened, read or written (cause() says why, problem() in words)
    };

    // Why the journal could not be opened or the last command failed, where the window offers
    // something for it (a password, the local journal, the setup command).
    enum class Cause {
        None,
        Other,          // see problem()
        PasswordNeeded, // the server asks for a password and none was given for this run
        WrongPassword,  // the server refused the user or the password given
        HostUnknown,    // the server's name cannot be resolved
        NoRoute,        // the server cannot be reached (no route, no answer in time)
        Refused,        // nothing listens at the server's address and port
        NoDatabase,     // the server has no such database
        TlsRequired,    // the server insists on TLS, or TLS was asked of one that has none
        Lost,           // the connection broke; the next command connects again
        NotSetUp,       // the database holds no journal yet (the setup command makes one)
        OlderSchema,    // the journal on the server is older than this program
        NewerSchema,    // the journal on the server is newer than this program
        NoDriver,       // Qt's driver for the database is not installed
        Stale           // the command named something another workstation has just changed
    };

    // What addMissing() did: how many entries it added, and how many were there already.
    struct Added {
        qsizetype added = 0;
        qsizetype present = 0;
    };
    // A person's details as they are to be kept.
    struct DetailsOf {
        QString person;
        PersonDetails details;
    };
    using Progress = std::function<bool(qsizetype done, qsizetype total)>;

    virtual ~Journal() = default;

    virtual State state() const = 0;
    // When Ok, the entries can be read, but every change is refused.
    virtual bool readOnly() const = 0;
    // Which journal this is, for the window's title: the file's name, or "сервер clinic на
    // db.local".
    virtual QString title() const = 0;

    // The commands. JournalStore.h describes each; a server journal behaves alike, except
    // that an entry's identity (person, moment to the millisecond, inputs) is unique there, so
    // add() and addAll() refuse one it holds already (entryPresent()).
    virtual QStringList people() const = 0;
    virtual QList<Entry> entries(const QString& person) const = 0;
    virtual bool add(Entry& entry) = 0;
    virtual bool addAll(QList<Entry>& entries) = 0;
    virtual bool addMissing(QList<Entry>& entries, Added* count = nullptr,
                            const Progress& progress = {}) = 0;
    virtual bool remove(qint64 id) = 0;
    virtual bool rename(const QString& from, const QString& to) = 0;
    virtual bool moveEntry(qint64 id, const QString& person) = 0;
    virtual bool moveEntries(const QList<qint64>& ids, const QString& from, const QString& to,
                             const QList<DetailsOf>& details = {}) = 0;
    virtual bool putBack(Entry& entry, const PersonDetails& details = {}) = 0;
    virtual PersonDetails details(const QString& person) const = 0;
    virtual bool setDetails(const QString& person, const PersonDetails& details) = 0;
    virtual bool entryMissing() const = 0;
    virtual bool entryPresent() const = 0;

    // What failed last, for logs (English), and as one Russian sentence for the user; empty
    // when nothing has failed. Neither ever holds a password.
    virtual QString lastError() const = 0;
    virtual QString problem() const = 0;
    virtual Cause cause() const = 0;

    // `heard` is called, from the event loop, when another program has changed the journal
    // (never for this one's own changes); empty stops it. A file's journal never calls it.
    virtual void onOthersChanges(std::function<void()> heard) { (void)heard; }
};

} // namespace kelvora::journal
