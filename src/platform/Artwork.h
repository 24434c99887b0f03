#pragma once

#include <QIcon>

#include <functional>

class QPainter;
class QRectF;

namespace kelvora::platform {

// The main window's small pictures, drawn in code when they are shown, at the size and
// device pixel ratio asked for, so they stay crisp on every screen.
enum class Picture {
    Save,      // profile toolbar: save
    Delete,    // profile toolbar: delete
    Stopwatch, // the stopwatch buttons beside the timed inputs
    Info,      // the information sign beside the About link (32 x 32)
    Program,   // the program's own icon: windows, task bar, desktop menu (32 x 32)
};

QIcon pictureIcon(Picture picture);

// Any picture drawn in code as an icon: `drawing` paints into a square of `unit` logical
// units from the origin, and the icon scales it to each size and device pixel ratio asked
// for, when it is asked for.
using Drawing = std::function<void(QPainter&)>;
QIcon drawnIcon(Drawing drawing, qreal unit);

// Draws a picture as vector shapes scaled into `target` (the icons above paint the same).
void paintPicture(QPainter& painter, Picture picture, const QRectF& target);

// The logical size of a picture in pixels (16, or 32 for Info and Program).
int pictureSize(Picture picture);

} // namespace kelvora::platform
