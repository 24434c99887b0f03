#include "platform/instance/SingleInstance.h"

#include "platform/instance/LocalChannel.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <optional>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace kelvora::platform {

namespace {

constexpr char kFirstLine[] = "quelt-kelvora activate";
constexpr char kTokenField[] = "token";
constexpr char kStartupIdField[] = "startup-id";
constexpr char kAnswer[] = "ok\n";

// How long a later start keeps trying to reach a running instance that holds the lock: while
// nobody listens, and once an instance has been seen listening.
constexpr int kReachWindowMs = 2000;
constexpr int kBusyReachWindowMs = 5000;
constexpr unsigned long kRetryIntervalMs = 20;

// How long the running instance waits for a peer to deliver its request.
constexpr int kPeerTimeoutMs = 500;

// How soon the running instance tries again to set up its channel, and to listen anew when
// the channel has stopped by itself.
constexpr int kRetryListenMs = 1000;
constexpr int kRelistenMs = 100;

// A lock file whose owner cannot be told from its contents (say, it was killed while writing
// it) counts as stale after this long. A live owner keeps its lock file locked at the system
// level as well, so QLockFile never removes the file of an instance that still runs, however
// old it is.
constexpr int kStaleLockMs = 5000;

// The request in `bytes` (without its closing empty line), or nothing when it is none.
std::optional<ActivationToken> parseRequest(const QByteArray& bytes) {
    const QList<QByteArray> lines = bytes.split('\n');
    if (lines.first() != kFirstLine) {
        return std::nullopt;
    }
    ActivationToken token;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        const qsizetype blank = line.indexOf(' ');
        const QByteArray field = line.left(blank);
        const QByteArray value = blank < 0 ? QByteArray() : line.mid(blank + 1);
        QByteArray* slot = field == kTokenField       ? &token.wayland
                           : field == kStartupIdField ? &token.startupId
                                                      : nullptr;
        if (slot == nullptr || !slot->isEmpty() || !ActivationToken::wellFormed(value)) {
            return std::nullopt;
        }
        *slot = value;
    }
    return token;
}

} // namespace

SingleInstance::SingleInstance(const QString& applicationTitle, QObject* parent)
    : SingleInstance(applicationTitle,
                     QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation), nullptr,
                     parent) {}

SingleInstance::SingleInstance(const QString& applicationTitle, const QString& folder,
                               std::unique_ptr<LocalChannel> channel, QObject* parent)
    : QObject(parent), folder_(folder),
      stem_(QString::fromLatin1(QUrl::toPercentEncoding(applicationTitle, " "))),
      channel_(channel ? std::move(channel) : LocalChannel::native()), reachMs_(kReachWindowMs),
      busyReachMs_(kBusyReachWindowMs) {}

// One connection being served.
class SingleInstance::Served : public QObject {
public:
    Served(ChannelPeer* peer, QObject* parent)
        : QObject(parent), peer(peer), timeout(new QTimer(this)) {
        timeout->setSingleShot(true);
    }
    ~Served() override { delete peer; }
    Served(const Served&) = delete;
    Served& operator=(const Served&) = delete;

    ChannelPeer* peer;
    QTimer* timeout;
    QByteArray received;
};

