#pragma once

#include <QList>
#include <QObject>
#include <QString>

namespace kelvora::journal {
class JournalWindow;
} // namespace kelvora::journal

namespace kelvora::profiles {
class ProfileToolbar;
} // namespace kelvora::profiles

namespace kelvora::shell {

// Keeps the main window in step with the journal's renames while a journal window is open: a
// person renamed (or merged into another) there is renamed in the profile name box, when it
// names them, and their stored profile takes the new name (after asking, when the new name has
// a profile of its own already). An undone rename puts back what it changed.
class PersonRenames : public QObject {
public:
    PersonRenames(profiles::ProfileToolbar& profiles, journal::JournalWindow& journal);

    void renamed(const QString& from, const QString& to);
    void undone(const QString& from, const QString& to);

private:
    // What one rename changed here.
    struct Done {
        QString from;
        QString to;
        QString boxText; // what the name box showed, when it named `from`
        bool box = false;
        QString profile; // the stored profile renamed, as it was called
        bool renamedProfile = false;
    };

    profiles::ProfileToolbar& profiles_;
    journal::JournalWindow& journal_;
    QList<Done> done_;
};

} // namespace kelvora::shell
