/*
 * Settles where the profile database lives and turns an older settings file into records for it.
 * The constructor hands the base class the path, the application id and legacyRecords as a
 * callback, so the old settings are read only if the callback is run. Both path functions consult
 * one process-wide folder override, which therefore has to be set before a ProfileFile is
 * constructed.
 */
#include "profiles/store/ProfileFile.h"

#include "platform/Identity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringDecoder>

#include <cstring>

namespace kelvora::profiles {

namespace {

constexpr char kFileName[] = "profiles.sqlite";

QString& folderOverride() {
    static QString folder;
    return folder;
}

QString legacyName() {
    return QString::fromLatin1(platform::kOrganisationName);
}

// No '\n' here, because the caller splits on it; '\r' counts, so a line ending in CRLF trims to
// its bare text.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

// Whether a settings file holds only what a settings file of ours holds: UTF-8 text whose
// lines are blank, comments, section headers or key = value pairs. Qt reads almost anything
// without complaint, so a file of other bytes is told apart here.
bool looksLikeSettings(const QByteArray& bytes) {
    // Binary content could still pass the line test below if its lines happened to hold a '='.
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
        // The empty case comes first, so the later tests always have a character to read. "[a]"
        // and "k=v" pass; a bare "abc" rejects the whole file.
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

} // namespace

ProfileFile::ProfileFile()
    : RecordStore(path(), kProfilesApplicationId, &ProfileFile::legacyRecords) {}

QString ProfileFile::path() {
    if (!folderOverride().isEmpty()) {
        return QDir(folderOverride()).filePath(QString::fromLatin1(kFileName));
    }
    // The generic location adds no organisation or application folder, so both are spelled out
    // below.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(data).filePath(legacyName() + QLatin1Char('/') +
                               QString::fromLatin1(platform::kApplicationTitle) + QLatin1Char('/') +
                               QString::fromLatin1(kFileName));
}

QString ProfileFile::legacyPath() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    QString folder = folderOverride();
    if (folder.isEmpty()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    }
    // Must name the file QSettings opens for an organisation without an application, since
    // legacyRecords checks this one but reads through QSettings.
    return QFileInfo(QDir(folder).filePath(legacyName() + QStringLiteral(".conf")))
        .absoluteFilePath();
#else
    return {};
#endif
}

void ProfileFile::useFolder(const QString& folder) {
    folderOverride() = folder;
    if (!folder.isEmpty()) {
        // Keeps the QSettings object in legacyRecords on the folder that legacyPath reports.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
    }
}

platform::RecordStore::Seed ProfileFile::legacyRecords() {
    Seed seed;
    const QString file = legacyPath();
    if (!file.isEmpty() && !QFileInfo::exists(file)) {
        return seed;
    }
    seed.source = file;
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, legacyName());
    // Otherwise allKeys would also list system-wide settings.
    settings.setFallbacksEnabled(false);
    for (const QString& path : settings.allKeys()) {
        const QVariant value = settings.value(path);
        // A value that is not text was never one of ours; it read as missing before, too.
        if (value.typeId() != QMetaType::QString) {
            continue;
        }
        // "A/B/C" becomes section "A\B" and key "C", matching the separator profileSection writes;
        // a path without a slash gets an empty section.
        const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
        QString section = cut < 0 ? QString() : path.left(cut);
        section.replace(QLatin1Char('/'), QLatin1Char('\\'));
        seed.records.append({section, path.mid(cut + 1), value.toString()});
    }
    // Records gathered so far stay in the seed even when this ends up false. Without a file path,
    // the QSettings status alone decides.
    bool whole = settings.status() == QSettings::NoError;
    if (whole && !file.isEmpty()) {
        QFile f(file);
        whole = f.open(QIODevice::ReadOnly) && looksLikeSettings(f.readAll());
    }
    seed.whole = whole;
    return seed;
}

} // namespace kelvora::profiles