SingleInstance::~SingleInstance() {
    // Stop listening before the lock goes: once the lock is free a new instance may put its own
    // socket at the same path, and removing ours afterwards would remove that one.
    const QObjectList children = this->children();
    for (QObject* child : children) {
        delete dynamic_cast<Served*>(child);
    }
    if (server_) {
        server_->close();
        server_.reset();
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

QByteArray SingleInstance::activationRequest(const ActivationToken& token) {
    QByteArray request = QByteArray(kFirstLine) + '\n';
    if (ActivationToken::wellFormed(token.wayland)) {
        request += QByteArray(kTokenField) + ' ' + token.wayland + '\n';
    }
    if (ActivationToken::wellFormed(token.startupId)) {
        request += QByteArray(kStartupIdField) + ' ' + token.startupId + '\n';
    }
    return request + '\n';
}

QByteArray SingleInstance::answer() {
    return QByteArray(kAnswer);
}

void SingleInstance::stretchReachWindows(int factor) {
    reachMs_ = kReachWindowMs * factor;
    busyReachMs_ = kBusyReachWindowMs * factor;
}

void SingleInstance::beforeListening() {}

bool SingleInstance::claim(const ActivationToken& token) {
    if (claimed_) {
        return true;
    }
    if (folder_.isEmpty()) {
        return runUnguarded("there is no runtime folder");
    }

    lock_ = std::make_unique<QLockFile>(lockFilePath());
    lock_->setStaleLockTime(kStaleLockMs);

    const QByteArray request = activationRequest(token);
    const QDeadlineTimer idle(reachMs_);
    const QDeadlineTimer busy(busyReachMs_);
    bool listenerSeen = false;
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
        switch (channel_->ask(serverPath(), request, answer(), busy)) {
        case Reach::Answered:
            return false;
        case Reach::Busy:
        case Reach::Ended:
            listenerSeen = true;
            break;
        case Reach::Silent:
            return runUnguarded("the running instance does not answer");
        case Reach::Unreachable:
            break;
        }
        if ((listenerSeen ? busy : idle).hasExpired()) {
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
#ifdef Q_OS_UNIX
    if (info.ownerId() != ::getuid()) {
        return true;
    }
#endif
    return info.isSymLink() || !info.isFile();
}

void SingleInstance::listen() {
    if (retry_ == nullptr) {
        retry_ = new QTimer(this);
        retry_->setSingleShot(true);
        connect(retry_, &QTimer::timeout, this, &SingleInstance::listen);
    }
    if (!server_) {
        server_ = channel_->makeServer();
        connect(server_.get(), &ChannelServer::arrived, this, &SingleInstance::serve);
        // The channel stopped by itself (it could not accept a connection): listen anew.
        connect(server_.get(), &ChannelServer::lost, this, [this] { retry_->start(kRelistenMs); });
    }
    if (server_->isListening()) {
        return;
    }
    QString error;
    if (!server_->listen(serverPath(), error)) {
        if (!listenFailureReported_) {
            listenFailureReported_ = true;
            qWarning("Cannot listen on %s: %s", qUtf8Printable(serverPath()),
                     qUtf8Printable(error));
        }
        retry_->start(kRetryListenMs);
        return;
    }
    listenFailureReported_ = false;
    server_->setAccepting(peers_ < kMaxPeers);
}

void SingleInstance::serve(ChannelPeer* peer) {
    ++peers_;
    auto* served = new Served(peer, this);
    connect(peer, &ChannelPeer::readable, this, [this, served] { readPeer(served); });
    connect(served->timeout, &QTimer::timeout, this, [this, served] { endPeer(served, nullptr); });
    served->timeout->start(kPeerTimeoutMs);
    if (peers_ >= kMaxPeers) {
        // Full: the others wait in the channel's queue until a peer ends.
        server_->setAccepting(false);
    }
    // Bytes may have come with the connection.
    readPeer(served);
}

void SingleInstance::readPeer(Served* served) {
    if (served->peer == nullptr) {
        return;
    }
    // One byte more than a request may hold is enough to know the peer sends something else.
    bool ended = false;
    served->received += served->peer->read(kMaxRequestSize + 1 - served->received.size(), ended);
    const qsizetype end = served->received.indexOf("\n\n");
    if (end >= 0) {
        // A request counts whole, with nothing after its end.
        const std::optional<ActivationToken> request =
            end + 2 == served->received.size() ? parseRequest(served->received.left(end))
                                               : std::nullopt;
        endPeer(served, request ? &*request : nullptr);
    } else if (ended || served->received.size() > kMaxRequestSize) {
        endPeer(served, nullptr);
    }
}

void SingleInstance::endPeer(Served* served, const ActivationToken* request) {
    ChannelPeer* peer = served->peer;
    if (peer == nullptr) {
        return;
    }
    served->peer = nullptr;
    served->timeout->stop();
    peer->disconnect(this);
    // Come forward first, then answer: a later start that has the answer knows it has been
    // served.
    if (request != nullptr) {
        emit activationRequested(*request);
        peer->write(answer());
    }
    peer->hangUp();
    peer->deleteLater();
    served->deleteLater();
    --peers_;
    if (server_ && server_->isListening()) {
        server_->setAccepting(true);
    }
}

} // namespace kelvora::platform
