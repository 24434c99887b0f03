#include "platform/SettingsStore.h"

#include "platform/IniText.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace kelvora::platform {

namespace {

// The store holds health data: its file, the copies of a damaged one and the file that
// replaces a damaged one are for the user's eyes only.
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// At most this many copies of damaged store files are kept; the oldest go first.
constexpr int kKeptDamagedCopies = 3;

// A store lock whose writer cannot be told from its content counts as left over once it is
// this old. Qt checks with the system that no live writer holds it before removing it.
constexpr int kStaleLockMs = 2000;

// Creates `file` empty and for the owner only; false when it exists or cannot be made.
bool createPrivate(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly);
}

QString path(const QString& section) {
    QString p = section;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return p;
}

QString keyPath(const QString& section, const QString& key) {
    return path(section) + QLatin1Char('/') + key;
}

// Whether a store file holds only what an INI store writes: UTF-8 text whose lines are
// blank, comments, section headers or key = value pairs. Qt reads almost anything without
// complaint, so a file of other bytes is told apart here. The answer is kept for the
// file's size and time, as the store is opened once per command.
struct FileCheck {
    QString file;
    qint64 size = -1;
    QDateTime modified;
    bool damaged = false;
    bool unreadable = false;
};

FileCheck& lastCheck() {
    static FileCheck last;
    return last;
}

FileCheck checkFile(const QString& file) {
    FileCheck& last = lastCheck();
    const QFileInfo info(file);
    FileCheck c;
    c.file = file;
    if (!info.exists()) {
        return c;
    }
    c.size = info.size();
    c.modified = info.lastModified();
    if (last.file == c.file && last.size == c.size && last.modified == c.modified) {
        return last;
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        c.unreadable = true;
        return c;
    }
    c.damaged = !ini::looksLikeIni(f.readAll());
    last = c;
    return c;
}

// The store has just written the file itself: no need to look at it again.
void rememberClean(const QString& file) {
    const QFileInfo info(file);
    FileCheck& last = lastCheck();
    last = FileCheck{};
    if (info.exists()) {
        last.file = file;
        last.size = info.size();
        last.modified = info.lastModified();
    }
}

// On Linux and the other Unix desktops the store is an INI file. Qt's own INI reading spends
// most of a large store's start-up unescaping it; the store reads and writes the same text
// itself, quickly for the plain text values it stores, and leaves anything else to Qt. The
// read also answers the file's check, so the file is looked at once.
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
bool readStoreFile(QIODevice& device, QSettings::SettingsMap& map) {
    auto* file = qobject_cast<QFile*>(&device);
    // Looked at before reading: a change after it makes the check's note stale, not wrong.
    const QFileInfo info(file != nullptr ? file->fileName() : QString());
    const QByteArray bytes = device.readAll();
    const bool complete = file != nullptr && file->error() == QFileDevice::NoError &&
                          info.exists() && info.size() == bytes.size();
    FileCheck c;
    if (complete) {
        c.file = file->fileName();
        c.size = info.size();
        c.modified = info.lastModified();
    }
    bool read = ini::readPlain(bytes, map);
    if (!read) {
        bool formatError = false;
        read = ini::readThroughQt(bytes, map, formatError);
        c.damaged = formatError || !ini::looksLikeIni(bytes);
        // Not parsed at all: changes are refused rather than written over what is there.
        c.unreadable = !read;
    }
    if (complete) {
        lastCheck() = c;
    }
    return read;
}

bool writeStoreFile(QIODevice& device, const QSettings::SettingsMap& map) {
    QByteArray text;
    return ini::write(map, text) && device.write(text) == text.size();
}

QSettings::Format storeFormat() {
    static const QSettings::Format format = QSettings::registerFormat(
        QStringLiteral("conf"), readStoreFile, writeStoreFile, Qt::CaseSensitive);
    return format;
}
#else
// The registry on Windows, a property list on Apple systems.
QSettings::Format storeFormat() {
    return QSettings::NativeFormat;
}
#endif

