#pragma once

#include <QString>

namespace kelvora::platform {

// Carries a Wayland activation token from a later start to the running instance.
//
// A Wayland compositor brings a window forward only for a client that presents an
// activation token, and it hands one to the program it launches in XDG_ACTIVATION_TOKEN. A
// later start that finds the program running cannot show anything itself, so it leaves its
// token in a file beside the single-instance lock, in the user's private runtime folder,
// before it asks the running instance to come forward; the running instance takes the token
// and puts it into its own XDG_ACTIVATION_TOKEN, where Qt's Wayland support uses it for the
// next window activation. Elsewhere (X11, or no token given) nothing happens.
class ActivationToken {
public:
    // The token file that goes with a single-instance lock file.
    explicit ActivationToken(const QString& lockFilePath);

    QString filePath() const { return path_; }

    // A later start: writes this process's token, if it has one, to the file (owner only).
    void leave() const;

    // The running instance, on becoming it: removes a token this process left itself.
    void withdraw() const;

    // The running instance, when asked to come forward: moves the token from the file into
    // XDG_ACTIVATION_TOKEN and removes the file. A missing, empty, oversized or malformed
    // token changes nothing. Returns whether a token was taken.
    bool take() const;

private:
    QString path_;
};

} // namespace kelvora::platform
