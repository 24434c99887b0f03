/*
 * Holds where a journal is, a file or a PostgreSQL database, and converts it from and to one line
 * of text. parse() takes an address apart and text() writes one in a fixed form, leaving the
 * password out. Passwords are kept apart, in a table shared by the whole process and keyed by
 * text(), so locations with equal text share one password. The location chosen for the program is
 * shared in the same way.
 */
#include "journal/store/JournalLocation.h"

#include "journal/store/JournalStore.h"

#include <QFileInfo>
#include <QHash>
#include <QUrl>

#include <optional>

namespace kelvora::journal {

namespace {

QHash<QString, QString>& passwords() {
    static QHash<QString, QString> kept;
    return kept;
}

std::optional<JournalLocation>& choice() {
    static std::optional<JournalLocation> chosen;
    return chosen;
}

QString decoded(const QString& part) {
    return QUrl::fromPercentEncoding(part.toUtf8());
}

// Characters in `keep` stay unescaped. The encoded result is plain ASCII, so fromLatin1() loses
// nothing.
QString encoded(const QString& part, const QByteArray& keep = QByteArray()) {
    return QString::fromLatin1(QUrl::toPercentEncoding(part, keep));
}

// PostgreSQL's client library takes a host that begins with a slash as the folder of a Unix
// socket.
bool isSocketFolder(const QString& host) {
    return host.startsWith(QLatin1Char('/'));
}

} // namespace

JournalLocation JournalLocation::file(const QString& path) {
    JournalLocation l;
    l.path_ = path;
    return l;
}

JournalLocation JournalLocation::server(const QString& host, int port, const QString& database,
                                        const QString& user, const Settings& settings) {
    JournalLocation l;
    l.server_ = true;
    l.host_ = host;
    l.port_ = port;
    l.database_ = database;
    l.user_ = user;
    l.settings_ = settings;
    return l;
}

JournalLocation JournalLocation::parse(const QString& where, QString* error) {
    // Returns a fresh location, so no part read before the error gets out with it.
    const auto invalid = [error](const QString& why) {
        if (error) {
            *error = why;
        }
        JournalLocation l;
        l.valid_ = false;
        return l;
    };
    const QString text = where.trimmed();
    if (text.isEmpty()) {
        return invalid(QStringLiteral("Не указано, где журнал."));
    }
    QString rest;
    for (const QLatin1String scheme :
         {QLatin1String("postgresql://"), QLatin1String("postgres://")}) {
        if (text.startsWith(scheme, Qt::CaseInsensitive)) {
            rest = text.mid(scheme.size());
            break;
        }
    }
    if (rest.isNull()) {
        if (text.contains(QLatin1String("://"))) {
            return invalid(
                QStringLiteral("Адрес журнала «%1» не начинается с postgresql://.").arg(text));
        }
        // Made absolute here, so a later change of the working folder does not move the journal.
        return file(QFileInfo(text).absoluteFilePath());
    }
    JournalLocation l;
    l.server_ = true;
    QString password;
    // [user[:password]@][host][:port][/database][?settings]
    const qsizetype query = rest.indexOf(QLatin1Char('?'));
    // Parts are cut off from the outside in, and decoded only after cutting, so an escaped
    // separator stays within its part. From "ann:p%40x@db:5433/health?a=1" come the settings
    // "a=1", the database "health", the user "ann", the password "p@x", the host "db" and the port
    // 5433.
    const QString settings = query < 0 ? QString() : rest.mid(query + 1);
    rest = query < 0 ? rest : rest.left(query);
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    if (slash >= 0) {
        l.database_ = decoded(rest.mid(slash + 1));
        rest = rest.left(slash);
    }
    // The last @ ends the user part and the first colon in it ends the name, so a password may
    // hold both characters: "a:b:c@d@db" gives the user "a" and the password "b:c@d".
    const qsizetype at = rest.lastIndexOf(QLatin1Char('@'));
    if (at >= 0) {
        const QString userInfo = rest.left(at);
        const qsizetype colon = userInfo.indexOf(QLatin1Char(':'));
        l.user_ = decoded(colon < 0 ? userInfo : userInfo.left(colon));
        if (colon >= 0) {
            password = decoded(userInfo.mid(colon + 1));
        }
        rest = rest.mid(at + 1);
    }
    QString portText;
    if (rest.startsWith(QLatin1Char('['))) { // an IPv6 address
        const qsizetype close = rest.indexOf(QLatin1Char(']'));
        if (close < 0) {
            return invalid(
                QStringLiteral("В адресе сервера «%1» нет закрывающей скобки ].").arg(rest));
        }
        // The host is kept without its brackets; text() puts them back when it finds a colon in
        // it. "[::1]:5433" gives "::1" and "5433".
        l.host_ = rest.mid(1, close - 1);
        if (rest.mid(close + 1).startsWith(QLatin1Char(':'))) {
            portText = rest.mid(close + 2);
        }
    } else {
        const qsizetype colon = rest.lastIndexOf(QLatin1Char(':'));
        l.host_ = decoded(colon < 0 ? rest : rest.left(colon));
        portText = colon < 0 ? QString() : rest.mid(colon + 1);
    }
    if (l.host_.contains(QLatin1Char(','))) {
        return invalid(QStringLiteral("Журнал подключается к одному серверу, а в адресе их "
                                      "несколько: %1.")
                           .arg(l.host_));
    }
    // Serves both the port in the address and the port setting. It leaves port_ alone unless the
    // value is in range.
    const auto readPort = [&l](const QString& value) {
        bool ok = false;
        const int port = value.toInt(&ok);
        if (!ok || port <= 0 || port > 65535) {
            return false;
        }
        l.port_ = port;
        return true;
    };
    if (!portText.isEmpty() && !readPort(portText)) {
        return invalid(QStringLiteral("Порт сервера «%1» — не число от 1 до 65535.").arg(portText));
    }
    // Settings are read after the address, so host, port, dbname, user and password given here
    // replace what the address said. The others are kept in their order.
    for (const QString& pair : settings.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        // Refuses a missing "=" and an empty name alike; an empty value, as in "a=", passes.
        if (eq <= 0) {
            return invalid(
                QStringLiteral("Настройка «%1» в адресе журнала не вида имя=значение.").arg(pair));
        }
        const QString key = decoded(pair.left(eq));
        const QString value = decoded(pair.mid(eq + 1));
        if (key == QLatin1String("host")) {
            l.host_ = value;
        } else if (key == QLatin1String("port")) {
            if (!readPort(value)) {
                return invalid(
                    QStringLiteral("Порт сервера «%1» — не число от 1 до 65535.").arg(value));
            }
        } else if (key == QLatin1String("dbname")) {
            l.database_ = value;
        } else if (key == QLatin1String("user")) {
            l.user_ = value;
        } else if (key == QLatin1String("password")) {
            password = value;
        } else if (value.contains(QLatin1Char(';'))) {
            // Qt's driver joins the settings with ';'.
            return invalid(
                QStringLiteral("Значение настройки «%1» не может содержать «;».").arg(key));
        } else {
            l.settings_.append({key, value});
        }
    }
    // This has to come last: the password is filed under text(), which depends on the fields and
    // settings filled in above. An address without a password leaves one given earlier in place,
    // since giving an empty one would remove it.
    if (!password.isEmpty()) {
        l.givePassword(password);
    }
    return l;
}

QString JournalLocation::text() const {
    if (!server_) {
        return path_;
    }
    QString t = QStringLiteral("postgresql://");
    if (!user_.isEmpty()) {
        t += encoded(user_) + QLatin1Char('@');
    }
    const bool socket = isSocketFolder(host_);
    if (!socket) {
        t += host_.contains(QLatin1Char(':')) ? QLatin1Char('[') + host_ + QLatin1Char(']')
                                              : encoded(host_);
    }
    if (port_ != 0) {
        t += QLatin1Char(':') + QString::number(port_);
    }
    t += QLatin1Char('/') + encoded(database_);
    QStringList query;
    if (socket) {
        query << QStringLiteral("host=") + encoded(host_, "/");
    }
    for (const auto& [key, value] : settings_) {
        // An & or = inside a name or value is escaped, so parse() splits the settings where they
        // were joined.
        query << encoded(key) + QLatin1Char('=') + encoded(value, "/");
    }
    if (!query.isEmpty()) {
        t += QLatin1Char('?') + query.join(QLatin1Char('&'));
    }
    return t;
}

QString JournalLocation::serverName() const {
    if (host_.isEmpty() || isSocketFolder(host_)) {
        return QStringLiteral("этот компьютер");
    }
    // 5432 is PostgreSQL's usual port and 0 means none was given; neither is shown.
    return port_ != 0 && port_ != 5432 ? QStringLiteral("%1:%2").arg(host_).arg(port_) : host_;
}

QString JournalLocation::title() const {
    if (!server_) {
        // An empty path stands for the default journal.
        return QFileInfo(path_.isEmpty() ? JournalStore::defaultPath() : path_).fileName();
    }
    if (host_.isEmpty() || isSocketFolder(host_)) {
        return QStringLiteral("сервер %1 на этом компьютере").arg(database_);
    }
    // Both values go in with one arg() call, so a "%1" or "%2" inside the database name is not
    // filled in.
    return QStringLiteral("сервер %1 на %2").arg(database_, serverName());
}

// Const because the location itself does not change, only the shared table; an empty password
// forgets the one kept.
void JournalLocation::givePassword(const QString& password) const {
    if (password.isEmpty()) {
        passwords().remove(text());
    } else {
        passwords().insert(text(), password);
    }
}

QString JournalLocation::password() const {
    return passwords().value(text());
}

void JournalLocation::choose(const JournalLocation& location) {
    choice() = location;
}

// Without a choice this gives a default location; wasChosen() tells the two cases apart.
JournalLocation JournalLocation::chosen() {
    return choice().value_or(JournalLocation());
}

bool JournalLocation::wasChosen() {
    return choice().has_value();
}

} // namespace kelvora::journal
