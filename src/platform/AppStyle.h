#pragma once

#include <QProxyStyle>

namespace kelvora::platform {

// The program's style: Fusion, with two classic touches: flat push buttons drawn as a thin
// single border on the button face (no 3-D bevel), sunken while pressed; and group frames
// drawn as an etched line with the caption set into its top edge, on the window's own
// background.
class AppStyle : public QProxyStyle {
    Q_OBJECT
public:
    explicit AppStyle(QStyle* base);

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;
};

} // namespace kelvora::platform
