#pragma once

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

namespace kelvora::platform {

// Text values addressed by a section path (parts joined by "\") and a key, kept as rows of one
// SQLite file of their own, private to the user (0600 in folders made 0700), in write-ahead-log
// mode.
//
// Reading is the four operations' plain part. Changing is one transaction: begin(), any number
// of writes and deletions, commit(). A commit reports success only once the change is on the
// disk; a failed one leaves the file as it was. Several copies of the program may share the
// file (two desktop logins of one user): begin() waits for another copy's change to end
// (busyWait() at most) and then reads the file as it is.
//
// A file that is not ours or is damaged is never written: readable() is false and reads find
// nothing; the next begin() keeps it aside ("<file>.damaged-<date and time>", damagedCopy())
// and starts an empty store in its place. A file of a newer version is left alone.
class RecordStore {
public:
    struct Record {
        QString section;
        QString key;
        QString value;
    };
    // What a new store starts with: the records of an earlier store, and whether that store
    // could be read whole (`source` names it for the user).
    struct Seed {
        QList<Record> records;
        bool whole = true;
        QString source;
    };

    // Opens (and when it is missing, creates) the store at `path`, marked as the store of
    // `applicationId` (PRAGMA application_id). `seed` is asked for the first records of a store
    // file that did not exist yet; they are written in the same transaction as the store's
    // tables, so the store is never seen half filled.
    RecordStore(const QString& path, qint32 applicationId, std::function<Seed()> seed = {});
    ~RecordStore();
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;

    // The four operations, and the keys and values held directly in one section.
    QString GetSetting(const QString& section, const QString& key,
                       const QString& defaultValue) const;
    void SaveSetting(const QString& section, const QString& key, const QString& value);
    void DeleteSetting(const QString& section, const QString& key);
    void DeleteSection(const QString& section);
    QStringList keys(const QString& section) const;
    QHash<QString, QString> values(const QString& section) const;

    // False when the store could not be read whole: its file is damaged, not ours, of a newer
    // version or cannot be read, or the earlier store it was seeded from just now could not be
    // read whole. problemFile() names the file concerned.
    bool readable() const { return state_ == State::Ok && seedWhole_; }
    QString problemFile() const { return seedWhole_ ? path_ : seedSource_; }

    enum class Problem {
        None,
        Unwritable, // the change could not be written; failureCode() tells why
        Damaged,    // the damaged file could not be kept aside before changing it
        Newer,      // the file was written by a newer version of the program
        Busy,       // another copy held the store longer than a change waits for it
    };

    // Starts a change; false, with nothing changed, when it cannot (problem() tells why).
    bool begin();
    // Writes the change since begin() to the disk; true only once it is there. On failure
    // nothing of the change is kept and problem() tells why.
    bool commit();
    // Ends a change without keeping it.
    void rollback();

    Problem problem() const { return problem_; }
    // SQLite's primary result code of the last failure (sqlite::k…), or 0.
    int failureCode() const { return failure_; }
    QString fileName() const { return path_; }
    QString damagedCopy() const { return damagedCopy_; }

    // How long begin() waits for another copy's change: a few seconds unless a test sets it
    // (a negative wait restores the default).
    static std::chrono::milliseconds busyWait();
    static void useBusyWait(std::chrono::milliseconds wait);

    // The layout this program writes (PRAGMA user_version).
    static constexpr int kSchemaVersion = 1;

private:
    enum class State { Ok, Damaged, Newer, Unreadable };

    void open();
    void close();
    bool openConnection(bool readOnly);
    // Makes the store's file (and its folders), private to the user.
    bool createFile();
    // Creates the tables (and the seed's records) when the store has none yet; inside begin().
    bool ensureSchema(bool seedIt);
    bool run(const QString& sql, const QVariantList& values);
    void fail(Problem problem, int code);

    QString path_;
    qint32 applicationId_;
    std::function<Seed()> seed_;
    QString connection_;
    QSqlDatabase db_;
    State state_ = State::Ok;
    bool fresh_ = false; // the file did not exist (or was empty) when the store was opened
    bool hasTables_ = false;
    bool readOnlyConnection_ = false;
    bool changing_ = false;
    bool changeFailed_ = false;
    bool seedWhole_ = true;
    QString seedSource_;
    Problem problem_ = Problem::None;
    int failure_ = 0;
    QString damagedCopy_;
};

} // namespace kelvora::platform
