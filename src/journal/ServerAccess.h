#pragma once

#include "journal/ServerJournalDialog.h"
#include "journal/store/Journal.h"
#include "journal/store/JournalLocation.h"

#include <memory>

class QWidget;

namespace kelvora::journal {

// When the server wants a password (Journal::Cause::PasswordNeeded) or refused the one it had
// (WrongPassword), asks the user for it over `parent` and keeps it for this run
// (JournalLocation::givePassword); true when one was given, to be tried.
bool askServerPassword(QWidget* parent, const JournalLocation& location, Journal::Cause cause);

// The journal at `location` (openJournalAt()), a server's password asked for as long as the
// server wants one and the user gives one. The journal as it opened: its state() and
// problem() say why when it did not.
std::unique_ptr<Journal> openAsking(QWidget* parent, const JournalLocation& location);

// "Проверить": connects to the journal on the server at `location` (asking for a password as
// openAsking() does) and says what it found there: the server's version, the journal's, and
// how many people and entries it holds; or the problem.
ServerJournalDialog::Finding checkServer(QWidget* parent, const JournalLocation& location);

} // namespace kelvora::journal
