#include "platform/SettingsStore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QPointer>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QStringDecoder>

#include <cstdio>
#include <cstring>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace kelvora::platform {

namespace {

using namespace std::chrono_literals;

// The store holds health data: its file, the copies of a damaged one and the file that
// replaces a damaged one are for the user's eyes only.
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// At most this many copies of damaged store files are kept; the oldest go first.
constexpr int kKeptDamagedCopies = 3;

// A store lock whose writer cannot be told from its content counts as left over once it is
// this old. Qt checks with the system that no live writer holds it before removing it.
constexpr int kStaleLockMs = 2000;

// How long a change waits for the store by default: enough for another copy's change and
// for taking over a lock left by a writer that was killed.
constexpr std::chrono::milliseconds kDefaultLockWait = 4s;

std::chrono::milliseconds& chosenLockWait() {
    static std::chrono::milliseconds wait = kDefaultLockWait;
    return wait;
}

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

// What a file is, as far as its directory entry tells: every save puts a new file (a new
// inode) in the store's place, so two saves of the same size within one second, which a
// file system that keeps whole seconds shows with the same time, are still told apart.
struct FileState {
    bool exists = false;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;
    qint64 modifiedNs = 0; // as the system keeps it
    QDateTime modified;    // as Qt compares it: to the millisecond

    bool operator==(const FileState&) const = default;
};

FileState stateOf(const QString& file) {
    FileState s;
#ifdef Q_OS_UNIX
    struct stat info {};
    if (::stat(QFile::encodeName(file).constData(), &info) != 0) {
        return s;
    }
    s.exists = true;
    s.device = static_cast<quint64>(info.st_dev);
    s.inode = static_cast<quint64>(info.st_ino);
    s.size = static_cast<qint64>(info.st_size);
    s.modifiedNs = static_cast<qint64>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    s.modified = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(info.st_mtim.tv_sec) * 1000 +
                                                info.st_mtim.tv_nsec / 1'000'000);
#else
    const QFileInfo info(file);
    if (!info.exists()) {
        return s;
    }
    s.exists = true;
    s.size = info.size();
    s.modified = info.lastModified();
    s.modifiedNs = s.modified.toMSecsSinceEpoch() * 1'000'000;
#endif
    return s;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

// Whether a store file holds only what an INI store writes: UTF-8 text whose lines are
// blank, comments, section headers or key = value pairs. Qt reads almost anything without
// complaint, so a file of other bytes is told apart here.
bool looksLikeIni(const QByteArray& bytes) {
    if (bytes.contains('\0')) {
        return false;
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    (void)utf8.decode(bytes);
    if (utf8.hasError()) {
        return false;
    }
    const char* p = bytes.constData();
    const char* const end = p + bytes.size();
    while (p < end) {
        const char* eol = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
        if (!eol) {
            eol = end;
        }
        const char* first = p;
        const char* last = eol;
        while (first < last && isSpace(*first)) {
            ++first;
        }
        while (last > first && isSpace(last[-1])) {
            --last;
        }
        const bool fine = first == last || *first == ';' || *first == '#' ||
                          (*first == '[' && last[-1] == ']') ||
                          std::memchr(first, '=', std::size_t(last - first)) != nullptr;
        if (!fine) {
            return false;
        }
        p = eol + 1;
    }
    return true;
}

// The file's check, kept for the file as it was when it was looked at, as the store is
// opened once per command.
struct FileCheck {
    QString file;
    FileState state;
    bool damaged = false;
    bool unreadable = false;
};

FileCheck& lastCheck() {
    static FileCheck last;
    return last;
}

FileCheck checkFile(const QString& file) {
    FileCheck& last = lastCheck();
    FileCheck c;
    c.file = file;
    c.state = stateOf(file);
    if (!c.state.exists) {
        return c;
    }
    if (last.file == c.file && last.state == c.state) {
        return last;
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        c.unreadable = true;
        return c;
    }
    c.damaged = !looksLikeIni(f.readAll());
    last = c;
    return c;
}

// The store has just written the file itself: no need to look at it again.
void rememberClean(const QString& file, const FileState& state) {
    FileCheck& last = lastCheck();
    last = FileCheck{};
    if (state.exists) {
        last.file = file;
        last.state = state;
    }
}

// Qt parses a store's file again for every new QSettings object on it unless another object
// on the same file is alive: it keeps a parsed file only while one uses it, or in a small
// cache that a store of a thousand profiles does not fit. One object on the store's file
// therefore stays open for as long as the application runs; later objects share its parse
// while the file's size and time are unchanged, and read the file again once they change
// (whoever changed it). It never writes: it holds no changes of its own.
void keepParsed(const QString& applicationName, const QString& file) {
    static QPointer<QSettings> kept;
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || (kept && kept->fileName() == file)) {
        return;
    }
    delete kept;
    kept = new QSettings(QSettings::NativeFormat, QSettings::UserScope, applicationName, QString(),
                         app);
}

// Qt reports a file it cannot parse only to the object that parsed it; a later object that
// shares the parse is told through the file's check.
void rememberFormatError(const QString& file) {
    FileCheck& last = lastCheck();
    if (last.file == file) {
        last.damaged = true;
    }
}

// The store's file as Qt's shared parse of it last read or wrote it (file empty: not known).
struct Seen {
    QString file;
    FileState state;
};

Seen& seen() {
    static Seen s;
    return s;
}

// How many changes of this process are between begin() and their end. While one is, Qt's
// shared parse holds its changes, and only its commit may write them.
int& openChanges() {
    static int open = 0;
    return open;
}

// The files Qt has parsed in this process: a parse of one of them may be kept after its
// objects are gone.
QSet<QString>& everOpened() {
    static QSet<QString> files;
    return files;
}

// The folder useFolder() chose, empty for the user's configuration folder.
QString& chosenFolder() {
    static QString folder;
    return folder;
}

// The file Qt keeps the store of `applicationName` in, or nothing where the store is not a
// file of that name (the registry on Windows, property lists on Apple systems).
QString expectedFile(const QString& applicationName) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    QString folder = chosenFolder();
    if (folder.isEmpty()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    }
    return QFileInfo(folder + QLatin1Char('/') + applicationName + QStringLiteral(".conf"))
        .absoluteFilePath();
#else
    Q_UNUSED(applicationName);
    return {};
#endif
}

