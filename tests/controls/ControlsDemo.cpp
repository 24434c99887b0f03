// A window with both controls in every look, for looking at them by eye:
//   controls_demo            (QT_SCALE_FACTOR=2 controls_demo for a high-DPI look)
#include "controls/Panel3d.h"
#include "controls/Slider.h"
#include "platform/Twips.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QWidget>

using kelvora::controls::Panel3d;
using kelvora::controls::Slider;
using kelvora::platform::twipsRect;

namespace {

// Builds one row in twips: the caption directly above the slider, the slider, and a label for its
// value 60 twips to the right. All are children of the window, which deletes them.
Slider* addSlider(QWidget& window, double y, double width, int min, int max, int value,
                  const QString& caption) {
    auto* label = new QLabel(caption, &window);
    label->setGeometry(twipsRect(240, y - 255, 4000, 255));
    auto* slider = new Slider(&window);
    slider->setGeometry(twipsRect(240, y, width, 270));
    slider->setMax(max);
    slider->setMin(min);
    // The value is set after both limits, so that it is measured against the new range and not the
    // slider's initial one.
    slider->setValue(value);
    slider->setAccessibleName(caption);
    // The number is written once here, because the connection below only reports later scrolling.
    // Passing the label as context ends the connection when the label is destroyed, so the
    // captured pointer is not used afterwards.
    auto* valueLabel = new QLabel(QString::number(value), &window);
    valueLabel->setGeometry(twipsRect(240 + width + 60, y, 900, 270));
    QObject::connect(slider, &Slider::Scroll, valueLabel,
                     [valueLabel](int v) { valueLabel->setText(QString::number(v)); });
    return slider;
}

} // namespace

// The application object is declared before the window and so outlives it, as Qt requires of
// widgets.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Quelt Kelvora controls"));
    window.resize(twipsRect(0, 0, 7200, 3300).size());

    auto* top = new Panel3d(&window);
    top->setGeometry(twipsRect(120, 120, 6960, 30));

    addSlider(window, 600, 2475, 5, 300, 60, QStringLiteral("Normal, 5..300"));
    Slider* focused = addSlider(window, 1200, 3810, 4, 36, 20, QStringLiteral("Focus, 4..36"));
    Slider* disabled =
        addSlider(window, 1800, 5610, 1, 300, 150, QStringLiteral("Disabled, 1..300"));
    disabled->setEnable(false);
    Slider* lost =
        addSlider(window, 2400, 2475, 5, 300, 300, QStringLiteral("Disabled, then focus lost"));
    lost->setEnable(false);
    // Calls the focus handler directly, since a disabled slider is to be shown as it looks after
    // losing focus.
    lost->UserControl_LostFocus();

    auto* side = new Panel3d(&window);
    side->setGeometry(twipsRect(6600, 450, 30, 2400));
    auto* bottom = new Panel3d(&window);
    bottom->setGeometry(twipsRect(120, 3000, 6960, 30));

    window.show();
    window.activateWindow();
    focused->setFocus();
    // Without a window manager the window may never become active; show the focus look
    // anyway, as a host's own focus handler would.
    QTimer::singleShot(0, focused, &Slider::UserControl_GotFocus);
    // The zero-length timer above fires only once this loop runs, after the window has been shown.
    return app.exec();
}
