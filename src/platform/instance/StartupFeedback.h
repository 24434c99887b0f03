#pragma once

#include <QByteArray>
#include <QList>

namespace kelvora::platform {

// Ends an X11 launcher's busy feedback (the startup notification protocol) for a start of
// the program that shows no window of its own: Qt ends it only when a window is shown.
class StartupFeedback {
public:
    // Sends "remove: ID=<id>" to the root window of the X11 display the application is
    // connected to; without one (another window system, or no X11 support built in) nothing
    // happens.
    static void end(const QByteArray& startupId);

    // The message as the protocol carries it: 20-byte pieces of the text with its closing
    // NUL, the id quoted.
    static QList<QByteArray> pieces(const QByteArray& startupId);

    // Test hook: while set, the pieces of each message are appended here instead of sent.
    static void recordInto(QList<QByteArray>* recorder);
};

} // namespace kelvora::platform
