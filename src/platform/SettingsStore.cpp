#include "platform/SettingsStore.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QStringDecoder>

#include <cstdio>
#include <cstring>

namespace kelvora::platform {

namespace {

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

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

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
    c.damaged = !looksLikeIni(f.readAll());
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

} // namespace

SettingsStore::SettingsStore(const QString& applicationName) : applicationName_(applicationName) {
    open();
}

SettingsStore::~SettingsStore() = default;

void SettingsStore::useFolder(const QString& folder) {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
}

void SettingsStore::open() {
    settings_.reset(); // one object per file at a time
    settings_ = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                            applicationName_);
    settings_->setFallbacksEnabled(false);
    const FileCheck c = checkFile(settings_->fileName());
    damaged_ = c.damaged || settings_->status() == QSettings::FormatError;
    unreadable_ = c.unreadable;
}

QString SettingsStore::fileName() const {
    return settings_->fileName();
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

// A writer killed between creating the store's lock file and writing its owner into it
// leaves a lock that Qt would wait on for half a minute before it counts as stale. Only one
// instance of the program runs, so a lock without an owner is such a leftover.
void clearOwnerlessLock(const QString& file) {
    const QString lockPath = file + QStringLiteral(".lock");
    if (!QFileInfo::exists(lockPath)) {
        return;
    }
    QLockFile lock(lockPath);
    qint64 pid = 0;
    QString host;
    QString application;
    if (!lock.getLockInfo(&pid, &host, &application)) {
        QFile::remove(lockPath);
    }
}

} // namespace

bool SettingsStore::begin() {
    journal_.clear();
    problem_ = Problem::None;
    open(); // a fresh object: its status tells about this change only
    clearOwnerlessLock(settings_->fileName());
    if (unreadable_) {
        problem_ = Problem::Unwritable;
        return false;
    }
    if (damaged_ && !keepDamagedFile()) {
        problem_ = Problem::Damaged;
        return false;
    }
    return true;
}

// Copies the damaged file aside, then replaces it by a clean file holding what could be
// read from it.
bool SettingsStore::keepDamagedFile() {
    const QString file = settings_->fileName();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString copy = file + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; QFileInfo::exists(copy); ++n) {
        copy = file + QStringLiteral(".damaged-") + stamp + QLatin1Char('-') + QString::number(n);
    }
    if (!QFile::copy(file, copy)) {
        return false;
    }
    damagedCopy_ = copy;

    std::vector<std::pair<QString, QVariant>> readable;
    for (const QString& k : settings_->allKeys()) {
        readable.emplace_back(k, settings_->value(k));
    }
    const QString clean = file + QStringLiteral(".clean");
    QFile::remove(clean);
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
    QFile empty(clean); // nothing could be read: the clean store is empty
    if (!empty.exists() && !empty.open(QIODevice::WriteOnly)) {
        return false;
    }
    empty.close();
    if (std::rename(QFile::encodeName(clean).constData(), QFile::encodeName(file).constData()) !=
        0) {
        QFile::remove(clean);
        return false;
    }
    open();
    return !damaged_ && !unreadable_;
}

bool SettingsStore::commit() {
    settings_->sync();
    if (settings_->status() == QSettings::NoError) {
        journal_.clear();
        rememberClean(settings_->fileName());
        return true;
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
