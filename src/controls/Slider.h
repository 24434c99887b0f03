#pragma once

#include <QWidget>

#include <functional>

namespace kelvora::controls {

class Panel3d;
class SliderAccessible;

// The program's horizontal slider for a whole number between Min and Max. The user drags a
// capsule-shaped thumb along a sunken groove, presses the mouse on the groove or on the
// slider's background, or uses the Left and Right arrow keys; each of these raises Scroll.
// Writing a property from code never raises Scroll.
//
// All placement is in twips (15 to a device-independent pixel), measured from the slider's
// top-left corner; W is width() in twips. The range Min..Max is spread over a scale of
// W - 330 twips starting at x = 0; the thumb (300 twips wide) stays between the left stop at
// x = 30 and the right stop 30 twips before the right edge.
//
// With an empty or inverted range (Max <= Min) or a width of 330 twips or less there is no
// scale to spread the range over: Value is still clamped as usual, and the thumb sits on the
// left stop.
class Slider : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int Max READ Max WRITE setMax)
    Q_PROPERTY(int Min READ Min WRITE setMin)
    Q_PROPERTY(int Value READ Value WRITE setValue)
    Q_PROPERTY(bool Enable READ Enable WRITE setEnable)
    Q_PROPERTY(short Cursor READ Cursor WRITE setCursorCode)
public:
    enum class Look { Normal, Focus, Disabled };

    explicit Slider(QWidget* parent = nullptr);

    // Writing a bound stores it and does nothing else: Value is not re-clamped and the thumb
    // does not move.
    int Max() const;
    void setMax(int);
    int Min() const;
    void setMin(int);

    // Writing stores the value clamped (above Max becomes Max, then below Min becomes Min, so
    // Min wins when the bounds are inverted) and moves the thumb; Scroll is not raised.
    int Value() const;
    void setValue(int);

    // False shows the disabled look and makes the slider take no mouse or key input and no
    // focus (Tab passes it by); true shows the normal look.
    bool Enable() const;
    void setEnable(bool);

    // Cursor code of the slider's background (see platform::cursorForCode); 99, the pointing
    // hand, at creation. The thumb and the groove always show the arrow.
    short Cursor() const;
    void setCursorCode(short);

    // The look is set by whichever ran last of setEnable, UserControl_GotFocus and
    // UserControl_LostFocus.
    Look look() const;

    // What assistive technology reads as the value: the host's wording of a value with its
    // unit ("25 лет"), the same as the host shows beside the slider; the bare number
    // without one. Each change of Value is announced once, already in these words.
    using ValueText = std::function<QString(int value)>;
    void setValueText(ValueText wording);
    QString valueText() const;

    // Left edge of the thumb, in twips from the slider's left edge.
    float thumbPosition() const;
    // Right end of the fill line, in twips in the groove's own coordinates (the groove
    // starts 15 twips into the slider), so it ends under the thumb.
    float fillLineEnd() const;

public slots:
    // Focus look (orange thumb and fill line) and normal look (blue thumb, muted fill line).
    // The slider runs them on its own focus changes; hosts may run them again.
    void UserControl_GotFocus();
    void UserControl_LostFocus();

signals:
    // After every user change: drag step, left press on the background or the groove, Left
    // or Right arrow; also when the value stayed the same.
    void Scroll(int value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class SliderAccessible;

    float widthTwips() const;
    bool hasScale() const;
    float rightStop() const;
    float clampToStops(float p) const;
    void placeByCode();
    void moveThumb(float position);
    void dragStep(int buttonState, float x);
    void stepBy(int delta);
    void userSetValue(int value);
    int clamped(int value) const;
    void storeValue(int value);
    void applyLook(Look look);

    ValueText valueText_;
    int max_ = 0;
    int min_ = 0;
    int value_ = 0;
    bool enable_ = true;
    short cursorCode_ = 99;
    Look look_ = Look::Normal;
    float thumbPosition_ = 30.0f;
    float fillLineEnd_ = 30.0f;

    Panel3d* track_ = nullptr;
    QWidget* fillLine_ = nullptr;
    QWidget* thumb_ = nullptr;
};

} // namespace kelvora::controls
