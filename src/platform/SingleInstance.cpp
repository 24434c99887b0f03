#include "platform/SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <unistd.h>

namespace kelvora::platform {

namespace {

constexpr char kActivationRequest[] = "quelt-kelvora activate\n";
constexpr qint64 kActivationRequestSize = sizeof(kActivationRequest) - 1;

// How long a later start keeps trying to reach a running instance that holds the lock.
constexpr int kReachWindowMs = 2000;
constexpr unsigned long kRetryIntervalMs = 20;

// How long the running instance waits for a peer to deliver its request and close.
constexpr int kPeerTimeoutMs = 500;

// How often the running instance makes sure that it still listens.
constexpr int kListenCheckMs = 1000;

// A lock file whose owner cannot be told from its contents (say, it was killed while writing
// it) counts as stale after this long. A live owner keeps its lock file locked at the system
// level as well, so QLockFile never removes the file of an instance that still runs, however
// old it is.
constexpr int kStaleLockMs = 5000;

int remainingMs(const QDeadlineTimer& deadline) {
    return static_cast<int>(std::clamp<qint64>(deadline.remainingTime(), 1, kReachWindowMs));
}

} // namespace

SingleInstance::SingleInstance(const QString& applicationTitle, QObject* parent)
    : SingleInstance(applicationTitle,
                     QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation), parent) {}

SingleInstance::SingleInstance(const QString& applicationTitle, const QString& folder,
                               QObject* parent)
    : QObject(parent), folder_(folder),
      stem_(QString::fromLatin1(QUrl::toPercentEncoding(applicationTitle, " "))) {}

SingleInstance::~SingleInstance() {
    delete listenWatch_;
    // Stop listening before the lock goes: once the lock is free a new instance may put its own
    // socket at the same path, and closing ours afterwards would remove that one.
    if (server_ != nullptr) {
        for (QLocalSocket* peer : server_->findChildren<QLocalSocket*>()) {
            peer->disconnect(this);
        }
        server_->close();
        delete server_;
        server_ = nullptr;
    }
    lock_.reset();
}

QString SingleInstance::lockFilePath() const {
    return folder_.isEmpty() ? QString() : QDir(folder_).filePath(stem_ + QStringLiteral(".lock"));
}

QString SingleInstance::serverPath() const {
    return folder_.isEmpty() ? QString()
                             : QDir(folder_).filePath(stem_ + QStringLiteral(".socket"));
}

QByteArray SingleInstance::activationRequest() {
    return QByteArray(kActivationRequest, kActivationRequestSize);
}

void SingleInstance::beforeListening() {}

bool SingleInstance::claim() {
    if (claimed_) {
        return true;
    }
    if (folder_.isEmpty()) {
        return runUnguarded("there is no runtime folder");
    }

    lock_ = std::make_unique<QLockFile>(lockFilePath());
    lock_->setStaleLockTime(kStaleLockMs);

    const QDeadlineTimer deadline(kReachWindowMs);
    for (;;) {
        // Trying the lock again each round also covers a running instance that is just ending.
        if (lock_->tryLock(0)) {
            claimed_ = true;
            beforeListening();
            listen();
            return true;
        }
        if (lock_->error() != QLockFile::LockFailedError) {
            return runUnguarded("the lock file cannot be created");
        }
        if (lockPathIsForeign()) {
            return runUnguarded("something else is in the lock file's place");
        }
        if (askRunningInstance(deadline)) {
            return false;
        }
        if (deadline.hasExpired()) {
            return runUnguarded("the holder of the lock does not answer");
        }
        QThread::msleep(kRetryIntervalMs);
    }
}

bool SingleInstance::runUnguarded(const char* why) {
    qWarning("Running without the single-instance lock %s: %s", qUtf8Printable(lockFilePath()),
             why);
    lock_.reset();
    claimed_ = true;
    return true;
}

// Our lock is a plain file of our own. Anything else at its path is never taken over (it is
// not ours to remove) and never answers, so there is no point in waiting for it.
bool SingleInstance::lockPathIsForeign() const {
    const QFileInfo info(lockFilePath());
    if (!info.exists() && !info.isSymLink()) {
        return false; // gone meanwhile: the next round takes the lock
    }
    return info.isSymLink() || !info.isFile() || info.ownerId() != ::getuid();
}

