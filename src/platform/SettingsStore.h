#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QLockFile;
class QSettings;

namespace kelvora::platform {

// The per-user settings store of one application name: text values addressed by a section
// path (parts joined by "\") and a key. On Linux it is the INI file
// "<application name>.conf" in the user's configuration folder, on Windows the current
// user's registry branch Software\<application name>.
//
// Reading is the four operations' plain part. Changing is a short transaction: begin(),
// any number of writes and deletions, commit(). A commit reports success only once the
// store is on disk; a failed one undoes its changes, so a later write never carries them
// to disk behind the user's back.
//
// Several copies of the program may share the store (two desktop logins of one user): a
// change holds the store's lock from begin() to commit(), and begins from the store as it
// is on disk then, so no copy writes over another's change.
class SettingsStore {
public:
    explicit SettingsStore(const QString& applicationName);
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // The four operations. A value that is not text reads as the default.
    QString GetSetting(const QString& section, const QString& key,
                       const QString& defaultValue) const;
    void SaveSetting(const QString& section, const QString& key, const QString& value);
    void DeleteSetting(const QString& section, const QString& key);
    void DeleteSection(const QString& section);

    // The keys held directly in a section.
    QStringList keys(const QString& section) const;

    // The text values held directly in a section, by key, read in one go: what GetSetting
    // gives for each of keys(section), without the keys whose value is not text.
    QHash<QString, QString> values(const QString& section) const;

    // False when the store could not be read whole: its file cannot be read, or it is
    // damaged or foreign (not the text our store writes). What could be read is still
    // there to read.
    bool readable() const { return !damaged_ && !unreadable_; }

    enum class Problem {
        None,
        Unwritable,   // the store could not be written (read-only folder, full disk, …)
        Damaged,      // the damaged store file could not be kept aside before changing it
        NotRewritten, // the damaged store file was kept aside (damagedCopy()) but could not
                      // be replaced by a clean one
        Busy,         // another writer held the store longer than a change waits for it
    };

    // Starts a change. It waits for the store's lock (lockWait() at most; then nothing is
    // changed, false is returned and problem() is Busy) and reads the store's file again
    // when another writer has replaced it since. A damaged store file is then copied beside
    // itself (the copy's name ends in ".damaged-<date and time>"; the few newest copies are
    // kept) and the store is rewritten from what could be read; when that fails nothing is
    // changed and false is returned. The store's file and the copies are readable by the
    // user only.
    bool begin();

    // Writes the changes since begin() to disk; true only once they are there. On failure
    // the changes are undone in memory and problem() tells why. Either way the store's lock
    // is let go.
    bool commit();

    Problem problem() const { return problem_; }

    // Where the store lives, the lock file a change holds, and the copy of a damaged store
    // file kept by begin().
    QString fileName() const;
    QString lockFileName() const;
    QString damagedCopy() const { return damagedCopy_; }

    // Keeps the stores of this process in `folder` instead of the user's configuration
    // folder (for tests and benchmarks).
    static void useFolder(const QString& folder);

    // How long begin() waits for another writer to let go of the store: a few seconds,
    // unless a test sets it (a negative wait restores the default).
    static std::chrono::milliseconds lockWait();
    static void useLockWait(std::chrono::milliseconds wait);

private:
    void open();
    bool catchUp();
    bool keepDamagedFile();
    bool rewrite(const QString& target);
    void record(const QString& key);
    void rollback();
    void endChange();

    QString applicationName_;
    // Held from begin() to the end of the change; declared before the settings object, so
    // that it is let go only after that object is gone.
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<QSettings> settings_;
    bool changing_ = false; // between a successful begin() and the change's end
    bool caughtUp_ = true;  // Qt's parse is the file as it is (as far as can be told)
    bool damaged_ = false;
    bool unreadable_ = false;
    Problem problem_ = Problem::None;
    QString damagedCopy_;
    // The values that the current change replaced, in order (none: the key was absent).
    std::vector<std::pair<QString, std::optional<QVariant>>> journal_;
};

} // namespace kelvora::platform
