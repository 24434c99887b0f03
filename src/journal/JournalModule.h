#pragma once

#include "Assessment.h"
#include "assessment/InputValues.h"

#include <QString>

class QDialog;
class QWidget;

namespace kelvora::journal {

// What the main window hands the journal when it opens it.
struct OpenRequest {
    QWidget* parent = nullptr; // the window the journal is modal over
    QString person;            // the profile name box's text as it is (empty: "Без имени")
    bool withResult = false;   // opened from a result: it can be recorded
    assessment::InputValues inputs;
    kelvora::AssessmentResult result;
    QString storePath; // the journal's file; empty for the user's own
};

// The journal lives in a module of its own that the program loads when the journal is first
// opened, so that neither it nor Qt's SQL and print support cost anything at start-up. The
// module's one entry point creates the window (not yet shown); the caller shows it and
// deletes it.
using OpenJournalFunction = QDialog* (*)(const OpenRequest& request);
inline constexpr char kOpenJournalSymbol[] = "kelvora_journal_open";

// The module's file name, beside the program in the build folder and in the installed
// library folder.
inline constexpr char kJournalModuleName[] = "kelvora-journal.so";

} // namespace kelvora::journal