// The folder useFolder() chose, empty for the user's configuration folder.
QString& chosenFolder() {
    static QString folder;
    return folder;
}

// The stores alive in this process: a change begun or written by one is seen by the others.
std::vector<SettingsStore*>& liveStores() {
    static std::vector<SettingsStore*> stores;
    return stores;
}

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
// The store's file as Qt names it, without opening it.
QString storeFile(const QString& applicationName) {
    QString folder = chosenFolder();
    if (folder.isEmpty()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    }
    return QFileInfo(folder + QLatin1Char('/') + applicationName + QStringLiteral(".conf"))
        .absoluteFilePath();
}

// A look into the store's file when it is in the form the store writes, kept for the
// file's size and time: the start-up reads the profile names out of a large store without
// parsing every profile's values, and later commands reuse it while the file is unchanged.
std::shared_ptr<const ini::PlainView> plainView(const QString& file) {
    struct Kept {
        QString file;
        qint64 size = -1;
        QDateTime modified;
        std::shared_ptr<const ini::PlainView> view;
    };
    static Kept kept;
    const QFileInfo info(file);
    if (!info.isFile()) {
        return nullptr;
    }
    if (kept.file == file && kept.size == info.size() && kept.modified == info.lastModified()) {
        return kept.view;
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        return nullptr;
    }
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError || bytes.size() != info.size()) {
        return nullptr;
    }
    kept = Kept{file, info.size(), info.lastModified(), ini::PlainView::of(bytes)};
    return kept.view;
}
#endif

// Qt parses a store's file again for every new QSettings object on it unless another object
// on the same file is alive: it keeps a parsed file only while one uses it, or in a small
// cache that a store of a thousand profiles does not fit. One object on the store's file
// therefore stays open for as long as the application runs; later objects share its parse
// while the file's size and time are unchanged, and read the file again once they change
// (whoever changed it). It never writes: it holds no changes of its own.
QPointer<QSettings>& keptObject() {
    static QPointer<QSettings> kept;
    return kept;
}

void keepParsed(const QString& applicationName, const QString& file) {
    QPointer<QSettings>& kept = keptObject();
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || (kept && kept->fileName() == file)) {
        return;
    }
    delete kept;
    kept = new QSettings(storeFormat(), QSettings::UserScope, applicationName, QString(), app);
}

// Qt reports a file it cannot parse only to the object that parsed it; a later object that
// shares the parse is told through the file's check.
void rememberFormatError(const QString& file) {
    FileCheck& last = lastCheck();
    if (last.file == file) {
        last.damaged = true;
    }
}

} // namespace

SettingsStore::SettingsStore(const QString& applicationName) : applicationName_(applicationName) {
    liveStores().push_back(this);
    open();
}

SettingsStore::~SettingsStore() {
    auto& stores = liveStores();
    stores.erase(std::remove(stores.begin(), stores.end(), this), stores.end());
}

void SettingsStore::useFolder(const QString& folder) {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
    QSettings::setPath(storeFormat(), QSettings::UserScope, folder);
    chosenFolder() = folder;
}

void SettingsStore::open() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    // Once Qt's object has parsed the file it answers best: it holds the changes made since.
    settings_.reset();
    const QString file = storeFile(applicationName_);
    const QPointer<QSettings>& kept = keptObject();
    view_ = kept && kept->fileName() == file ? nullptr : plainView(file);
    if (view_) {
        damaged_ = false;
        unreadable_ = false;
        return;
    }
#endif
    openSettings();
}

void SettingsStore::ensureSettings() {
    if (!settings_) {
        openSettings();
    }
}

void SettingsStore::openSettings() {
    view_.reset();
    settings_.reset(); // one object per file at a time
    settings_ = std::make_unique<QSettings>(storeFormat(), QSettings::UserScope, applicationName_);
    settings_->setFallbacksEnabled(false);
    const FileCheck c = checkFile(settings_->fileName());
    const bool formatError = settings_->status() == QSettings::FormatError;
    if (formatError) {
        rememberFormatError(settings_->fileName());
    }
    damaged_ = c.damaged || formatError;
    unreadable_ = c.unreadable;
    keepParsed(applicationName_, settings_->fileName());
}

