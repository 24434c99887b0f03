#pragma once

#include "platform/Identity.h"

#include <functional>

class QWidget;

namespace kelvora::shell {

using platform::kApplicationTitle;
using platform::VersionString;

// Brings the window the user works in to the front: a modal window if one is up,
// otherwise the main window, restored if it was minimised.
void BringForward(QWidget* mainWindow);

// What a caller other than the process start may ask of Main; the program passes none.
struct MainOptions {
    // Called once the main window has been shown, before the event loop runs (the start-up
    // benchmark watches the window for its first frame from here).
    std::function<void(QWidget& mainWindow)> mainWindowShown;
};

// The program: one instance per user. A second start asks the running one to bring its
// active window forward and returns 0 without showing anything.
int Main(int argc, char** argv, const MainOptions& options = {});

} // namespace kelvora::shell
