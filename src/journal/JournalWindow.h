#pragma once

#include "journal/EntryTableModel.h"
#include "journal/store/JournalCopies.h"
#include "journal/store/JournalEntry.h"
#include "journal/store/JournalLocation.h"

#include <QDialog>
#include <QList>

#include <atomic>
#include <memory>
#include <optional>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QMenuBar;
class QTableView;
class QThread;
class QToolBar;
class QToolButton;

namespace kelvora::journal {

class Journal;
class JournalStore;
class TrendChart;
struct ReportContent;

// "Журнал результатов": one person's recorded results, newest first, their trend, and the
// commands to record the result now shown, delete an entry, export the entries as CSV, save
// or print the one-page report, rename the person, move an entry to another person, import
// the entries of an exported table and undo the last changes. The list at the top switches
// between the people who have entries.
//
// The journal is a file of the user's own or a journal a practice shares on a database server;
// the window says which ("Журнал: …") and switches between them.
//
// The commands are actions (objectNames Command1 … Command17) in the menu bar: "Журнал" (the
// journal as a whole), "Запись" (the selected entry, and "Отменить") and "Человек" (the
// person shown); the frequent ones are on the toolbar, and the entry's own in the menu a
// right-click on its row opens. Each keeps its Alt letter, and takes the standard key Qt
// knows for it (Ctrl+S, Ctrl+P, Delete, Ctrl+Z, …).
class JournalWindow : public QDialog {
    Q_OBJECT
public:
    // Column of the entries' table.
    using enum EntryTableModel::Column;

    // `person` is whose entries are shown first (none chosen when it is blank). `pending` is
    // the result the window was opened from, which the record button records once, for its
    // own person, or for the person the button asks for when that is blank; without it the
    // button is hidden. The journal is at `location`; on a server that wants a password the
    // window asks for it, and one that cannot be opened is said in a message that offers the
    // user's own file instead.
    JournalWindow(QWidget* parent, const QString& person, std::optional<Entry> pending,
                  const JournalLocation& location);
    // The journal in the file at `storePath`.
    JournalWindow(QWidget* parent, const QString& person, std::optional<Entry> pending,
                  const QString& storePath);
    ~JournalWindow() override;

    // Where the open journal is.
    JournalLocation location() const { return location_; }
    // The open journal.
    const Journal& journal() const { return *journal_; }

    // The person shown; empty when none is chosen.
    QString person() const;

    // The entries in the table's order, as shown.
    QList<Entry> shownEntries() const;
    // The entry of the table's current row, or nullptr.
    const Entry* currentEntry() const;

    // The commands.
    void Command1_Click(); // "Записать для: <person>", or "Записать результат…" (asks for whom)
    void Command2_Click(); // "Удалить…": the current entry, after asking
    void Command3_Click(); // "Экспорт CSV…": the person's entries
    void Command4_Click(); // "Отчет PDF…"
    void Command5_Click(); // "Печать…"
    void Command7_Click(); // "Начать новый журнал…" (damaged or newer file)
    void Command8_Click(); // "Экспорт CSV всех…": every person's entries in one table
    // "Переименовать…": the person shown, merging with an existing one after asking (warned
    // when the two differ in sex or the calendar age would go back).
    void Command9_Click();
    // "Перенести…": the current entry to another person (asking first when it differs from
    // that person's entries in sex or its calendar age would go back among them).
    void Command10_Click();
    void Command11_Click(); // "Импорт CSV…": entries from a table "Экспорт CSV…" wrote
    // "Восстановить…": the journal replaced by one of its copies. The copies are read (their
    // schemas checked, their entries counted, each within kCopyReadTime) on a thread of their
    // own, so the window stays responsive; the list to choose from comes once they are read,
    // through the event loop, and copiesListed() tells when what followed it is done.
    void Command12_Click();
    // "Данные человека…" (Command13): the date of birth and the medical record's number of the
    // person shown, kept in the journal, and the clinic and the doctor every report names, kept
    // in the user's settings (ReportSettings), in one small dialog; the reports show them.
    void editPersonDetails();
    // "Отменить": undoes the last delete, move, rename or merge made in this window that is
    // not undone yet (the window keeps them all), through the store in one transaction each.
    // Refused, with a message, when the journal has changed since in a way that makes it
    // impossible (the entries are no longer where the command left them).
    void Command14_Click();
    // What "Отменить" would undo, as its menu item says it ("Отменить удаление записи"); empty
    // when there is nothing to undo.
    QString undoText() const;
    // "Журнал на сервере…": asks where the server's journal is (SystemDialogs::askServer),
    // keeps the choice in the settings (JournalChoice) and opens it in the window at once.
    void Command15_Click();
    // "Локальный журнал": back to the user's own file, the choice kept likewise.
    void Command16_Click();
    // "Перенести журнал на сервер…": every entry of the local journal (the file shown, or the
    // user's own file) copied into the server's journal the user chooses, in one transaction,
    // under a progress bar with "Отмена"; says how many were added and how many were there
    // already, leaves the file as it was, and opens the server's journal, kept as the choice.
    void Command17_Click();

