#pragma once

#include <QCursor>
#include <QPixmap>

namespace kelvora::platform {

// The program's pointing hand, shown over link labels, value labels and sliders: 32 × 32
// device-independent pixels with the hot spot on the fingertip, column 6, row 0. It is drawn
// in code at the highest device pixel ratio among the screens, so it stays sharp on
// high-DPI screens. The reference stays valid for the life of the application.
const QCursor& handCursor();

// The hand drawn for one device pixel ratio: round(32 × ratio) device pixels square, with
// that ratio set on the pixmap. Black outline, white fill, transparent elsewhere.
QPixmap handCursorPixmap(qreal devicePixelRatio);

// The code of the hand among the cursor codes a control's Cursor property takes (the classic
// numbering of the standard mouse pointers; codes without a shape of their own show the
// arrow).
inline constexpr short kHandCursorCode = 99;

// The cursor for a code: 0 and 1 the arrow, 2 cross, 3 I-beam, 5 and 15 size all,
// 6 size NE-SW, 7 size N-S, 8 size NW-SE, 9 size W-E, 10 up arrow, 11 hourglass,
// 12 no drop, 13 arrow and hourglass, 14 arrow and question mark, 99 the hand;
// any other code the arrow.
QCursor cursorForCode(short code);

} // namespace kelvora::platform
