#pragma once

#include "journal/store/JournalLocation.h"

#include <QString>

#include <optional>

namespace kelvora::journal {

// Which journal the window opens: the one `--journal` chose for this run, or else the one the
// user chose in the window ("Журнал на сервере…", "Локальный журнал"), kept in the user's
// settings (group "Journal", as ReportSettings keeps its own), or else the user's own file.
// Only the location's text is kept, never a password.
class JournalChoice {
public:
    // The journal to open now.
    static JournalLocation current();
    // What the settings keep; nothing when they keep no choice (or one that cannot be read).
    static std::optional<JournalLocation> kept();
    // Keeps `location` (the user's own file: the choice is taken out of the settings), and
    // follows it for the rest of this run; false when the settings cannot be written.
    static bool keep(const JournalLocation& location);
};

} // namespace kelvora::journal
