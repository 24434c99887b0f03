#pragma once

#include <QImage>
#include <QSize>

#include <span>

class QPainter;

namespace kelvora::platform {

// The main window's small pictures, drawn in code.
enum class Picture {
    Save,      // profile toolbar: save
    Delete,    // profile toolbar: delete
    Stopwatch, // the stopwatch buttons beside the timed inputs
    Info,      // the information sign beside the About link (32 x 32)
    Program,   // the program's own icon: windows, task bar, desktop menu (32 x 32)
};

// The logical size of a picture in pixels (16, or 32 for Info and Program).
int pictureSize(Picture picture);

// The sizes, in logical pixels, at which the program shows a picture.
std::span<const int> shownSizes(Picture picture);

// Paints a picture as vector shapes on its own grid of pictureSize() units from the origin.
void drawPicture(QPainter& painter, Picture picture);

// A picture as an icon shows it: `size` logical pixels at the device pixel ratio `scale`,
// antialiased on a transparent ground, in Format_ARGB32_Premultiplied.
QImage drawPictureImage(Picture picture, QSize size, qreal scale);

} // namespace kelvora::platform
