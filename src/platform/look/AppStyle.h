#pragma once

#include <QProxyStyle>

namespace kelvora::platform {

// The program's style: Fusion, with classic touches: flat push buttons drawn as a thin
// single border on the button face (no 3-D bevel), sunken while pressed; group frames
// drawn as an etched line with the caption set into its top edge, on the window's own
// background; and the keyboard focus shown as a dotted frame, on every kind of control and
// however the focus came (Fusion shows it only after Tab, and not at all on some controls).
class AppStyle : public QProxyStyle {
    Q_OBJECT
public:
    explicit AppStyle(QStyle* base);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;
};

// The focus frame: a 1-pixel dotted rectangle along the inside of `rect`, every other pixel
// set, in the text colour, or in black or white on a given background (a selected cell),
// whichever stands out from it.
void drawFocusFrame(QPainter* painter, const QRect& rect, const QPalette& palette,
                    const QColor& background = QColor());

} // namespace kelvora::platform
