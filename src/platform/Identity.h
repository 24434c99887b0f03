#pragma once

#include <QString>

namespace kelvora::platform {

// The program's title: it names the running instance and captions every message box.
inline constexpr char kApplicationTitle[] = "Quelt Kelvora";

// The name the program's data is kept under: the settings store's application name, which
// holds the profiles, and the organisation folder of its data files (the journal).
inline constexpr char kOrganisationName[] = "Quelt_Programming";

// The program's desktop id, a build setting: its menu entry is "<id>.desktop", its icon and
// its Wayland application id are "<id>", so docks and task bars match its windows to them.
inline constexpr char kDesktopId[] = KELVORA_APP_ID;

// The version as major.minor.revision (the third field of the build's four-part version
// is not shown): "2.2.80" for 2.2.0.80.
QString VersionString();

// The company name shown by the About window, a build setting.
QString CompanyName();

// The maker's web site, build settings: the host name the About window shows and the
// address its link opens.
QString WebSiteHost();
QString WebSiteAddress();

// The maker's e-mail address (shown bare) and the display name that goes before it in the
// address of a new mail, build settings.
QString MailAddress();
QString MailDisplayName();

} // namespace kelvora::platform