QString SettingsStore::fileName() const {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    if (!settings_) {
        return storeFile(applicationName_);
    }
#endif
    return settings_->fileName();
}

QString SettingsStore::GetSetting(const QString& section, const QString& key,
                                  const QString& defaultValue) const {
    if (view_) {
        return view_->value(keyPath(section, key)).value_or(defaultValue);
    }
    const QVariant v = settings_->value(keyPath(section, key));
    if (!v.isValid() || v.typeId() != QMetaType::QString) {
        return defaultValue;
    }
    return v.toString();
}

QStringList SettingsStore::keys(const QString& section) const {
    if (view_) {
        return view_->childKeys(path(section));
    }
    settings_->beginGroup(path(section));
    QStringList k = settings_->childKeys();
    settings_->endGroup();
    return k;
}

QHash<QString, QString> SettingsStore::values(const QString& section) const {
    if (view_) {
        return view_->childValues(path(section));
    }
    QHash<QString, QString> values;
    settings_->beginGroup(path(section));
    for (const QString& k : settings_->childKeys()) {
        const QVariant v = settings_->value(k);
        if (v.typeId() == QMetaType::QString) {
            values.insert(k, v.toString());
        }
    }
    settings_->endGroup();
    return values;
}

void SettingsStore::record(const QString& key) {
    ensureSettings();
    const QVariant old = settings_->value(key);
    journal_.emplace_back(key, old.isValid() ? std::optional<QVariant>(old) : std::nullopt);
}

void SettingsStore::SaveSetting(const QString& section, const QString& key, const QString& value) {
    const QString k = keyPath(section, key);
    record(k);
    settings_->setValue(k, value);
}

void SettingsStore::DeleteSetting(const QString& section, const QString& key) {
    ensureSettings();
    const QString k = keyPath(section, key);
    if (!settings_->contains(k)) {
        return;
    }
    record(k);
    settings_->remove(k);
}

void SettingsStore::DeleteSection(const QString& section) {
    ensureSettings();
    const QString group = path(section);
    settings_->beginGroup(group);
    const QStringList inside = settings_->allKeys();
    settings_->endGroup();
    for (const QString& k : inside) {
        record(group + QLatin1Char('/') + k);
    }
    settings_->remove(group);
}

namespace {

// A writer killed between creating the store's lock file and writing its owner into it
// leaves a lock that Qt would wait on for half a minute before it counts as stale. The
// probe takes such a lock over after a short while, but never one a live writer holds
// (Qt's check is gated by the system's file lock), and leaves the file once it is done.
void clearLeftoverLock(const QString& file) {
    const QString lockPath = file + QStringLiteral(".lock");
    if (!QFileInfo::exists(lockPath)) {
        return;
    }
    QLockFile probe(lockPath);
    probe.setStaleLockTime(kStaleLockMs);
    if (probe.tryLock(kStaleLockMs)) {
        probe.unlock();
    }
}

// Copies a damaged store file byte for byte to a new file beside it, for the owner only.
// Returns the copy's name, or nothing when no copy could be made.
QString copyAside(const QString& file) {
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray bytes = source.readAll();
    if (source.error() != QFileDevice::NoError) {
        return {};
    }
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString stem = file + QStringLiteral(".damaged-") + stamp;
    for (int n = 1; n < 100; ++n) {
        const QString copy = n == 1 ? stem : stem + QLatin1Char('-') + QString::number(n);
        const QFileInfo there(copy);
        if (there.exists() || there.isSymLink()) {
            continue;
        }
        QFile out(copy);
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly)) {
            return {};
        }
        const bool written = out.write(bytes) == bytes.size() && out.flush();
        out.close();
        if (!written || out.error() != QFileDevice::NoError) {
            QFile::remove(copy);
            return {};
        }
        return copy;
    }
    return {};
}

