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

// The interface font's two faces as registered from the program's own resources, once per
// process: the application font id of each, or -1 where the face could not be registered
// (the program then goes on with what the platform offers).
struct UiFontRegistration {
    int regular = -1;
    int bold = -1;
    bool ok() const { return regular >= 0 && bold >= 0; }
};
const UiFontRegistration& registerUiFonts();

} // namespace kelvora::platform
