#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>
#include <QString>

#include <memory>

namespace kelvora::platform {

// The local connection between a later start and the running instance, for the
// single-instance guard. The guard speaks its request and answer over it; the channel only
// carries bytes, and only between processes of the same user.
//
// Two kinds exist: POSIX sockets under a socket notifier (Unix systems), and Qt's
// QLocalServer and QLocalSocket (everywhere else; on Unix only for the tests).

// One connection the running instance serves. Deleting it hangs up.
class ChannelPeer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // What has arrived, at most `most` bytes. `ended` becomes true once the peer has gone or
    // ended its sending side and everything it sent has been read.
    virtual QByteArray read(qint64 most, bool& ended) = 0;
    // Sends a few bytes without waiting; what does not fit is dropped.
    virtual void write(const QByteArray& bytes) = 0;
    virtual void hangUp() = 0;

signals:
    // Something arrived, or the peer ended.
    void readable();
};

// The running instance's listening end.
class ChannelServer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Listens at `address`, replacing what a former instance left there, reachable by the
    // user only. On failure returns false and tells why in `error`.
    virtual bool listen(const QString& address, QString& error) = 0;
    virtual bool isListening() const = 0;
    // Stops listening and removes the address.
    virtual void close() = 0;
    // While off, new connections wait in the system's queue.
    virtual void setAccepting(bool on) = 0;

signals:
    // A new connection of the user; the peer belongs to the server until it is deleted.
    void arrived(kelvora::platform::ChannelPeer* peer);
    // The server stopped listening by itself (it could not accept a connection).
    void lost();
};

// How a request to a running instance went.
enum class Reach {
    Answered,    // the answer came
    Unreachable, // nobody listens at the address (yet, or any more)
    Busy,        // a listener is there, but its queue is full
    Ended,       // the connection was reset or ended before the answer
    Silent,      // connected, but no answer before the deadline
};

class LocalChannel {
public:
    virtual ~LocalChannel() = default;

    virtual std::unique_ptr<ChannelServer> makeServer() = 0;
    // A later start: sends `request` to the instance at `address` and waits, at most until
    // `deadline`, for the `answer` and the end of the connection.
    virtual Reach ask(const QString& address, const QByteArray& request, const QByteArray& answer,
                      const QDeadlineTimer& deadline) = 0;

    // The channel this system's program uses.
    static std::unique_ptr<LocalChannel> native();
};

// Whether the process at the other end of a connected local socket runs as this process's
// user.
bool peerIsSameUser(qintptr socketDescriptor);

// The POSIX socket channel (Unix systems only).
std::unique_ptr<LocalChannel> makePosixChannel();
// The QLocalServer channel.
std::unique_ptr<LocalChannel> makeQtChannel();

} // namespace kelvora::platform
