/*
 * Opens a settings group in the user's own store, or in the INI file last given to useFile, which
 * affects only later calls to open.
 */
#include "journal/JournalSettings.h"

#include "platform/Identity.h"

#include <QSettings>

namespace kelvora::journal {

namespace {

QString& fileOverride() {
    static QString path;
    return path;
}

} // namespace

std::unique_ptr<QSettings> JournalSettings::open(const QString& group) {
    std::unique_ptr<QSettings> s =
        fileOverride().isEmpty()
            ? std::make_unique<QSettings>(QString::fromLatin1(platform::kOrganisationName),
                                          QString::fromLatin1(platform::kApplicationTitle))
            : std::make_unique<QSettings>(fileOverride(), QSettings::IniFormat);
    // Otherwise a key missing here would be looked up in the organisation-wide and system-wide
    // settings.
    s->setFallbacksEnabled(false);
    s->beginGroup(group);
    return s;
}

void JournalSettings::useFile(const QString& path) {
    fileOverride() = path;
}

} // namespace kelvora::journal
