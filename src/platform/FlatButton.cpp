/*
 * Switches on Qt's flat property and leaves the button's other properties alone.
 */
#include "platform/FlatButton.h"

#include <QPushButton>

namespace kelvora::platform {

void ApplyFlatStyle(QPushButton* button) {
    button->setFlat(true);
}

} // namespace kelvora::platform
