#include "journal/store/WriteProblem.h"

#include <QDir>
#include <QFileDevice>
#include <QFileInfo>
#include <QStorageInfo>

#include <sys/resource.h>

namespace kelvora::journal {

QString writeProblem(const QString& path, const QFileDevice& file, qint64 bytes) {
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    const QString shownFolder = QDir::toNativeSeparators(folder);
    if (!QFileInfo(folder).isDir()) {
        return QStringLiteral("Папки «%1» нет.").arg(shownFolder);
    }
    const QStorageInfo storage(folder);
    if (storage.isValid() && storage.isReadOnly()) {
        return QStringLiteral("Диск с папкой «%1» доступен только для чтения.").arg(shownFolder);
    }
    if (info.exists() && !info.isWritable()) {
        return QStringLiteral("Нет прав на запись в файл «%1».")
            .arg(QDir::toNativeSeparators(info.absoluteFilePath()));
    }
    if (!QFileInfo(folder).isWritable()) {
        return QStringLiteral("Нет прав на запись в папку «%1».").arg(shownFolder);
    }
    // A full disk, as the system said.
    if (file.error() == QFileDevice::ResourceError) {
        return QStringLiteral("На диске нет свободного места.");
    }
    // Larger than the system lets this program make a file (`ulimit -f`); past that, a write
    // fails with no cause Qt names.
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<rlim_t>(bytes) > limit.rlim_cur) {
        return QStringLiteral(
            "Файл больше предела размера файлов, заданного программе (ulimit -f).");
    }
    // What was to be written does not fit.
    if (storage.isValid() && storage.bytesAvailable() >= 0 &&
        storage.bytesAvailable() < bytes + 4096) {
        return QStringLiteral("На диске нет свободного места.");
    }
    return QStringLiteral("Ошибка записи на диск: %1.").arg(file.errorString());
}

} // namespace kelvora::journal
