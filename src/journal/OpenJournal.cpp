/*
 * Turns an open request into a journal window. A request that comes from a result gets a pending
 * entry first, and openJournal() then runs the window that createJournalWindow() built.
 */
#include "journal/OpenJournal.h"

#include "journal/JournalChoice.h"
#include "journal/JournalWindow.h"
#include "journal/store/JournalEntry.h"

#include <QDateTime>

namespace kelvora::journal {

std::unique_ptr<JournalWindow> createJournalWindow(const OpenRequest& request) {
    std::optional<Entry> pending;
    if (request.withResult) {
        // Stamped here, so the entry's time is that of opening the journal.
        pending = makeEntry(request.person, request.inputs, request.result,
                            QDateTime::currentDateTimeUtc());
    }
    return std::make_unique<JournalWindow>(request.parent, request.person, std::move(pending),
                                           request.location.value_or(JournalChoice::current()));
}

void openJournal(const OpenRequest& request) {
    // The temporary pointer keeps the window alive until exec() returns.
    createJournalWindow(request)->exec();
}

} // namespace kelvora::journal
