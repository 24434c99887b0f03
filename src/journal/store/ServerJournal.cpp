/*
 * Keeps the journal's entries and people's details in a PostgreSQL database shared by several
 * workstations, and creates or upgrades its tables. Reads go through read() and changes through
 * transact(); both ask usable() first, which reconnects after a loss, and JournalRecords does most
 * of the SQL. A change first raises one counter row, whose lock puts changes in order and whose
 * notification reaches the other connections. connect() accepts just this program's schema
 * version, so setupServer() has to run before, as the role that owns the tables. The rest copies a
 * file journal to the server, reads the command line and opens either kind of journal.
 */
#include "journal/store/ServerJournal.h"

#include "journal/store/JournalRecords.h"
#include "journal/store/JournalStore.h"

#include <QAtomicInteger>
#include <QSet>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace kelvora::journal {

namespace {

constexpr char kDriver[] = "QPSQL";
// connect() listens on this channel and transact() notifies on it, so all workstations need the
// same name: one with another name would work, but neither hear the others nor be heard.
constexpr char kChannel[] = "kelvora_journal";
// The longest a connection is waited for, in seconds (libpq's connect_timeout), so that a
// server that cannot be reached is reported within five.
constexpr int kConnectSeconds = 4;
// How long sent data may stay unacknowledged before the connection counts as lost (ms).
constexpr int kUnacknowledgedMs = 5000;
// How often a change that met a serialization failure or a deadlock is tried.
constexpr int kAttempts = 5;

// The schema, one step per version: step i takes a journal of version i to version i + 1, as
// the role that owns it, in one transaction with the new version. Add a step for every change;
// never edit one.
const QList<QStringList>& serverSteps() {
    // The length of this list is the schema version: schemaVersion() returns it and setupOn() runs
    // steps[version] until the journal's version equals it. Adding a step therefore makes
    // connect() refuse a journal on the server until setup has been run on it again.
    static const QList<QStringList> steps{
        // 0 → 1: the version, the change counter, the entries (an entry's identity unique),
        // the people's details.
        {QStringLiteral("CREATE SCHEMA IF NOT EXISTS kelvora"),
         QStringLiteral("CREATE TABLE kelvora.journal_schema (version integer NOT NULL)"),
         QStringLiteral("INSERT INTO kelvora.journal_schema (version) VALUES (0)"),
         QStringLiteral("CREATE TABLE kelvora.journal_changes ("
                        " id integer PRIMARY KEY CHECK (id = 1),"
                        " change bigint NOT NULL)"),
         QStringLiteral("INSERT INTO kelvora.journal_changes (id, change) VALUES (1, 0)"),
         QStringLiteral(
             "CREATE TABLE kelvora.entries ("
             " id bigserial PRIMARY KEY,"
             " person text NOT NULL,"
             " taken_utc_ms bigint NOT NULL,"
             " utc_offset_s integer NOT NULL,"
             " sex integer NOT NULL,"
             " age integer NOT NULL,"
             " body_mass integer NOT NULL,"
             " systolic integer NOT NULL,"
             " diastolic integer NOT NULL,"
             " breath_hold integer NOT NULL,"
             " balance integer NOT NULL,"
             " answers text NOT NULL,"
             " health integer NOT NULL,"
             " calendar_age integer NOT NULL,"
             " due_age bigint NOT NULL,"
             " biological_age bigint NOT NULL,"
             " difference bigint NOT NULL,"
             " grade integer NOT NULL,"
             " score integer NOT NULL,"
             " conclusion text NOT NULL,"
             " version text NOT NULL,"
             " CONSTRAINT entries_identity UNIQUE (person, taken_utc_ms, sex, age,"
             "  body_mass, systolic, diastolic, breath_hold, balance, answers, health))"),
         QStringLiteral("CREATE INDEX entries_by_person"
                        " ON kelvora.entries (person, taken_utc_ms DESC, id DESC)"),
         QStringLiteral("CREATE TABLE kelvora.people ("
                        " person text PRIMARY KEY,"
                        " birth_date text NOT NULL,"
                        " record_number text NOT NULL)")},
    };
    return steps;
}

// What the working role is granted, table by table, after every step.
const QList<QPair<QString, QString>>& workingGrants() {
    // The version table is granted for reading alone, as connect() needs it but only setup changes
    // it. The sequence is the one PostgreSQL makes for the bigserial id of kelvora.entries;
    // without USAGE on it an insert that takes its id from there is refused. A table added by a
    // new step needs its line here, or a working role cannot use it.
    static const QList<QPair<QString, QString>> grants{
        {QStringLiteral("SCHEMA kelvora"), QStringLiteral("USAGE")},
        {QStringLiteral("kelvora.journal_schema"), QStringLiteral("SELECT")},
        {QStringLiteral("kelvora.journal_changes, kelvora.entries, kelvora.people"),
         QStringLiteral("SELECT, INSERT, UPDATE, DELETE")},
        {QStringLiteral("SEQUENCE kelvora.entries_id_seq"), QStringLiteral("USAGE")},
    };
    return grants;
}

// Gives names unique within the process: the first is "kelvora-server-journal-1". Qt replaces a
// connection when another is added under its name, so two journals open at once, or a setup beside
// a journal, must not share one. The counter is atomic, so callers on different threads get
// different names too.
QString nextConnectionName() {
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("kelvora-server-journal-%1").arg(counter.fetchAndAddRelaxed(1) + 1);
}

// A value as libpq's connection settings quote it.
QString quoted(QString value) {
    // Backslashes are doubled before the quotes are escaped; the other way round, the backslash
    // put before a quote would be doubled as well and the quote would end the value early. The
    // value a'b\c becomes 'a\'b\\c'.
    value.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    value.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + value + QLatin1Char('\'');
}

// The location's libpq settings for Qt's driver, with a time limit on connecting.
QString connectOptions(const JournalLocation& location) {
    QStringList options;
    bool timeout = false;
    bool application = false;
    bool unacknowledged = false;
    bool keepalives = false;
    // What the location gives takes the place of the defaults added below, except that
    // connect_timeout is held to 1 to kConnectSeconds: 2 stays 2, while 10, 0 or a text that is no
    // number (toInt() gives 0) become 4. `value` is a copy, so the location's own settings stay as
    // they are.
    for (auto [key, value] : location.settings()) {
        if (key == QLatin1String("connect_timeout")) {
            const int seconds = value.toInt();
            value = QString::number(seconds > 0 && seconds < kConnectSeconds ? seconds
                                                                             : kConnectSeconds);
            timeout = true;
        }
        application = application || key == QLatin1String("application_name");
        unacknowledged = unacknowledged || key == QLatin1String("tcp_user_timeout");
        // One setting of this family given by the location leaves out all four defaults below:
        // with keepalives_idle=30 alone, the interval and the count are then the system's, not 1
        // and 2.
        keepalives = keepalives || key.startsWith(QLatin1String("keepalives"));
        options << key + QLatin1Char('=') + quoted(value);
    }
    if (!timeout) {
        options << QStringLiteral("connect_timeout=%1").arg(kConnectSeconds);
    }
    if (!application) {
        options << QStringLiteral("application_name=kelvora");
    }
    if (!unacknowledged) {
        options << QStringLiteral("tcp_user_timeout=%1").arg(kUnacknowledgedMs);
    }
    // While a command waits for the server's answer nothing is sent: probes, so that a
    // server gone silently (a network cut) is noticed within seconds, not TCP's hours.
    if (!keepalives) {
        // The first probe goes out after 2 s of silence and two go unanswered 1 s apart, so a
        // silent server is noticed after about 2 + 2 × 1 = 4 s.
        options << QStringLiteral("keepalives=1") << QStringLiteral("keepalives_idle=2")
                << QStringLiteral("keepalives_interval=1") << QStringLiteral("keepalives_count=2");
    }
    // Qt's setConnectOptions() takes the settings separated by semicolons.
    return options.join(QLatin1Char(';'));
}

// Sets up a connection before it is opened; Qt takes these settings into account at open(), not on
// a connection already open. The journal and setupServer() both come through here, so they reach
// the server with the same settings and time limits. Port 0 stands for none given and leaves the
// driver's own.
void configure(QSqlDatabase& db, const JournalLocation& location) {
    db.setHostName(location.host());
    if (location.port() != 0) {
        db.setPort(location.port());
    }
    db.setDatabaseName(location.database());
    db.setUserName(location.user());
    db.setPassword(location.password());
    db.setConnectOptions(connectOptions(location));
}

// True when one of the parts occurs in the text, in upper or lower case. The parts are read as
// UTF-8 because some of them are Russian.
bool containsAny(const QString& text, std::initializer_list<const char*> parts) {
    return std::any_of(parts.begin(), parts.end(), [&text](const char* part) {
        return text.contains(QString::fromUtf8(part), Qt::CaseInsensitive);
    });
}

// A connection's failure as the user is told it. libpq's own texts and the system's are in
// the program's language (English, or Russian where libpq's translation is installed); the
// server's in the server's.
struct Verdict {
    Journal::Cause cause;
    QString problem;
};

// Finds the cause by looking for known phrases in the message, as a failed connection may bring no
// error code from the server. The first match decides, so the order of the tests is part of the
// result: narrower phrases have to stay before wider ones. A text that matches none is shown to
// the user as it came, under Cause::Other.
Verdict connectingVerdict(const QString& text, const JournalLocation& l) {
    using Cause = Journal::Cause;
    const QString server = l.serverName();
    const QString user = l.user().isEmpty() ? QStringLiteral("по умолчанию") : l.user();
    if (containsAny(text, {"no password supplied"})) {
        return {Cause::PasswordNeeded,
                QStringLiteral("Сервер %1 просит пароль пользователя %2.").arg(server, user)};
    }
    if (containsAny(text, {"server does not support SSL", "сервер не поддерживает SSL"})) {
        return {Cause::TlsRequired,
                QStringLiteral("Подключение к серверу %1 требует защищенного соединения (TLS, "
                               "sslmode), а сервер его не поддерживает.")
                    .arg(server)};
    }
    // The same refusal has two remedies. When the text also says the connection was not encrypted,
    // the user is told to ask for TLS; otherwise the server's rules do not let this user in from
    // here, which is reported as WrongPassword so that other credentials can be tried.
    if (containsAny(text, {"no pg_hba.conf entry", "в pg_hba.conf нет записи"})) {
        if (containsAny(text, {"no encryption", "SSL off", "без шифрования"})) {
            return {Cause::TlsRequired,
                    QStringLiteral("Сервер %1 не разрешает подключение без защищенного "
                                   "соединения (TLS): укажите sslmode=require в адресе журнала "
                                   "или попросите администратора сервера разрешить его.")
                        .arg(server)};
        }
        return {Cause::WrongPassword,
                QStringLiteral("Сервер %1 не разрешает пользователю %2 подключаться с этого "
                               "компьютера к базе данных %3.")
                    .arg(server, user, l.database())};
    }
    // An unknown role and an unknown database both end in "does not exist", so that phrase counts
    // just together with the word for the thing. Wrong password and unknown user give one message
    // on purpose of the shared cause: in both cases the credentials have to be corrected.
    if (containsAny(text, {"authentication failed", "не прошёл проверку подлинности"}) ||
        (containsAny(text, {"role", "роль"}) &&
         containsAny(text, {"does not exist", "не существует"}))) {
        return {Cause::WrongPassword,
                QStringLiteral("Сервер %1 не принял пользователя %2 или его пароль.")
                    .arg(server, user)};
    }
    if (containsAny(text, {"database", "база данных"}) &&
        containsAny(text, {"does not exist", "не существует"})) {
        return {Cause::NoDatabase,
                QStringLiteral("На сервере %1 нет базы данных %2.").arg(server, l.database())};
    }
    if (containsAny(text, {"could not translate host name", "преобразовать имя"})) {
        return {Cause::HostUnknown,
                QStringLiteral("Сервер %1 не найден: такого имени в сети нет.").arg(server)};
    }
    if (containsAny(text, {"Connection refused", "В соединении отказано",
                           "No such file or directory", "Нет такого файла или каталога"})) {
        return {Cause::Refused,
                QStringLiteral("Сервер %1 отказал в соединении: на его адресе и порту не "
                               "работает PostgreSQL (сервер остановлен или слушает другой "
                               "порт).")
                    .arg(server)};
    }
    if (containsAny(text,
                    {"No route to host", "Network is unreachable", "timeout expired", "timed out",
                     "Нет маршрута", "Сеть недоступна", "тайм-аут", "Время ожидания"})) {
        return {Cause::NoRoute,
                QStringLiteral("Сервер %1 недоступен: до него нет пути по сети, или он не "
                               "отвечает.")
                    .arg(server)};
    }
    return {Cause::Other,
            QStringLiteral("Не удалось подключиться к серверу %1: %2").arg(server, text.trimmed())};
}

// With Qt's PostgreSQL driver the native error code is the five-character SQLSTATE. It does not
// depend on the server's language, unlike the message, so everything after connecting is judged by
// it.
QString sqlState(const QSqlError& error) {
    return error.nativeErrorCode();
}

// The connection is gone: no state from the server, a connection class, or the server going
// down.
bool isLost(const QSqlError& error) {
    // An empty state means the error did not come from the server: libpq itself failed, for
    // example while sending. Call this on a real error only, since an error object with nothing in
    // it has an empty state too and would count as a lost connection; read() checks isValid()
    // first for that reason.
    const QString state = sqlState(error);
    return state.isEmpty() || state.startsWith(QLatin1String("08")) ||
           state == QLatin1String("57P01") || state == QLatin1String("57P02") ||
           state == QLatin1String("57P03");
}

// In these two states the server has undone the transaction and the same work may succeed when run
// again, which transact() does up to kAttempts times.
bool isRetryable(const QSqlError& error) {
    const QString state = sqlState(error);
    return state == QLatin1String("40001") || state == QLatin1String("40P01");
}

// The Russian words for setup's messages and the command that makes or upgrades a journal.
QString setupCommand(const JournalLocation& l) {
    return QStringLiteral("kelvora --journal '%1' --setup-server").arg(l.text());
}

} // namespace

