#pragma once

#include "journal/store/Journal.h"
#include "journal/store/JournalLocation.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <functional>
#include <memory>
#include <optional>

namespace kelvora::journal {

class JournalStore;

// The journal in a PostgreSQL database that several workstations share, through Qt's QPSQL
// driver. The tables live in the schema "kelvora", made by setupServer(); this class never
// changes them, it only reads and writes rows.
//
// Every change is one transaction that first counts itself in the journal's change counter
// (one row, locked until commit): changes from all workstations are so made one after
// another, each sees every change committed before it, and a command naming what another
// workstation has just changed (an entry deleted or moved, a person renamed or merged) is
// refused with entryMissing() and a problem() saying so, nothing overwritten. Each change
// tells the others at commit (NOTIFY kelvora_journal, its number as the payload).
//
// The connection is made at once, within a few seconds whatever the network does; a password
// comes from libpq's own means (~/.pgpass, a service file, peer or Kerberos login) or from
// JournalLocation::givePassword(). A connection lost is made again by the next command or
// read; the first read that reaches the server again clears cause() Lost and its problem().
class ServerJournal : public Journal {
public:
    explicit ServerJournal(const JournalLocation& location);
    ~ServerJournal() override;
    ServerJournal(const ServerJournal&) = delete;
    ServerJournal& operator=(const ServerJournal&) = delete;

    const JournalLocation& location() const { return location_; }
    State state() const override { return state_; }
    bool readOnly() const override { return false; }
    QString title() const override { return location_.title(); }

    QStringList people() const override;
    QList<Entry> entries(const QString& person) const override;
    bool add(Entry& entry) override;
    bool addAll(QList<Entry>& entries) override;
    bool addMissing(QList<Entry>& entries, Added* count = nullptr,
                    const Progress& progress = {}) override;
    // addMissing(), and in the same transaction the people's `details` filled in where the
    // server lacks them: a date of birth or a record number the server has for that person
    // stays, one it has not is taken from `details`.
    bool addMissingWithDetails(QList<Entry>& entries, const QList<DetailsOf>& details,
                               Added* count = nullptr, const Progress& progress = {});
    bool remove(qint64 id) override;
    bool rename(const QString& from, const QString& to) override;
    bool moveEntry(qint64 id, const QString& person) override;
    bool moveEntries(const QList<qint64>& ids, const QString& from, const QString& to,
                     const QList<DetailsOf>& details = {}) override;
    bool putBack(Entry& entry, const PersonDetails& details = {}) override;
    PersonDetails details(const QString& person) const override;
    // How many people have entries (as people() lists them) and how many entries there are,
    // read in one query; none, problem() saying why, when the server could not be read.
    struct Counts {
        qsizetype people = 0;
        qsizetype entries = 0;
    };
    std::optional<Counts> counts() const;
    bool setDetails(const QString& person, const PersonDetails& details) override;
    bool entryMissing() const override;
    bool entryPresent() const override;

    QString lastError() const override;
    QString problem() const override;
    Cause cause() const override { return cause_; }

    void onOthersChanges(std::function<void()> heard) override;

    // The number of the journal's last change as the last command found it: the command's own
    // when it changed the journal, the one before it when it was refused. Changes are numbered
    // 1, 2, … in the order the server committed them.
    qint64 lastChange() const { return lastChange_; }
    // The server's version ("15.6") and the journal's schema version, once connected.
    QString serverVersion() const { return serverVersion_; }
    int journalVersion() const { return journalVersion_; }

    // The schema version of the tables this program reads and writes.
    static int schemaVersion();

private:
    enum class Transaction { Committed, NothingDone, Failed };
    bool connect() const;
    void disconnect() const;
    bool usable() const;
    // Runs `work` in one transaction after the change counter (lastChange_); failures noted.
    // Serialization failures and deadlocks are tried again a few times.
    Transaction transact(const std::function<bool(QSqlError& error)>& work);
    bool read(const std::function<QSqlError()>& query) const;
    void noteFailure(const QSqlError& error) const;
    void fail(Cause cause, const QString& why) const;
    void refuseStale(const QString& why, const QString& problem);
    // A command begins: nothing failed yet.
    void begin();
    // begin(), then each entry has a time and a name; false, noted, when not.
    bool checkEntries(const QList<Entry>& entries);

    JournalLocation location_;
    QString connection_;
    mutable QSqlDatabase db_;
    mutable State state_ = State::Unavailable;
    mutable Cause cause_ = Cause::None;
    mutable QString lastError_;
    mutable QString problem_; // set where the failure has its own words
    mutable bool connected_ = false;
    bool entryPresent_ = false;
    bool entryMissing_ = false;
    qint64 lastChange_ = 0;
    mutable QString serverVersion_;
    mutable int journalVersion_ = 0;
    std::shared_ptr<std::function<void()>> heard_;
};

// What setupServer() did.
struct ServerSetup {
    bool ok = false;
    int fromVersion = 0; // the journal's schema version before (0: there was none)
    int toVersion = 0;
    QString message; // in Russian: what was done, or why it failed (never a password)
};

// Creates the journal's tables in the location's database, or takes older ones to this
// program's version, each step one transaction, as the connecting role (which then owns
// them); with `grantRole`, grants that role what daily work needs and nothing more: reading,
// adding, changing and deleting rows of the journal's tables and using the entries' ids. A
// journal newer than this program is left as it is.
ServerSetup setupServer(const JournalLocation& location, const QString& grantRole = {});

// Copies every entry of the local journal `from` into the server journal `to` in one
// transaction, as addMissing() adds them: entries there already are counted, not copied
// twice. The people's details (date of birth, record number) go in the same transaction, only
// where the server lacks them: what the server has for a person stays. `progress(done, total)`
// returning false cancels it, with nothing copied. The local file is only read.
bool copyToServer(const JournalStore& from, ServerJournal& to, Journal::Added* count,
                  const Journal::Progress& progress = {});

// The journal's options on the program's command line: `--journal <where>`, and with it
// `--setup-server [--grant <role>]`.
struct JournalOptions {
    bool given = false; // --journal was given
    JournalLocation location;
    bool setupServer = false;
    QString grantRole;
    QString error; // in Russian, when the options cannot be used
};
JournalOptions readJournalOptions(const QStringList& arguments);

// `--setup-server`: sets the journal up, says in Russian what it did or why it failed into
// `out`; the program's exit code (0 when it worked, 1 when not).
int runServerSetup(const JournalOptions& options, QTextStream& out);

// The journal at `location`: its file, or its server.
std::unique_ptr<Journal> openJournalAt(const JournalLocation& location);

} // namespace kelvora::journal
