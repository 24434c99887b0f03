#pragma once

// The kill tests' one move: let a driver process run into its work and kill it there.

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <random>

namespace kelvora::test {

// Reads the started driver's output until it has announced `steps` + 1 steps (each a line
// beginning with `marker`; when `steps` is 0 it does not wait at all), spins a random 0–8 ms
// more, so the kill lands anywhere inside a step (its write and sync included), kills it
// with SIGKILL and appends everything it printed to `output`. A driver that stops reporting
// fails the test; call it inside ASSERT_NO_FATAL_FAILURE.
inline void killWithinStep(QProcess& driver, const QByteArray& marker, int steps,
                           std::mt19937& random, QByteArray& output) {
    while (steps > 0 && output.count(marker) < steps + 1) {
        ASSERT_TRUE(driver.waitForReadyRead(20000)) << "the driver stopped reporting";
        output += driver.readAllStandardOutput();
    }
    const qint64 delayNs = static_cast<qint64>(random() % 8'000'000);
    QElapsedTimer spin;
    spin.start();
    while (spin.nsecsElapsed() < delayNs) {
    }
    ::kill(static_cast<pid_t>(driver.processId()), SIGKILL);
    ASSERT_TRUE(driver.waitForFinished(20000));
    output += driver.readAllStandardOutput();
}

} // namespace kelvora::test
