#include "controls/Slider.h"

#include "controls/Panel3d.h"
#include "platform/look/Cursors.h"
#include "platform/look/SystemColors.h"
#include "platform/Twips.h"

#include <QAccessible>
#include <QAccessibleValueChangeEvent>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

namespace kelvora::controls {

using platform::SystemColor;
using platform::systemColor;

namespace {

// Geometry in twips, fixed whatever the thumb's drawn size.
constexpr float kLeftStop = 30.0f;             // smallest thumb position
constexpr double kRightMargin = 30.0;          // between the thumb's right edge and the slider's
constexpr double kScaleMargins = 60.0 + 270.0; // W minus this is the scale length
constexpr float kGripPoint = 135.0f;           // point of the thumb that follows the mouse
constexpr double kTrackInset = 15.0; // groove's left edge; also its shortfall on the width
constexpr double kTrackTop = 120.0;
constexpr double kTrackHeight = 45.0;
constexpr double kThumbTop = 60.0;
constexpr double kFillLineStart = -15.0; // in the groove: from the slider's left edge
constexpr double kFillLineRow = 15.0;    // in the groove: its middle pixel row

// The thumb picture: 20 × 10 device-independent pixels, that is 300 × 150 twips.
constexpr int kThumbWidthPx = 20;
constexpr int kThumbHeightPx = 10;
constexpr double kThumbWidth = kThumbWidthPx * platform::kTwipsPerPixel;

const QColor kFocusFill(255, 128, 0);

// 1 left, 2 right, 4 middle, added up for several buttons.
int buttonState(Qt::MouseButtons buttons) {
    return (buttons.testFlag(Qt::LeftButton) ? 1 : 0) +
           (buttons.testFlag(Qt::RightButton) ? 2 : 0) +
           (buttons.testFlag(Qt::MiddleButton) ? 4 : 0) +
           ((buttons & ~(Qt::LeftButton | Qt::RightButton | Qt::MiddleButton)) ? 8 : 0);
}

int toInt(double value) {
    return static_cast<int>(
        std::clamp(value, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

QColor fillColour(Slider::Look look) {
    switch (look) {
    case Slider::Look::Focus:
        return kFocusFill;
    case Slider::Look::Disabled:
        return systemColor(SystemColor::BtnFace);
    case Slider::Look::Normal:
        break;
    }
    return systemColor(SystemColor::InactiveCaption);
}

// A horizontal capsule tinted for the look, lighter towards its middle row. Drawn as a
// shape, so it is sharp at every device pixel ratio.
void drawThumb(QPainter& painter, const QRectF& area, Slider::Look look) {
    struct Tint {
        QColor edge;
        QColor body;
        QColor centre;
    };
    Tint tint;
    switch (look) {
    case Slider::Look::Focus:
        tint = {QColor(178, 84, 0), QColor(255, 150, 44), QColor(255, 244, 228)};
        break;
    case Slider::Look::Disabled:
        tint = {QColor(128, 128, 128), QColor(186, 186, 186), QColor(244, 244, 244)};
        break;
    case Slider::Look::Normal:
        tint = {QColor(40, 84, 158), QColor(98, 148, 222), QColor(236, 244, 255)};
        break;
    }

    const QRectF body = area.adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient shade(body.topLeft(), body.bottomLeft());
    shade.setColorAt(0.0, tint.body);
    shade.setColorAt(0.45, tint.centre);
    shade.setColorAt(0.55, tint.centre);
    shade.setColorAt(1.0, tint.body.darker(112));

    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(tint.edge, 1.0));
    painter.setBrush(shade);
    const double radius = body.height() / 2.0;
    painter.drawRoundedRect(body, radius, radius);
}

class Thumb : public QWidget {
public:
    explicit Thumb(Slider* slider) : QWidget(slider), slider_(slider) {
        setFixedSize(kThumbWidthPx, kThumbHeightPx);
        setCursor(Qt::ArrowCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        drawThumb(painter, QRectF(rect()), slider_->look());
    }

private:
    Slider* slider_;
};

// The fill line lives in the groove, which clips it to its own left end. Presses go through
// it to the groove.
class FillLine : public QWidget {
public:
    FillLine(Slider* slider, QWidget* track) : QWidget(track), slider_(slider) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setCursor(Qt::ArrowCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), fillColour(slider_->look()));
    }

private:
    Slider* slider_;
};

QAccessibleInterface* sliderAccessibleFactory(const QString& className, QObject* object);

} // namespace

// What assistive technology sees: one slider with its value, bounds and step, no parts.
class SliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit SliderAccessible(Slider* slider) : QAccessibleWidget(slider, QAccessible::Slider) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) {
            return static_cast<QAccessibleValueInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text which) const override {
        if (which == QAccessible::Value) {
            return slider()->valueText();
        }
        // Qt 6.4's AT-SPI bridge passes on the number but no value text: the description
        // starts with the value text, so a screen reader says the unit there too. It is made
        // when asked for, so a change of the value is still announced only once.
        if (which == QAccessible::Description) {
            const QString more = QAccessibleWidget::text(which);
            return more.isEmpty() ? slider()->valueText()
                                  : slider()->valueText() + QStringLiteral(", ") + more;
        }
        return QAccessibleWidget::text(which);
    }

    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QVariant currentValue() const override { return slider()->value_; }
    // A value set by assistive technology is the user's change.
    void setCurrentValue(const QVariant& value) override { slider()->userSetValue(value.toInt()); }
    QVariant maximumValue() const override { return slider()->max_; }
    QVariant minimumValue() const override { return slider()->min_; }
    QVariant minimumStepSize() const override { return 1; }

private:
    Slider* slider() const { return static_cast<Slider*>(widget()); }
};

