#include "platform/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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

// Connections the system queues for the running instance beyond those it serves.
constexpr int kBacklog = 50;

// How soon the running instance tries again to set up its socket, or to accept a connection
// after running out of file handles.
constexpr int kRetryListenMs = 1000;
constexpr int kRetryAcceptMs = 100;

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

// One connection being served.
class SingleInstance::Peer : public QObject {
public:
    Peer(int fd, QObject* parent)
        : QObject(parent), fd(fd), readable(new QSocketNotifier(fd, QSocketNotifier::Read, this)),
          timeout(new QTimer(this)) {
        timeout->setSingleShot(true);
    }
    ~Peer() override { hangUp(); }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    void hangUp() {
        readable->setEnabled(false);
        timeout->stop();
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }

    int fd;
    QSocketNotifier* readable;
    QTimer* timeout;
    QByteArray received;
};

SingleInstance::~SingleInstance() {
    // Stop listening before the lock goes: once the lock is free a new instance may put its own
    // socket at the same path, and removing ours afterwards would remove that one.
    const QObjectList children = this->children();
    for (QObject* child : children) {
        delete dynamic_cast<Peer*>(child);
    }
    delete acceptor_;
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        ::unlink(QFile::encodeName(serverPath()).constData());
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

namespace {

bool socketAddress(const QString& path, sockaddr_un& address) {
    const QByteArray name = QFile::encodeName(path);
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    if (name.size() >= qsizetype(sizeof address.sun_path)) {
        return false;
    }
    std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
    return true;
}

} // namespace

// The socket is bound under a passing name, closed to everybody but the user, and only then
// renamed to its place (replacing any leftover of an instance that is gone: we hold the lock),
// so no one else can ever connect to it.
void SingleInstance::listen() {
    if (retry_ == nullptr) {
        retry_ = new QTimer(this);
        retry_->setSingleShot(true);
        connect(retry_, &QTimer::timeout, this, &SingleInstance::resume);
    }
    const QString path = serverPath();
    const QString passing = path + QStringLiteral(".%1.new").arg(::getpid());
    const QByteArray passingName = QFile::encodeName(passing);
    sockaddr_un address{};
    int fd = -1;
    const char* failed = nullptr;
    if (!socketAddress(passing, address) || !socketAddress(path, address)) {
        failed = "the path is too long";
        errno = ENAMETOOLONG;
    } else if ((fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) < 0) {
        failed = "no socket";
    } else {
        socketAddress(passing, address);
        ::unlink(passingName.constData());
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::chmod(passingName.constData(), S_IRUSR | S_IWUSR) != 0 ||
            ::listen(fd, kBacklog) != 0 ||
            ::rename(passingName.constData(), QFile::encodeName(path).constData()) != 0) {
            failed = "cannot set up the socket";
            ::close(fd);
            ::unlink(passingName.constData());
        }
    }
    if (failed != nullptr) {
        if (!listenFailureReported_) {
            listenFailureReported_ = true;
            qWarning("Cannot listen on %s: %s (%s)", qUtf8Printable(path), failed,
                     std::strerror(errno));
        }
        retry_->start(kRetryListenMs);
        return;
    }
    listenFd_ = fd;
    listenFailureReported_ = false;
    acceptor_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(acceptor_, &QSocketNotifier::activated, this, &SingleInstance::acceptPeers);
}

// Listens if it does not yet, and accepts again after a pause.
void SingleInstance::resume() {
    if (listenFd_ < 0) {
        listen();
    } else if (peers_ < kMaxPeers) {
        acceptor_->setEnabled(true);
    }
}

bool SingleInstance::askRunningInstance(const QDeadlineTimer& deadline) const {
    sockaddr_un address{};
    if (!socketAddress(serverPath(), address)) {
        return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    // Fails at once when nobody listens (yet), or when the queue is full; the caller retries.
    bool reached = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    qint64 sent = 0;
    while (reached && sent < kActivationRequestSize) {
        const ssize_t n = ::send(fd, kActivationRequest + sent,
                                 std::size_t(kActivationRequestSize - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd writable{fd, POLLOUT, 0};
            reached = ::poll(&writable, 1, remainingMs(deadline)) > 0;
        } else {
            reached = false;
        }
    }
    // Closing ends the request; the running instance reads it whenever it comes to it.
    ::close(fd);
    return reached;
}

void SingleInstance::acceptPeers() {
    while (peers_ < kMaxPeers) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                // Out of file handles or memory: the connection stays queued; accept again
                // when a peer ends, or in a moment.
                acceptor_->setEnabled(false);
                retry_->start(kRetryAcceptMs);
            }
            return;
        }
        ++peers_;
        auto* peer = new Peer(fd, this);
        connect(peer->readable, &QSocketNotifier::activated, this,
                [this, peer] { readPeer(peer); });
        connect(peer->timeout, &QTimer::timeout, this, [this, peer] { endPeer(peer, false); });
        peer->timeout->start(kPeerTimeoutMs);
    }
    // Full: the others wait in the system's queue until a peer ends.
    acceptor_->setEnabled(false);
}

void SingleInstance::readPeer(Peer* peer) {
    // One byte more than a request is enough to know the peer sends something else.
    char buffer[kActivationRequestSize + 1];
    const qint64 room = kActivationRequestSize + 1 - peer->received.size();
    const ssize_t n = ::recv(peer->fd, buffer, std::size_t(room), 0);
    if (n > 0) {
        peer->received.append(buffer, n);
        if (peer->received.size() > kActivationRequestSize) {
            endPeer(peer, false);
        }
    } else if (n == 0) {
        endPeer(peer, true); // the peer ended its message
    } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        endPeer(peer, false);
    }
}

void SingleInstance::endPeer(Peer* peer, bool completed) {
    peer->readable->disconnect(this);
    peer->timeout->disconnect(this);
    peer->readable->setEnabled(false);
    // Act before hanging up, so that a peer which sees the hang-up knows it has been served.
    if (completed && peer->received == activationRequest()) {
        emit activationRequested();
    }
    peer->hangUp();
    peer->deleteLater();
    --peers_;
    if (acceptor_ != nullptr) {
        acceptor_->setEnabled(true);
    }
}

} // namespace kelvora::platform