// Follows from the number of steps, so it cannot disagree with what setup produces. With the one
// step there is now it is 1.
int ServerJournal::schemaVersion() {
    return static_cast<int>(serverSteps().size());
}

// Connects at once, and does not throw when that fails: state_, cause_ and problem_ tell the
// outcome. Without the driver it returns before db_ is given a connection, which is why the
// destructor asks whether db_ is valid.
ServerJournal::ServerJournal(const JournalLocation& location)
    : location_(location), connection_(nextConnectionName()),
      heard_(std::make_shared<std::function<void()>>()) {
    if (!QSqlDatabase::isDriverAvailable(QString::fromLatin1(kDriver))) {
        fail(Cause::NoDriver,
             QStringLiteral("Не установлен модуль PostgreSQL библиотеки Qt (пакет "
                            "libqt6sql6-psql), поэтому журнал на сервере открыть нельзя."));
        lastError_ = QStringLiteral("Qt's PostgreSQL driver (QPSQL) is not installed");
        return;
    }
    db_ = QSqlDatabase::addDatabase(QString::fromLatin1(kDriver), connection_);
    configure(db_, location_);
    // The slot holds its own reference to the shared function object instead of `this`.
    // onOthersChanges() can thus replace the function later without connecting again, and the
    // object lives as long as the slot does.
    const std::shared_ptr<std::function<void()>> heard = heard_;
    QObject::connect(
        db_.driver(), &QSqlDriver::notification, db_.driver(),
        [heard](const QString&, QSqlDriver::NotificationSource source, const QVariant&) {
            // PostgreSQL sends a notification to the connection that caused it as well. Qt marks
            // that one as SelfSource, and it is dropped here so that the journal's own changes are
            // not announced as someone else's. An unset function is skipped.
            if (source == QSqlDriver::OtherSource && *heard) {
                (*heard)();
            }
        });
    // Ok is set after the first complete connect(). From then on a lost connection leaves state_
    // at Ok, and usable() connects again when the journal is next used.
    if (connect()) {
        state_ = State::Ok;
    }
}

