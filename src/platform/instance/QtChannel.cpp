#include "platform/instance/LocalChannel.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <algorithm>

namespace kelvora::platform {

namespace {

// How long a later start tries to connect before it counts the instance's queue as full, and
// how long the running instance waits for its answer to leave.
constexpr int kConnectMs = 100;
constexpr int kAnswerWriteMs = 200;

// How often the running instance looks whether Qt's server has closed itself (it does so,
// without a signal, when accepting a connection fails).
constexpr int kWatchMs = 100;

// Qt reads what a peer sends into its own buffer; a request is far smaller.
constexpr qint64 kReadBufferSize = 4096;

// On Windows a local server is a named pipe, in one namespace for the whole machine; its
// name is made from the address, which lies in the user's own folder.
QString serverName(const QString& address) {
#ifdef Q_OS_WIN
    return QFileInfo(address).fileName() + QLatin1Char('-') +
           QString::fromLatin1(
               QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha256)
                   .toHex()
                   .left(16));
#else
    return address;
#endif
}

int remainingMs(const QDeadlineTimer& deadline) {
    return static_cast<int>(std::clamp<qint64>(deadline.remainingTime(), 0, 60000));
}

class QtPeer final : public ChannelPeer {
public:
    QtPeer(QLocalSocket* socket, QObject* parent) : ChannelPeer(parent), socket_(socket) {
        socket_->setParent(this);
        socket_->setReadBufferSize(kReadBufferSize);
        connect(socket_, &QLocalSocket::readyRead, this, &ChannelPeer::readable);
        connect(socket_, &QLocalSocket::disconnected, this, &ChannelPeer::readable);
    }
    ~QtPeer() override { hangUp(); }
    QtPeer(const QtPeer&) = delete;
    QtPeer& operator=(const QtPeer&) = delete;

    QByteArray read(qint64 most, bool& ended) override {
        const QByteArray bytes = most > 0 ? socket_->read(most) : QByteArray();
        ended = socket_->state() != QLocalSocket::ConnectedState && socket_->bytesAvailable() == 0;
        return bytes;
    }

    void write(const QByteArray& bytes) override {
        socket_->write(bytes);
        socket_->waitForBytesWritten(kAnswerWriteMs);
    }

    void hangUp() override {
        socket_->disconnect(this);
        socket_->abort();
    }

private:
    QLocalSocket* socket_;
};

class QtServer final : public ChannelServer {
public:
    QtServer() : server_(new QLocalServer(this)), watch_(new QTimer(this)) {
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        // Beyond one accepted connection Qt stops accepting, and the others wait in the
        // system's queue.
        server_->setMaxPendingConnections(1);
        connect(server_, &QLocalServer::newConnection, this, &QtServer::takeAll);
        watch_->setInterval(kWatchMs);
        connect(watch_, &QTimer::timeout, this, [this] {
            if (!server_->isListening()) {
                watch_->stop();
                emit lost();
            }
        });
    }
    ~QtServer() override { close(); }
    QtServer(const QtServer&) = delete;
    QtServer& operator=(const QtServer&) = delete;

    bool listen(const QString& address, QString& error) override {
        close();
        const QString name = serverName(address);
        // A leftover of an instance that is gone: the caller holds the lock.
        QLocalServer::removeServer(name);
        if (!server_->listen(name)) {
            error = server_->errorString();
            return false;
        }
        watch_->start();
        return true;
    }

    bool isListening() const override { return server_->isListening(); }

    void close() override {
        watch_->stop();
        if (server_->isListening()) {
            server_->close(); // removes the socket file too
        }
    }

    void setAccepting(bool on) override {
        accepting_ = on;
        if (on) {
            takeAll();
        }
    }

private:
    void takeAll() {
        while (accepting_ && server_->hasPendingConnections()) {
            QLocalSocket* socket = server_->nextPendingConnection();
            if (!peerIsSameUser(socket->socketDescriptor())) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            emit arrived(new QtPeer(socket, this));
        }
    }

    QLocalServer* server_;
    QTimer* watch_;
    bool accepting_ = true;
};

class QtChannel final : public LocalChannel {
public:
    std::unique_ptr<ChannelServer> makeServer() override { return std::make_unique<QtServer>(); }

    Reach ask(const QString& address, const QByteArray& request, const QByteArray& answer,
              const QDeadlineTimer& deadline) override {
        QLocalSocket socket;
        socket.connectToServer(serverName(address));
        if (!socket.waitForConnected(std::min(kConnectMs, remainingMs(deadline)))) {
            // Qt keeps trying while the queue is full, and times out.
            return socket.error() == QLocalSocket::SocketTimeoutError ? Reach::Busy
                                                                      : Reach::Unreachable;
        }
        socket.write(request);
        while (socket.bytesToWrite() > 0) {
            if (!socket.waitForBytesWritten(remainingMs(deadline))) {
                return socket.state() == QLocalSocket::ConnectedState ? Reach::Silent
                                                                      : Reach::Ended;
            }
        }
        QByteArray received;
        for (;;) {
            if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(remainingMs(deadline))) {
                if (socket.bytesAvailable() == 0) {
                    if (socket.state() != QLocalSocket::ConnectedState) {
                        return Reach::Ended;
                    }
                    if (deadline.hasExpired()) {
                        return Reach::Silent;
                    }
                }
            }
            received += socket.read(answer.size() + 1 - received.size());
            if (received == answer) {
                return Reach::Answered;
            }
            if (!answer.startsWith(received)) {
                return Reach::Ended;
            }
        }
    }
};

} // namespace

std::unique_ptr<LocalChannel> makeQtChannel() {
    return std::make_unique<QtChannel>();
}

#ifndef Q_OS_UNIX
std::unique_ptr<LocalChannel> LocalChannel::native() {
    return makeQtChannel();
}

// The pipe is open to the user only (UserAccessOption), which is all Windows offers here.
bool peerIsSameUser(qintptr) {
    return true;
}
#endif

} // namespace kelvora::platform
