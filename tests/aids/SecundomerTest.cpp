#include "AidsFixture.h"

#include "aids/Clock.h"
#include "aids/Secundomer.h"

#include <QEventLoop>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <memory>
#include <numeric>
#include <optional>
#include <vector>

namespace {

using kelvora::aids::Secundomer;
using kelvora::aids::StopwatchTag;

class FakeClock : public kelvora::aids::Clock {
public:
    std::int64_t nowMs() const override { return now; }
    std::int64_t now = 1'000'000;
};

// The steady clock, moved on by the test when it likes: as if the machine had stood still
// for that long while the stopwatch ran.
class ShiftedClock : public kelvora::aids::Clock {
public:
    std::int64_t nowMs() const override { return kelvora::aids::Clock::steady().nowMs() + shift; }
    std::int64_t shift = 0;
};

class StopwatchTest : public AidsTest {
protected:
    Secundomer& open(StopwatchTag tag) {
        stopwatch = std::make_unique<Secundomer>(tag, nullptr, clock);
        // The tests tick the handlers themselves: the real timers run (and are checked) but
        // their timeouts are held back, so a slow moment of the machine changes nothing.
        for (const char* name : {"Timer1", "Timer2", "Timer3"}) {
            timer(name)->blockSignals(true);
        }
        stopwatch->show();
        return *stopwatch;
    }
    // With its real timers firing in Qt's own order, over `over`.
    Secundomer& openRunning(StopwatchTag tag, const kelvora::aids::Clock& over) {
        stopwatch = std::make_unique<Secundomer>(tag, nullptr, over);
        stopwatch->show();
        stopwatch->activateWindow();
        return *stopwatch;
    }
    template <typename W = QWidget> W* part(const char* name) const {
        return kelvora::test::child<W>(stopwatch.get(), name);
    }
    void click(const char* name) { QTest::mouseClick(part(name), Qt::LeftButton); }
    QTimer* timer(const char* name) const { return part<QTimer>(name); }
    void ticks(void (Secundomer::*handler)(), int n) {
        for (int i = 0; i < n; ++i) {
            (stopwatch.get()->*handler)();
        }
    }
    void space(bool autoRepeat = false) {
        QWidget* target = stopwatch->focusWidget() ? stopwatch->focusWidget() : stopwatch.get();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "),
                        autoRepeat);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "),
                          autoRepeat);
        QApplication::sendEvent(target, &release);
    }

    FakeClock clock;
    std::unique_ptr<Secundomer> stopwatch;
};

TEST_F(StopwatchTest, StatesShowTheirButtons) {
    const struct {
        StopwatchTag tag;
        bool okShown;
    } modes[] = {{StopwatchTag::Plain, false},
                 {StopwatchTag::BreathHold, true},
                 {StopwatchTag::Balance, true}};
    for (const auto& m : modes) {
        SCOPED_TRACE(static_cast<int>(m.tag));
        open(m.tag);
        auto expectState = [&](const char* state, bool running, bool okEnabled) {
            SCOPED_TRACE(state);
            EXPECT_EQ(part("Toolbar1Button2")->isVisible(), !running);
            EXPECT_EQ(part("Toolbar1Button3")->isVisible(), running);
            EXPECT_EQ(part("Toolbar1Button5")->isEnabled(), !running);
            EXPECT_EQ(part("Command1")->isVisible(), m.okShown);
            EXPECT_EQ(part("Command1")->isEnabled(), okEnabled);
            EXPECT_EQ(stopwatch->spaceButton(), running ? 3 : 2);
            for (const char* t : {"Timer1", "Timer2", "Timer3"}) {
                EXPECT_EQ(timer(t)->isActive(), running) << t;
            }
        };
        expectState("ready", false, false);
        click("Toolbar1Button2");
        expectState("running", true, false);
        click("Toolbar1Button3");
        expectState("stopped", false, true);
        click("Toolbar1Button5");
        expectState("reset", false, false);
        EXPECT_EQ(stopwatch->windowTitle(), QStringLiteral("Секундомер"));
        EXPECT_EQ(part<QToolButton>("Toolbar1Button2")->toolTip(), QStringLiteral("Пуск"));
        EXPECT_EQ(part<QToolButton>("Toolbar1Button3")->toolTip(), QStringLiteral("Стоп"));
        EXPECT_EQ(part<QToolButton>("Toolbar1Button5")->toolTip(), QStringLiteral("Обнулить"));
        EXPECT_TRUE(part<QPushButton>("Command1")->isFlat());
    }
}