ServerJournal::~ServerJournal() {
    if (db_.isValid()) {
        db_.close();
        // The handle is let go before the connection is removed; with a handle still alive,
        // removeDatabase() would warn that the connection is in use and its queries would stop
        // working.
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection_);
    }
}

// Replaces the function called for changes made through other connections; an empty one turns the
// calls off. Qt delivers the notifications from the event loop, so nothing is heard while the loop
// does not run.
void ServerJournal::onOthersChanges(std::function<void()> heard) {
    *heard_ = std::move(heard);
}

// Sets the cause and the user's sentence together, so that one does not outlive the other. It
// leaves state_ and the log text lastError_ alone; callers set those themselves. It is const
// because reads fail too.
void ServerJournal::fail(Cause cause, const QString& why) const {
    cause_ = cause;
    problem_ = why;
}

// Makes a new session and prepares it: search path, version check, subscription. connected_
// becomes true only after all three, and each failing path closes the connection again, so a
// half-prepared session is not used. It serves both the constructor and usable(), and everything
// bound to a session has to be set here, or it would be missing after a reconnect.
bool ServerJournal::connect() const {
    connected_ = false;
    db_.close();
    if (!db_.open()) {
        lastError_ = db_.lastError().text();
        const Verdict v = connectingVerdict(lastError_, location_);
        fail(v.cause, v.problem);
        db_.close();
        return false;
    }
    // The journal's schema first on the search path; its version.
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    // The search path is set for the whole session (the `false`), so later statements can say
    // `entries` or `journal_changes` without the schema. This statement itself still names kelvora
    // in full, since the path is not yet in force when it is parsed. A version table without a row
    // yields NULL, which toInt() reads as 0, an older journal.
    if (!q.exec(QStringLiteral("SELECT set_config('search_path', 'kelvora', false),"
                               " current_setting('server_version'),"
                               " (SELECT version FROM kelvora.journal_schema)"))) {
        const QSqlError error = q.lastError();
        q.finish();
        lastError_ = error.text();
        // Here the missing table or schema means that setup has not been run on this database, so
        // the message names the command. The same states met later, on an open journal, get
        // another sentence in noteFailure().
        if (sqlState(error) == QLatin1String("42P01") ||
            sqlState(error) == QLatin1String("3F000")) {
            fail(Cause::NotSetUp,
                 QStringLiteral("В базе данных %1 на сервере %2 нет журнала. Его создает "
                                "команда: %3")
                     .arg(location_.database(), location_.serverName(), setupCommand(location_)));
        } else {
            noteFailure(error);
        }
        db_.close();
        return false;
    }
    if (q.next()) {
        serverVersion_ = q.value(1).toString();
        journalVersion_ = q.value(2).toInt();
    }
    q.finish();
    // The versions must be equal; an older journal is refused as well as a newer one, because the
    // working role may not change the tables. With schemaVersion() at 1, a journal of version 2
    // gives State::Newer and one of version 0 State::Unavailable.
    if (journalVersion_ != schemaVersion()) {
        const bool newer = journalVersion_ > schemaVersion();
        lastError_ = QStringLiteral("the journal on the server has schema version %1, this "
                                    "program knows %2")
                         .arg(journalVersion_)
                         .arg(schemaVersion());
        if (newer) {
            // This can happen on a reconnect too, when the journal was upgraded while this program
            // ran. As state_ is then no longer Ok, usable() stops trying, and the journal has to
            // be opened anew after the program is updated.
            state_ = State::Newer;
            fail(Cause::NewerSchema,
                 QStringLiteral("Журнал на сервере %1 записан более новой версией программы "
                                "(версия журнала %2, эта программа знает версию %3), и эта "
                                "версия не может с ним работать. Установите на этом рабочем "
                                "месте новую версию программы.")
                     .arg(location_.serverName())
                     .arg(journalVersion_)
                     .arg(schemaVersion()));
        } else {
            state_ = State::Unavailable;
            fail(Cause::OlderSchema,
                 QStringLiteral("Журнал на сервере %1 записан более старой версией программы "
                                "(версия журнала %2, эта программа знает версию %3). Обновите "
                                "его командой: %4")
                     .arg(location_.serverName())
                     .arg(journalVersion_)
                     .arg(schemaVersion())
                     .arg(setupCommand(location_)));
        }
        db_.close();
        return false;
    }
    // Other workstations' changes heard from now on.
    if (!db_.driver()->subscribeToNotification(QString::fromLatin1(kChannel))) {
        noteFailure(db_.driver()->lastError());
        db_.close();
        return false;
    }
    connected_ = true;
    return true;
}