    // Opens the journal at `location` in the window (asking for a server's password, and
    // offering the user's own file when the server's journal cannot be opened), the person
    // shown staying; what could be undone was in the journal left.
    void openAt(const JournalLocation& location);

    // The command actions by their objectNames, and the right-click menu of a row.
    QAction* command(const char* name) const;
    QMenu* rowMenu() const { return rowMenu_; }

    // The day's copy of the journal, when none has been made today (the first time the journal
    // is opened on a calendar day, by CopyClock): written on a thread of its own, through a
    // connection of its own, so the window stays responsive. The window's first showing starts
    // it through a queued call; dailyCopyFinished() tells when it is done.
    void startDailyCopy();
    // Waits until a daily copy started is done (before the journal's file is replaced, and
    // when the window goes).
    void finishDailyCopy();

signals:
    // The daily copy is done: its path, empty when none was made (a journal without entries,
    // or a failure).
    void dailyCopyFinished(const QString& path);
    // The copies "Восстановить…" read were offered, and the user's choice carried out (or the
    // reading was stopped, the window closing).
    void copiesListed();
    // The window has read the journal again after another workstation changed it.
    void othersChangesShown();
    // The person `from` is now called `to` in the journal: renamed, or merged into `to`.
    void personRenamed(const QString& from, const QString& to);
    // The rename or merge of `from` into `to` was undone: the entries it moved are `from`'s
    // again.
    void personRenameUndone(const QString& from, const QString& to);

public:
    // The report of the current entry (or the newest, or the result not yet recorded), with
    // the person's trend.
    std::optional<ReportContent> reportContent() const;

