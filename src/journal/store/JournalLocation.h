#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace kelvora::journal {

// Where a journal is kept: a file of its own, or a database on a PostgreSQL server. Made from
// the text `--journal` takes: a libpq connection URI,
//
//   postgresql://user@host:port/database?sslmode=require&connect_timeout=3
//
// (the host may be a socket folder, percent-encoded or as ?host=/run/postgresql; every other
// setting is handed to libpq as it is), or else a path to a journal file.
//
// A password is never part of a location: one written into the URI is taken out and kept for
// this run only, in memory, as givePassword() keeps one.
class JournalLocation {
public:
    using Settings = QList<QPair<QString, QString>>;

    JournalLocation() = default; // the user's own journal file
    static JournalLocation file(const QString& path);
    static JournalLocation server(const QString& host, int port, const QString& database,
                                  const QString& user, const Settings& settings = {});
    // Reads `where`; an invalid location (isValid() false) and the reason in Russian in
    // `*error` when it cannot be read.
    static JournalLocation parse(const QString& where, QString* error = nullptr);

    bool isValid() const { return valid_; }
    bool isServer() const { return server_; }
    // The file's path (empty for the user's own file, which JournalStore::defaultPath() gives).
    QString path() const { return path_; }
    QString host() const { return host_; } // empty: libpq's default
    int port() const { return port_; }     // 0: libpq's default
    QString database() const { return database_; }
    QString user() const { return user_; }
    Settings settings() const { return settings_; }

    // What `--journal` takes to name this location again (the URI without any password).
    QString text() const;
    // For the window's title: the file's name, or "сервер clinic на db.local".
    QString title() const;
    // The server as the user knows it: its host (and port when not the usual one), or
    // "этот компьютер" for a socket on this computer.
    QString serverName() const;

    // A password for this server and user, kept in memory for as long as the program runs
    // (never written anywhere); an empty one forgets it.
    void givePassword(const QString& password) const;
    QString password() const;

    // The journal this run uses: the one `--journal` chose, or else the user's own file.
    static void choose(const JournalLocation& location);
    static JournalLocation chosen();
    static bool wasChosen();

    bool operator==(const JournalLocation& other) const {
        return text() == other.text() && valid_ == other.valid_;
    }

private:
    bool valid_ = true;
    bool server_ = false;
    QString path_;
    QString host_;
    int port_ = 0;
    QString database_;
    QString user_;
    Settings settings_;
};

} // namespace kelvora::journal