void ServerJournal::disconnect() const {
    connected_ = false;
    db_.close();
}

// Tells whether a command can be sent, connecting again if the connection was lost before. True
// does not prove that the server is still there: connected_ is what the last command found, so
// read() and transact() also handle a loss they meet themselves.
bool ServerJournal::usable() const {
    if (state_ != State::Ok) {
        if (lastError_.isEmpty()) {
            lastError_ = QStringLiteral("the journal is not open");
        }
        return false;
    }
    if (connected_) {
        return true;
    }
    // Lost before: connected again, or said why not.
    if (connect()) {
        return true;
    }
    // Asked again because connect() may have changed it: when the journal turned out to have
    // another version, that message stands. Otherwise the reason connect() gave is kept as the
    // second half of the sentence about the lost connection; it is copied first, as fail()
    // overwrites problem_.
    if (state_ == State::Ok) {
        const QString why = problem_;
        fail(Cause::Lost, QStringLiteral("Связь с сервером %1 потеряна, и подключиться снова не "
                                         "удалось. %2")
                              .arg(location_.serverName(), why));
    }
    return false;
}

// Turns an error of a command into cause_, problem_ and lastError_. state_ is left alone, so the
// next command is tried as usual.
void ServerJournal::noteFailure(const QSqlError& error) const {
    lastError_ = error.text();
    const QString state = sqlState(error);
    const QString server = location_.serverName();
    if (isLost(error)) {
        // Closing here clears connected_, which makes the next usable() connect afresh instead of
        // sending into a dead session.
        disconnect();
        fail(Cause::Lost, QStringLiteral("Связь с сервером %1 потеряна: команда не выполнена, "
                                         "журнал на сервере не изменился. Повторите ее, когда "
                                         "сервер снова будет доступен.")
                              .arg(server));
    } else if (state == QLatin1String("42501")) {
        fail(Cause::Other, QStringLiteral("У пользователя %1 нет прав на это в журнале на "
                                          "сервере %2.")
                               .arg(location_.user(), server));
    } else if (state == QLatin1String("42P01") || state == QLatin1String("3F000")) {
        fail(Cause::NotSetUp, QStringLiteral("Таблиц журнала на сервере %1 больше нет. Журнал "
                                             "создает команда: %2")
                                  .arg(server, setupCommand(location_)));
    } else {
        fail(Cause::Other, QStringLiteral("Сервер %1 не выполнил команду: %2")
                               .arg(server, error.databaseText().trimmed()));
    }
}

QString ServerJournal::lastError() const {
    const QString password = location_.password();
    // Messages may quote the connection's settings, so the password is replaced on the way out, in
    // a copy, while lastError_ keeps its text. With no password the replacement is skipped:
    // replacing an empty text would put *** between all the characters.
    return password.isEmpty() ? lastError_
                              : QString(lastError_).replace(password, QLatin1String("***"));
}

QString ServerJournal::problem() const {
    const QString password = location_.password();
    return password.isEmpty() ? problem_
                              : QString(problem_).replace(password, QLatin1String("***"));
}

bool ServerJournal::entryMissing() const {
    return entryMissing_;
}

bool ServerJournal::entryPresent() const {
    return entryPresent_;
}

// For a change that named something no longer there, which on a shared journal mostly means
// another workstation was faster. Sets entryMissing_, so that the caller can tell this from a
// failure of the server. Called after transact() has rolled back.
void ServerJournal::refuseStale(const QString& why, const QString& problem) {
    entryMissing_ = true;
    lastError_ = why;
    fail(Cause::Stale, problem);
}

// Runs `query` and, when the connection proves lost, once more on a new one; a second loss is
// reported. Because it may run twice, a query has to set its results rather than add to those of a
// first run. db_ is closed and opened again but not replaced, so a JournalRecords made on it
// before the loss still serves the second run.
bool ServerJournal::read(const std::function<QSqlError()>& query) const {
    if (!usable()) {
        return false;
    }
    QSqlError error = query();
    if (error.isValid() && isLost(error)) {
        // A read changes nothing: once more on a new connection.
        disconnect();
        if (usable()) {
            error = query();
        } else {
            return false;
        }
    }
    if (error.isValid()) {
        noteFailure(error);
        return false;
    }
    // The server answers again: no longer lost.
    if (cause_ == Cause::Lost) {
        cause_ = Cause::None;
        problem_.clear();
        lastError_.clear();
    }
    return true;
}

