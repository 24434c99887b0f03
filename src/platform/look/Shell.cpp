/*
 * Passes valid addresses to Qt's desktop services and silently drops invalid ones.
 */
#include "platform/look/Shell.h"

#include <QDesktopServices>
#include <QUrl>

namespace kelvora::platform {

void Shell::open(const QUrl& address) {
    if (address.isValid()) {
        QDesktopServices::openUrl(address);
    }
}

} // namespace kelvora::platform
