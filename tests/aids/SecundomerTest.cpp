#include "AidsFixture.h"

#include "aids/Clock.h"
#include "aids/Secundomer.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

using kelvora::aids::Secundomer;

class FakeClock : public kelvora::aids::Clock {
public:
    std::int64_t nowMs() const override { return now; }
    std::int64_t now = 1'000'000;
};

class StopwatchTest : public AidsTest {
protected:
    Secundomer& open(const QString& tag) {
        stopwatch = std::make_unique<Secundomer>(form->door(), tag, nullptr, clock);
        // The tests tick the handlers themselves: the real timers run (and are checked) but
        // their timeouts are held back, so a slow moment of the machine changes nothing.
        for (const char* name : {"Timer1", "Timer2", "Timer3"}) {
            timer(name)->blockSignals(true);
        }
        stopwatch->show();
        return *stopwatch;
    }
    template <typename W = QWidget> W* part(const char* name) const {
        W* w = stopwatch->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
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
        const char* tag;
        bool okShown;
    } modes[] = {{"", false}, {"vdoh", true}, {"stand", true}};
    for (const auto& m : modes) {
        SCOPED_TRACE(m.tag);
        open(QString::fromLatin1(m.tag));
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

TEST_F(StopwatchTest, OkCarriesTheRoundedSecondsIntoItsInput) {
    const struct {
        const char* tag;
        int seconds;    // Timer2 ticks
        int tenths;     // Timer3 ticks after them
        int hundredths; // Timer1 ticks after those
        const char* label;
        const char* shown;
    } cases[] = {
        {"vdoh", 4, 5, 0, "Label7", "5 сек"},     // 4.50 → 4, raised to the minimum 5
        {"vdoh", 12, 5, 1, "Label7", "13 сек"},   // 12.51
        {"stand", 73, 5, 0, "Label5", "74 сек"},  // 1:13.50
        {"stand", 12, 5, 0, "Label5", "12 сек"},  // 12.50, halves to even
        {"stand", 12, 10, 0, "Label5", "13 сек"}, // hundredths at 100 count one more second
        {"stand", 400, 0, 0, "Label5", "300 сек"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + " " + std::to_string(c.seconds));
        reload();
        open(QString::fromLatin1(c.tag));
        click("Toolbar1Button2");
        ticks(&Secundomer::Timer2_Timer, c.seconds);
        ticks(&Secundomer::Timer3_Timer, c.tenths);
        ticks(&Secundomer::Timer1_Timer, c.hundredths);
        click("Toolbar1Button3");
        EXPECT_EQ(part("Picture1")->accessibleDescription(),
                  QString::fromStdString(stopwatch->count().text()));
        click("Command1");
        EXPECT_FALSE(stopwatch->isVisible());
        EXPECT_EQ(text(c.label), QString::fromUtf8(c.shown));
    }
}

TEST_F(StopwatchTest, MinutesWrapAfterAnHour) {
    open(QStringLiteral("stand"));
    click("Toolbar1Button2");
    ticks(&Secundomer::Timer2_Timer, 59 * 60 + 59);
    EXPECT_EQ(stopwatch->count().text(), "59:59:00");
    stopwatch->Timer2_Timer();
    EXPECT_EQ(stopwatch->count().text(), "00:00:00");
}

TEST_F(StopwatchTest, ResetAfterStopClearsAndDisablesOk) {
    open(QStringLiteral("vdoh"));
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

    Secundomer fresh(form->door(), QString(), nullptr, clock);
    EXPECT_EQ(stopwatch->displayImage(), fresh.displayImage());
}

// Timer2 and Timer3 change the counters without drawing; Timer1 draws.
TEST_F(StopwatchTest, OnlyTheHundredthsTickRedraws) {
    open(QString());
    const QImage start = stopwatch->displayImage();
    stopwatch->Timer2_Timer();
    stopwatch->Timer3_Timer();
    EXPECT_EQ(stopwatch->displayImage(), start);
    EXPECT_EQ(stopwatch->count().text(), "00:01:10");
    stopwatch->Timer1_Timer();
    EXPECT_NE(stopwatch->displayImage(), start);
}

TEST_F(StopwatchTest, SpacePressesStartOrStopAndIgnoresRepeats) {
    open(QStringLiteral("stand"));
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

TEST_F(StopwatchTest, SecondsFollowTheClock) {
    open(QStringLiteral("stand"));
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
    open(QStringLiteral("stand"));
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
    open(QString());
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
        const char* tag;
    } cases[] = {{"Command2", ""}, {"Toolbar2Button1", "vdoh"}, {"Toolbar3Button1", "stand"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        QString tag;
        bool okShown = true;
        whenModal([&](QWidget* w) {
            tag = w->property("Tag").toString();
            okShown = w->findChild<QWidget*>(QStringLiteral("Command1"))->isVisible();
            // The window is centred over the main window.
            EXPECT_LE(
                (w->frameGeometry().center() - form->frameGeometry().center()).manhattanLength(),
                2);
        });
        QTest::mouseClick(find(c.button), Qt::LeftButton);
        ASSERT_TRUE(opened);
        EXPECT_EQ(tag, QString::fromLatin1(c.tag));
        EXPECT_EQ(okShown, tag != QString());
    }
}

TEST_F(AidsTest, ClosingWhileRunningWritesNothing) {
    whenModal([](QWidget* w) {
        auto* sw = static_cast<Secundomer*>(w);
        sw->Toolbar1_ButtonClick(Secundomer::StartButton);
        for (int i = 0; i < 30; ++i) {
            sw->Timer2_Timer();
        }
        sw->close();
    });
    QTest::mouseClick(find("Toolbar3Button1"), Qt::LeftButton);
    ASSERT_TRUE(opened);
    EXPECT_EQ(text("Label5"), QStringLiteral("5 сек"));
    EXPECT_EQ(value("Slider7"), 5);
}

TEST_F(AidsTest, BreathHoldStopwatchFollowsTheSex) {
    QTest::mouseClick(find<QRadioButton>("Option1(1)"), Qt::LeftButton);
    whenModal([](QWidget*) {});
    QTest::mouseClick(find("Toolbar2Button1"), Qt::LeftButton);
    EXPECT_FALSE(opened);
}

} // namespace