ServerJournal::Transaction
ServerJournal::transact(const std::function<bool(QSqlError& error)>& work) {
    for (int attempt = 1;; ++attempt) {
        if (!usable()) {
            return Transaction::Failed;
        }
        if (!db_.transaction()) {
            const QSqlError error = db_.lastError();
            if (isLost(error) && attempt == 1) {
                // Nothing of the command has reached the server: once more on a new
                // connection (the old one died while the program waited).
                disconnect();
                continue;
            }
            noteFailure(error);
            return Transaction::Failed;
        }
        // Made anew for each attempt, as an error left from the one before would keep `work` from
        // running.
        QSqlError error;
        qint64 change = 0;
        {
            // Counted first, the counter's row locked until commit: changes are made one
            // after another. Heard by the others at commit.
            QSqlQuery counter(db_);
            // The block ends this query before `work` starts its own. The notification is part of
            // the transaction: PostgreSQL sends it at commit and drops it on rollback, so others
            // do not hear of a change that was not made.
            counter.setForwardOnly(true);
            if (!counter.exec(QStringLiteral("UPDATE journal_changes SET change = change + 1"
                                             " RETURNING change,"
                                             " pg_notify('%1', change::text)")
                                  .arg(QLatin1String(kChannel))) ||
                !counter.next()) {
                error = counter.lastError();
            } else {
                change = counter.value(0).toLongLong();
            }
        }
        // `work` is skipped when the counter could not be raised: the transaction is then broken,
        // and further statements in it would fail with a less useful error.
        const bool done = !error.isValid() && work(error);
        if (done && !db_.commit()) {
            error = db_.lastError();
        } else if (done) {
            lastChange_ = change;
            return Transaction::Committed;
        }
        db_.rollback();
        if (!error.isValid()) {
            // The rollback took the counter back as well. If it stood at 41, the update returned
            // 42: a commit leaves lastChange_ at 42, nothing done at 41, the last change really in
            // the journal, which this transaction saw because it held the row.
            lastChange_ = change - 1;
            return Transaction::NothingDone;
        }
        // A conflict is tried again at once, with no pause. Attempts 1 to 4 may start another; a
        // conflict in the fifth is reported like any other error.
        if (isRetryable(error) && attempt < kAttempts) {
            continue;
        }
        noteFailure(error);
        return Transaction::Failed;
    }
}

// The list alone does not tell an empty journal from a failed read, as read()'s result is not
// passed on; a failure's reason is in problem(). entries() and details() work the same way.
QStringList ServerJournal::people() const {
    QStringList names;
    if (state_ != State::Ok) {
        return names;
    }
    const JournalRecords records(db_, JournalRecords::Engine::Postgres);
    read([&records, &names] { return records.people(&names); });
    return names;
}

QList<Entry> ServerJournal::entries(const QString& person) const {
    QList<Entry> list;
    if (state_ != State::Ok) {
        return list;
    }
    const JournalRecords records(db_, JournalRecords::Engine::Postgres);
    read([&records, &list, &person] { return records.entries(person, &list); });
    return list;
}

PersonDetails ServerJournal::details(const QString& person) const {
    PersonDetails d;
    if (state_ != State::Ok) {
        return d;
    }
    const JournalRecords records(db_, JournalRecords::Engine::Postgres);
    read([&records, &d, &person] { return records.details(person, &d); });
    return d;
}

// Unlike people(), this tells failure (nullopt) from an empty journal (0 and 0). Both numbers come
// from one statement, so they belong to the same moment even while others write. People are
// counted by their entries: three entries, two of them of one person, give 2 people and 3 entries;
// someone with details alone does not count.
std::optional<ServerJournal::Counts> ServerJournal::counts() const {
    if (state_ != State::Ok) {
        return std::nullopt;
    }
    Counts counts;
    const bool ok = read([this, &counts] {
        QSqlQuery q(db_);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT count(DISTINCT person), count(*) FROM entries")) ||
            !q.next()) {
            return q.lastError();
        }
        counts.people = q.value(0).toLongLong();
        counts.entries = q.value(1).toLongLong();
        return QSqlError();
    });
    return ok ? std::optional<Counts>(counts) : std::nullopt;
}

// Clears what the last change left behind, so that entryMissing(), entryPresent() and problem()
// speak of the change now starting. Changes call it first, directly or through checkEntries().
// lastError_ is not cleared here and may still hold an older text.
void ServerJournal::begin() {
    entryMissing_ = false;
    entryPresent_ = false;
    cause_ = Cause::None;
    problem_.clear();
}

// Looks through the whole list before anything is sent, so one bad entry refuses them all without
// a transaction. It also calls begin(); its callers do not. A name counts as blank when
// personName() leaves nothing of it.
bool ServerJournal::checkEntries(const QList<Entry>& entries) {
    begin();
    for (const Entry& entry : entries) {
        if (!entry.takenUtc.isValid()) {
            lastError_ = QStringLiteral("an entry has no time");
            fail(Cause::Other, QStringLiteral("У записи нет времени."));
            return false;
        }
        if (personName(entry.person).isEmpty()) {
            lastError_ = QStringLiteral("an entry has a blank name");
            fail(Cause::Other, QStringLiteral("Имя человека не может быть пустым."));
            return false;
        }
    }
    return true;
}

// Works on a copy in a list of one, so `entry` gets its id and name only after the commit and
// stays untouched on failure.
bool ServerJournal::add(Entry& entry) {
    QList<Entry> one{entry};
    if (!addAll(one)) {
        return false;
    }
    entry.id = one.front().id;
    entry.person = one.front().person;
    return true;
}

bool ServerJournal::addAll(QList<Entry>& entries) {
    if (!checkEntries(entries)) {
        return false;
    }
    // Names are normalised in a copy: the caller's entries must keep theirs if the transaction
    // fails. The i-th id belongs to the i-th entry.
    QList<Entry> named = entries;
    for (Entry& entry : named) {
        entry.person = personName(entry.person);
    }
    QList<qint64> ids;
    const Transaction done = transact([&](QSqlError& error) {
        return JournalRecords(db_, JournalRecords::Engine::Postgres).insertAll(named, &ids, error);
    });
    // Nothing done without an error is taken as a duplicate: the table allows one entry per
    // person, moment and set of inputs. The rollback takes back the others of the list as well.
    if (done == Transaction::NothingDone) {
        entryPresent_ = true;
        lastError_ = QStringLiteral("an entry is there already");
        fail(Cause::Other, QStringLiteral("Эта запись уже есть в журнале."));
        return false;
    }
    if (done != Transaction::Committed) {
        return false;
    }
    for (qsizetype i = 0; i < entries.size(); ++i) {
        entries[i].id = ids[i];
        entries[i].person = named[i].person;
    }
    return true;
}

bool ServerJournal::addMissing(QList<Entry>& entries, Added* count, const Progress& progress) {
    return addMissingWithDetails(entries, {}, count, progress);
}

