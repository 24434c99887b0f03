#pragma once

#include <QString>

namespace kelvora::journal {

// Who signs the reports: the clinic and the doctor every report names at its foot, the same
// for every person. Kept in the user's settings under the organisation (QSettings of the
// organisation and the program, group "Report"), apart from the journal, so that they stay
// when the journal is replaced or started anew.
struct ReportSigning {
    QString clinic;
    QString doctor;

    bool operator==(const ReportSigning&) const = default;
};

class ReportSettings {
public:
    // What is kept; empty texts where nothing is.
    static ReportSigning load();
    // Keeps `signing` (blanks around each text taken off); false when the settings cannot be
    // written.
    static bool save(const ReportSigning& signing);
};

} // namespace kelvora::journal
