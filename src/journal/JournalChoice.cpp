/*
 * Settles which journal location applies by asking the run's own choice first, then the settings,
 * then falling back to a default-constructed location. keep() updates the same two sources that
 * current() reads.
 */
#include "journal/JournalChoice.h"

#include "journal/JournalSettings.h"

#include <QSettings>

#include <memory>

namespace kelvora::journal {

namespace {

const QString kKey = QStringLiteral("Location");

std::unique_ptr<QSettings> settings() {
    return JournalSettings::open(QStringLiteral("Journal"));
}

} // namespace

JournalLocation JournalChoice::current() {
    if (JournalLocation::wasChosen()) {
        return JournalLocation::chosen();
    }
    return kept().value_or(JournalLocation());
}

std::optional<JournalLocation> JournalChoice::kept() {
    const QString text = settings()->value(kKey).toString();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    const JournalLocation location = JournalLocation::parse(text);
    // Text that does not parse counts as no choice, so current() falls back to the default.
    return location.isValid() ? std::optional(location) : std::nullopt;
}

bool JournalChoice::keep(const JournalLocation& location) {
    // Chosen in the window, it is this run's journal from now on, `--journal` or not.
    if (JournalLocation::wasChosen()) {
        JournalLocation::choose(location);
    }
    const std::unique_ptr<QSettings> s = settings();
    // The default is stored as a missing key, which kept() reads as no choice.
    if (location == JournalLocation()) {
        s->remove(kKey);
    } else {
        s->setValue(kKey, location.text());
    }
    // Writes now, so that status() reflects this change.
    s->sync();
    return s->status() == QSettings::NoError;
}

} // namespace kelvora::journal
