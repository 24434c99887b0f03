#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>
#include <QString>

#include <memory>

class QLockFile;
class QSocketNotifier;
class QTimer;

namespace kelvora::platform {

// Keeps the program to one running instance per user.
//
// The running instance holds a lock file and listens on a local socket, both named after the
// application title and kept in the user's runtime folder ($XDG_RUNTIME_DIR, which only the
// user can enter): "<title>.lock" and "<title>.socket", the title percent-encoded except for
// blanks. The socket itself is also restricted to the user.
//
// A later start finds the lock held, connects to the socket, writes activationRequest() and
// closes; the running instance then emits activationRequested(). While the running instance
// is still starting (it holds the lock but does not listen yet) the later start keeps trying
// for two seconds. A start ends without a window only when it has delivered its request;
// when nothing answers in that time, or the lock path holds something that is no lock of
// ours (a folder, another user's file), it runs unguarded instead: a second window is a
// smaller harm than a program that silently refuses to start.
//
// The running instance serves at most kMaxPeers connections at once and leaves the others
// waiting in the socket's queue until one ends, so that a flood of connections cannot run it
// out of file handles; should it run out all the same, it stops accepting for a moment and
// goes on listening. It reads at most a few bytes from each peer and acts only on a
// connection that delivers exactly activationRequest() and then ends (closes, or shuts down
// its sending side) within half a second. It hangs up on every peer, after acting on the
// request if there is one; anything else is dropped without effect. If the socket cannot be
// set up at first, it tries again every second.
//
// The socket is plain POSIX under a socket notifier: the guard needs no network library.
//
// A lock left behind by a killed instance is recognised by its dead process and taken over;
// its socket is then replaced.
//
// Create it on the main thread once the QApplication exists.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString& applicationTitle, QObject* parent = nullptr);
    // Keeps the lock and the socket in `folder` instead of the runtime folder.
    SingleInstance(const QString& applicationTitle, const QString& folder,
                   QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process is now the running instance (it holds the lock and listens).
    // False only when another instance runs and has been handed the request to come to the
    // front. Also true, with a warning, when the lock cannot be had (no runtime folder, no
    // permission, something else in its place, a holder that never answers): the program
    // then runs unguarded rather than not at all.
    bool claim();

    // The most peers the running instance serves at once.
    static constexpr int kMaxPeers = 32;

    QString lockFilePath() const;
    QString serverPath() const;

    // What a later start sends to the running instance, and all it may send.
    static QByteArray activationRequest();

signals:
    // In the running instance, when a later start asks it to come forward.
    void activationRequested();

protected:
    // Called by claim() once the lock is held and before the socket listens. Does nothing.
    virtual void beforeListening();

private:
    class Peer;

    bool runUnguarded(const char* why);
    bool lockPathIsForeign() const;
    void listen();
    void resume();
    bool askRunningInstance(const QDeadlineTimer& deadline) const;
    void acceptPeers();
    void readPeer(Peer* peer);
    void endPeer(Peer* peer, bool completed);

    QString folder_;
    QString stem_;
    std::unique_ptr<QLockFile> lock_;
    int listenFd_ = -1;
    QSocketNotifier* acceptor_ = nullptr;
    QTimer* retry_ = nullptr;
    int peers_ = 0;
    bool listenFailureReported_ = false;
    bool claimed_ = false;
};

} // namespace kelvora::platform
