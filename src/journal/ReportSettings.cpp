/*
 * Reads and writes the two signing texts, each call opening its own settings object and closing it
 * on return.
 */
#include "journal/ReportSettings.h"

#include "journal/JournalSettings.h"

#include <QSettings>

#include <memory>

namespace kelvora::journal {

namespace {

std::unique_ptr<QSettings> settings() {
    return JournalSettings::open(QStringLiteral("Report"));
}

} // namespace

ReportSigning ReportSettings::load() {
    const std::unique_ptr<QSettings> s = settings();
    return {s->value(QStringLiteral("Clinic")).toString(),
            s->value(QStringLiteral("Doctor")).toString()};
}

bool ReportSettings::save(const ReportSigning& signing) {
    const std::unique_ptr<QSettings> s = settings();
    const auto keep = [&s](const QString& key, const QString& text) {
        const QString value = text.trimmed();
        // A text of blanks only trims to nothing, so its key is removed and load() then gets an
        // empty string for it.
        if (value.isEmpty()) {
            s->remove(key);
        } else {
            s->setValue(key, value);
        }
    };
    keep(QStringLiteral("Clinic"), signing.clinic);
    keep(QStringLiteral("Doctor"), signing.doctor);
    // The changes are flushed here so that status() can report a failed write.
    s->sync();
    return s->status() == QSettings::NoError;
}

} // namespace kelvora::journal
