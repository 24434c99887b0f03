#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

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
// for about a second, then gives up.
//
// The running instance reads at most a few bytes from each peer and acts only on a connection
// that delivers exactly activationRequest() and then ends (closes, or shuts down its sending
// side) within half a second. It hangs up on every peer, after acting on the request if there
// is one; anything else is dropped without effect.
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
    // False when another instance runs: it has been asked to come to the front (errors
    // ignored). Also true, with a warning, when no lock can be created at all (no runtime
    // folder, no permission): the program then runs unguarded rather than not at all.
    bool claim();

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
    void listen();
    bool askRunningInstance(const QDeadlineTimer& deadline) const;
    void acceptPeers();
    void endPeer(QLocalSocket* peer, bool completed);

    QString folder_;
    QString stem_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
    bool claimed_ = false;
};

} // namespace kelvora::platform
