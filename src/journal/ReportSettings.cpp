#include "journal/ReportSettings.h"

#include "platform/Identity.h"

#include <QSettings>

#include <memory>

namespace kelvora::journal {

namespace {

QString& fileOverride() {
    static QString path;
    return path;
}

std::unique_ptr<QSettings> settings() {
    std::unique_ptr<QSettings> s =
        fileOverride().isEmpty()
            ? std::make_unique<QSettings>(QString::fromLatin1(platform::kOrganisationName),
                                          QString::fromLatin1(platform::kApplicationTitle))
            : std::make_unique<QSettings>(fileOverride(), QSettings::IniFormat);
    // Only the program's own file: never the organisation's, where older versions kept the
    // profiles.
    s->setFallbacksEnabled(false);
    s->beginGroup(QStringLiteral("Report"));
    return s;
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
        if (value.isEmpty()) {
            s->remove(key);
        } else {
            s->setValue(key, value);
        }
    };
    keep(QStringLiteral("Clinic"), signing.clinic);
    keep(QStringLiteral("Doctor"), signing.doctor);
    s->sync();
    return s->status() == QSettings::NoError;
}

void ReportSettings::useFile(const QString& path) {
    fileOverride() = path;
}

} // namespace kelvora::journal