// Adds the missing entries and fills in the details in one transaction, so a failure in the second
// part takes back the first. addMissing() is this with no details.
bool ServerJournal::addMissingWithDetails(QList<Entry>& entries, const QList<DetailsOf>& details,
                                          Added* count, const Progress& progress) {
    if (!checkEntries(entries)) {
        return false;
    }
    // Each person once, by the name the entries are kept under.
    QList<DetailsOf> named;
    QSet<QString> seen;
    for (const DetailsOf& d : details) {
        const QString person = personName(d.person);
        // Two spellings that personName() makes equal are one person here, and the first details
        // in the list win. Blank names are passed over rather than refused, unlike those of
        // entries.
        if (!person.isEmpty() && !seen.contains(person)) {
            seen.insert(person);
            named.append({person, d.details});
        }
    }
    QList<qint64> ids;
    Added added;
    bool cancelled = false;
    const Transaction done = transact([&](QSqlError& error) {
        JournalRecords records(db_, JournalRecords::Engine::Postgres);
        return records.insertMissing(entries, &ids, &added, progress, &cancelled, error) &&
               records.fillDetails(named, error);
    });
    // Asked before `done`, so that a stop the user asked for is told as one and not as a failure
    // without a reason.
    if (cancelled) {
        lastError_ = QStringLiteral("cancelled");
        fail(Cause::Other, QStringLiteral("Отменено: в журнале ничего не изменилось."));
        return false;
    }
    if (done != Transaction::Committed) {
        return false;
    }
    for (qsizetype k = 0; k < entries.size(); ++k) {
        // Id 0 marks an entry the journal held already; its name is left as the caller wrote it.
        // With ids 7, 0, 8 the first and third entries are new and get the stored form of their
        // names.
        entries[k].id = ids[k];
        if (ids[k] != 0) {
            entries[k].person = personName(entries[k].person);
        }
    }
    if (count) {
        *count = added;
    }
    return true;
}

// A failure and an entry already gone both return false; entryMissing() tells them apart, as only
// the latter goes through refuseStale(). rename() and the moves report in the same way.
bool ServerJournal::remove(qint64 id) {
    begin();
    const Transaction done = transact([&](QSqlError& error) {
        return JournalRecords(db_, JournalRecords::Engine::Postgres).remove(id, error);
    });
    if (done == Transaction::NothingDone) {
        refuseStale(QStringLiteral("no entry %1").arg(id),
                    QStringLiteral("Запись не удалена: ее уже нет в журнале — ее удалили или "
                                   "перенесли на другом рабочем месте."));
    }
    return done == Transaction::Committed;
}

bool ServerJournal::rename(const QString& from, const QString& to) {
    begin();
    const QString source = personName(from);
    const QString target = personName(to);
    if (target.isEmpty()) {
        lastError_ = QStringLiteral("a person's name cannot be blank");
        fail(Cause::Other, QStringLiteral("Имя человека не может быть пустым."));
        return false;
    }
    // Equal names need no transaction and do not raise the change counter, so the others are not
    // told to reload. When state_ is not Ok the call goes on to transact(), which refuses it.
    if (state_ == State::Ok && source == target) {
        return true;
    }
    const Transaction done = transact([&](QSqlError& error) {
        return JournalRecords(db_, JournalRecords::Engine::Postgres).rename(source, target, error);
    });
    if (done == Transaction::NothingDone) {
        refuseStale(QStringLiteral("no entries for %1").arg(source),
                    QStringLiteral("«%1» не переименован: у него в журнале больше нет записей — "
                                   "их перенесли, или его переименовали или объединили с "
                                   "другим человеком на другом рабочем месте.")
                        .arg(source));
    }
    return done == Transaction::Committed;
}

// No current owner is asked for: the entry is moved from whoever has it now. So an entry that
// another workstation has moved meanwhile is still found, and just a deleted one is refused.
// moveEntries() is stricter and checks the owner.
bool ServerJournal::moveEntry(qint64 id, const QString& person) {
    begin();
    const QString target = personName(person);
    if (target.isEmpty()) {
        lastError_ = QStringLiteral("a person's name cannot be blank");
        fail(Cause::Other, QStringLiteral("Имя человека не может быть пустым."));
        return false;
    }
    const Transaction done = transact([&](QSqlError& error) {
        return JournalRecords(db_, JournalRecords::Engine::Postgres).moveEntry(id, target, error);
    });
    if (done == Transaction::NothingDone) {
        refuseStale(QStringLiteral("no entry %1").arg(id),
                    QStringLiteral("Запись не перенесена: ее уже нет в журнале — ее удалили на "
                                   "другом рабочем месте."));
    }
    return done == Transaction::Committed;
}

bool ServerJournal::moveEntries(const QList<qint64>& ids, const QString& from, const QString& to,
                                const QList<DetailsOf>& details) {
    begin();
    const QString source = personName(from);
    const QString target = personName(to);
    if (target.isEmpty()) {
        lastError_ = QStringLiteral("a person's name cannot be blank");
        fail(Cause::Other, QStringLiteral("Имя человека не может быть пустым."));
        return false;
    }
    // Receives the id that stopped the move, for the log text; the user's sentence does not show
    // it. It means something only after NothingDone.
    qint64 missing = 0;
    const Transaction done = transact([&](QSqlError& error) {
        return JournalRecords(db_, JournalRecords::Engine::Postgres)
            .moveEntries(ids, source, target, details, &missing, error);
    });
    if (done == Transaction::NothingDone) {
        refuseStale(QStringLiteral("no entry %1 of %2").arg(missing).arg(source),
                    QStringLiteral("Записи не перенесены: одной из них у «%1» уже нет — ее "
                                   "удалили или перенесли на другом рабочем месте.")
                        .arg(source));
    }
    return done == Transaction::Committed;
}

// The id is taken from what was stored, since the entry may have got another than it had. `entry`
// changes after the commit alone; a refused or failed call leaves it as it was.
bool ServerJournal::putBack(Entry& entry, const PersonDetails& details) {
    if (!checkEntries({entry})) {
        return false;
    }
    qint64 id = 0;
    const Transaction done = transact([&](QSqlError& error) {
        return JournalRecords(db_, JournalRecords::Engine::Postgres)
            .putBack(entry, details, &id, error);
    });
    if (done == Transaction::NothingDone) {
        entryPresent_ = true;
        lastError_ = QStringLiteral("the entry is there already");
        fail(Cause::Other, QStringLiteral("Эта запись уже есть в журнале."));
        return false;
    }
    if (done != Transaction::Committed) {
        return false;
    }
    entry.id = id;
    entry.person = personName(entry.person);
    return true;
}

