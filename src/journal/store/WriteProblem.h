#pragma once

#include <QString>

class QFileDevice;

namespace kelvora::journal {

// Why writing the file `path` failed, as one Russian sentence the user can act on: the
// folder is missing or may not be written to, the disk is read-only or full, the file would be
// larger than the system lets the program make one, or else the system's own description. `file` is
// the device that failed (its error and description); `bytes` is how much was to be written (0 when
// not known).
QString writeProblem(const QString& path, const QFileDevice& file, qint64 bytes = 0);

} // namespace kelvora::journal
