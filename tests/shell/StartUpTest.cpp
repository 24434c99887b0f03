/*
 * Checks the program's start and its handling of keys and windows: the version text, Enter and Tab
 * on flat buttons, bringing a window forward, and whole processes started under a private runtime
 * folder. The window tests work on widgets inside this process, while the ProgramProcess tests run
 * the built program with an environment that SetUp prepares and a test may change before start().
 * Tests that send keys first wait for their window to become active, because focus follows the
 * active window.
 */
#include "ShellFixture.h"

#include "platform/look/FlatButton.h"
#include "shell/Module1.h"

#include <QDialog>
#include <QDir>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// The build's version settings are major.minor.patch.revision; the program shows major,
// minor and revision.
QString builtVersion() {
    const QStringList parts = QStringLiteral(KELVORA_PROJECT_VERSION).split(QLatin1Char('.'));
    EXPECT_EQ(parts.size(), 4) << KELVORA_PROJECT_VERSION;
    return parts.value(0) + QLatin1Char('.') + parts.value(1) + QLatin1Char('.') + parts.value(3);
}

TEST(VersionString, IsMajorMinorRevisionOfTheBuild) {
    EXPECT_EQ(kelvora::shell::VersionString(), builtVersion());
}

TEST_F(ShellTest, FlatButtonsKeepTheirPlaceInTheTabOrder) {
    auto* calculate = find<QPushButton>("Command1");
    auto* stopwatch = find<QPushButton>("Command2");
    EXPECT_TRUE(calculate->isFlat());
    EXPECT_TRUE(stopwatch->isFlat());

    // Tab walks onto both buttons.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    find("Combo1")->setFocus();
    bool reachedStopwatch = false;
    bool reachedCalculate = false;
    // Ten tabs bound the walk, so a button left out of the tab order ends in a failed expectation,
    // not an endless loop. The flags accumulate because either button may be reached first.
    for (int i = 0; i < 10 && !(reachedStopwatch && reachedCalculate); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reachedStopwatch |= QApplication::focusWidget() == stopwatch;
        reachedCalculate |= QApplication::focusWidget() == calculate;
    }
    EXPECT_TRUE(reachedStopwatch);
    EXPECT_TRUE(reachedCalculate);
}

// Enter and Return on a focused button press it, as Space does; a held key presses it once.
TEST(FlatButton, EnterPressesTheFocusedButton) {
    // A plain QWidget, not a dialog, so QPushButton's auto-default handling of Enter plays no part
    // in the result.
    QWidget window;
    auto* button = new QPushButton(QStringLiteral("Ok"), &window);
    auto* other = new QPushButton(QStringLiteral("Другая"), &window);
    other->move(0, 40);
    kelvora::platform::ApplyFlatStyle(button);
    kelvora::platform::ApplyFlatStyle(other);
    int presses = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++presses; });
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    button->setFocus();

    // pressesAfter is a running total, so the rows depend on their order: the held Return sends
    // two press events yet moves the count only from 2 to 3.
    const struct {
        Qt::Key key;
        bool autoRepeat;
        int pressesAfter;
    } steps[] = {{Qt::Key_Return, false, 1},
                 {Qt::Key_Enter, false, 2},
                 {Qt::Key_Return, true, 3}, // a held key: its repeats press nothing more
                 {Qt::Key_Space, false, 4}};
    for (const auto& step : steps) {
        if (step.key == Qt::Key_Space) {
            QTest::keyClick(button, step.key);
        } else {
            QTest::sendKeyEvent(QTest::KeyAction::Press, button, step.key, QString(),
                                Qt::NoModifier);
            if (step.autoRepeat) {
                // The last argument marks the event as an auto-repeat; it arrives between the
                // press and the release, as from a key held down.
                QKeyEvent repeat(QEvent::KeyPress, step.key, Qt::NoModifier, QString(), true);
                QApplication::sendEvent(button, &repeat);
            }
            QTest::sendKeyEvent(QTest::KeyAction::Release, button, step.key, QString(),
                                Qt::NoModifier);
        }
        EXPECT_EQ(presses, step.pressesAfter) << step.key;
    }

    // A disabled button stays unpressed.
    button->setEnabled(false);
    QTest::keyClick(button, Qt::Key_Return);
    EXPECT_EQ(presses, 4);
}

