#pragma once

class QCoreApplication;

namespace kelvora::platform {

// Qt's own Russian texts (standard buttons of message boxes, the edit menus of text boxes)
// from the translation carried inside the program, so they never depend on what is
// installed. Returns false when the translation could not be installed; the program then
// goes on with Qt's English texts.
bool InstallRussianTranslation(QCoreApplication& app);

} // namespace kelvora::platform
