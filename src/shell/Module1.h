#pragma once

#include <QString>

class QWidget;

namespace kelvora::shell {

// The program's title: it names the running instance and captions every message box.
inline constexpr char kApplicationTitle[] = "Quelt Kelvora";

// The version as major.minor.revision (the third field of the build's four-part version
// is not shown): "2.2.80" for 2.2.0.80.
QString VersionString();

// The company name shown by the About window, a build setting.
QString CompanyName();

// Brings the window the user works in to the front: a modal window if one is up,
// otherwise the main window, restored if it was minimised.
void BringForward(QWidget* mainWindow);

// The program: one instance per user. A second start asks the running one to bring its
// active window forward and returns 0 without showing anything.
int Main(int argc, char** argv);

} // namespace kelvora::shell
