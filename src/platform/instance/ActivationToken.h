#pragma once

#include <QByteArray>
#include <QString>

namespace kelvora::platform {

// What a desktop hands a program it starts so that the program's window may come forward
// and the launcher's busy feedback may end: a Wayland activation token
// (XDG_ACTIVATION_TOKEN) and an X11 startup id (DESKTOP_STARTUP_ID).
//
// A later start that finds the program running shows no window of its own. It carries its
// token inside its request to the running instance (see SingleInstance), which uses it when
// it comes forward: on Wayland Qt presents the token with the next window activation; on
// X11 the launcher is told that the start is complete.
struct ActivationToken {
    QByteArray wayland;
    QByteArray startupId;

    // This process's own, as far as they are well formed. Read it before the QApplication
    // exists: Qt's X11 support takes DESKTOP_STARTUP_ID out of the environment as it starts.
    static ActivationToken fromEnvironment();

    // Short opaque strings of visible ASCII characters, at most kMaxSize bytes.
    static constexpr qsizetype kMaxSize = 512;
    static bool wellFormed(const QByteArray& text);

    // In the running instance, for a later start's token, on the window system
    // `platformName` (QGuiApplication::platformName()): on Wayland the token goes into
    // XDG_ACTIVATION_TOKEN, where Qt uses it for the next window activation; on X11 the
    // launcher's busy feedback for the startup id ends. Elsewhere nothing happens, so the
    // token never reaches the programs that this one starts.
    void use(const QString& platformName) const;

    // Outside Wayland the token this process was started with means nothing to it; it is
    // taken out of the environment, so the programs this one starts (a browser for a link)
    // do not inherit it.
    static void forgetOwn(const QString& platformName);
};

} // namespace kelvora::platform
