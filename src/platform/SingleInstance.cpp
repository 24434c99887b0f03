#include "platform/SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace kelvora::platform {

namespace {

constexpr char kActivationRequest[] = "quelt-kelvora activate\n";
constexpr qint64 kActivationRequestSize = sizeof(kActivationRequest) - 1;

// How long a later start keeps trying to reach a running instance that holds the lock.
constexpr int kReachWindowMs = 1000;
constexpr unsigned long kRetryIntervalMs = 20;

// How long the running instance waits for a peer to deliver its request and close.
constexpr int kPeerTimeoutMs = 500;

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
        qWarning("No runtime folder: running without the single-instance lock");
        claimed_ = true;
        return true;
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
            qWarning("Cannot create %s: running without the single-instance lock",
                     qUtf8Printable(lockFilePath()));
            lock_.reset();
            claimed_ = true;
            return true;
        }
        if (askRunningInstance(deadline) || deadline.hasExpired()) {
            return false;
        }
        QThread::msleep(kRetryIntervalMs);
    }
}

void SingleInstance::listen() {
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock, so a socket file found here belongs to an instance that is gone.
    QLocalServer::removeServer(serverPath());
    if (!server->listen(serverPath())) {
        // Still the running instance; later starts will find the lock, fail to reach us and end.
        qWarning("Cannot listen on %s: %s", qUtf8Printable(serverPath()),
                 qUtf8Printable(server->errorString()));
        delete server;
        return;
    }
    connect(server, &QLocalServer::newConnection, this, &SingleInstance::acceptPeers);
    server_ = server;
}

bool SingleInstance::askRunningInstance(const QDeadlineTimer& deadline) const {
    QLocalSocket socket;
    socket.connectToServer(serverPath());
    if (!socket.waitForConnected(remainingMs(deadline))) {
        return false; // not listening yet, or the socket is a leftover
    }
    // From here on the running instance has been reached; whatever fails is ignored.
    socket.write(kActivationRequest, kActivationRequestSize);
    socket.waitForBytesWritten(remainingMs(deadline));
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) {
        socket.waitForDisconnected(remainingMs(deadline));
    }
    return true;
}

void SingleInstance::acceptPeers() {
    while (QLocalSocket* peer = server_->nextPendingConnection()) {
        // One byte more than a request is enough to know the peer sends something else.
        peer->setReadBufferSize(kActivationRequestSize + 1);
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
}

} // namespace kelvora::platform