// Removes the oldest copies of damaged store files beyond the few that are kept; `newest`
// is always kept.
void pruneDamagedCopies(const QString& file, const QString& newest) {
    const QFileInfo info(file);
    QDir folder = info.dir();
    const QFileInfoList copies = folder.entryInfoList(
        {info.fileName() + QStringLiteral(".damaged-*")},
        QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Time | QDir::Reversed);
    qsizetype excess = copies.size() - kKeptDamagedCopies;
    for (const QFileInfo& copy : copies) {
        if (excess <= 0) {
            break;
        }
        if (copy.absoluteFilePath() != QFileInfo(newest).absoluteFilePath() &&
            QFile::remove(copy.absoluteFilePath())) {
            --excess;
        }
    }
}

} // namespace

bool SettingsStore::begin() {
    journal_.clear();
    problem_ = Problem::None;
    // Stores that only looked into the file read through Qt's object from now on, which
    // shares this change with them as it is made.
    for (SettingsStore* other : liveStores()) {
        if (other != this && other->view_) {
            other->openSettings();
        }
    }
    openSettings(); // a fresh object: its status tells about this change only
    clearLeftoverLock(settings_->fileName());
    if (unreadable_) {
        problem_ = Problem::Unwritable;
        return false;
    }
    if (damaged_ && !keepDamagedFile()) {
        return false;
    }
    return true;
}

// Copies the damaged file aside, then replaces it by a clean file holding what could be
// read from it. A store that is a link to a file elsewhere stays a link: its target is
// replaced.
bool SettingsStore::keepDamagedFile() {
    const QString file = settings_->fileName();
    const QString copy = copyAside(file);
    if (copy.isEmpty()) {
        problem_ = Problem::Damaged;
        return false;
    }
    damagedCopy_ = copy;
    pruneDamagedCopies(file, copy);

    const QFileInfo info(file);
    const QString target = info.isSymLink() ? info.canonicalFilePath() : file;
    if (target.isEmpty() || !rewrite(target)) {
        problem_ = Problem::NotRewritten;
        return false;
    }
    openSettings();
    if (damaged_ || unreadable_) {
        problem_ = Problem::NotRewritten;
        return false;
    }
    return true;
}

// Writes what could be read from the store to a new file beside `target` and puts it in
// the target's place.
bool SettingsStore::rewrite(const QString& target) {
    std::vector<std::pair<QString, QVariant>> readable;
    for (const QString& k : settings_->allKeys()) {
        readable.emplace_back(k, settings_->value(k));
    }
    const QString clean = target + QStringLiteral(".clean");
    QFile::remove(clean);
    // Created first, so that the clean store is private from its first byte (QSettings
    // keeps an existing file's mode); when nothing could be read it stays empty.
    if (!createPrivate(clean)) {
        return false;
    }
    {
        QSettings out(clean, QSettings::IniFormat);
        for (const auto& [k, v] : readable) {
            out.setValue(k, v);
        }
        out.sync();
        if (out.status() != QSettings::NoError) {
            QFile::remove(clean);
            return false;
        }
    }
    if (std::rename(QFile::encodeName(clean).constData(), QFile::encodeName(target).constData()) !=
        0) {
        QFile::remove(clean);
        return false;
    }
    return true;
}

bool SettingsStore::commit() {
    ensureSettings();
    // A new store is created for the owner only; QSettings keeps that mode when it writes.
    const QString file = settings_->fileName();
    const bool created = !journal_.empty() && !QFileInfo::exists(file) &&
                         QDir().mkpath(QFileInfo(file).absolutePath()) && createPrivate(file);
    settings_->sync();
    if (settings_->status() == QSettings::NoError) {
        journal_.clear();
        rememberClean(settings_->fileName());
        return true;
    }
    if (created && QFileInfo(file).size() == 0) {
        QFile::remove(file);
    }
    problem_ = Problem::Unwritable;
    rollback();
    return false;
}

void SettingsStore::rollback() {
    for (auto it = journal_.rbegin(); it != journal_.rend(); ++it) {
        if (it->second) {
            settings_->setValue(it->first, *it->second);
        } else {
            settings_->remove(it->first);
        }
    }
    journal_.clear();
}

} // namespace kelvora::platform
