/*
 * Reads startup tokens from the environment and spends them by window system. Both ends filter
 * through wellFormed(): a malformed variable is read as empty, and use() then ignores it.
 */
#include "platform/instance/ActivationToken.h"

#include "platform/instance/StartupFeedback.h"

#include <algorithm>

namespace kelvora::platform {

namespace {

QByteArray wellFormedVariable(const char* name) {
    const QByteArray value = qgetenv(name);
    return ActivationToken::wellFormed(value) ? value : QByteArray();
}

} // namespace

bool ActivationToken::wellFormed(const QByteArray& text) {
    if (text.isEmpty() || text.size() > kMaxSize) {
        return false;
    }
    // Bytes from 0x80 up fail whether char is signed (negative, so below the space) or unsigned
    // (above 0x7e).
    return std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

ActivationToken ActivationToken::fromEnvironment() {
    return {wellFormedVariable("XDG_ACTIVATION_TOKEN"), wellFormedVariable("DESKTOP_STARTUP_ID")};
}

void ActivationToken::forgetOwn(const QString& platformName) {
    if (!platformName.startsWith(QLatin1String("wayland"))) {
        qunsetenv("XDG_ACTIVATION_TOKEN");
    }
}

void ActivationToken::use(const QString& platformName) const {
    // A prefix, since Qt also has platform names such as "wayland-egl".
    if (platformName.startsWith(QLatin1String("wayland"))) {
        if (wellFormed(wayland)) {
            qputenv("XDG_ACTIVATION_TOKEN", wayland);
        }
    } else if (platformName == QLatin1String("xcb")) {
        if (wellFormed(startupId)) {
            StartupFeedback::end(startupId);
        }
    }
}

} // namespace kelvora::platform
