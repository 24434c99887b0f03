#pragma once

#include "journal/store/JournalEntry.h"

#include <QStringList>

#include <random>

// One entry as one line of text (everything but the id), so that the crash driver can tell
// the test what it stored and the test can compare it with what the journal holds.
inline QString entryLine(const kelvora::journal::Entry& e) {
    QString answers;
    for (bool a : e.inputs.answers) {
        answers += a ? QLatin1Char('1') : QLatin1Char('0');
    }
    QStringList sliders;
    for (int v : e.inputs.sliders) {
        sliders << QString::number(v);
    }
    QString conclusion = e.conclusion;
    conclusion.replace(QLatin1String("\r\n"), QLatin1String("\\r\\n"));
    return QStringList{e.person,
                       QString::number(e.takenUtc.toMSecsSinceEpoch()),
                       QString::number(e.utcOffsetSeconds),
                       e.inputs.sex == kelvora::Sex::Female ? QStringLiteral("F")
                                                            : QStringLiteral("M"),
                       sliders.join(QLatin1Char(',')),
                       answers,
                       QString::number(e.inputs.health),
                       QString::number(e.calendarAge),
                       QString::number(e.dueAge.raw()),
                       QString::number(e.biologicalAge.raw()),
                       QString::number(e.difference.raw()),
                       QString::number(e.grade),
                       QString::number(e.score),
                       conclusion,
                       e.version}
        .join(QLatin1Char('\t'));
}

// Inputs varied by a random source, inside the ranges the main window produces.
inline kelvora::assessment::InputValues randomInputs(std::mt19937& random) {
    const auto pick = [&random](int lo, int hi) {
        return lo + static_cast<int>(random() % static_cast<unsigned>(hi - lo + 1));
    };
    kelvora::assessment::InputValues v;
    for (bool& a : v.answers) {
        a = pick(0, 1) == 1;
    }
    v.health = pick(-1, 3);
    v.sex = pick(0, 1) == 1 ? kelvora::Sex::Female : kelvora::Sex::Male;
    using kelvora::assessment::Input;
    v[Input::Age] = pick(5, 90);
    v[Input::BodyMass] = pick(10, 200);
    v[Input::Systolic] = pick(4, 36);
    v[Input::Diastolic] = pick(4, 24);
    v[Input::BreathHold] = pick(5, 300);
    v[Input::Balance] = pick(1, 300);
    return v;
}
