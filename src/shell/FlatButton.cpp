/*
 * Makes a push button flat while leaving its focus policy as it was.
 */
#include "shell/FlatButton.h"

#include <QPushButton>

namespace kelvora::shell {

void ApplyFlatStyle(QPushButton* button) {
    const Qt::FocusPolicy tabStop = button->focusPolicy();
    button->setFlat(true);
    button->setFocusPolicy(tabStop);
}

} // namespace kelvora::shell
