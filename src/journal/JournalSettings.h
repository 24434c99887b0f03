#pragma once

#include <QString>

#include <memory>

class QSettings;

namespace kelvora::journal {

// The journal window's settings (the report's signers, the journal chosen): the program's own
// settings file, never the organisation's, where older versions kept the profiles.
class JournalSettings {
public:
    // The settings, opened in `group`.
    static std::unique_ptr<QSettings> open(const QString& group);

    // For tests: the settings in the INI file at `path` instead (an empty path restores the
    // user's settings).
    static void useFile(const QString& path);
};

} // namespace kelvora::journal
