#pragma once

// The journal as a serial run of the commands journal_server_driver reports makes it: what the
// server must hold after the acknowledged commands, applied in the order the server committed
// them (their change numbers), and whether a refused command was rightly refused.

#include "journal/store/Journal.h"
#include "journal/store/JournalEntry.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <algorithm>

namespace kelvora::test {

// One command a driver reported.
struct DriverCommand {
    QString kind; // ADD, REMOVE, MOVE, RENAME, IMPORT
    QStringList args;
    QStringList lines; // ADD's entry; IMPORT's batch in its order
    enum class Outcome { InFlight, Done, Refused } outcome = Outcome::InFlight;
    qint64 change = 0; // Done: its number; Refused: the change it saw last
    QList<qint64> ids; // Done ADD and IMPORT: the ids given, 0 for an entry there already
};

inline QList<DriverCommand> readDriverLog(const QByteArray& output) {
    QList<DriverCommand> commands;
    for (const QString& line : QString::fromUtf8(output).split(QLatin1Char('\n'))) {
        const QStringList f = line.split(QLatin1Char('\t'));
        if (f[0] == QLatin1String("TRY")) {
            DriverCommand c;
            c.kind = f.value(1);
            if (c.kind == QLatin1String("ADD")) {
                c.lines << f.mid(2).join(QLatin1Char('\t'));
            } else {
                c.args = f.mid(2);
            }
            commands << c;
        } else if (f[0] == QLatin1String("LINE") && !commands.isEmpty()) {
            commands.back().lines << f.mid(1).join(QLatin1Char('\t'));
        } else if ((f[0] == QLatin1String("OK") || f[0] == QLatin1String("REFUSED")) &&
                   !commands.isEmpty()) {
            DriverCommand& c = commands.back();
            c.outcome = f[0] == QLatin1String("OK") ? DriverCommand::Outcome::Done
                                                    : DriverCommand::Outcome::Refused;
            c.change = f.value(1).toLongLong();
            for (const QString& id : f.value(2).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                c.ids << id.toLongLong();
            }
        }
    }
    return commands;
}

// The journal: each entry's id and its line (its person first).
class JournalModel {
public:
    QMap<qint64, QString> entries;

    static QString personOf(const QString& line) {
        return line.left(line.indexOf(QLatin1Char('\t')));
    }

    bool holdsLine(const QString& line) const {
        return std::find(entries.cbegin(), entries.cend(), line) != entries.cend();
    }

    // Applies a done command; false, with the reason, when a serial run could not have done
    // it (an entry to change not there, an id given twice).
    bool apply(const DriverCommand& c, QString* why) {
        const auto wrong = [why, &c](const QString& what) {
            *why = QStringLiteral("change %1 (%2 %3): %4")
                       .arg(c.change)
                       .arg(c.kind, c.args.join(QLatin1Char(' ')), what);
            return false;
        };
        if (c.kind == QLatin1String("ADD")) {
            if (c.ids.size() != 1 || entries.contains(c.ids[0]) || holdsLine(c.lines[0])) {
                return wrong(QStringLiteral("added where it could not be: %1 ids, id %2 %3, %4")
                                 .arg(c.ids.size())
                                 .arg(c.ids.value(0))
                                 .arg(entries.contains(c.ids.value(0)))
                                 .arg(c.lines.value(0)));
            }
            entries[c.ids[0]] = c.lines[0];
        } else if (c.kind == QLatin1String("REMOVE")) {
            if (entries.remove(c.args[0].toLongLong()) != 1) {
                return wrong(QStringLiteral("removed an entry not there"));
            }
        } else if (c.kind == QLatin1String("MOVE")) {
            const qint64 id = c.args[0].toLongLong();
            if (!entries.contains(id)) {
                return wrong(QStringLiteral("moved an entry not there"));
            }
            moveTo(id, journal::personName(c.args[1]));
        } else if (c.kind == QLatin1String("RENAME")) {
            const QString from = journal::personName(c.args[0]);
            QList<qint64> theirs;
            for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
                if (personOf(it.value()) == from) {
                    theirs << it.key();
                }
            }
            for (const qint64 id : theirs) {
                moveTo(id, journal::personName(c.args[1]));
            }
            if (theirs.isEmpty()) {
                return wrong(QStringLiteral("renamed a person without entries"));
            }
        } else if (c.kind == QLatin1String("IMPORT")) {
            if (c.ids.size() != c.lines.size()) {
                return wrong(QStringLiteral("ids for another batch"));
            }
            // Last to first, as addMissing() stores them.
            for (qsizetype k = c.lines.size() - 1; k >= 0; --k) {
                if (c.ids[k] == 0) {
                    if (!holdsLine(c.lines[k])) {
                        return wrong(QStringLiteral("counted as there, and not there: ") +
                                     c.lines[k]);
                    }
                } else if (entries.contains(c.ids[k]) || holdsLine(c.lines[k])) {
                    return wrong(QStringLiteral("added, and there already: ") + c.lines[k]);
                } else {
                    entries[c.ids[k]] = c.lines[k];
                }
            }
        } else {
            return wrong(QStringLiteral("unknown command"));
        }
        return true;
    }

    // An entry to another person; one that meets its twin there (the same line) is the same
    // entry and goes.
    void moveTo(qint64 id, const QString& person) {
        const QString line = person + entries[id].mid(entries[id].indexOf(QLatin1Char('\t')));
        if (line == entries[id]) {
            return;
        }
        if (holdsLine(line)) {
            entries.remove(id);
        } else {
            entries[id] = line;
        }
    }

    // Whether a serial run refuses the command as stale on this journal.
    bool refuses(const DriverCommand& c) const {
        if (c.kind == QLatin1String("REMOVE") || c.kind == QLatin1String("MOVE")) {
            return !entries.contains(c.args[0].toLongLong());
        }
        if (c.kind == QLatin1String("RENAME")) {
            const QString from = journal::personName(c.args[0]);
            return std::none_of(entries.cbegin(), entries.cend(),
                                [&from](const QString& line) { return personOf(line) == from; });
        }
        return false;
    }
};

} // namespace kelvora::test
