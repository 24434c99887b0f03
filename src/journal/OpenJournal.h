#pragma once

#include "Assessment.h"
#include "assessment/InputValues.h"
#include "journal/store/JournalLocation.h"

#include <QString>

#include <memory>
#include <optional>

class QWidget;

namespace kelvora::journal {

class JournalWindow;

// What the main window hands the journal when it opens it.
struct OpenRequest {
    QWidget* parent = nullptr; // the window the journal is modal over
    QString person;            // the profile name box's text as it is (blank: nobody named)
    bool withResult = false;   // opened from a result: it can be recorded
    assessment::InputValues inputs;
    kelvora::AssessmentResult result;
    // Where the journal is; nothing: the one chosen (JournalChoice::current()).
    std::optional<JournalLocation> location;
};

// The journal window for the request, created afresh and not yet shown (its signals can be
// connected before it is).
std::unique_ptr<JournalWindow> createJournalWindow(const OpenRequest& request);

// Creates the journal window and shows it modally until it is closed.
void openJournal(const OpenRequest& request);

} // namespace kelvora::journal
