#pragma once

#include "platform/art/ArtworkDrawing.h"

#include <QIcon>

#include <functional>

class QPainter;
class QRectF;

namespace kelvora::platform {

// The main window's small pictures as icons, at the size and device pixel ratio asked for,
// so they stay crisp on every screen: the sizes the program shows at the ratios 1 and 2
// come rendered with the program (ArtworkPrerendered.h), any other is drawn when it is
// asked for.
QIcon pictureIcon(Picture picture);

// Any picture drawn in code as an icon: `drawing` paints into a square of `unit` logical
// units from the origin, and the icon scales it to each size and device pixel ratio asked
// for, when it is asked for.
using Drawing = std::function<void(QPainter&)>;
QIcon drawnIcon(Drawing drawing, qreal unit);

// Draws a picture as vector shapes scaled into `target` (the icons above paint the same).
void paintPicture(QPainter& painter, Picture picture, const QRectF& target);

} // namespace kelvora::platform
