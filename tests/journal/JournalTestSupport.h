#pragma once

#include "journal/TrendChart.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

// Runs one of poppler's tools and returns what it printed; fails the test when it cannot.
inline QString runTool(const QString& tool, const QStringList& arguments) {
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        ADD_FAILURE() << tool.toStdString()
                      << " failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// `count` points a week apart from 1 March 2026, 10:00 at UTC+3, with ages that drift.
inline QList<kelvora::journal::TrendPoint> weeklyPoints(int count) {
    QList<kelvora::journal::TrendPoint> points;
    const QDateTime start(QDate(2026, 3, 1), QTime(10, 0), QTimeZone(3 * 3600));
    for (int i = 0; i < count; ++i) {
        kelvora::journal::TrendPoint t;
        t.when = start.addDays(7LL * i);
        t.calendar = 40 + i / 52.0;
        t.due = 38 + i / 60.0 + std::sin(i * 0.7);
        t.biological = 45 - i / 80.0 + 3 * std::sin(i * 0.31);
        points.append(t);
    }
    return points;
}
