#pragma once

#include "platform/store/SqliteFile.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>

class QObject;
class QSqlDatabase;
class QThread;

namespace kelvora::journal {

// Copies of the journal beside its file, each a whole SQLite database of its own written with
// VACUUM INTO (a consistent snapshot), private to the user (0600), named
//
//   <journal file>.copy-<yyyyMMdd-HHmmss>[-<n>][-before-upgrade | -before-restore]
//
// by the local time it was made (n tells apart copies made within one second). The newest
// kCopiesKept are kept, whatever their kind; an older one goes when a new one is made. The
// newest are those the file system says were written last (their modification time): a copy
// dated after now, by its name or by the file system (made while the clock was ahead), is
// newer than none of the others.
enum class CopyKind {
    Daily,         // the first time the journal is opened on a calendar day
    BeforeUpgrade, // before the journal's schema changes; it holds the older version
    BeforeRestore, // the journal that a restore replaced
};

constexpr int kCopiesKept = 7;

// How long reading one copy for the list of copies may take (its schema and its entries
// counted, off the window's thread); a copy that takes longer is listed as not readable.
constexpr std::chrono::milliseconds kCopyReadTime{3000};

struct JournalCopy {
    QString path;
    QDateTime made;      // local time, as its name says
    QDateTime written;   // local time, when the file system says it was last written
    bool future = false; // dated after now, by its name or by the file system
    CopyKind kind = CopyKind::Daily;
    int schemaVersion = 0; // PRAGMA user_version; 0 when the copy cannot be read
    int entries = -1;      // -1 when the copy cannot be read as a journal
    int people = -1;       // how many people its entries are of; -1 as `entries`
    // Its newest entry: when it was recorded, in its own offset (invalid when the copy has no
    // entries or cannot be read), and whose it is.
    QDateTime newest;
    QString newestPerson;
    // The entries of the journal that the copy does not hold (those made, or imported, after
    // it), which restoring it takes out of the journal; -1 when the journal or the copy cannot
    // be read so. An entry is held when the copy has it with its id, moment and inputs, under
    // whatever name.
    int leaving = -1;
    bool timedOut = false; // it could not be read within kCopyReadTime
};

// The local time copies are dated by, and the calendar day a daily copy is due on.
class CopyClock {
public:
    static QDateTime now();
};

// For tests: while one is alive, CopyClock::now() is the time set.
class ClockScript {
public:
    explicit ClockScript(const QDateTime& now);
    ~ClockScript();
    ClockScript(const ClockScript&) = delete;
    ClockScript& operator=(const ClockScript&) = delete;
    void set(const QDateTime& now) { now_ = now; }
    QDateTime now() const { return now_; }

private:
    friend class CopyClock;
    QDateTime now_;
    ClockScript* previous_;
};

// For tests: while one is alive, a copy is read for the list within `limit` instead of
// kCopyReadTime.
class CopyReadLimit {
public:
    explicit CopyReadLimit(std::chrono::milliseconds limit);
    ~CopyReadLimit();
    CopyReadLimit(const CopyReadLimit&) = delete;
    CopyReadLimit& operator=(const CopyReadLimit&) = delete;
    // The time a copy is given: the newest limit alive, or kCopyReadTime.
    static std::chrono::milliseconds now();

private:
    std::chrono::milliseconds limit_;
    CopyReadLimit* previous_;
};

// The copies of the journal at `journalPath`, newest first: by when they were written, those
// dated after now last. With `read`, each is opened (without being changed) for its schema
// version, its numbers of entries and people and its newest entry: a copy whose schema is not
// exactly the journal's of its version (a trigger or a view planted in it, a table or index
// more or less) is not counted and reads as no journal, and one that cannot be read within
// kCopyReadTime as timed out. With `againstJournal` too (for a journal that is sound), the
// journal's entries each does not hold are counted, the journal read without being changed
// (and nothing made beside it). The reading can take a while, so it is for a thread of its
// own; it stops early, leaving the copies not yet read as timed out, once `stop` is set.
QList<JournalCopy> journalCopies(const QString& journalPath, bool read = true,
                                 const std::atomic<bool>* stop = nullptr,
                                 bool againstJournal = false);

// Whether the file at `path` is a whole journal of this program: its schema exactly that of a
// journal of its version (1 to the newest this program knows; nothing more, so no SQL of its
// own comes with it), checked before anything else in it is read, then every page sound by
// PRAGMA quick_check; read without being changed. Otherwise false with the reason (English) in
// `error`.
bool isSoundCopy(const QString& path, QString* error);

// Whether no daily copy of the journal has been made on `today` yet.
bool dailyCopyDue(const QString& journalPath, const QDate& today);

// Writes a copy of the journal open in `db` (outside any transaction) beside `journalPath`,
// dated `made`: into a file of its own name first, on disk before it takes the copy's name.
// What an interrupted copy left behind (its unfinished file and SQLite's journal of it) is
// removed first; the copies beyond the newest kCopiesKept (never the one just made) after.
// Returns the copy's path; empty on failure, with the reason (English) in `error`, and
// `diskFull` set when the disk had no room for it.
QString writeCopy(QSqlDatabase& db, const QString& journalPath, CopyKind kind,
                  const QDateTime& made, QString* error, bool* diskFull = nullptr);

// The daily copy, through a connection of its own that never writes to the journal, so it may
// run on a thread of its own while the journal is in use. A journal without entries is not
// copied (an empty path and no error). Returns the copy's path; empty on failure, with the
// reason in `error`.
QString writeDailyCopy(const QString& journalPath, const QDateTime& made, QString* error);

// The daily copy (writeDailyCopy()) made on a thread of its own, at a low priority, so that the
// window that opened the journal stays responsive while it is written. One copy at a time; a
// copier that goes waits for its copy first.
class DailyCopier {
public:
    // How a copy went: the copy made, empty when none was (a journal without entries, or a
    // failure); and why it failed (English), empty when it did not.
    struct Outcome {
        QString path;
        QString error;
    };

    DailyCopier() = default;
    ~DailyCopier();
    DailyCopier(const DailyCopier&) = delete;
    DailyCopier& operator=(const DailyCopier&) = delete;

    // Starts the copy of the journal at `journalPath`, dated `made`, when no daily copy has been
    // made on made's day yet and this copier has none under way. Once the copy is written,
    // `written` is called on `receiver`'s thread, through its event loop (never once `receiver`
    // is gone); it typically calls finish(). Returns whether a copy started.
    bool start(const QString& journalPath, const QDateTime& made, QObject* receiver,
               std::function<void()> written);
    bool running() const { return thread_ != nullptr; }
    // Waits until the copy under way is written and returns how it went; nothing when no copy
    // has been started since the last finish().
    std::optional<Outcome> finish();

private:
    QThread* thread_ = nullptr;
    Outcome outcome_; // written by the copy's thread, read once it has ended
};

// Makes `path` (a file or a folder) durable where it is: its data and its directory entry.
using platform::syncToDisk;

} // namespace kelvora::journal