TEST_F(ShellTest, EnterOnTheFocusedCalculateButtonShowsTheResult) {
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    auto* calculate = find<QPushButton>("Command1");
    calculate->setFocus();
    QString shownTitle;
    // Set up before the key press, since a dialog with its own event loop would hold keyClick
    // until Escape closes it. If no dialog comes, the title stays empty and the comparison fails.
    kelvora::test::onNextModal(form.get(), [&](QWidget* modal) {
        shownTitle = modal->windowTitle();
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    QTest::keyClick(calculate, Qt::Key_Return);
    EXPECT_EQ(shownTitle, QStringLiteral("Результаты"));
}

TEST_F(ShellTest, BringForwardRestoresTheMainWindowAndPrefersTheModalOne) {
    form->showMinimized();
    kelvora::shell::BringForward(form.get());
    EXPECT_FALSE(form->isMinimized());

    QDialog modal(form.get());
    modal.setModal(true);
    // show() returns at once, unlike exec(), so BringForward can be called while the dialog is
    // open.
    modal.show();
    kelvora::shell::BringForward(form.get());
    EXPECT_TRUE(QTest::qWaitForWindowActive(&modal));
}

// The real program, started twice under one user's runtime folder.
class ProgramProcess : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(runtime.isValid());
        // The XDG rules want a runtime folder that only its owner can enter, mode 0700.
        QFile::setPermissions(runtime.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    // Runs after a failed assertion too, so a program left running by a test is ended before the
    // runtime folder is removed.
    void TearDown() override {
        for (QProcess* p : {&first, &second}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }
    // Hands over env as it stands at the call, so a test must make its changes first.
    void start(QProcess& p) {
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(KELVORA_PROGRAM), {});
        ASSERT_TRUE(p.waitForStarted(10000));
    }
    // QDir::System takes in sockets, which QDir::Files alone leaves out. Names that begin with a
    // dot are not counted.
    bool runtimeHoldsInstance() const {
        return !QDir(runtime.path())
                    .entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)
                    .isEmpty();
    }

    QTemporaryDir runtime;
    QProcessEnvironment env;
    QProcess first;
    QProcess second;
};

TEST_F(ProgramProcess, SecondStartEndsAndLeavesTheFirstRunning) {
    start(first);
    // Waits until the first process has left its mark in the folder; started sooner, the two would
    // race and either could come first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return runtimeHoldsInstance(); }, 10000));

    start(second);
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
}

// With no runtime folder to use the program runs unguarded, and the activation token it was
// started with goes nowhere: nothing is written in the folder it was started from, not even
// through a link another user could have planted there.
TEST_F(ProgramProcess, WithoutARuntimeFolderNothingIsWrittenWhereTheProgramStarted) {
    QTemporaryDir startedIn;
    QTemporaryDir elsewhere;
    ASSERT_TRUE(startedIn.isValid() && elsewhere.isValid());
    const QString victim = elsewhere.filePath(QStringLiteral("victim"));
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the victim's own data");
    }
    const QString planted = startedIn.filePath(QStringLiteral(".activation-token"));
    // A write to this name in the working folder would follow the link and change the victim file,
    // which the content check below would show.
    ASSERT_TRUE(QFile::link(victim, planted));
    // A runtime folder that cannot be made, below a plain file, nor Qt's fallback in the
    // temporary folder.
    QFile blocker(runtime.filePath(QStringLiteral("file")));
    // A path below a plain file cannot be created even by root, whom permission bits would not
    // stop.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), blocker.fileName() + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("TMPDIR"), blocker.fileName());
    env.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), QStringLiteral("kelvora-test-token"));
    first.setWorkingDirectory(startedIn.path());
    // readAll() reads one channel, so stderr is merged in to catch the message wherever it is
    // printed.
    first.setProcessChannelMode(QProcess::MergedChannels);
    start(first);
    QByteArray output;
    // Output is gathered across polls because the message may arrive in pieces. An early exit ends
    // the wait too, and the state check below then fails with the output shown.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            output += first.readAll();
            return first.state() != QProcess::Running ||
                   output.contains("without the single-instance lock");
        },
        10000));
    EXPECT_EQ(first.state(), QProcess::Running) << output.toStdString();

    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("the victim's own data"));
    // Hidden is needed to list the dot name at all; the link must still be the only entry.
    EXPECT_EQ(QDir(startedIn.path())
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{".activation-token"});
}

} // namespace
