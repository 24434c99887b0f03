#pragma once

// Entries for the journal's benches: inputs drawn from `random` over the sliders' ranges, the
// result calculated, recorded at `msecs` (UTC). The sex is drawn too unless given.
#include "journal/store/JournalEntry.h"

#include <QDateTime>
#include <QTimeZone>

#include <optional>
#include <random>

inline kelvora::journal::Entry sampleEntry(std::mt19937& random, const QString& person,
                                           qint64 msecs,
                                           std::optional<kelvora::Sex> sex = std::nullopt) {
    kelvora::assessment::InputValues in;
    for (bool& a : in.answers) {
        a = random() % 2 == 1;
    }
    in.health = static_cast<int>(random() % 4);
    in.sex = sex ? *sex : (random() % 2 ? kelvora::Sex::Female : kelvora::Sex::Male);
    using kelvora::assessment::Input;
    in[Input::Age] = 5 + static_cast<int>(random() % 86);
    in[Input::BodyMass] = 40 + static_cast<int>(random() % 100);
    in[Input::Systolic] = 10 + static_cast<int>(random() % 8);
    in[Input::Diastolic] = 6 + static_cast<int>(random() % 5);
    in[Input::BreathHold] = 5 + static_cast<int>(random() % 100);
    in[Input::Balance] = 1 + static_cast<int>(random() % 100);
    return kelvora::journal::makeEntry(
        person, in, kelvora::Calculate(kelvora::assessment::assessmentInputs(in)),
        QDateTime::fromMSecsSinceEpoch(msecs, QTimeZone::utc()));
}
