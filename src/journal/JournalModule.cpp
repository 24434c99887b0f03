/*
 * Turns an open request into a journal window, carrying an unrecorded entry when the request comes
 * with a result.
 */
#include "journal/JournalModule.h"

#include "journal/JournalEntry.h"
#include "journal/JournalStore.h"
#include "journal/JournalWindow.h"

#include <QDateTime>

// C linkage keeps the symbol unmangled, so it can be looked up by the plain name in
// kOpenJournalSymbol.
extern "C" Q_DECL_EXPORT QDialog*
kelvora_journal_open(const kelvora::journal::OpenRequest& request) {
    using namespace kelvora::journal;
    std::optional<Entry> pending;
    if (request.withResult) {
        pending = makeEntry(request.person, request.inputs, request.result,
                            QDateTime::currentDateTimeUtc());
    }
    // The same substitution as in makeEntry, so the window opens on the person the pending entry
    // is under.
    const QString person = request.person.isEmpty() ? unnamedPerson() : request.person;
    return new JournalWindow(request.parent, person, std::move(pending),
                             request.storePath.isEmpty() ? JournalStore::defaultPath()
                                                         : request.storePath);
}

// The entry point's type is the one the program looks up.
static_assert(
    std::is_same_v<decltype(&kelvora_journal_open), kelvora::journal::OpenJournalFunction>);
