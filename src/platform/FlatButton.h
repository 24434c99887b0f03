#pragma once

class QPushButton;

namespace kelvora::platform {

// Gives a push button the flat look (a thin border, no 3-D bevel) and keeps its place in
// the Tab order. Each window applies it once to its buttons when it is built.
void ApplyFlatStyle(QPushButton* button);

} // namespace kelvora::platform
