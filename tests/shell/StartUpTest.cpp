#include "ShellFixture.h"

#include "platform/FlatButton.h"
#include "shell/Module1.h"

#include <QDialog>
#include <QDir>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

TEST(VersionString, IsMajorMinorRevision) {
    EXPECT_EQ(kelvora::shell::VersionString(), QStringLiteral("2.2.80"));
}

TEST_F(ShellTest, FlatButtonsKeepTheirPlaceInTheTabOrder) {
    auto* calculate = find<QPushButton>("Command1");
    auto* stopwatch = find<QPushButton>("Command2");
    EXPECT_TRUE(calculate->isFlat());
    EXPECT_TRUE(stopwatch->isFlat());
    EXPECT_EQ(calculate->focusPolicy(), Qt::StrongFocus);

    QPushButton plain(QStringLiteral("Ok"));
    plain.setFocusPolicy(Qt::TabFocus);
    kelvora::platform::ApplyFlatStyle(&plain);
    EXPECT_TRUE(plain.isFlat());
    EXPECT_EQ(plain.focusPolicy(), Qt::TabFocus);

    // Tab walks onto both buttons.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    find("Combo1")->setFocus();
    bool reachedStopwatch = false;
    bool reachedCalculate = false;
    for (int i = 0; i < 10 && !(reachedStopwatch && reachedCalculate); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reachedStopwatch |= QApplication::focusWidget() == stopwatch;
        reachedCalculate |= QApplication::focusWidget() == calculate;
    }
    EXPECT_TRUE(reachedStopwatch);
    EXPECT_TRUE(reachedCalculate);
}

TEST_F(ShellTest, BringForwardRestoresTheMainWindowAndPrefersTheModalOne) {
    form->showMinimized();
    kelvora::shell::BringForward(form.get());
    EXPECT_FALSE(form->isMinimized());

    QDialog modal(form.get());
    modal.setModal(true);
    modal.show();
    kelvora::shell::BringForward(form.get());
    EXPECT_TRUE(QTest::qWaitForWindowActive(&modal));
}

// The real program, started twice under one user's runtime folder.
class ProgramProcess : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(runtime.isValid());
        QFile::setPermissions(runtime.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    void TearDown() override {
        for (QProcess* p : {&first, &second}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }
    void start(QProcess& p) {
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(KELVORA_PROGRAM), {});
        ASSERT_TRUE(p.waitForStarted(10000));
    }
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return runtimeHoldsInstance(); }, 10000));

    start(second);
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
}

} // namespace