// Sets the file's modification time a second before `modified`.
bool moveTimeBack(const QString& file, const QDateTime& modified) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) &&
           f.setFileTime(modified.addSecs(-1), QFileDevice::FileModificationTime);
}

} // namespace

SettingsStore::SettingsStore(const QString& applicationName) : applicationName_(applicationName) {
    open();
}

SettingsStore::~SettingsStore() {
    if (changing_) {
        --openChanges();
    }
}

void SettingsStore::useFolder(const QString& folder) {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
    chosenFolder() = folder;
}

std::chrono::milliseconds SettingsStore::lockWait() {
    return chosenLockWait();
}

void SettingsStore::useLockWait(std::chrono::milliseconds wait) {
    chosenLockWait() = wait < 0ms ? kDefaultLockWait : wait;
}

void SettingsStore::open() {
    settings_.reset(); // one object per file at a time
    const QString expected = expectedFile(applicationName_);
    const bool firstLook = !expected.isEmpty() && seen().file != expected;
    const FileState beforeOpen = firstLook ? stateOf(expected) : FileState{};
    settings_ = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                            applicationName_);
    settings_->setFallbacksEnabled(false);
    const QString file = settings_->fileName();
    if (firstLook && file == expected && !everOpened().contains(file)) {
        // Qt's first parse of the file was read just now: when the file stayed the same
        // meanwhile, that is the file the parse holds.
        seen() = stateOf(file) == beforeOpen ? Seen{file, beforeOpen} : Seen{};
    }
    everOpened().insert(file);
    caughtUp_ = catchUp();
    const FileCheck c = checkFile(file);
    const bool formatError = settings_->status() == QSettings::FormatError;
    if (formatError) {
        rememberFormatError(file);
    }
    damaged_ = c.damaged || formatError;
    unreadable_ = c.unreadable;
    keepParsed(applicationName_, file);
}

// Qt reads the store's file again when its size or time differ from those Qt noted when it
// last read or wrote it. Another writer's save often keeps the size (a profile saved again),
// and on a file system that keeps whole seconds two saves within one second keep the time
// too: Qt would go on with its old parse, and the next change here would write over the
// other writer's change. So the store notes the file as Qt last saw it, device and inode
// included, and when the file is another one of the same size and time, it moves the file's
// time back by a second, so that Qt reads it again.
bool SettingsStore::catchUp() {
    if (openChanges() > 0) {
        return true; // a change of this process holds the parse; it caught up as it began
    }
    const QString file = settings_->fileName();
    FileState now = stateOf(file);
    Seen& s = seen();
    if (s.file == file && s.state == now) {
        return true;
    }
    const bool qtWouldMissIt =
        s.file != file || (now.size == s.state.size && now.modified == s.state.modified);
    if (now.exists && qtWouldMissIt) {
        if (!moveTimeBack(file, now.modified)) {
            s = Seen{};
            return false;
        }
        now = stateOf(file);
    }
    settings_->sync(); // holds no changes: only reads
    // Noted only when the file stayed the same meanwhile; otherwise the next look reads it
    // again.
    s = stateOf(file) == now ? Seen{file, now} : Seen{};
    return true;
}

QString SettingsStore::fileName() const {
    return settings_->fileName();
}

