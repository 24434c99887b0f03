#pragma once

// A PostgreSQL server of the test's own: a cluster made by initdb in a new temporary folder,
// its unix socket in that folder and TCP on 127.0.0.1 at a free port it picked itself. As root
// (CI runs as root, which PostgreSQL refuses) the server runs as nobody, its folder theirs.
// It is stopped and its folder removed when the object goes. It never touches a cluster or a
// port it did not make. With Tcp::TlsOnly it takes TCP clients only over TLS (a self-signed
// certificate of its own), the socket as before.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

namespace kelvora::test {

class PrivateCluster {
public:
    // What the server asks of a client over TCP.
    enum class Tcp {
        Plain,  // any connection, TLS or not, a password asked
        TlsOnly // TLS only (ssl=on, hostssl lines alone), a password asked
    };

    // Why the server tests cannot run here (no PostgreSQL, or no QPSQL driver); empty when
    // they can.
    static QString missing() {
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
            return QStringLiteral("Qt's PostgreSQL driver (QPSQL, libqt6sql6-psql) is not "
                                  "installed");
        }
        if (binaries().isEmpty()) {
            return QStringLiteral("PostgreSQL's initdb, pg_ctl and postgres are not installed "
                                  "(package postgresql)");
        }
        return {};
    }

    // The folder of the newest PostgreSQL's programs; empty when there is none.
    static QString binaries() {
        QDir versions(QStringLiteral("/usr/lib/postgresql"));
        QStringList found = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        std::sort(found.begin(), found.end(),
                  [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
        for (const QString& v : found) {
            const QString bin = versions.filePath(v + QStringLiteral("/bin"));
            if (QFile::exists(bin + QStringLiteral("/initdb")) &&
                QFile::exists(bin + QStringLiteral("/pg_ctl"))) {
                return bin;
            }
        }
        return {};
    }

    // Makes the cluster and starts it; error() says why when it failed.
    explicit PrivateCluster(Tcp tcp = Tcp::Plain)
        : folder_(QDir::temp().filePath(QStringLiteral("kelvora-pg-XXXXXX"))) {
        if (!folder_.isValid()) {
            error_ = QStringLiteral("no temporary folder");
            return;
        }
        bin_ = binaries();
        if (::geteuid() == 0) {
            // The server's own user owns the folder; root keeps reaching it.
            const passwd* nobody = ::getpwnam("nobody");
            if (!nobody ||
                ::chown(qPrintable(folder_.path()), nobody->pw_uid, nobody->pw_gid) != 0) {
                error_ = QStringLiteral("cannot give the folder to nobody");
                return;
            }
            runAs_ = {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                      QStringLiteral("--clear-groups"), QStringLiteral("--")};
        }
        QString output;
        if (!run(QStringLiteral("initdb"),
                 {QStringLiteral("-D"), dataDir(), QStringLiteral("-U"), superuser(),
                  QStringLiteral("--auth-local=trust"), QStringLiteral("--auth-host=scram-sha-256"),
                  QStringLiteral("--encoding=UTF8"), QStringLiteral("--locale=C.UTF-8"),
                  QStringLiteral("--no-sync")},
                 &output)) {
            error_ = QStringLiteral("initdb failed: ") + output;
            return;
        }
        if (tcp == Tcp::TlsOnly && !takeTlsOnly()) {
            return;
        }
        for (int attempt = 0; attempt < 5 && !running_; ++attempt) {
            port_ = freePort();
            running_ = start();
        }
    }

    ~PrivateCluster() {
        if (running_) {
            stop();
        }
        const QStringList connections = connections_;
        for (const QString& name : connections) {
            QSqlDatabase::removeDatabase(name);
        }
    }

    PrivateCluster(const PrivateCluster&) = delete;
    PrivateCluster& operator=(const PrivateCluster&) = delete;

    bool ok() const { return running_; }
    QString error() const { return error_; }
    int port() const { return port_; }
    QString socketDir() const { return folder_.path(); }
    static QString superuser() { return QStringLiteral("postgres"); }

    // Starts the stopped server again at its port; true when it runs.
    bool start() {
        QString output;
        const QString options =
            QStringLiteral("-c port=%1 -c listen_addresses=127.0.0.1 -c unix_socket_directories=%2"
                           " -c fsync=off -c max_connections=40 -c shared_buffers=16MB")
                .arg(port_)
                .arg(folder_.path());
        running_ =
            run(QStringLiteral("pg_ctl"),
                {QStringLiteral("start"), QStringLiteral("-w"), QStringLiteral("-t"),
                 QStringLiteral("120"), QStringLiteral("-D"), dataDir(), QStringLiteral("-l"),
                 folder_.filePath(QStringLiteral("server.log")), QStringLiteral("-o"), options},
                &output);
        if (!running_) {
            QFile log(folder_.filePath(QStringLiteral("server.log")));
            error_ = QStringLiteral("the server did not start: ") + output +
                     (log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString());
        }
        return running_;
    }

    // Stops the server at once (its connections broken, nothing waited for).
    bool stop() {
        QString output;
        const bool stopped =
            run(QStringLiteral("pg_ctl"),
                {QStringLiteral("stop"), QStringLiteral("-w"), QStringLiteral("-D"), dataDir(),
                 QStringLiteral("-m"), QStringLiteral("immediate")},
                &output);
        running_ = running_ && !stopped;
        return stopped;
    }

    // Runs `sql` (statements separated by ';') as the superuser over the socket, on
    // `database`; the error's text, empty when it worked.
    QString exec(const QString& sql, const QString& database = QStringLiteral("postgres")) {
        QSqlDatabase db = connection(superuser(), database);
        if (!db.open()) {
            return db.lastError().text();
        }
        QSqlQuery q(db);
        const QString error = q.exec(sql) ? QString() : q.lastError().text();
        q.finish();
        db.close();
        return error;
    }

    // The first column of the first row `sql` gives, as text; empty on failure.
    QString value(const QString& sql, const QString& database = QStringLiteral("postgres"),
                  const QString& user = superuser()) {
        QSqlDatabase db = connection(user, database);
        if (!db.open()) {
            return {};
        }
        QSqlQuery q(db);
        const QString v = q.exec(sql) && q.next() ? q.value(0).toString() : QString();
        q.finish();
        db.close();
        return v;
    }

    // A connection of the test's own to the server's socket as `user`, not yet open.
    QSqlDatabase connection(const QString& user, const QString& database) {
        static std::atomic<int> counter{0};
        const QString name = QStringLiteral("private-cluster-%1").arg(++counter);
        connections_ << name;
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(folder_.path());
        db.setPort(port_);
        db.setUserName(user);
        db.setDatabaseName(database);
        return db;
    }

    // The journal's location text for `user` on `database` over the socket (no password
    // asked), with `more` settings appended ("sslmode=disable&…").
    QString socketUri(const QString& user, const QString& database,
                      const QString& more = QString()) const {
        return QStringLiteral("postgresql://%1@:%2/%3?host=%4%5")
            .arg(user)
            .arg(port_)
            .arg(database, folder_.path(), more.isEmpty() ? QString() : QLatin1Char('&') + more);
    }
    // The same over TCP to 127.0.0.1, where the server asks for a password.
    QString tcpUri(const QString& user, const QString& database,
                   const QString& more = QString()) const {
        return QStringLiteral("postgresql://%1@127.0.0.1:%2/%3%4")
            .arg(user)
            .arg(port_)
            .arg(database, more.isEmpty() ? QString() : QLatin1Char('?') + more);
    }

    // A port on 127.0.0.1 that nothing listens on now, as the system hands one out.
    static int freePort() {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t length = sizeof address;
        int port = 0;
        if (s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port = ntohs(address.sin_port);
        }
        if (s >= 0) {
            ::close(s);
        }
        return port;
    }

private:
    QString dataDir() const { return folder_.filePath(QStringLiteral("data")); }

    // A certificate of the server's own (server.crt, its key server.key the server's user's
    // alone, as the server demands), TLS on, and TCP clients let in only over TLS.
    bool takeTlsOnly() {
        QString output;
        const QString key = QDir(dataDir()).filePath(QStringLiteral("server.key"));
        if (!runProgram(QStringLiteral("openssl"),
                        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                         QStringLiteral("rsa:2048"), QStringLiteral("-nodes"),
                         QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                         QStringLiteral("/CN=localhost"), QStringLiteral("-keyout"), key,
                         QStringLiteral("-out"),
                         QDir(dataDir()).filePath(QStringLiteral("server.crt"))},
                        &output) ||
            !QFile::setPermissions(key, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            error_ = QStringLiteral("no certificate: ") + output;
            return false;
        }
        QFile access(QDir(dataDir()).filePath(QStringLiteral("pg_hba.conf")));
        QFile settings(QDir(dataDir()).filePath(QStringLiteral("postgresql.conf")));
        if (!access.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            access.write("local all all trust\n"
                         "hostssl all all 127.0.0.1/32 scram-sha-256\n") < 0 ||
            !settings.open(QIODevice::Append) || settings.write("ssl = on\n") < 0) {
            error_ = QStringLiteral("cannot write the server's settings");
            return false;
        }
        return true;
    }

    bool run(const QString& program, const QStringList& arguments, QString* output) {
        return runProgram(bin_ + QLatin1Char('/') + program, arguments, output);
    }

    // Runs `program` as the server's user.
    bool runProgram(const QString& program, const QStringList& arguments, QString* output) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        // A folder the server's user may enter (it may not enter the caller's).
        p.setWorkingDirectory(folder_.path());
        if (runAs_.isEmpty()) {
            p.start(program, arguments);
        } else {
            p.start(QStringLiteral("setpriv"), runAs_ + QStringList{program} + arguments);
        }
        const bool finished = p.waitForFinished(180000);
        *output = QString::fromLocal8Bit(p.readAll());
        return finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    QTemporaryDir folder_;
    QString bin_;
    QStringList runAs_;
    QString error_;
    QStringList connections_;
    int port_ = 0;
    bool running_ = false;
};

} // namespace kelvora::test