bool ServerJournal::setDetails(const QString& person, const PersonDetails& details) {
    begin();
    const QString name = personName(person);
    if (name.isEmpty()) {
        lastError_ = QStringLiteral("a person's name cannot be blank");
        fail(Cause::Other, QStringLiteral("Имя человека не может быть пустым."));
        return false;
    }
    // Nothing done counts as false here too, without a message of its own.
    return transact([&](QSqlError& error) {
               return JournalRecords(db_, JournalRecords::Engine::Postgres)
                   .keepDetails(name, details, error);
           }) == Transaction::Committed;
}

namespace {

// setupServer()'s work on the open-to-be connection `db`.
ServerSetup setupOn(QSqlDatabase& db, const JournalLocation& location, const QString& grantRole) {
    ServerSetup setup;
    const QString server = location.serverName();
    // Ends setup from any point: takes the error's text first, then rolls back and closes. The
    // caller passes the error in, because the rollback could replace the connection's last one.
    // What earlier rounds committed stays, and fromVersion and toVersion keep what was read.
    const auto failed = [&](const QString& why, const QSqlError& error) {
        QString text = why;
        if (error.isValid()) {
            text += QLatin1Char(' ') + error.databaseText().trimmed();
        }
        const QString password = location.password();
        setup.message = password.isEmpty() ? text : text.replace(password, QLatin1String("***"));
        db.rollback();
        db.close();
        return setup;
    };
    if (!db.open()) {
        const QString password = location.password();
        QString text = db.lastError().text();
        if (!password.isEmpty()) {
            text.replace(password, QLatin1String("***"));
        }
        // Connecting failures get the same sentences as when a journal is opened. The password is
        // masked before, since the last of the verdicts quotes the text itself.
        setup.message = connectingVerdict(text, location).problem;
        return setup;
    }
    const QList<QStringList>& steps = serverSteps();
    bool first = true;
    for (;;) {
        // One step at a time, each under a lock that keeps a second setup waiting.
        if (!db.transaction()) {
            return failed(QStringLiteral("Сервер %1 не начал транзакцию:").arg(server),
                          db.lastError());
        }
        QSqlQuery q(db);
        // The lock lasts until the transaction ends, and the version is read after it is held. A
        // second setup waits here and then finds the first one's step done, instead of creating
        // the same tables again. Setups must use the same number to exclude each other.
        if (!q.exec(QStringLiteral("SELECT pg_advisory_xact_lock(1266043506)")) ||
            !q.exec(QStringLiteral("SELECT to_regclass('kelvora.journal_schema') IS NULL")) ||
            !q.next()) {
            return failed(QStringLiteral("Сервер %1 не ответил:").arg(server), q.lastError());
        }
        // A missing version table means version 0. to_regclass() answers NULL for it, where
        // selecting from it would raise an error and break the transaction.
        int version = 0;
        if (!q.value(0).toBool()) {
            if (!q.exec(QStringLiteral("SELECT version FROM kelvora.journal_schema")) ||
                !q.next()) {
                return failed(QStringLiteral("Версию журнала на сервере %1 прочитать не "
                                             "удалось:")
                                  .arg(server),
                              q.lastError());
            }
            version = q.value(0).toInt();
        }
        // fromVersion is what the first round found, toVersion what the latest one did. On an
        // empty database the first round reads 0, runs the step and commits; the second reads 1,
        // which equals the number of steps, and ends the loop: 0 and 1, so "created" is reported.
        if (first) {
            setup.fromVersion = version;
            first = false;
        }
        setup.toVersion = version;
        if (version > steps.size()) {
            return failed(QStringLiteral("Журнал на сервере %1 записан более новой версией "
                                         "программы (версия %2, эта программа знает %3); "
                                         "он оставлен как есть.")
                              .arg(server)
                              .arg(version)
                              .arg(steps.size()),
                          QSqlError());
        }
        if (version == steps.size()) {
            // Nothing was changed in this round; the rollback just ends the transaction and
            // releases the lock.
            db.rollback();
            break;
        }
        for (const QString& sql : steps[version]) {
            if (!q.exec(sql)) {
                return failed(QStringLiteral("Журнал на сервере %1 не удалось довести до "
                                             "версии %2:")
                                  .arg(server)
                                  .arg(version + 1),
                              q.lastError());
            }
        }
        // The new version is committed together with the step's tables, as PostgreSQL undoes table
        // changes on rollback too. A step that fails halfway thus leaves the old version and the
        // old tables, and the next setup starts the same step again. The error is the statement's
        // if it failed, otherwise the commit's.
        if (!q.exec(QStringLiteral("UPDATE kelvora.journal_schema SET version = %1")
                        .arg(version + 1)) ||
            !db.commit()) {
            return failed(QStringLiteral("Журнал на сервере %1 не удалось довести до версии "
                                         "%2:")
                              .arg(server)
                              .arg(version + 1),
                          q.lastError().isValid() ? q.lastError() : db.lastError());
        }
    }
    QStringList done;
    if (setup.fromVersion == 0) {
        done << QStringLiteral("Журнал на сервере %1 в базе данных %2 создан (версия %3).")
                    .arg(server, location.database())
                    .arg(setup.toVersion);
    } else if (setup.fromVersion < setup.toVersion) {
        done << QStringLiteral("Журнал на сервере %1 в базе данных %2 обновлен с версии %3 "
                               "до версии %4.")
                    .arg(server, location.database())
                    .arg(setup.fromVersion)
                    .arg(setup.toVersion);
    } else {
        done << QStringLiteral("Журнал на сервере %1 в базе данных %2 уже версии %3: "
                               "менять нечего.")
                    .arg(server, location.database())
                    .arg(setup.toVersion);
    }
    // Reached also when the schema needed no change, so running setup again with another role
    // grants it the rights. All grants share one transaction: the role gets the full set or
    // nothing.
    if (!grantRole.isEmpty()) {
        if (!db.transaction()) {
            return failed(QStringLiteral("Сервер %1 не начал транзакцию:").arg(server),
                          db.lastError());
        }
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = ?"));
        q.addBindValue(grantRole);
        if (!q.exec()) {
            return failed(QStringLiteral("Сервер %1 не ответил:").arg(server), q.lastError());
        }
        // The message starts with what was done before, because the journal was created or
        // upgraded although the role is missing.
        if (!q.next()) {
            return failed(QStringLiteral("%1\nНа сервере %2 нет роли %3: права не выданы.")
                              .arg(done.join(QLatin1Char(' ')), server, grantRole),
                          QSqlError());
        }
        // Quoted by the server itself: Qt's escapeIdentifier() splits a name at its dots and
        // leaves one in double quotes as it is.
        q.prepare(QStringLiteral("SELECT quote_ident(?)"));
        q.addBindValue(grantRole);
        if (!q.exec() || !q.next()) {
            return failed(QStringLiteral("Сервер %1 не ответил:").arg(server), q.lastError());
        }
        // A GRANT cannot take the role as a bound value, so its name goes into the text in the
        // quoted form: a name with capitals or a dot comes back in double quotes and stays one
        // name.
        const QString role = q.value(0).toString();
        q.finish();
        for (const auto& [object, rights] : workingGrants()) {
            if (!q.exec(QStringLiteral("GRANT %1 ON %2 TO %3").arg(rights, object, role))) {
                return failed(QStringLiteral("Роли %1 не удалось дать права:").arg(grantRole),
                              q.lastError());
            }
        }
        if (!db.commit()) {
            return failed(QStringLiteral("Роли %1 не удалось дать права:").arg(grantRole),
                          db.lastError());
        }
        done << QStringLiteral("Роль %1 может читать, добавлять, изменять и удалять записи "
                               "журнала, но не менять его таблицы.")
                    .arg(grantRole);
    }
    db.close();
    setup.ok = true;
    setup.message = done.join(QLatin1Char('\n'));
    return setup;
}

} // namespace

