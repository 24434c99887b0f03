/*
 * Carries renames made in the journal window over to the profile name box and the stored profiles.
 * Each personRenamed signal is applied by renamed(), which appends a record of what it really
 * changed to done_; personRenameUndone makes undone() look up that record and reverse those parts
 * alone. Both depend on journal::personName() to compare names as the journal keeps them.
 */
#include "shell/PersonRenames.h"

#include "journal/JournalWindow.h"
#include "journal/store/JournalEntry.h"
#include "platform/look/MessageBox.h"
#include "profiles/ProfileToolbar.h"

#include <QComboBox>

namespace kelvora::shell {

namespace {

using platform::MessageAnswer;
using platform::MessageBox;
using platform::MessageKind;

QString quoted(const QString& name) {
    return QLatin1Char('\'') + name + QLatin1Char('\'');
}

// The stored profile of `person` (a name as the journal keeps it): one of that very name, or
// else the first whose name, without the blanks around it, is theirs.
QString profileOf(const QStringList& stored, const QString& person) {
    // The exact name wins over a blank-padded one, so with both " Anna" and "Anna" stored, "Anna"
    // is picked whatever their order.
    if (stored.contains(person)) {
        return person;
    }
    for (const QString& name : stored) {
        if (journal::personName(name) == person) {
            return name;
        }
    }
    return QString();
}

} // namespace

// The journal window is the QObject parent and deletes this object with itself, so the undo
// records last as long as that window. The toolbar is held by reference and must outlive it.
PersonRenames::PersonRenames(profiles::ProfileToolbar& profiles, journal::JournalWindow& journal)
    : QObject(&journal), profiles_(profiles), journal_(journal) {
    connect(&journal, &journal::JournalWindow::personRenamed, this, &PersonRenames::renamed);
    connect(&journal, &journal::JournalWindow::personRenameUndone, this, &PersonRenames::undone);
}

void PersonRenames::renamed(const QString& from, const QString& to) {
    Done done;
    done.from = from;
    done.to = to;
    // The raw text is kept, blanks included, and must be read before showName() replaces it below.
    done.boxText = profiles_.nameBox()->currentText();
    done.box = journal::personName(done.boxText) == from;
    const QStringList stored = profiles_.profileNames();
    const QString source = profileOf(stored, from);
    if (!source.isEmpty()) {
        // A profile whose name the name box would take for the new one, letter case aside.
        QString existing;
        for (const QString& name : stored) {
            // The source itself is passed over, otherwise a change of letter case such as "anna"
            // to "Anna" would ask whether the profile may replace itself.
            if (name != source &&
                QString::compare(journal::personName(name), to, Qt::CaseInsensitive) == 0) {
                existing = name;
                break;
            }
        }
        const bool go =
            existing.isEmpty() ||
            MessageBox::show(&journal_, MessageKind::RiskyQuestion,
                             QStringLiteral("Профиль ") + quoted(existing) +
                                 QStringLiteral(" уже существует. Заменить его профилем ") +
                                 quoted(source) + QLatin1Char('?')) == MessageAnswer::Yes;
        QString problem;
        if (go) {
            if (profiles_.renameProfile(source, to, existing, &problem)) {
                done.profile = source;
                done.renamedProfile = true;
            } else {
                MessageBox::show(&journal_, MessageKind::Refusal,
                                 QStringLiteral("Профиль ") + quoted(source) +
                                     QStringLiteral(" не переименован: ") + problem);
            }
        }
    }
    // The box follows the journal even when the profile kept its old name, because the user
    // declined or the rename failed.
    if (done.box) {
        profiles_.showName(to);
    }
    // Recorded even if nothing changed here, so that an undo finds its own record and not an older
    // one for the same two names.
    done_.append(done);
}

void PersonRenames::undone(const QString& from, const QString& to) {
    // Newest first: if the same rename was made twice, the later one is undone first.
    for (qsizetype i = done_.size() - 1; i >= 0; --i) {
        if (done_[i].from != from || done_[i].to != to) {
            continue;
        }
        // Taking the record out lets a further undo of the same pair reach the earlier one.
        const Done done = done_.takeAt(i);
        // The box is put back if it still names the new person; a name chosen since then stays.
        if (done.box && journal::personName(profiles_.nameBox()->currentText()) == to) {
            profiles_.showName(done.boxText);
        }
        const QStringList stored = profiles_.profileNames();
        // The profile goes back to its name while nothing else has taken it.
        if (done.renamedProfile && stored.contains(to) && !stored.contains(done.profile)) {
            QString problem;
            // The empty argument says there is no profile to replace, as the condition above has
            // checked that the old name is free.
            if (!profiles_.renameProfile(to, done.profile, QString(), &problem)) {
                MessageBox::show(&journal_, MessageKind::Refusal,
                                 QStringLiteral("Профиль ") + quoted(to) +
                                     QStringLiteral(" не переименован: ") + problem);
            }
        }
        return;
    }
}

} // namespace kelvora::shell
