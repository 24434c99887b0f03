#pragma once

#include <QFont>

class QApplication;

namespace kelvora::platform {

// The program's one look, the same on every desktop: the Fusion style under our own
// flat-button drawing, a fixed palette and the interface font. Fonts are registered from
// the program's own resources. Failures change nothing else: the program goes on with
// whatever the platform provides.
void InitVisualStyles(QApplication& app);

// The interface font at a size given in points at 96 DPI (8.25 pt is 11 pixels). Sizes are
// set in pixels so the twip layout holds whatever DPI the desktop reports; Qt scales
// pixels on high-DPI screens.
QFont uiFont(double points = 8.25, bool bold = false);

// The family registered by InitVisualStyles.
inline constexpr char kUiFontFamily[] = "Liberation Sans";

} // namespace kelvora::platform
