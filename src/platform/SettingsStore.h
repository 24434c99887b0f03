#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QSettings;

namespace kelvora::platform {

namespace ini {
class PlainView;
} // namespace ini

// The per-user settings store of one application name: text values addressed by a section
// path (parts joined by "\") and a key. On Linux it is the INI file
// "<application name>.conf" in the user's configuration folder, on Windows the current
// user's registry branch Software\<application name>.
//
// Reading is the four operations' plain part. Changing is a short transaction: begin(),
// any number of writes and deletions, commit(). A commit reports success only once the
// store is on disk; a failed one undoes its changes, so a later write never carries them
// to disk behind the user's back.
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
    };

    // Starts a change. A damaged store file is first copied beside itself (the copy's name
    // ends in ".damaged-<date and time>"; the few newest copies are kept) and the store is
    // rewritten from what could be read; when that fails nothing is changed and false is
    // returned. The store's file and the copies are readable by the user only.
    bool begin();

    // Writes the changes since begin() to disk; true only once they are there. On failure
    // the changes are undone in memory and problem() tells why.
    bool commit();

    Problem problem() const { return problem_; }

    // Where the store lives, and the copy of a damaged store file kept by begin().
    QString fileName() const;
    QString damagedCopy() const { return damagedCopy_; }

    // Keeps the stores of this process in `folder` instead of the user's configuration
    // folder (for tests and benchmarks).
    static void useFolder(const QString& folder);

private:
    void open();
    void openSettings();
    void ensureSettings();
    bool keepDamagedFile();
    bool rewrite(const QString& target);
    void record(const QString& key);
    void rollback();

    QString applicationName_;
    // A store file in the form the store writes is only looked into until a change begins;
    // otherwise (and from then on) Qt's object on it answers.
    std::shared_ptr<const ini::PlainView> view_;
    std::unique_ptr<QSettings> settings_;
    bool damaged_ = false;
    bool unreadable_ = false;
    Problem problem_ = Problem::None;
    QString damagedCopy_;
    // The values that the current change replaced, in order (none: the key was absent).
    std::vector<std::pair<QString, std::optional<QVariant>>> journal_;
};

} // namespace kelvora::platform
