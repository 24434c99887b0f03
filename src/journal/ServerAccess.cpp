/*
 * Opens a journal and, as long as a server wants a password, asks for one and opens again.
 * openAsking() hands back the journal itself, while checkServer() opens a ServerJournal just to
 * describe it and closes it on return. Both loops end when the journal opens, when the cause is
 * not about a password, or when the user gives none.
 */
#include "journal/ServerAccess.h"

#include "journal/SystemDialogs.h"
#include "journal/store/ServerJournal.h"

#include <QLocale>

namespace kelvora::journal {

namespace {

bool wantsPassword(Journal::Cause cause) {
    return cause == Journal::Cause::PasswordNeeded || cause == Journal::Cause::WrongPassword;
}

} // namespace

bool askServerPassword(QWidget* parent, const JournalLocation& location, Journal::Cause cause) {
    if (!location.isServer() || !wantsPassword(cause)) {
        return false;
    }
    const QString user = location.user().isEmpty() ? QStringLiteral("(имя входа в систему)")
                                                   : QStringLiteral("«%1»").arg(location.user());
    const QString label =
        (cause == Journal::Cause::WrongPassword
             ? QStringLiteral("Сервер %1 не принял пароль пользователя %2. Введите пароль еще "
                              "раз.")
             : QStringLiteral("Сервер %1 просит пароль пользователя %2."))
            .arg(location.serverName(), user) +
        QStringLiteral("\nПрограмма запомнит его только до своего закрытия.\n\nПароль:");
    const std::optional<QString> password =
        SystemDialogs::askPassword(parent, QStringLiteral("Пароль для журнала на сервере"), label);
    // An empty password counts as a refusal, the same as cancelling, so it ends the callers'
    // loops.
    if (!password || password->isEmpty()) {
        return false;
    }
    // The callers open again with the same `location`, so the password has to be kept before true
    // is returned.
    location.givePassword(*password);
    return true;
}

std::unique_ptr<Journal> openAsking(QWidget* parent, const JournalLocation& location) {
    std::unique_ptr<Journal> journal = openJournalAt(location);
    while (journal->state() != Journal::State::Ok &&
           askServerPassword(parent, location, journal->cause())) {
        journal.reset(); // its connection goes before the next is made
        journal = openJournalAt(location);
    }
    // After a refusal this is the journal of the last failed attempt, never null, so its cause and
    // problem can still be read.
    return journal;
}

ServerJournalDialog::Finding checkServer(QWidget* parent, const JournalLocation& location) {
    auto server = std::make_unique<ServerJournal>(location);
    while (server->state() != Journal::State::Ok &&
           askServerPassword(parent, location, server->cause())) {
        server.reset();
        server = std::make_unique<ServerJournal>(location);
    }
    if (server->state() != Journal::State::Ok) {
        return {false, server->problem()};
    }
    // Counting can fail even after a good opening, and then the server's problem is the finding.
    const std::optional<ServerJournal::Counts> counts = server->counts();
    if (!counts) {
        return {false, server->problem()};
    }
    // The Russian locale groups the digits of large counts, so 12345 is shown with a space after
    // 12.
    const QLocale russian(QLocale::Russian);
    return {true, QStringLiteral("Журнал найден: PostgreSQL %1, версия журнала %2; людей: %3, "
                                 "записей: %4.")
                      .arg(server->serverVersion())
                      .arg(server->journalVersion())
                      .arg(russian.toString(counts->people), russian.toString(counts->entries))};
}

} // namespace kelvora::journal
