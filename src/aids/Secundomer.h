#pragma once

#include "aids/Clock.h"
#include "aids/core/StopwatchCount.h"
#include "assessment/InputDoor.h"

#include <QDialog>
#include <QImage>
#include <QString>

#include <cstdint>
#include <optional>

class QKeyEvent;
class QPushButton;
class QTimer;
class QToolButton;

namespace kelvora::aids {

class StopwatchDisplay;

// What the stopwatch is opened for (its Tag): plain timing, or measuring the breath-hold or
// the balance input, which gives it an "Ok" that carries the time into that input.
enum class StopwatchTag { Plain, BreathHold, Balance };

// The stopwatch: minutes:seconds:hundredths on a large display, Start, Stop and Reset, Space
// for Start or Stop, and, when opened for one of the timed inputs, an "Ok" that hands the
// time, rounded to whole seconds, to the opener. Created for one opening and discarded when
// it closes; closing it any other way hands over nothing.
//
// Three timers advance the counters: Timer1 every 10 ms animates the hundredths and redraws
// the display, Timer2 counts the seconds, Timer3 every 100 ms puts the hundredths on the
// next full tenth. All three follow the monotonic clock: Timer2 is set for the moment the
// next whole second of running time is due, counts every second that is due when it
// fires, and after Stop and Start goes on with the part of a second already run; Timer1
// counts the due seconds too and takes the hundredths the clock has reached in the current
// second; Timer3's jump only catches up with the clock, never passes it. Stop takes the
// counters from the clock at the moment of stopping, so "Ok" carries the running time.
class Secundomer : public QDialog {
    Q_OBJECT
public:
    enum Button { StartButton = 2, StopButton = 3, ResetButton = 5 };

    // `parent` is the main window: the stopwatch stands centred over it.
    explicit Secundomer(StopwatchTag tag, QWidget* parent = nullptr,
                        const Clock& clock = Clock::steady());
    ~Secundomer() override;

    StopwatchTag tag() const { return tag_; }
    // The whole seconds "Ok" handed over; nothing before "Ok", and after any other closing.
    const std::optional<int>& seconds() const { return seconds_; }
    const StopwatchCount& count() const { return count_; }
    // The button Space presses: Start while stopped, Stop while running.
    int spaceButton() const { return spaceButton_; }
    bool running() const { return running_; }

    // The tick rules, one per timer.
    void Timer1_Timer();
    void Timer2_Timer();
    void Timer3_Timer();

    // The hundredths timer's timeout: due seconds first, then the hundredths of running
    // time the clock has reached in the current second; redraws the display.
    void hundredthsDue();
    // The seconds timer's timeout: one Timer2 tick for every whole second of running time
    // the clock has seen and not yet counted; then the timer is set for the next second.
    void secondsDue();
    // The tenths timer's timeout: due seconds first, then the jump to the next tenth if the
    // clock has reached it.
    void tenthsDue();

    // A click on toolbar button `number` (Start 2, Stop 3, Reset 5; others do nothing).
    void Toolbar1_ButtonClick(int number);
    // "Ok": keeps the counted time in whole seconds, halves to the even second, and closes.
    void Command1_Click();

    // Redraws the display from the counters.
    void RefEkran();
    // The display's picture as last drawn.
    QImage displayImage() const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::int64_t runningMs() const;
    void countSeconds(std::int64_t ranMs);
    void followClock(std::int64_t ranMs);
    void start();
    void stop();
    void reset();
    void keepKeys(QWidget* widget);
    void spaceKey(const QKeyEvent& key);

    const StopwatchTag tag_;
    std::optional<int> seconds_;
    const Clock& clock_;
    StopwatchCount count_;
    int spaceButton_ = StartButton;
    bool running_ = false;
    bool stopped_ = false; // by Stop, until the next Start or Reset
    // Space is held down; and when it last came up, by the window system's clock.
    bool spaceDown_ = false;
    unsigned long spaceUpAt_ = 0;

    // Running time by the clock: what earlier runs since the last Reset added up to, and
    // when the current run started; and how many whole seconds Timer2 has counted of it.
    std::int64_t ranBeforeMs_ = 0;
    std::int64_t runStartMs_ = 0;
    std::int64_t secondsCounted_ = 0;

    StopwatchDisplay* display_ = nullptr;
    QTimer* timer1_ = nullptr;
    QTimer* timer2_ = nullptr;
    QTimer* timer3_ = nullptr;
    QToolButton* startButton_ = nullptr;
    QToolButton* stopButton_ = nullptr;
    QToolButton* resetButton_ = nullptr;
    QPushButton* ok_ = nullptr;
    bool activated_ = false;
};

// Opens the stopwatch modally over `main`, as QInputDialog::getInt does: the whole seconds
// "Ok" handed over, nothing when the stopwatch was closed otherwise (always so when plain).
std::optional<int> measureSeconds(QWidget* main, StopwatchTag tag);

// The opener: the stopwatch over the inputs' window; the seconds of "Ok" are written through
// the door into the input the tag names.
void openStopwatch(assessment::InputDoor& door, StopwatchTag tag);

} // namespace kelvora::aids
