#pragma once

#include "platform/instance/ActivationToken.h"
#include "platform/instance/LocalChannel.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class QLockFile;
class QTimer;

namespace kelvora::platform {

// Keeps the program to one running instance per user.
//
// The running instance holds a lock file and listens on a local channel (see LocalChannel),
// both named after the application title and kept in the user's runtime folder
// ($XDG_RUNTIME_DIR, which only the user can enter): "<title>.lock" and "<title>.socket",
// the title percent-encoded except for blanks. The channel is also restricted to the user,
// and it drops peers that run as another user.
//
// A later start finds the lock held, connects, sends activationRequest() with the
// activation token it was started with, and waits for the answer "ok\n", which the running
// instance gives once it has come forward (activationRequested() has returned). Only then
// does the later start end without a window. If the connection is reset or ends without
// the answer (the running instance was just closing), it tries the lock again, which is
// soon free. It keeps trying for two seconds while nobody listens (the running instance is
// still starting), and for five once an instance has been seen listening (its queue may be
// full for a moment while some local process floods it with connections). When nothing
// answers in that time, or the lock path holds something that is no lock of ours (a folder,
// another user's file), it runs unguarded instead: a second window is a smaller harm than a
// program that silently refuses to start.
//
// The request is a line "quelt-kelvora activate", optional lines "token <t>" (Wayland) and
// "startup-id <id>" (X11), each at most once and well formed (ActivationToken::wellFormed),
// and an empty line that ends it; at most kMaxRequestSize bytes in all.
//
// The running instance serves at most kMaxPeers connections at once and leaves the others
// waiting in the channel's queue until one ends, so that a flood of connections cannot run
// it out of file handles; should it run out all the same, it stops accepting for a moment
// and goes on listening (or, where the channel closes itself then, listens anew). It acts
// only on a connection that delivers a whole request, and nothing after it, within half a
// second. It hangs up on every peer, after acting and answering if there is a request;
// anything else is dropped without effect. If the channel cannot be set up at first, it
// tries again every second.
//
// A lock left behind by a killed instance is recognised by its dead process and taken over;
// its socket is then replaced.
//
// Create it on the main thread once the QApplication exists.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString& applicationTitle, QObject* parent = nullptr);
    // Keeps the lock and the socket in `folder` instead of the runtime folder, and talks over
    // `channel` (the system's own when null).
    SingleInstance(const QString& applicationTitle, const QString& folder,
                   std::unique_ptr<LocalChannel> channel = nullptr, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process is now the running instance (it holds the lock and listens).
    // False only when another instance runs and has come forward for `token`. Also true,
    // with a warning, when the lock cannot be had (no runtime folder, no permission,
    // something else in its place, a holder that never answers): the program then runs
    // unguarded rather than not at all.
    bool claim(const ActivationToken& token = {});

    // The most peers the running instance serves at once, and the longest request it reads.
    static constexpr int kMaxPeers = 32;
    // (The longest request, with a token and a startup id of the longest kind, is 1067 bytes.)
    static constexpr qsizetype kMaxRequestSize = 1100;

    QString lockFilePath() const;
    QString serverPath() const;

    // What a later start sends to the running instance.
    static QByteArray activationRequest(const ActivationToken& token = {});
    // What the running instance answers once it has come forward.
    static QByteArray answer();

    // Test hook: multiplies both reach windows, for a machine too loaded to keep time.
    void stretchReachWindows(int factor);

signals:
    // In the running instance, when a later start asks it to come forward; the token is the
    // one that start was given. The answer goes out when the handlers have returned.
    void activationRequested(const kelvora::platform::ActivationToken& token);

protected:
    // Called by claim() once the lock is held and before the socket listens. Does nothing.
    virtual void beforeListening();

private:
    class Served;

    bool runUnguarded(const char* why);
    bool lockPathIsForeign() const;
    void listen();
    void serve(ChannelPeer* peer);
    void readPeer(Served* served);
    void endPeer(Served* served, const ActivationToken* request);

    QString folder_;
    QString stem_;
    std::unique_ptr<LocalChannel> channel_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<ChannelServer> server_;
    QTimer* retry_ = nullptr;
    int peers_ = 0;
    int reachMs_;
    int busyReachMs_;
    bool listenFailureReported_ = false;
    bool claimed_ = false;
};

} // namespace kelvora::platform
