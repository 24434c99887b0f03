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

} // namespace kelvora::platform