namespace {

QAccessibleInterface* sliderAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String(Slider::staticMetaObject.className())) {
        if (auto* slider = qobject_cast<Slider*>(object)) {
            return new SliderAccessible(slider);
        }
    }
    return nullptr;
}

} // namespace

Slider::Slider(QWidget* parent) : QWidget(parent) {
    static const bool accessibleFactoryInstalled = [] {
        QAccessible::installFactory(&sliderAccessibleFactory);
        return true;
    }();
    (void)accessibleFactoryInstalled;

    // Focus by Tab and by a press on the thumb; the thumb and the groove never hold it
    // themselves, so the whole slider is one focus target.
    setFocusPolicy(Qt::TabFocus);

    track_ = new Panel3d(this);
    track_->setObjectName(QStringLiteral("Panel3d1"));
    track_->setCursor(Qt::ArrowCursor);
    fillLine_ = new FillLine(this, track_);
    fillLine_->setObjectName(QStringLiteral("Line1"));
    thumb_ = new Thumb(this);
    thumb_->setObjectName(QStringLiteral("Picture1"));
    thumb_->installEventFilter(this);

    connect(track_, &Panel3d::MouseDown, this,
            [this](short button, float x, float) { dragStep(button, x - thumbPosition_); });

    setCursorCode(platform::kHandCursorCode);
    track_->setGeometry(
        platform::twipsRect(kTrackInset, kTrackTop, widthTwips() - kTrackInset, kTrackHeight));
    moveThumb(kLeftStop);
}

int Slider::Max() const {
    return max_;
}
void Slider::setMax(int value) {
    max_ = value;
}
int Slider::Min() const {
    return min_;
}
void Slider::setMin(int value) {
    min_ = value;
}
int Slider::Value() const {
    return value_;
}

// Above Max becomes Max, then below Min becomes Min: Min wins when the bounds are inverted.
int Slider::clamped(int value) const {
    if (value > max_) {
        value = max_;
    }
    if (value < min_) {
        value = min_;
    }
    return value;
}

void Slider::setValue(int value) {
    storeValue(clamped(value));
    placeByCode();
    update();
}

bool Slider::Enable() const {
    return enable_;
}

void Slider::setEnable(bool enable) {
    enable_ = enable;
    // A disabled widget gets no mouse or key events and no focus; disabling the focused
    // slider hands the focus on first, and the disabled look set after that stays.
    setEnabled(enable);
    applyLook(enable ? Look::Normal : Look::Disabled);
}

short Slider::Cursor() const {
    return cursorCode_;
}

void Slider::setCursorCode(short code) {
    cursorCode_ = code;
    setCursor(platform::cursorForCode(code));
}

void Slider::setValueText(ValueText wording) {
    valueText_ = std::move(wording);
}

QString Slider::valueText() const {
    return valueText_ ? valueText_(value_) : QString::number(value_);
}

Slider::Look Slider::look() const {
    return look_;
}
float Slider::thumbPosition() const {
    return thumbPosition_;
}
float Slider::fillLineEnd() const {
    return fillLineEnd_;
}

void Slider::UserControl_GotFocus() {
    applyLook(Look::Focus);
}
void Slider::UserControl_LostFocus() {
    applyLook(Look::Normal);
}

void Slider::applyLook(Look look) {
    look_ = look;
    update();
    thumb_->update();
    fillLine_->update();
}

float Slider::widthTwips() const {
    return static_cast<float>(platform::pxToTwips(width()));
}

bool Slider::hasScale() const {
    return max_ > min_ && static_cast<double>(widthTwips()) > kScaleMargins;
}

float Slider::rightStop() const {
    return static_cast<float>(static_cast<double>(widthTwips()) - kRightMargin - kThumbWidth);
}

float Slider::clampToStops(float p) const {
    if (p < kLeftStop) {
        p = kLeftStop;
    }
    const float right = rightStop();
    if (p > right) {
        p = right;
    }
    return p;
}

void Slider::moveThumb(float position) {
    thumbPosition_ = position;
    fillLineEnd_ = position;
    thumb_->move(platform::twipsToPxInt(position), platform::twipsToPxInt(kThumbTop));
    const double fillLength = std::max(0.0, static_cast<double>(position) - kFillLineStart);
    fillLine_->setGeometry(
        platform::twipsRect(kFillLineStart, kFillLineRow, fillLength, platform::kTwipsPerPixel));
}

