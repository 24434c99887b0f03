#pragma once

class QUrl;

namespace kelvora::platform {

// Hands an address (a web page, a new mail) to the desktop, which opens it in the user's
// browser or mail program. Whether anything could open it is not reported: a link that
// leads nowhere simply does nothing.
class Shell {
public:
    static void open(const QUrl& address);
};

} // namespace kelvora::platform
