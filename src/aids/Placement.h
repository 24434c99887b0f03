#pragma once

#include <QPoint>
#include <QRect>

class QWidget;

namespace kelvora::aids {

// Where a window whose outer frame is `frame` goes so that it lies inside `area`: moved
// just far enough back in on each axis (to the area's top-left corner when it is larger
// than the area).
QPoint keptInside(const QRect& frame, const QRect& area);

// Moves a top-level window so that its outer frame's top-left corner is at `topLeft`,
// then back onto the available area of the screen under that point as far as needed.
// The frame's size is the window's size plus the frame margins of `reference` (a window
// with the same decorations shown already) when it has none of its own yet.
void placeOnScreen(QWidget* window, QPoint topLeft, const QWidget* reference);

} // namespace kelvora::aids
