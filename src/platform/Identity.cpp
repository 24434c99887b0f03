/*
 * Turns the build's identity macros into QString values. The names and addresses are literals
 * built into the program, so a macro left undefined stops the build; the version is put together
 * on each call.
 */
#include "platform/Identity.h"

namespace kelvora::platform {

QString VersionString() {
    return QStringLiteral("%1.%2.%3")
        .arg(KELVORA_VERSION_MAJOR)
        .arg(KELVORA_VERSION_MINOR)
        .arg(KELVORA_VERSION_TWEAK);
}

QString CompanyName() {
    return QStringLiteral(KELVORA_COMPANY_NAME);
}

QString WebSiteHost() {
    return QStringLiteral(KELVORA_WEB_SITE_HOST);
}

QString WebSiteAddress() {
    return QStringLiteral(KELVORA_WEB_SITE_ADDRESS);
}

QString MailAddress() {
    return QStringLiteral(KELVORA_MAIL_ADDRESS);
}

QString MailDisplayName() {
    return QStringLiteral(KELVORA_MAIL_DISPLAY_NAME);
}

} // namespace kelvora::platform