// Uses a connection of its own that lasts for this call, with the rights of the user in the
// location; that user must be allowed to create the schema. An open ServerJournal is not touched
// by it.
ServerSetup setupServer(const JournalLocation& location, const QString& grantRole) {
    ServerSetup setup;
    if (!location.isServer()) {
        setup.message = QStringLiteral("Журнал на сервере настраивается по адресу "
                                       "postgresql://…, а не по пути к файлу.");
        return setup;
    }
    if (!QSqlDatabase::isDriverAvailable(QString::fromLatin1(kDriver))) {
        setup.message = QStringLiteral("Не установлен модуль PostgreSQL библиотеки Qt (пакет "
                                       "libqt6sql6-psql).");
        return setup;
    }
    const QString name = nextConnectionName();
    {
        // The block makes `db` go out of scope before removeDatabase(), which needs the last
        // handle gone.
        QSqlDatabase db = QSqlDatabase::addDatabase(QString::fromLatin1(kDriver), name);
        configure(db, location);
        setup = setupOn(db, location, grantRole);
    }
    QSqlDatabase::removeDatabase(name);
    return setup;
}

// Reads the whole file journal into memory and adds to the server what it lacks, in one
// transaction. Running it again after a success or a failure makes no duplicates, as entries
// already there are skipped. The file journal is only read.
bool copyToServer(const JournalStore& from, ServerJournal& to, Journal::Added* count,
                  const Journal::Progress& progress) {
    QList<Entry> entries;
    QList<Journal::DetailsOf> details;
    for (const QString& person : from.people()) {
        entries += from.entries(person);
        const PersonDetails d = from.details(person);
        if (!d.isEmpty()) {
            details.append({person, d});
        }
    }
    for (Entry& e : entries) {
        // Ids from the file count in its own table and mean nothing on the server, which numbers
        // the added entries itself.
        e.id = 0;
    }
    return to.addMissingWithDetails(entries, details, count, progress);
}

// Picks out the options that concern the journal and passes over the others without an error. The
// first wrong value ends the reading, with the reason in options.error; callers must look at that
// before using the rest. A repeated option replaces the one before it.
JournalOptions readJournalOptions(const QStringList& arguments) {
    JournalOptions options;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // Takes the next argument and moves `i` on to it, so the loop does not read the value as
        // an option itself. At the end of the list it returns an empty text and sets the error,
        // which the callers check at once.
        const auto value = [&]() -> QString {
            if (i + 1 >= arguments.size()) {
                options.error = QStringLiteral("После %1 нужно значение.").arg(a);
                return {};
            }
            return arguments[++i];
        };
        if (a == QLatin1String("--journal")) {
            const QString where = value();
            if (!options.error.isEmpty()) {
                return options;
            }
            options.given = true;
            options.location = JournalLocation::parse(where, &options.error);
            if (!options.error.isEmpty()) {
                return options;
            }
        } else if (a.startsWith(QLatin1String("--journal="))) {
            options.given = true;
            // Ten is the length of "--journal=", so the rest is the address or path.
            options.location = JournalLocation::parse(a.mid(10), &options.error);
            if (!options.error.isEmpty()) {
                return options;
            }
        } else if (a == QLatin1String("--setup-server")) {
            options.setupServer = true;
        } else if (a == QLatin1String("--grant")) {
            options.grantRole = value();
            if (!options.error.isEmpty()) {
                return options;
            }
        }
    }
    // Checked after the loop, so the order of the options does not matter. "--grant clinic" alone
    // gets the first message, as no server is given; with a server address but no --setup-server
    // it gets the second.
    if ((options.setupServer || !options.grantRole.isEmpty()) &&
        (!options.given || !options.location.isServer())) {
        options.error = QStringLiteral("--setup-server и --grant работают с журналом на сервере: "
                                       "укажите --journal postgresql://пользователь@сервер/база.");
    } else if (!options.grantRole.isEmpty() && !options.setupServer) {
        options.error = QStringLiteral("--grant дается вместе с --setup-server.");
    }
    return options;
}

// Returns the process's exit code, 0 on success and 1 otherwise, and writes the outcome to `out`
// in both cases. It does not look at options.setupServer: the caller decides whether setup was
// asked for.
int runServerSetup(const JournalOptions& options, QTextStream& out) {
    if (!options.error.isEmpty()) {
        out << options.error << Qt::endl;
        return 1;
    }
    const ServerSetup setup = setupServer(options.location, options.grantRole);
    out << setup.message << Qt::endl;
    return setup.ok ? 0 : 1;
}

// Returns an object even when the journal could not be opened; state() and problem() tell. An
// empty path means the default file.
std::unique_ptr<Journal> openJournalAt(const JournalLocation& location) {
    if (location.isServer()) {
        return std::make_unique<ServerJournal>(location);
    }
    return std::make_unique<JournalStore>(location.path().isEmpty() ? JournalStore::defaultPath()
                                                                    : location.path());
}

} // namespace kelvora::journal
