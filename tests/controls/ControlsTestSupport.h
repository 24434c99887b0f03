#pragma once

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPalette>
#include <QWidget>

#include "controls/Slider.h"
#include "platform/Twips.h"
#include "support/TestKit.h"

#include <QTest>

#include <string>
#include <vector>

namespace kelvora::controls::test {

// The application's palette with edge and face colours that differ clearly from each other
// and from the focus orange; install it with kelvora::test::TestPalette.
inline QPalette edgePalette() {
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Button, QColor(212, 208, 200));
    palette.setColor(QPalette::Dark, QColor(128, 128, 128));
    palette.setColor(QPalette::Light, QColor(255, 255, 255));
    palette.setColor(QPalette::Highlight, QColor(10, 36, 106));
    return palette;
}

// The image of a widget as it is drawn now, in device-independent pixels.
inline QImage imageOf(QWidget& widget) {
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

inline std::string repeat(char c, int n) {
    return std::string(static_cast<size_t>(n), c);
}

// A shown, active window holding one slider 270 twips high at (150, 150), its range and
// value written as the program's windows do (Max, then Min, then Value), and a record of
// every Scroll it raises.
class SliderHost {
public:
    SliderHost(double widthTwips, int min, int max, int value) {
        window.resize(400, 60);
        slider = new Slider(&window);
        slider->setGeometry(platform::twipsRect(150, 150, widthTwips, 270));
        slider->setMax(max);
        slider->setMin(min);
        slider->setValue(value);
        QObject::connect(slider, &Slider::Scroll, [this](int v) { scrolls.push_back(v); });
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Real mouse clicks and moves, in the slider's pixels; they reach whichever child lies
    // under the pointer.
    void click(Qt::MouseButton button, QPoint at) {
        QTest::mousePress(slider, button, {}, at);
        QTest::mouseRelease(slider, button, {}, at);
    }
    void press(Qt::MouseButton button, QPoint at) { QTest::mousePress(slider, button, {}, at); }
    void moveTo(QPoint at) { QTest::mouseMove(slider, at); }
    void release(Qt::MouseButton button, QPoint at) { QTest::mouseRelease(slider, button, {}, at); }
    // A real key press through the window, so it goes to whichever widget has the focus.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(window.windowHandle(), key, modifiers);
    }

    // Middle of the thumb where it is now, in the slider's pixels.
    QPoint thumbCentre() const {
        return QPoint(platform::twipsToPxInt(slider->thumbPosition()) + 10, 9);
    }

    QWidget window;
    Slider* slider = nullptr;
    std::vector<int> scrolls;
};

} // namespace kelvora::controls::test
