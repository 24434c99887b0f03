/*
 * Carries the guard's request and answer over Unix domain stream sockets. In the running instance
 * a notifier wakes the server, which accepts whatever is queued, drops connections of other users
 * and hands each remaining one out as a peer with its own notifier. A later start has no event
 * loop to lean on here: ask() connects, sends and receives in one blocking call, using poll()
 * against the deadline. All descriptors are non-blocking, so each call that finds nothing to do
 * returns with EAGAIN, which is treated as "wait", not as a failure.
 */
#include "platform/instance/LocalChannel.h"

#include <QtGlobal>

#ifdef Q_OS_UNIX

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

namespace kelvora::platform {

namespace {

// Connections the system queues for the running instance beyond those it serves.
constexpr int kBacklog = 50;

// How soon the server accepts again after running out of file handles.
constexpr int kRetryAcceptMs = 100;

#ifdef MSG_NOSIGNAL
// Writing to a peer that has gone then fails with EPIPE; the signal would by default end the
// process.
constexpr int kSendFlags = MSG_NOSIGNAL;
#else
constexpr int kSendFlags = 0; // SO_NOSIGPIPE is set on the socket instead
#endif

// Non-blocking, closed on exec, and never raising SIGPIPE.
bool prepare(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0 ||
        ::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) {
        return false;
    }
#ifdef SO_NOSIGPIPE
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
#endif
    return true;
}

int newSocket() {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd >= 0 && !prepare(fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Fills `address` for bind() or connect(); returns false if the encoded path is empty or does not
// fit.
bool socketAddress(const QString& path, sockaddr_un& address) {
    const QByteArray name = QFile::encodeName(path);
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    // The limit counts encoded bytes, not characters, and `>=` keeps one byte for the terminating
    // zero, which the zeroed structure supplies.
    if (name.isEmpty() || name.size() >= qsizetype(sizeof address.sun_path)) {
        return false;
    }
    std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
    return true;
}

// Time left as a poll() timeout. The cap of one minute keeps the value within int, so a timeout of
// poll() alone does not prove that the deadline has passed; callers check hasExpired() as well.
int remainingMs(const QDeadlineTimer& deadline) {
    return static_cast<int>(std::clamp<qint64>(deadline.remainingTime(), 0, 60000));
}

// Owns its descriptor: fd_ is -1 once hung up, and read() then reports the end while write() does
// nothing.
class PosixPeer final : public ChannelPeer {
public:
    PosixPeer(int fd, QObject* parent)
        : ChannelPeer(parent), fd_(fd),
          notifier_(new QSocketNotifier(fd, QSocketNotifier::Read, this)) {
        connect(notifier_, &QSocketNotifier::activated, this, &ChannelPeer::readable);
    }
    ~PosixPeer() override { hangUp(); }
    PosixPeer(const PosixPeer&) = delete;
    PosixPeer& operator=(const PosixPeer&) = delete;

    QByteArray read(qint64 most, bool& ended) override {
        ended = false;
        if (fd_ < 0 || most <= 0) {
            // Asking for no bytes on an open connection is not the end of it.
            ended = fd_ < 0;
            return {};
        }
        QByteArray bytes(most, Qt::Uninitialized);
        const ssize_t n = ::recv(fd_, bytes.data(), std::size_t(most), 0);
        if (n > 0) {
            bytes.truncate(n);
            return bytes;
        }
        // Zero bytes mean that the peer closed its sending side. Of the errors, these three only
        // say that nothing could be read now; others, such as a reset, end the connection.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            ended = true;
        }
        return {};
    }

    void write(const QByteArray& bytes) override {
        if (fd_ >= 0) {
            (void)::send(fd_, bytes.constData(), std::size_t(bytes.size()), kSendFlags);
        }
    }

    void hangUp() override {
        // Disabled before the descriptor is closed, because the system may give the same number to
        // the next file opened and the notifier would then watch that one.
        notifier_->setEnabled(false);
        if (fd_ >= 0) {
            ::close(fd_);
            // Makes a second call harmless: the destructor hangs up again after an explicit
            // hangUp().
            fd_ = -1;
        }
    }

private:
    int fd_;
    QSocketNotifier* notifier_;
};

class PosixServer final : public ChannelServer {
public:
    PosixServer() : retry_(new QTimer(this)) {
        retry_->setSingleShot(true);
        // Enabling the notifier is enough to resume, as connections still queued make the socket
        // readable. It follows accepting_, so a retry does not override a setAccepting(false) made
        // in the meantime.
        connect(retry_, &QTimer::timeout, this, [this] {
            if (notifier_ != nullptr) {
                notifier_->setEnabled(accepting_);
            }
        });
    }
    ~PosixServer() override { close(); }
    PosixServer(const PosixServer&) = delete;
    PosixServer& operator=(const PosixServer&) = delete;

    // The socket is bound under a passing name, closed to everybody but the user, and only
    // then renamed to its place (replacing any leftover of an instance that is gone: the
    // caller holds the lock), so no one else can ever connect to it.
    bool listen(const QString& address, QString& error) override {
        close();
        // The process id keeps the passing names of two processes apart. This name is longer than
        // the address, so it is the one that first hits the path limit.
        const QString passing = address + QStringLiteral(".%1.new").arg(::getpid());
        const QByteArray passingName = QFile::encodeName(passing);
        sockaddr_un bound{};
        sockaddr_un target{};
        const char* failed = nullptr;
        int savedErrno = 0;
        int fd = -1;
        if (!socketAddress(passing, bound) || !socketAddress(address, target)) {
            failed = "the path is too long";
            savedErrno = ENAMETOOLONG;
        } else if ((fd = newSocket()) < 0) {
            failed = "no socket";
            savedErrno = errno;
        } else {
            ::unlink(passingName.constData());
            // The order matters: bind() creates the file, chmod() narrows it before listen() lets
            // anyone connect, and rename() comes last, so the address leads to this socket only
            // once it is listening.
            if (::bind(fd, reinterpret_cast<const sockaddr*>(&bound), sizeof bound) != 0 ||
                ::chmod(passingName.constData(), S_IRUSR | S_IWUSR) != 0 ||
                ::listen(fd, kBacklog) != 0 ||
                ::rename(passingName.constData(), QFile::encodeName(address).constData()) != 0) {
                // Saved before the clean-up below can change it.
                savedErrno = errno;
                failed = "cannot set up the socket";
                ::close(fd);
                ::unlink(passingName.constData());
            }
        }
        if (failed != nullptr) {
            error = QString::fromLatin1(failed) + QStringLiteral(" (") +
                    QString::fromLocal8Bit(std::strerror(savedErrno)) + QLatin1Char(')');
            return false;
        }
        // Members are set only after every step has succeeded; a failed listen() leaves the server
        // closed.
        fd_ = fd;
        address_ = address;
        notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        // Honours a setAccepting(false) that came before listen().
        notifier_->setEnabled(accepting_);
        connect(notifier_, &QSocketNotifier::activated, this, &PosixServer::acceptAll);
        return true;
    }

    bool isListening() const override { return fd_ >= 0; }

    void close() override {
        retry_->stop();
        delete notifier_;
        notifier_ = nullptr;
        // Only a server that is listening removes the address. Otherwise closing an idle one, or
        // the close() at the start of listen(), could unlink a socket it did not create.
        if (fd_ >= 0) {
            ::close(fd_);
            ::unlink(QFile::encodeName(address_).constData());
            fd_ = -1;
        }
    }

    void setAccepting(bool on) override {
        accepting_ = on;
        if (notifier_ != nullptr) {
            notifier_->setEnabled(on);
        }
    }

private:
    // Takes connections until the queue is empty. The condition is tested anew each round because
    // a slot connected to arrived() may turn accepting off or close the server.
    void acceptAll() {
        while (accepting_ && fd_ >= 0) {
            const int fd = ::accept(fd_, nullptr, nullptr);
            if (fd < 0) {
                // Interrupted, or the client gave up while queued: neither says anything about the
                // next connection.
                if (errno == EINTR || errno == ECONNABORTED) {
                    continue;
                }
                if (errno != EAGAIN && errno != EWOULDBLOCK) {
                    // Out of file handles or memory: the connection stays queued; accept
                    // again when a peer ends, or in a moment.
                    notifier_->setEnabled(false);
                    // The waiting connection keeps the socket readable, so with the notifier left
                    // on the event loop would spin on the same error.
                    retry_->start(kRetryAcceptMs);
                }
                return;
            }
            // An accepted socket does not reliably inherit the listener's flags, so they are set
            // again.
            if (!prepare(fd) || !peerIsSameUser(fd)) {
                ::close(fd);
                continue;
            }
            // The server is the parent, so peers not deleted earlier are deleted, and thereby hung
            // up, with it.
            emit arrived(new PosixPeer(fd, this));
        }
    }

    int fd_ = -1;
    QString address_;
    QSocketNotifier* notifier_ = nullptr;
    QTimer* retry_;
    // What the owner last asked for; it outlives close() and the notifier, which is made anew by
    // each listen().
    bool accepting_ = true;
};

class PosixChannel final : public LocalChannel {
public:
    std::unique_ptr<ChannelServer> makeServer() override { return std::make_unique<PosixServer>(); }

    Reach ask(const QString& address, const QByteArray& request, const QByteArray& answer,
              const QDeadlineTimer& deadline) override {
        sockaddr_un target{};
        if (!socketAddress(address, target)) {
            return Reach::Unreachable;
        }
        const int fd = newSocket();
        if (fd < 0) {
            return Reach::Unreachable;
        }
        // Fails at once when nobody listens (yet), or when the queue is full.
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
            // Saved first, since close() may change errno.
            const int error = errno;
            ::close(fd);
            // On a non-blocking Unix socket EAGAIN means a full queue. Other errors, such as a
            // missing file or a refused connection, count as nobody listening.
            return error == EAGAIN || error == EWOULDBLOCK ? Reach::Busy : Reach::Unreachable;
        }
        const Reach reach = exchange(fd, request, answer, deadline);
        ::close(fd);
        return reach;
    }

private:
    // Sends the whole request, then reads until the answer is complete; the caller keeps ownership
    // of `fd`.
    static Reach exchange(int fd, const QByteArray& request, const QByteArray& answer,
                          const QDeadlineTimer& deadline) {
        for (qsizetype sent = 0; sent < request.size();) {
            // send() may take only part of the request, so each round continues from the bytes
            // already accepted.
            const ssize_t n = ::send(fd, request.constData() + sent,
                                     std::size_t(request.size() - sent), kSendFlags);
            if (n > 0) {
                sent += n;
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
                pollfd writable{fd, POLLOUT, 0};
                // Any other result, including an interrupted poll(), goes back to send(), which
                // reports a real error itself.
                if (::poll(&writable, 1, remainingMs(deadline)) == 0 && deadline.hasExpired()) {
                    return Reach::Silent;
                }
            } else {
                return Reach::Ended;
            }
        }
        QByteArray received;
        for (;;) {
            pollfd readable{fd, POLLIN, 0};
            const int ready = ::poll(&readable, 1, remainingMs(deadline));
            if (ready == 0) {
                if (deadline.hasExpired()) {
                    return Reach::Silent;
                }
                continue;
            }
            if (ready < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return Reach::Ended;
            }
            char buffer[16];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                received.append(buffer, n);
                // The answer may come in pieces: one of 20 bytes fills the buffer with 16, which
                // is a prefix, so the loop reads the other 4 and then matches.
                if (received == answer) {
                    return Reach::Answered;
                }
                // Wrong or surplus bytes can never become the answer, so waiting for the deadline
                // would be pointless.
                if (!answer.startsWith(received)) {
                    return Reach::Ended;
                }
            } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                return Reach::Ended; // reset, or ended without the answer
            }
        }
    }
};

} // namespace

// The socket is closed to others already; this holds even if its folder or mode were changed
// behind the program's back.
bool peerIsSameUser(qintptr socketDescriptor) {
    const int fd = static_cast<int>(socketDescriptor);
#if defined(SO_PEERCRED)
    ucred credentials{};
    socklen_t size = sizeof credentials;
    // If the credentials cannot be read, the peer counts as another user and is refused.
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
           credentials.uid == ::getuid();
#else
    uid_t user = 0;
    gid_t group = 0;
    return ::getpeereid(fd, &user, &group) == 0 && user == ::getuid();
#endif
}

std::unique_ptr<LocalChannel> makePosixChannel() {
    return std::make_unique<PosixChannel>();
}

std::unique_ptr<LocalChannel> LocalChannel::native() {
    return makePosixChannel();
}

} // namespace kelvora::platform

#endif
