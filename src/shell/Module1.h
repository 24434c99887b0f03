#pragma once

#include "platform/Identity.h"

class QWidget;

namespace kelvora::shell {

using platform::kApplicationTitle;
using platform::VersionString;

// Brings the window the user works in to the front: a modal window if one is up,
// otherwise the main window, restored if it was minimised.
void BringForward(QWidget* mainWindow);

// The program: one instance per user. A second start asks the running one to bring its
// active window forward and returns 0 without showing anything.
int Main(int argc, char** argv);

} // namespace kelvora::shell