void SingleInstance::listen() {
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // Connections beyond those being served wait in the system's queue, not in ours.
    server_->setMaxPendingConnections(1);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::acceptPeers);

    listenWatch_ = new QTimer(this);
    connect(listenWatch_, &QTimer::timeout, this, &SingleInstance::keepListening);
    listenWatch_->start(kListenCheckMs);
    keepListening();
}

// Qt's server closes itself and removes its socket when accepting a connection fails (say,
// the process is out of file handles), and says nothing; later starts would then find the lock
// but nobody to talk to. So the socket is checked now and then, and whenever a peer ends.
void SingleInstance::keepListening() {
    if (server_->isListening()) {
        return;
    }
    // We hold the lock, so a socket file found here belongs to an instance that is gone.
    QLocalServer::removeServer(serverPath());
    if (server_->listen(serverPath())) {
        listenFailureReported_ = false;
        // Connections accepted before the server closed are still waiting to be served.
        acceptPeers();
    } else if (!listenFailureReported_) {
        listenFailureReported_ = true;
        qWarning("Cannot listen on %s: %s", qUtf8Printable(serverPath()),
                 qUtf8Printable(server_->errorString()));
    }
}

bool SingleInstance::askRunningInstance(const QDeadlineTimer& deadline) const {
    QLocalSocket socket;
    socket.connectToServer(serverPath());
    if (!socket.waitForConnected(remainingMs(deadline))) {
        return false; // not listening yet, or the socket is a leftover
    }
    socket.write(kActivationRequest, kActivationRequestSize);
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(remainingMs(deadline))) {
    }
    if (socket.bytesToWrite() > 0) {
        return false; // the request did not get through; try again
    }
    // The request is on its way; from here on whatever fails is ignored.
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) {
        socket.waitForDisconnected(remainingMs(deadline));
    }
    return true;
}

void SingleInstance::acceptPeers() {
    // Qt's server accepts a connection and reads from it before it is taken from the queue;
    // a peer may not fill our memory while it waits. Served peers have their limit already.
    for (QLocalSocket* waiting : server_->findChildren<QLocalSocket*>()) {
        if (waiting->readBufferSize() == 0) {
            // One byte more than a request is enough to know the peer sends something else.
            waiting->setReadBufferSize(kActivationRequestSize + 1);
        }
    }
    while (peers_ < kMaxPeers) {
        QLocalSocket* peer = server_->nextPendingConnection();
        if (peer == nullptr) {
            return;
        }
        ++peers_;
        auto* timeout = new QTimer(peer);
        timeout->setSingleShot(true);
        connect(timeout, &QTimer::timeout, this, [this, peer] { endPeer(peer, false); });
        connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
            if (peer->bytesAvailable() > kActivationRequestSize) {
                endPeer(peer, false);
            }
        });
        connect(peer, &QLocalSocket::disconnected, this, [this, peer] { endPeer(peer, true); });
        timeout->start(kPeerTimeoutMs);
        // A peer that waited in the queue may have said all it has to say meanwhile.
        if (peer->state() == QLocalSocket::UnconnectedState) {
            endPeer(peer, true);
        } else if (peer->bytesAvailable() > kActivationRequestSize) {
            endPeer(peer, false);
        }
    }
}

void SingleInstance::endPeer(QLocalSocket* peer, bool completed) {
    peer->disconnect(this);
    for (QTimer* timeout : peer->findChildren<QTimer*>()) {
        timeout->disconnect(this);
        timeout->stop();
    }
    const bool requested = completed && peer->readAll() == activationRequest();
    // Act before hanging up, so that a peer which sees the hang-up knows it has been served.
    if (requested) {
        emit activationRequested();
    }
    peer->abort();
    peer->deleteLater();
    --peers_;
    // A place is free: serve the next waiting peer, and listen again if the server had closed.
    QMetaObject::invokeMethod(this, &SingleInstance::keepListening, Qt::QueuedConnection);
    QMetaObject::invokeMethod(this, &SingleInstance::acceptPeers, Qt::QueuedConnection);
}

} // namespace kelvora::platform