QString SettingsStore::lockFileName() const {
    // Qt's own lock of the file is "<file>.lock", which it takes while it writes the file;
    // the store's lock spans a whole change, Qt's write included, so it has a name of its own.
#ifdef Q_OS_WIN
    // The store is the registry: its lock lies in the user's configuration folder.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QLatin1Char('/') + applicationName_ + QStringLiteral(".change.lock");
#else
    return settings_->fileName() + QStringLiteral(".change.lock");
#endif
}

QString SettingsStore::GetSetting(const QString& section, const QString& key,
                                  const QString& defaultValue) const {
    const QVariant v = settings_->value(keyPath(section, key));
    if (!v.isValid() || v.typeId() != QMetaType::QString) {
        return defaultValue;
    }
    return v.toString();
}

QStringList SettingsStore::keys(const QString& section) const {
    settings_->beginGroup(path(section));
    QStringList k = settings_->childKeys();
    settings_->endGroup();
    return k;
}

QHash<QString, QString> SettingsStore::values(const QString& section) const {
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
    const QVariant old = settings_->value(key);
    journal_.emplace_back(key, old.isValid() ? std::optional<QVariant>(old) : std::nullopt);
}

void SettingsStore::SaveSetting(const QString& section, const QString& key, const QString& value) {
    const QString k = keyPath(section, key);
    record(k);
    settings_->setValue(k, value);
}

void SettingsStore::DeleteSetting(const QString& section, const QString& key) {
    const QString k = keyPath(section, key);
    if (!settings_->contains(k)) {
        return;
    }
    record(k);
    settings_->remove(k);
}

void SettingsStore::DeleteSection(const QString& section) {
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

// Waits for Qt's own lock of the file, which Qt takes while it writes the file, to be free,
// and leaves it free: the store's own lock keeps every copy of the program away meanwhile,
// so Qt then takes it at once. A writer killed between creating that lock file and writing
// its owner into it leaves a lock that Qt would wait on for half a minute before it counts
// as stale; the probe takes such a lock over after a short while, but never one a live
// writer holds (Qt's check is gated by the system's file lock). LockFailedError when a live
// writer held it for all of `wait`.
QLockFile::LockError waitForQtLock(const QString& file, std::chrono::milliseconds wait) {
    const QString lockPath = file + QStringLiteral(".lock");
    if (!QFileInfo::exists(lockPath)) {
        return QLockFile::NoError;
    }
    QLockFile probe(lockPath);
    probe.setStaleLockTime(kStaleLockMs);
    if (!probe.tryLock(wait)) {
        return probe.error();
    }
    probe.unlock();
    return QLockFile::NoError;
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
    endChange(); // one begun before and never committed
    // One change at a time across every copy of the program; a lock left by a writer that
    // was killed is taken over (see qtLockFree), one a live writer holds is waited for.
    QDir().mkpath(QFileInfo(lockFileName()).absolutePath()); // a first save makes the folder
    auto lock = std::make_unique<QLockFile>(lockFileName());
    lock->setStaleLockTime(kStaleLockMs);
    const QLockFile::LockError locked = lock->tryLock(lockWait())
                                            ? waitForQtLock(settings_->fileName(), lockWait())
                                            : lock->error();
    if (locked != QLockFile::NoError) {
        // Held by a live writer all along, or not to be made at all (a read-only folder, a
        // full disk).
        problem_ = locked == QLockFile::LockFailedError ? Problem::Busy : Problem::Unwritable;
        return false;
    }
    lock_ = std::move(lock);
    open(); // a fresh object, up to date with the file: its status tells about this change only
    // A file that Qt could not be made to read again (its time could not be set) is not
    // written over: the other writer's change would be lost.
    if (!caughtUp_ || unreadable_) {
        problem_ = Problem::Unwritable;
        endChange();
        return false;
    }
    if (damaged_ && !keepDamagedFile()) {
        endChange();
        return false;
    }
    changing_ = true;
    ++openChanges();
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
    open();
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
    // A new store is created for the owner only; QSettings keeps that mode when it writes.
    const QString file = settings_->fileName();
    const bool created = !journal_.empty() && !QFileInfo::exists(file) &&
                         QDir().mkpath(QFileInfo(file).absolutePath()) && createPrivate(file);
    settings_->sync();
    const bool written = settings_->status() == QSettings::NoError;
    if (written) {
        journal_.clear();
        // Still under the store's lock: the file is the one Qt has just written.
        const FileState state = stateOf(file);
        rememberClean(file, state);
        seen() = Seen{file, state};
    } else {
        if (created && QFileInfo(file).size() == 0) {
            QFile::remove(file);
        }
        problem_ = Problem::Unwritable;
        rollback();
    }
    endChange();
    return written;
}

void SettingsStore::endChange() {
    if (changing_) {
        changing_ = false;
        --openChanges();
    }
    lock_.reset();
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
