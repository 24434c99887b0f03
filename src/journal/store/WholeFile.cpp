#include "journal/store/WholeFile.h"

#include "journal/store/WriteProblem.h"

#include <QSaveFile>

namespace kelvora::journal {

bool allWritten(QFileDevice& file, qint64 size) {
    return file.flush() && file.error() == QFileDevice::NoError && file.pos() == size &&
           file.size() == size;
}

bool writeWholeFile(const QString& path, const QByteArray& bytes, QString* problem) {
    QSaveFile file(path);
    // Unbuffered, each write reaches the file at once: a write the disk cuts short returns
    // what it wrote, and the next one fails with the cause (a full disk is a ResourceError).
    bool ok = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) &&
              file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    for (qint64 done = 0; ok && done < bytes.size();) {
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        ok = written > 0;
        done += ok ? written : 0;
    }
    if (ok && allWritten(file, bytes.size()) && file.commit()) {
        return true;
    }
    if (problem) {
        *problem = writeProblem(path, file, bytes.size());
    }
    // The new file goes with `file`.
    file.cancelWriting();
    return false;
}

} // namespace kelvora::journal