// Code placement: Max falls short of the right stop, as the range is divided by its size
// plus one.
void Slider::placeByCode() {
    if (!hasScale()) {
        moveThumb(kLeftStop);
        return;
    }
    const double scale = static_cast<double>(widthTwips()) - kScaleMargins;
    const auto p = static_cast<float>(scale * (static_cast<double>(value_) - min_) /
                                      (static_cast<double>(max_) - min_ + 1.0));
    moveThumb(clampToStops(p));
}

// One drag step: x is the mouse's distance from the thumb's left edge in twips. The value
// under the grip point is taken, and the thumb snaps to that value's own position.
void Slider::dragStep(int state, float x) {
    if (state != 1) {
        return;
    }
    float a = thumbPosition_ + x - kGripPoint;
    if (a < 0.0f) {
        a = 0.0f;
    }
    const float right = rightStop();
    if (a > right) {
        a = right;
    }

    int value = min_;
    if (hasScale()) {
        const double scale = static_cast<double>(widthTwips()) - kScaleMargins;
        const double perTwip = (static_cast<double>(max_) - min_) / scale;
        value = toInt(std::floor(perTwip * static_cast<double>(a)) + min_);
        const auto p = static_cast<float>(scale * (static_cast<double>(value) - min_) /
                                          (static_cast<double>(max_) - min_));
        moveThumb(clampToStops(p));
    } else {
        moveThumb(kLeftStop);
    }
    storeValue(clamped(value));

    // The thumb follows the mouse even when a Scroll handler is slow.
    repaint();
    emit Scroll(value_);
}

void Slider::stepBy(int delta) {
    long long value = static_cast<long long>(value_) + delta;
    if (delta < 0 && value < min_) {
        value = min_;
    }
    if (delta > 0 && value > max_) {
        value = max_;
    }
    // With inverted bounds Min wins, as on every write.
    if (max_ < min_) {
        value = min_;
    }
    storeValue(static_cast<int>(value));
    placeByCode();
    update();
    emit Scroll(value_);
}

void Slider::userSetValue(int value) {
    if (!isEnabled()) {
        return;
    }
    setValue(value);
    emit Scroll(value_);
}

void Slider::storeValue(int value) {
    if (value == value_) {
        return;
    }
    value_ = value;
    QAccessibleValueChangeEvent changed(this, value_);
    QAccessible::updateAccessibility(&changed);
}

// The focus is shown twice: the orange thumb and fill line of the focus look, and the
// style's dotted focus frame around the whole slider, which the groove and the thumb leave
// free along the edges.
void Slider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), systemColor(SystemColor::BtnFace));
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

// The groove follows the width; the thumb and the fill line stay until the next placement.
void Slider::resizeEvent(QResizeEvent* event) {
    track_->setGeometry(
        platform::twipsRect(kTrackInset, kTrackTop, widthTwips() - kTrackInset, kTrackHeight));
    QWidget::resizeEvent(event);
}

void Slider::mousePressEvent(QMouseEvent* event) {
    event->accept();
    const double pressX = platform::pxToTwips(event->position().x());
    dragStep(buttonState(event->button()), static_cast<float>(pressX) - thumbPosition_);
}

// The second press of a double click has already run as a press.
void Slider::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
}

void Slider::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Left:
        stepBy(-1);
        break;
    case Qt::Key_Right:
        stepBy(+1);
        break;
    default:
        QWidget::keyPressEvent(event);
        break;
    }
}

void Slider::focusInEvent(QFocusEvent* event) {
    UserControl_GotFocus();
    QWidget::focusInEvent(event);
}

void Slider::focusOutEvent(QFocusEvent* event) {
    UserControl_LostFocus();
    QWidget::focusOutEvent(event);
}

// The thumb: a left press takes the focus; moves with the left button alone held drag it.
// It keeps receiving the moves while the button is held, also outside its own area.
bool Slider::eventFilter(QObject* watched, QEvent* event) {
    if (watched != thumb_) {
        return QWidget::eventFilter(watched, event);
    }
    if (!isEnabled()) {
        return event->type() == QEvent::MouseButtonPress ||
               event->type() == QEvent::MouseButtonDblClick || event->type() == QEvent::MouseMove ||
               event->type() == QEvent::MouseButtonRelease;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            setFocus(Qt::MouseFocusReason);
        }
        return true;
    case QEvent::MouseMove: {
        auto* move = static_cast<QMouseEvent*>(event);
        const double mouseX = platform::pxToTwips(thumb_->mapToParent(move->position()).x());
        dragStep(buttonState(move->buttons()), static_cast<float>(mouseX) - thumbPosition_);
        return true;
    }
    case QEvent::MouseButtonRelease:
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

} // namespace kelvora::controls
