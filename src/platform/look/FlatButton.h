#pragma once

class QPushButton;

namespace kelvora::platform {

// Gives a push button the program's look and keys: the flat look (a thin border, no 3-D
// bevel; its place in the Tab order is kept), and Enter or Return on the focused button
// presses it, as Space does. Each window applies it once to its buttons when it is built.
void ApplyFlatStyle(QPushButton* button);

} // namespace kelvora::platform
