#include "aids/Secundomer.h"

#include "aids/Placement.h"
#include "aids/StopwatchDisplay.h"
#include "controls/Panel3d.h"
#include "platform/art/Artwork.h"
#include "platform/look/FlatButton.h"
#include "platform/look/Layout.h"
#include "platform/Twips.h"
#include "platform/look/Vstiles.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <numbers>

namespace kelvora::aids {

namespace {

using platform::place;
using platform::twipsToPxInt;

// ---- The toolbar's pictures, drawn in code at whatever size and ratio they are shown.

enum class Picture { Start, Stop, Reset };

void drawStart(QPainter& p) {
    QPainterPath triangle;
    triangle.moveTo(4.5, 2.5);
    triangle.lineTo(13.0, 8.0);
    triangle.lineTo(4.5, 13.5);
    triangle.closeSubpath();
    QLinearGradient fill(4, 2, 4, 14);
    fill.setColorAt(0, QColor(110, 215, 95));
    fill.setColorAt(1, QColor(30, 150, 40));
    p.setPen(QPen(QColor(20, 100, 25), 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(fill);
    p.drawPath(triangle);
}

void drawStop(QPainter& p) {
    QLinearGradient fill(3, 3, 3, 13);
    fill.setColorAt(0, QColor(110, 160, 240));
    fill.setColorAt(1, QColor(30, 80, 190));
    p.setPen(QPen(QColor(20, 50, 140), 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(3.5, 3.5, 9, 9), 1, 1);
}

void drawReset(QPainter& p) {
    p.setPen(QPen(QColor(50, 50, 50), 1.2));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(1.6, 1.6, 12.8, 12.8));
    p.setPen(QPen(QColor(90, 90, 90), 1, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 12; i += 3) {
        const double a = i * std::numbers::pi / 6.0;
        p.drawLine(QPointF(8 + 5.2 * std::sin(a), 8 - 5.2 * std::cos(a)),
                   QPointF(8 + 4.2 * std::sin(a), 8 - 4.2 * std::cos(a)));
    }
    // Both hands on twelve: back to zero.
    p.setPen(QPen(QColor(30, 30, 30), 1.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8, 8), QPointF(8, 3.6));
    p.setPen(QPen(QColor(200, 30, 30), 1.1, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8, 8), QPointF(10.6, 10.6));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 30, 30));
    p.drawEllipse(QPointF(8, 8), 1.1, 1.1);
}

QIcon toolPicture(Picture picture) {
    switch (picture) {
    case Picture::Start:
        return platform::drawnIcon(drawStart, 16);
    case Picture::Stop:
        return platform::drawnIcon(drawStop, 16);
    case Picture::Reset:
        break;
    }
    return platform::drawnIcon(drawReset, 16);
}

QToolButton* toolButton(QWidget* bar, const char* name, Picture picture, const char* tip, int x) {
    auto* button = place(new QToolButton(bar), name, x, 30, 345, 330);
    button->setAutoRaise(true);
    button->setIcon(toolPicture(picture));
    button->setIconSize(QSize(16, 16));
    button->setToolTip(QString::fromUtf8(tip));
    button->setAccessibleName(QString::fromUtf8(tip));
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

} // namespace

Secundomer::Secundomer(StopwatchTag tag, QWidget* parent, const Clock& clock)
    : QDialog(parent), tag_(tag), clock_(clock) {
    platform::setUpFixedWindow(this, "Secundomer", QStringLiteral("Секундомер"),
                               platform::FixedWindow::Dialog, 4095, 1965);
    setWindowIcon(platform::pictureIcon(platform::Picture::Stopwatch));

    // The display in a sunken frame.
    auto* frame = place(new QLineEdit(this), "Text1", 135, 120, 3810, 1185);
    frame->setEnabled(false);
    frame->setFocusPolicy(Qt::NoFocus);
    display_ = place(new StopwatchDisplay(this), "Picture1", 165, 150, 3750, 1125);
    display_->setAccessibleName(QStringLiteral("Время"));

    place(new controls::Panel3d(this), "Panel3d1", -120, 1425, 4380, 30);

    auto* bar = place(new QWidget(this), "Toolbar1", 15, 1515, 4185, 390);
    startButton_ = toolButton(bar, "Toolbar1Button2", Picture::Start, "Пуск", 0);
    stopButton_ = toolButton(bar, "Toolbar1Button3", Picture::Stop, "Стоп", 0);
    stopButton_->hide();
    auto* separator = place(new QFrame(bar), "Toolbar1Button4", 375, 45, 30, 300);
    separator->setFrameShape(QFrame::VLine);
    separator->setFrameShadow(QFrame::Sunken);
    resetButton_ = toolButton(bar, "Toolbar1Button5", Picture::Reset, "Обнулить", 435);
    connect(startButton_, &QToolButton::clicked, this,
            [this] { Toolbar1_ButtonClick(StartButton); });
    connect(stopButton_, &QToolButton::clicked, this, [this] { Toolbar1_ButtonClick(StopButton); });
    connect(resetButton_, &QToolButton::clicked, this,
            [this] { Toolbar1_ButtonClick(ResetButton); });

    ok_ = place(new QPushButton(QStringLiteral("Ok"), bar), "Command1", 2625, 15, 1320, 345);
    ok_->setEnabled(false);
    ok_->hide();
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &Secundomer::Command1_Click);

    timer1_ = new QTimer(this);
    timer2_ = new QTimer(this);
    timer3_ = new QTimer(this);
    timer1_->setObjectName(QStringLiteral("Timer1"));
    timer2_->setObjectName(QStringLiteral("Timer2"));
    timer3_->setObjectName(QStringLiteral("Timer3"));
    for (QTimer* t : {timer1_, timer2_, timer3_}) {
        t->setTimerType(Qt::PreciseTimer);
    }
    timer1_->setInterval(10);
    timer2_->setSingleShot(true); // set anew for every second
    timer3_->setInterval(100);
    connect(timer1_, &QTimer::timeout, this, &Secundomer::hundredthsDue);
    connect(timer2_, &QTimer::timeout, this, &Secundomer::secondsDue);
    connect(timer3_, &QTimer::timeout, this, &Secundomer::tenthsDue);

    // Load.
    count_.reset();
    RefEkran();
    spaceButton_ = StartButton;
    platform::ApplyFlatStyle(ok_);

    // The window sees Space before its controls.
    keepKeys(this);
}

Secundomer::~Secundomer() = default;

void Secundomer::keepKeys(QWidget* widget) {
    widget->installEventFilter(this);
    for (QWidget* child : widget->findChildren<QWidget*>()) {
        child->installEventFilter(this);
    }
}

void Secundomer::showEvent(QShowEvent* event) {
    if (!activated_) {
        activated_ = true;
        // "Ok" only where there is an input to carry the time into.
        ok_->setVisible(tag_ != StopwatchTag::Plain);
        if (const QWidget* main = parentWidget()) {
            const QRect outer = main->frameGeometry();
            QRect mine(QPoint(), frameGeometry().size());
            mine.moveCenter(outer.center());
            placeOnScreen(this, mine.topLeft(), main);
        }
    }
    QDialog::showEvent(event);
}

// Only the first press of a hold counts: the key's repeats would start and stop the
// stopwatch again and again. The window system does not always mark a repeat as one: it
// may send presses without releases, or a release and a press of one and the same moment.
void Secundomer::spaceKey(const QKeyEvent& key) {
    if (key.type() == QEvent::KeyRelease) {
        if (!key.isAutoRepeat()) {
            spaceDown_ = false;
            spaceUpAt_ = key.timestamp();
        }
        return;
    }
    if (key.isAutoRepeat()) {
        return;
    }
    const bool repeat = spaceDown_ || (key.timestamp() != 0 && key.timestamp() == spaceUpAt_);
    spaceDown_ = true;
    if (!repeat) {
        Toolbar1_ButtonClick(spaceButton_);
    }
}

bool Secundomer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == this && event->type() == QEvent::WindowDeactivate) {
        spaceDown_ = false; // its release goes to another window
    }
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Space) {
            spaceKey(*key);
            return true;
        }
        // Space is the only key: Escape does not close the window and throw away the time.
        if (key->key() == Qt::Key_Escape) {
            return true;
        }
        if (event->type() == QEvent::KeyPress &&
            (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            if (auto* button = qobject_cast<QToolButton*>(watched)) {
                button->click();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void Secundomer::Timer1_Timer() {
    count_.hundredthsTick();
    RefEkran();
}

void Secundomer::Timer2_Timer() {
    count_.secondsTick();
}

void Secundomer::Timer3_Timer() {
    count_.tenthsTick();
}

std::int64_t Secundomer::runningMs() const {
    return ranBeforeMs_ + (running_ ? clock_.nowMs() - runStartMs_ : 0);
}

void Secundomer::countSeconds(std::int64_t ranMs) {
    while (secondsCounted_ < ranMs / 1000) {
        Timer2_Timer();
        ++secondsCounted_;
    }
}

// The seconds and hundredths of `ranMs`, both from one reading of the clock: two readings
// could fall on either side of a whole second.
void Secundomer::followClock(std::int64_t ranMs) {
    countSeconds(ranMs);
    count_.Hundredths = static_cast<std::int16_t>(ranMs % 1000 / 10);
    RefEkran();
}

void Secundomer::hundredthsDue() {
    followClock(runningMs());
}

void Secundomer::secondsDue() {
    const std::int64_t ran = runningMs();
    countSeconds(ran);
    if (running_) {
        timer2_->start(static_cast<int>(1000 - ran % 1000));
    }
}

void Secundomer::tenthsDue() {
    if (timer3_->interval() != 100) {
        timer3_->setInterval(100); // the first tenth after Start was the rest of one
    }
    const std::int64_t ran = runningMs();
    countSeconds(ran);
    // Hundredths never run ahead of the clock: the jump comes only once the next full
    // tenth has been reached, when Timer1 is late.
    if ((count_.Hundredths / 10 + 1) * 10 <= ran % 1000 / 10) {
        Timer3_Timer();
    }
}

void Secundomer::start() {
    running_ = true;
    stopped_ = false;
    runStartMs_ = clock_.nowMs();
    // Go on with the part of a second, and of a tenth, already run.
    timer1_->start();
    timer3_->start(static_cast<int>(100 - ranBeforeMs_ % 100));
    timer2_->start(static_cast<int>(1000 - ranBeforeMs_ % 1000));
}

void Secundomer::stop() {
    // The time run up to this moment, even if a timer that was due has not fired yet: one
    // last hundredths tick, which the display shows and "Ok" carries.
    const std::int64_t ran = runningMs();
    ranBeforeMs_ = ran;
    running_ = false;
    stopped_ = true;
    timer1_->stop();
    timer3_->stop();
    timer2_->stop();
    followClock(ran); // stopped: draws at once, and tells a screen reader the time
}

void Secundomer::reset() {
    stopped_ = false;
    count_.reset();
    ranBeforeMs_ = 0;
    secondsCounted_ = 0;
}

void Secundomer::Toolbar1_ButtonClick(int number) {
    // Start and Stop share one place; the focus goes with it from the one to the other.
    auto swap = [](QToolButton* from, QToolButton* to) {
        const bool hadFocus = from->hasFocus();
        to->show();
        from->hide();
        if (hadFocus) {
            to->setFocus(Qt::OtherFocusReason);
        }
    };
    switch (number) {
    case StartButton:
        if (running_) {
            return;
        }
        start();
        swap(startButton_, stopButton_);
        resetButton_->setEnabled(false);
        spaceButton_ = StopButton;
        ok_->setEnabled(false);
        break;
    case StopButton:
        if (!running_) {
            return;
        }
        stop();
        spaceButton_ = StartButton;
        swap(stopButton_, startButton_);
        resetButton_->setEnabled(true);
        ok_->setEnabled(true);
        break;
    case ResetButton:
        if (running_) {
            return; // disabled while running
        }
        reset();
        RefEkran();
        ok_->setEnabled(false);
        break;
    default:
        break;
    }
}

void Secundomer::Command1_Click() {
    seconds_ = count_.wholeSeconds();
    accept();
}

void Secundomer::RefEkran() {
    const QString text = QString::fromStdString(count_.text());
    display_->draw(text);
    if (!running_) {
        display_->present();
        // A screen reader hears the change once, when the stopwatch stops (the running
        // time would be a hundred announcements a second).
        display_->setAccessibleDescription(stopped_ ? QStringLiteral("Остановлен: ") + text : text);
    }
}

QImage Secundomer::displayImage() const {
    return display_->image();
}

std::optional<int> measureSeconds(QWidget* main, StopwatchTag tag) {
    Secundomer stopwatch(tag, main);
    stopwatch.exec();
    return stopwatch.seconds();
}

void openStopwatch(assessment::InputDoor& door, StopwatchTag tag) {
    const std::optional<int> seconds = measureSeconds(door.window(), tag);
    if (seconds && tag != StopwatchTag::Plain) {
        door.write(tag == StopwatchTag::BreathHold ? assessment::Input::BreathHold
                                                   : assessment::Input::Balance,
                   *seconds);
    }
}

} // namespace kelvora::aids
