#pragma once

#include "aids/Clock.h"
#include "aids/core/StopwatchCount.h"
#include "assessment/InputDoor.h"

#include <QDialog>
#include <QImage>
#include <QString>

#include <cstdint>

class QPushButton;
class QTimer;
class QToolButton;

namespace kelvora::aids {

class StopwatchDisplay;

// The stopwatch: minutes:seconds:hundredths on a large display, Start, Stop and Reset, Space
// for Start or Stop, and, when opened for one of the timed inputs (Tag "vdoh" breath-hold,
// "stand" balance), an "Ok" that carries the time, rounded to whole seconds, into that
// input. Created for one opening and discarded when it closes; closing it any other way
// writes nothing.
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
    Q_PROPERTY(QString Tag READ tag)
public:
    enum Button { StartButton = 2, StopButton = 3, ResetButton = 5 };

    Secundomer(assessment::InputDoor& door, const QString& tag, QWidget* parent = nullptr,
               const Clock& clock = Clock::steady());
    ~Secundomer() override;

    QString tag() const { return tag_; }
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
    // "Ok": writes the whole seconds into the target input, closes.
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

    assessment::InputDoor& door_;
    const QString tag_;
    const Clock& clock_;
    StopwatchCount count_;
    int spaceButton_ = StartButton;
    bool running_ = false;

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

// Opens the stopwatch modally over the inputs' window. `tag` is "vdoh", "stand" or empty.
void openStopwatch(assessment::InputDoor& door, const QString& tag);

} // namespace kelvora::aids
