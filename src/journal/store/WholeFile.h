#pragma once

#include <QByteArray>
#include <QString>

class QFileDevice;

namespace kelvora::journal {

// Writes `bytes` as the file `path`, whole or not at all, the user's alone (read and write
// for the owner only, whatever the file had before): into a new file beside it, which takes
// the name only once every byte is in it. Otherwise the file that was there stays as it was,
// nothing is left beside it, and the result is false with `problem` saying why in Russian
// (see writeProblem()).
bool writeWholeFile(const QString& path, const QByteArray& bytes, QString* problem = nullptr);

// Whether every byte written to the open `file` is in the file, which is `size` bytes long:
// its buffer flushed without an error, no error before, and the file that long. A QSaveFile
// is committed only after this: QSaveFile::commit() itself does not look at the flush of the
// last buffered bytes (in Qt 6.4 it puts a cut file in place when that flush fails).
bool allWritten(QFileDevice& file, qint64 size);

} // namespace kelvora::journal