TEST_F(StopwatchTest, OkHandsOverTheRoundedSeconds) {
    const struct {
        int runMs;
        int handed;
    } cases[] = {
        {4500, 4},      // 4.50, halves to even
        {12'510, 13},   // 12.51
        {73'500, 74},   // 1:13.50
        {12'500, 12},   // 12.50
        {12'499, 12},   //
        {400'000, 400}, // the input clamps it, not the stopwatch
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.runMs);
        open(StopwatchTag::Balance);
        click("Toolbar1Button2");
        clock.now += c.runMs;
        click("Toolbar1Button3");
        EXPECT_EQ(part("Picture1")->accessibleDescription(),
                  QStringLiteral("Остановлен: ") +
                      QString::fromStdString(stopwatch->count().text()));
        EXPECT_EQ(stopwatch->seconds(), std::nullopt);
        click("Command1");
        EXPECT_FALSE(stopwatch->isVisible());
        EXPECT_EQ(stopwatch->seconds(), c.handed);
    }
}

// The opener writes what "Ok" hands over through the door: the input clamps it and its value
// label shows it.
TEST_F(AidsTest, OkOfTheStopwatchReachesItsInput) {
    const struct {
        const char* button;
        int seconds;
        const char* label;
        const char* shown;
    } cases[] = {
        {"Toolbar2Button1", 4, "Label7", "5 сек"}, // raised to the minimum 5
        {"Toolbar2Button1", 42, "Label7", "42 сек"},
        {"Toolbar3Button1", 74, "Label5", "74 сек"},
        {"Toolbar3Button1", 400, "Label5", "300 сек"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " " + std::to_string(c.seconds));
        reload();
        whenModal([&c](QWidget* w) {
            auto* sw = qobject_cast<Secundomer*>(w);
            ASSERT_NE(sw, nullptr);
            sw->Toolbar1_ButtonClick(Secundomer::StartButton);
            for (int i = 0; i < c.seconds; ++i) {
                sw->Timer2_Timer();
            }
            sw->Toolbar1_ButtonClick(Secundomer::StopButton);
            QTest::mouseClick(sw->findChild<QPushButton*>(QStringLiteral("Command1")),
                              Qt::LeftButton);
        });
        QTest::mouseClick(find(c.button), Qt::LeftButton);
        ASSERT_TRUE(*opened);
        EXPECT_EQ(text(c.label), QString::fromUtf8(c.shown));
    }
}

// The stopwatch as the user runs it: Space starts and stops, the real timers fire in Qt's
// own order (Timer1 ahead of Timer3 on every tenth). Stops on both sides of a half second,
// after resumes too; the clock also jumps ahead as a stalled machine would, so that "Ok"
// hands over a value the balance input need not raise to its minimum.
TEST_F(StopwatchTest, OkCarriesTheRunningTimeThroughTheRealTimers) {
    const struct {
        std::vector<int> runsMs; // real running time of each Start … Stop
        int jumpMs;              // the clock's jump during the first run
    } cases[] = {
        {{300}, 12'000},          // 12.3
        {{700}, 12'000},          // 12.7
        {{200, 450}, 7'000},      // 7.65, one resume
        {{250, 150, 400}, 9'500}, // 10.3, two resumes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.jumpMs + std::accumulate(c.runsMs.begin(), c.runsMs.end(), 0));
        reload();
        ShiftedClock over;
        openRunning(StopwatchTag::Balance, over);
        // The running time lies between what the test saw from just after each start to just
        // before its stop, and from just before each start to just after its stop; on a busy
        // machine the two can be far apart, and nothing else is known of it.
        std::int64_t innerMs = 0;
        std::int64_t outerMs = 0;
        for (std::size_t run = 0; run < c.runsMs.size(); ++run) {
            const std::int64_t beforeStart = over.nowMs();
            QTest::keyClick(stopwatch.get(), Qt::Key_Space);
            const std::int64_t afterStart = over.nowMs();
            ASSERT_TRUE(stopwatch->running());
            if (run == 0) {
                over.shift += c.jumpMs;
            }
            QEventLoop loop;
            QTimer::singleShot(c.runsMs[run], Qt::PreciseTimer, &loop, &QEventLoop::quit);
            loop.exec();
            const std::int64_t beforeStop = over.nowMs();
            QTest::keyClick(stopwatch.get(), Qt::Key_Space);
            const std::int64_t afterStop = over.nowMs();
            innerMs += beforeStop - afterStart;
            outerMs += afterStop - beforeStart;
            ASSERT_FALSE(stopwatch->running());
            QTest::qWait(20); // stopped time does not count
        }
        const double inner = static_cast<double>(innerMs) / 1000.0;
        const double outer = static_cast<double>(outerMs) / 1000.0;
        const auto& count = stopwatch->count();
        // The count shows hundredths.
        EXPECT_GE(count.totalSeconds(), inner - 0.01) << count.text();
        EXPECT_LE(count.totalSeconds(), outer + 0.01) << count.text();
        EXPECT_GE(inner, static_cast<double>(c.jumpMs) / 1000.0) << "the clock's jump counts";
        EXPECT_EQ(part("Picture1")->accessibleDescription(),
                  QStringLiteral("Остановлен: ") + QString::fromStdString(count.text()));
        click("Command1");
        // The whole seconds carried into the input: the count rounded.
        EXPECT_EQ(stopwatch->seconds(), static_cast<int>(std::nearbyint(count.totalSeconds())));
        EXPECT_GE(stopwatch->seconds(), static_cast<int>(std::nearbyint(inner - 0.01)));
        EXPECT_LE(stopwatch->seconds(), static_cast<int>(std::nearbyint(outer + 0.01)));
    }
}

TEST_F(StopwatchTest, MinutesWrapAfterAnHour) {
    open(StopwatchTag::Balance);
    click("Toolbar1Button2");
    ticks(&Secundomer::Timer2_Timer, 59 * 60 + 59);
    EXPECT_EQ(stopwatch->count().text(), "59:59:00");
    stopwatch->Timer2_Timer();
    EXPECT_EQ(stopwatch->count().text(), "00:00:00");
}

TEST_F(StopwatchTest, ResetAfterStopClearsAndDisablesOk) {
    open(StopwatchTag::BreathHold);
    click("Toolbar1Button2");
    ticks(&Secundomer::Timer2_Timer, 3);
    ticks(&Secundomer::Timer1_Timer, 7);
    const QImage running = stopwatch->displayImage();
    click("Toolbar1Button3");
    EXPECT_TRUE(part("Command1")->isEnabled());
    click("Toolbar1Button5");
    EXPECT_EQ(stopwatch->count().text(), "00:00:00");
    EXPECT_FALSE(part("Command1")->isEnabled());
    EXPECT_NE(stopwatch->displayImage(), running);

    Secundomer fresh(StopwatchTag::Plain, nullptr, clock);
    EXPECT_EQ(stopwatch->displayImage(), fresh.displayImage());
}

// Timer2 and Timer3 change the counters without drawing; Timer1 draws.
TEST_F(StopwatchTest, OnlyTheHundredthsTickRedraws) {
    open(StopwatchTag::Plain);
    const QImage start = stopwatch->displayImage();
    stopwatch->Timer2_Timer();
    stopwatch->Timer3_Timer();
    EXPECT_EQ(stopwatch->displayImage(), start);
    EXPECT_EQ(stopwatch->count().text(), "00:01:10");
    stopwatch->Timer1_Timer();
    EXPECT_NE(stopwatch->displayImage(), start);
}

TEST_F(StopwatchTest, SpacePressesStartOrStopAndIgnoresRepeats) {
    open(StopwatchTag::Balance);
    space();
    EXPECT_TRUE(stopwatch->running());
    space(true); // the key is still held
    space(true);
    EXPECT_TRUE(stopwatch->running());
    space();
    EXPECT_FALSE(stopwatch->running());
    EXPECT_TRUE(part("Command1")->isEnabled());

    // Whichever control has the focus.
    part("Toolbar1Button5")->setFocus();
    space();
    EXPECT_TRUE(stopwatch->running());
    space();
    EXPECT_FALSE(stopwatch->running());
    part("Command1")->setFocus();
    space();
    EXPECT_TRUE(stopwatch->running());
    EXPECT_TRUE(stopwatch->isVisible());
}

// However a held Space reaches the window, it starts (or stops) once: repeats flagged as
// such or not, with or without a release before each, and release/press pairs of one moment
// that the window system did not recognise as a repeat.
TEST_F(StopwatchTest, AHeldSpaceStartsOnce) {
    struct Key {
        bool press;
        bool autoRepeat;
        unsigned long at; // ms
    };
    const struct {
        const char* how;
        std::vector<Key> keys;
        int toggles;
    } cases[] = {
        {"flagged repeats",
         {{true, false, 100}, {true, true, 600}, {true, true, 630}, {false, false, 700}},
         1},
        {"unflagged repeats without releases",
         {{true, false, 100}, {true, false, 600}, {true, false, 630}, {false, false, 700}},
         1},
        {"flagged release/press pairs",
         {{true, false, 100},
          {false, true, 600},
          {true, true, 600},
          {false, true, 630},
          {true, true, 630},
          {false, false, 700}},
         1},
        {"unflagged release/press pairs",
         {{true, false, 100},
          {false, false, 600},
          {true, false, 600},
          {false, false, 630},
          {true, false, 630},
          {false, false, 700}},
         1},
        {"two taps",
         {{true, false, 100}, {false, false, 180}, {true, false, 400}, {false, false, 470}},
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        open(StopwatchTag::Balance);
        int toggles = 0;
        bool wasRunning = false;
        for (const Key& k : c.keys) {
            QKeyEvent key(k.press ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_Space,
                          Qt::NoModifier, QStringLiteral(" "), k.autoRepeat);
            key.setTimestamp(k.at);
            QApplication::sendEvent(
                stopwatch->focusWidget() ? stopwatch->focusWidget() : stopwatch.get(), &key);
            toggles += stopwatch->running() != wasRunning;
            wasRunning = stopwatch->running();
        }
        EXPECT_EQ(toggles, c.toggles);
    }
}

// Only Space is the stopwatch's key: Escape neither closes it nor loses the time running.
TEST_F(StopwatchTest, EscapeDoesNothing) {
    open(StopwatchTag::Balance);
    click("Toolbar1Button2");
    for (QWidget* target : {static_cast<QWidget*>(stopwatch.get()), part("Toolbar1Button3")}) {
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Escape);
        EXPECT_TRUE(stopwatch->isVisible());
        EXPECT_TRUE(stopwatch->running());
    }
}

TEST_F(StopwatchTest, SecondsFollowTheClock) {
    open(StopwatchTag::Balance);
    click("Toolbar1Button2");
    EXPECT_EQ(timer("Timer2")->interval(), 1000);

    // A late timer counts every second that is due, and is set for the next one.
    clock.now += 2400;
    stopwatch->secondsDue();
    EXPECT_EQ(stopwatch->count().Seconds, 2);
    EXPECT_EQ(timer("Timer2")->interval(), 600);
    clock.now += 599;
    stopwatch->secondsDue();
    EXPECT_EQ(stopwatch->count().Seconds, 2);
    clock.now += 1;
    stopwatch->secondsDue();
    EXPECT_EQ(stopwatch->count().Seconds, 3);
    EXPECT_EQ(timer("Timer2")->interval(), 1000);

    // A tenth right on a whole second belongs to the seconds; the next one counts.
    stopwatch->tenthsDue();
    EXPECT_EQ(stopwatch->count().Hundredths, 0);
    clock.now += 100;
    stopwatch->tenthsDue();
    EXPECT_EQ(stopwatch->count().Hundredths, 10);

    // Stop counts a second that is due even when its timer has not fired yet.
    clock.now += 900;
    click("Toolbar1Button3");
    EXPECT_EQ(stopwatch->count().Seconds, 4);
    EXPECT_EQ(stopwatch->count().Hundredths, 0);
}

TEST_F(StopwatchTest, StartAfterStopGoesOnWithThePartOfASecondRun) {
    open(StopwatchTag::Balance);
    click("Toolbar1Button2");
    clock.now += 2700;
    click("Toolbar1Button3");
    EXPECT_EQ(stopwatch->count().Seconds, 2);

    clock.now += 60'000; // stopped time does not count
    click("Toolbar1Button2");
    EXPECT_EQ(timer("Timer2")->interval(), 300);
    EXPECT_EQ(timer("Timer3")->interval(), 100);
    clock.now += 299;
    stopwatch->secondsDue();
    EXPECT_EQ(stopwatch->count().Seconds, 2);
    clock.now += 1;
    stopwatch->secondsDue();
    EXPECT_EQ(stopwatch->count().Seconds, 3);

    // After Reset a run starts from a whole second again.
    clock.now += 450;
    click("Toolbar1Button3");
    click("Toolbar1Button5");
    click("Toolbar1Button2");
    EXPECT_EQ(timer("Timer2")->interval(), 1000);
    EXPECT_EQ(timer("Timer3")->interval(), 100);
    clock.now += 1000;
    stopwatch->secondsDue();
    EXPECT_EQ(stopwatch->count().Seconds, 1);
}

TEST_F(StopwatchTest, TenthsResumeOnTheirOwnPhase) {
    open(StopwatchTag::Plain);
    click("Toolbar1Button2");
    clock.now += 1230;
    click("Toolbar1Button3");
    click("Toolbar1Button2");
    EXPECT_EQ(timer("Timer3")->interval(), 70);
    EXPECT_EQ(timer("Timer2")->interval(), 770);
    clock.now += 70;
    stopwatch->tenthsDue();
    EXPECT_EQ(timer("Timer3")->interval(), 100);
}

TEST_F(AidsTest, StopwatchButtonsOpenItForTheirInputs) {
    const struct {
        const char* button;
        StopwatchTag tag;
    } cases[] = {{"Command2", StopwatchTag::Plain},
                 {"Toolbar2Button1", StopwatchTag::BreathHold},
                 {"Toolbar3Button1", StopwatchTag::Balance}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        std::optional<StopwatchTag> tag;
        bool okShown = true;
        whenModal([&](QWidget* w) {
            if (auto* sw = qobject_cast<Secundomer*>(w)) {
                tag = sw->tag();
            }
            okShown = w->findChild<QWidget*>(QStringLiteral("Command1"))->isVisible();
            // The window is centred over the main window.
            EXPECT_LE(
                (w->frameGeometry().center() - form->frameGeometry().center()).manhattanLength(),
                2);
        });
        QTest::mouseClick(find(c.button), Qt::LeftButton);
        ASSERT_TRUE(*opened);
        EXPECT_EQ(tag, c.tag);
        EXPECT_EQ(okShown, c.tag != StopwatchTag::Plain);
    }
}

TEST_F(AidsTest, ClosingWhileRunningWritesNothing) {
    whenModal([](QWidget* w) {
        auto* sw = qobject_cast<Secundomer*>(w);
        ASSERT_NE(sw, nullptr);
        sw->Toolbar1_ButtonClick(Secundomer::StartButton);
        for (int i = 0; i < 30; ++i) {
            sw->Timer2_Timer();
        }
        sw->close();
    });
    QTest::mouseClick(find("Toolbar3Button1"), Qt::LeftButton);
    ASSERT_TRUE(*opened);
    EXPECT_EQ(text("Label5"), QStringLiteral("5 сек"));
    EXPECT_EQ(value("Slider7"), 5);
}

// A wait for a modal window that never came goes with its main window: it must not act
// on the next test's windows with this one's captures.
TEST_F(AidsTest, AWaitForAModalWindowGoesWithItsWindow) {
    bool ran = false;
    whenModal([&](QWidget*) { ran = true; });
    reload();
    whenModal([](QWidget*) {});
    QTest::mouseClick(find("Command2"), Qt::LeftButton);
    EXPECT_TRUE(*opened);
    EXPECT_FALSE(ran);
}

TEST_F(AidsTest, BreathHoldStopwatchFollowsTheSex) {
    QTest::mouseClick(find<QRadioButton>("Option1(1)"), Qt::LeftButton);
    whenModal([](QWidget*) {});
    QTest::mouseClick(find("Toolbar2Button1"), Qt::LeftButton);
    EXPECT_FALSE(*opened);
}

} // namespace