    // Closing the window stops reading the copies.
    void done(int result) override;

protected:
    // Enter on the table's row, and the right-click menu of a row.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Asks where to write `entries` as CSV (offering `suggestedName`) and writes them there,
    // saying how it went; nothing when there are none.
    void exportEntries(const QList<Entry>& entries, const QString& title,
                       const QString& suggestedName);
    // Asks for a person's name (the people in the journal offered) and returns it as the
    // journal keeps it; nothing when the user cancelled or gave a blank name (which is refused
    // with a message).
    std::optional<QString> askPerson(const QString& caption, const QString& label,
                                     const QStringList& offered, const QString& initial);
    void reload(const QString& person);
    // Another workstation changed the journal: the people and the person's entries read
    // again, the selected entry (by its id) and the table's scroll position kept. Waits while
    // a command of this window runs.
    void othersChanged();
    void showOthersChanges();
    // Runs a command; what other workstations changed meanwhile is shown after it.
    void runCommand(void (JournalWindow::*handler)());
    // Says that `what` failed, with the journal's own words on why; reads the journal again
    // (showing `person`) unless its server is out of reach, when the window keeps what it shows.
    void commandFailed(const QString& what, const QString& person);
    bool serverOutOfReach() const;
    // The journal at `location` opened into journal_, the user's own file offered instead of a
    // server's journal that cannot be opened.
    void openJournal(const JournalLocation& location);
    void showJournalTitle();
    // The copies read: offers them, asks, and restores the one chosen.
    void copiesRead();
    void chooseAndRestore(const QList<JournalCopy>& copies);
    // Stops reading the copies and waits for the thread (briefly: SQLite stops at once).
    void stopReadingCopies();
    void showRecordTarget();
    // The person's entries (newest first) in the table, its columns fitted to them.
    void fillTable(QList<Entry> entries);
    // The first row chosen, as after the table is filled.
    void selectFirstRow();
    // The person's entries, newest first, as the table holds them.
    const QList<Entry>& entries() const;
    void updateButtons();
    void showStoreState();
    // The smallest size that shows every caption whole, and a first size that fits the
    // screen's free area.
    void fitToScreen();
    void updateMinimumSize();
    // Builds the actions, the menu bar, the toolbar and the row's menu.
    void makeCommands();
    // Shows the row's menu at `globalPos` for the row at `viewportPos` of the table (the
    // current row when `fromKeyboard`).
    void showRowMenu(const QPoint& viewportPos, const QPoint& globalPos, bool fromKeyboard);
    // Asks whether to go on when `moving` joining `staying` reads oddly: the sexes differ, or
    // the calendar age would go back. `question` ends the message; true to go on.
    bool confirmJoin(const QList<Entry>& moving, const QList<Entry>& staying,
                     const QString& movingWho, const QString& stayingWho, const QString& question,
                     bool askAnyway);
    void selectEntry(qint64 id);
    // What a command did, for "Отменить".
    struct UndoStep {
        enum class Kind { Delete, Move, Rename, Merge };
        Kind kind = Kind::Delete;
        Entry entry;                  // Delete and Move: the entry as it was
        QString from;                 // Move, Rename, Merge: whose the entries were
        QString to;                   // and whose they became
        QList<qint64> ids;            // Rename and Merge: the entries renamed
        bool pendingFollowed = false; // the result to record went with the name
        PersonDetails fromDetails;    // the details each person had before
        PersonDetails toDetails;
    };
    void pushUndo(UndoStep step);
    void updateUndo();
    // The chart's point of the current row's entry, -1 for none.
    int pointOfCurrentRow() const;
    // Enter on a row: the chart's cursor goes to its point, and the focus to the chart.
    void showCurrentRowInChart();

    JournalLocation location_;
    std::unique_ptr<Journal> journal_;
    JournalStore* file_ = nullptr; // journal_, when the journal is a file
    int running_ = 0;              // commands running (nested in their dialogs)
    bool othersChanged_ = false;   // heard while a command ran
    bool outOfReach_ = false;      // a command found the server out of reach
    std::optional<Entry> pending_;
    bool recorded_ = false;

    QComboBox* people_ = nullptr;
    QLabel* peopleCaption_ = nullptr;
    QLabel* problem_ = nullptr;
    QLabel* journalTitle_ = nullptr;
    QTableView* table_ = nullptr;
    EntryTableModel* model_ = nullptr;
    TrendChart* chart_ = nullptr;
    QMenuBar* menuBar_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    QMenu* rowMenu_ = nullptr;
    QToolButton* startNewButton_ = nullptr; // beside the message of a damaged or newer file
    QAction* record_ = nullptr;
    QAction* remove_ = nullptr;
    QAction* exportCsv_ = nullptr;
    QAction* reportPdf_ = nullptr;
    QAction* print_ = nullptr;
    QAction* exportAll_ = nullptr;
    QAction* rename_ = nullptr;
    QAction* move_ = nullptr;
    QAction* import_ = nullptr;
    QAction* startNew_ = nullptr;
    QAction* restore_ = nullptr;
    QAction* details_ = nullptr;
    QAction* close_ = nullptr;
    QAction* undo_ = nullptr;
    QAction* chooseServer_ = nullptr;
    QAction* local_ = nullptr;
    QAction* toServer_ = nullptr;
    QList<UndoStep> undoSteps_; // oldest first

    QThread* copyReader_ = nullptr; // reads the copies for "Восстановить…"
    std::atomic<bool> stopCopyReader_{false};
    quint64 copyReading_ = 0;       // counts the readers started and stopped
    QList<JournalCopy> copiesRead_; // what it read, taken once it has finished

    DailyCopier dailyCopier_;
    bool dailyCopyAsked_ = false;
};

} // namespace kelvora::journal
