#pragma once

#include <QRegion>
#include <QtGlobal>

class QImage;
class QPainter;
class QWidget;

namespace kelvora::platform {

// Puts the few pixels that changed in a widget's own back buffer on the screen.
//
// The plain way, QWidget::update(), repaints through the window's backing store; on X11 with
// shared-memory images that costs a round trip to the X server whenever the repainted part
// was sent to the server since the last round trip, which is every frame of an animation
// that repaints the same places over and over. Where it can, this class copies the changed
// pixels straight into the window's backing-store image and sends just those to the server,
// with no round trip; everywhere else it falls back to update().
//
// For widgets that paint nothing but their back buffer, 1:1 and opaque (so the copy is what
// their paint event would draw), and that do not lie in anything scrolled with
// QWidget::scroll().
class ScreenPatch {
public:
    // `picture` is the widget's whole picture in device pixels, its device pixel ratio set;
    // `area` is the part that changed, in the widget's coordinates. Parts of it that other
    // widgets cover, and all of it where the direct way does not apply, are repainted the
    // plain way.
    static void show(QWidget* widget, const QImage& picture, const QRegion& area);

    // To be called from the widget's paint event with its painter: only what is learnt there
    // about the window's backing store lets show() write into it.
    static void notePaint(QWidget* widget, QPainter& painter);

    // Test hook: how many times pixels have been put on the screen the direct way.
    static quint64 directCount();
};

} // namespace kelvora::platform
