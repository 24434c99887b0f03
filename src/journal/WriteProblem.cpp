#include "journal/WriteProblem.h"

#include <QDir>
#include <QFileDevice>
#include <QFileInfo>
#include <QStorageInfo>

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
    // A full disk: the system said so, or what was to be written does not fit (the failed
    // write's partial file is gone by now, so the free space is what it was before).
    if (file.error() == QFileDevice::ResourceError ||
        (storage.isValid() && storage.bytesAvailable() >= 0 &&
         storage.bytesAvailable() < bytes + 4096)) {
        return QStringLiteral("На диске нет свободного места.");
    }
    return QStringLiteral("Ошибка записи на диск: %1.").arg(file.errorString());
}

} // namespace kelvora::journal
