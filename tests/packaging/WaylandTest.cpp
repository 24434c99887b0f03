// The program on a Wayland desktop. run_under_weston.sh starts a headless Weston and runs
// this test inside it; the test runs the program's own start-up (Main) in this process,
// drives it from its event loop and starts the built program as a second instance.

#include "platform/art/Artwork.h"
#include "platform/Identity.h"
#include "platform/instance/SingleInstance.h"
#include "shell/Module1.h"
#include "support/TestKit.h"

#include <QApplication>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

QWidget* topLevel(const QString& name) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == name && w->isVisible()) {
            return w;
        }
    }
    return nullptr;
}

// What the running program showed, recorded from inside its event loop.
struct Seen {
    bool ran = false;
    QString platform;
    QString desktopFileName;
    bool windowIconIsProgramIcon = false;
    bool mainExposed = false;
    bool fixedSize = false;
    QSize mainSize;
    QSize surfaceSize;
    bool secondFinished = false;
    int secondExitCode = -1;
    QString secondOutput;
    bool secondReachedFirst = false;
    QString tokenAfterHandover;
    bool resultExposed = false;
};

Seen seen;

// Counts the activation requests the running instance receives: a second start hands over
// by sending one. The watch finds the instance's single-instance guard by the first event it
// gets (a connecting peer is one) and listens to it from then on. (Raising the window cannot
// be seen here: Weston 10 offers no xdg-activation, so no Wayland client can be brought
// forward on request; what can be seen is that the second start's activation token reaches
// this instance, where Qt would present it.)
class HandoverWatch : public QObject {
public:
    int requests = 0;

protected:
    bool eventFilter(QObject* watched, QEvent*) override {
        auto* guard = qobject_cast<kelvora::platform::SingleInstance*>(watched);
        if (guard && !guard_) {
            guard_ = guard;
            connect(guard, &kelvora::platform::SingleInstance::activationRequested, this,
                    [this] { ++requests; });
        }
        return false;
    }

private:
    kelvora::platform::SingleInstance* guard_ = nullptr;
};

// Presses "Рассчитать" and records whether the result window comes up on the compositor,
// then closes it with Escape.
void openResultWindow(QWidget* form) {
    kelvora::test::onNextModal(form, [](QWidget* result) {
        seen.resultExposed = result->objectName() == QStringLiteral("ResultForm") &&
                             QTest::qWaitForWindowExposed(result, 5000);
        QTest::keyClick(result, Qt::Key_Escape);
    });
    QTest::mouseClick(kelvora::test::child<QPushButton>(form, "Command1"), Qt::LeftButton);
}

void driveProgram() {
    seen.ran = true;
    seen.platform = QGuiApplication::platformName();
    seen.desktopFileName = QGuiApplication::desktopFileName();
    QWidget* form = topLevel(QStringLiteral("Form1"));
    if (!form) {
        QApplication::exit(1);
        return;
    }
    seen.mainExposed = QTest::qWaitForWindowExposed(form, 5000);
    seen.fixedSize = form->minimumSize() == form->maximumSize();
    seen.mainSize = form->size();
    seen.surfaceSize = form->windowHandle()->size();
    // The window and the desktop's icon theme show one drawing (the theme's files are
    // rendered from the same picture).
    const QImage programIcon =
        kelvora::platform::pictureIcon(kelvora::platform::Picture::Program).pixmap(32).toImage();
    seen.windowIconIsProgramIcon = form->windowIcon().pixmap(32).toImage() == programIcon &&
                                   QApplication::windowIcon().pixmap(32).toImage() == programIcon;

    // A second start hands over to this instance and ends by itself.
    HandoverWatch watch;
    qApp->installEventFilter(&watch);
    QProcess second;
    // As a launcher starts it: with an activation token, which it hands to this instance.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), QStringLiteral("kelvora-test-token"));
    second.setProcessEnvironment(env);
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(QStringLiteral(KELVORA_PROGRAM), {});
    // The event loop runs meanwhile: the second start waits for this instance's answer.
    seen.secondFinished =
        QTest::qWaitFor([&second] { return second.state() == QProcess::NotRunning; }, 15000);
    seen.secondExitCode = second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
    seen.secondOutput = QString::fromLocal8Bit(second.readAll());
    if (!seen.secondFinished) {
        second.kill();
        second.waitForFinished(5000);
    }
    seen.secondReachedFirst = QTest::qWaitFor([&watch] { return watch.requests == 1; }, 5000);
    qApp->removeEventFilter(&watch);
    // Weston cannot use it, so Qt leaves it in place for the next activation.
    seen.tokenAfterHandover = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");

    openResultWindow(form);
    form->close();
}

TEST(Wayland, ProgramStartsHandsOverAndOpensTheResultWindow) {
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"));
    qunsetenv("XDG_ACTIVATION_TOKEN");
    kelvora::shell::MainOptions options;
    // Drives the program from its own event loop once it runs.
    options.mainWindowShown = [](QWidget&) { QTimer::singleShot(0, driveProgram); };
    char name[] = "kelvora";
    char* argv[] = {name, nullptr};
    int argc = 1;
    const int status = kelvora::shell::Main(argc, argv, options);

    EXPECT_EQ(status, 0);
    ASSERT_TRUE(seen.ran);
    EXPECT_EQ(seen.platform, QStringLiteral("wayland"));
    EXPECT_EQ(seen.desktopFileName, QString::fromLatin1(kelvora::platform::kDesktopId));
    EXPECT_TRUE(seen.windowIconIsProgramIcon);
    EXPECT_TRUE(seen.mainExposed);
    EXPECT_TRUE(seen.fixedSize);
    // 10920 x 8430 twips at 96 DPI.
    EXPECT_EQ(seen.mainSize, QSize(728, 562));
    EXPECT_EQ(seen.surfaceSize, seen.mainSize);
    EXPECT_TRUE(seen.secondFinished);
    EXPECT_EQ(seen.secondExitCode, 0) << seen.secondOutput.toStdString();
    EXPECT_TRUE(seen.secondReachedFirst);
    EXPECT_EQ(seen.tokenAfterHandover, QStringLiteral("kelvora-test-token"));
    EXPECT_TRUE(seen.resultExposed);
}

} // namespace
