#pragma once

#include "journal/JournalCopies.h"
#include "journal/JournalEntry.h"

#include <QDialog>
#include <QList>

#include <atomic>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QTableView;
class QThread;

namespace kelvora::journal {

class EntryTable;
class JournalStore;
class TrendChart;
struct ReportContent;

// "Журнал результатов": one person's recorded results, newest first, their trend, and the
// commands to record the result now shown, delete an entry, export the entries as CSV, save
// or print the one-page report, rename the person, move an entry to another person and import
// the entries of an exported table. The
// list at the top switches between the people who have entries.
class JournalWindow : public QDialog {
    Q_OBJECT
public:
    // Column of the entries' table.
    enum Column {
        Taken,
        Sex,
        CalendarAge,
        DueAge,
        BiologicalAge,
        Difference,
        Verdict,
        ColumnCount
    };

    // `person` is whose entries are shown first (none chosen when it is blank). `pending` is
    // the result the window was opened from, which the record button records once, for its
    // own person, or for the person the button asks for when that is blank; without it the
    // button is hidden. The store's file is `storePath`.
    JournalWindow(QWidget* parent, const QString& person, std::optional<Entry> pending,
                  const QString& storePath);
    ~JournalWindow() override;

    // The person shown; empty when none is chosen.
    QString person() const;

    // The entries in the table's order, as shown.
    QList<Entry> shownEntries() const;
    // The entry of the table's current row, or nullptr.
    const Entry* currentEntry() const;

    // The buttons' commands.
    void Command1_Click(); // "Записать для: <person>", or "Записать результат…" (asks for whom)
    void Command2_Click(); // "Удалить запись…"
    void Command3_Click(); // "Экспорт CSV…"
    void Command4_Click(); // "Отчет PDF…"
    void Command5_Click(); // "Печать…"
    void Command7_Click(); // "Начать новый журнал…" (damaged or newer file)
    void Command8_Click(); // "CSV всех…": every person's entries in one table
    void Command9_Click(); // "Переименовать…": the person shown, merging with an existing one
    void Command10_Click(); // "Перенести запись…": the current entry to another person
    void Command11_Click(); // "Импорт CSV…": entries from a table "Экспорт CSV…" wrote
    // "Восстановить…": the journal replaced by one of its copies. The copies are read (their
    // schemas checked, their entries counted, each within kCopyReadTime) on a thread of their
    // own, so the window stays responsive; the list to choose from comes once they are read,
    // through the event loop, and copiesListed() tells when what followed it is done.
    void Command12_Click();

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

public:
    // The report of the current entry (or the newest, or the result not yet recorded), with
    // the person's trend.
    std::optional<ReportContent> reportContent() const;

    // Closing the window stops reading the copies.
    void done(int result) override;

protected:
    // Delete and Enter on the table's row.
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
    // The copies read: offers them, asks, and restores the one chosen.
    void copiesRead();
    void chooseAndRestore(const QList<JournalCopy>& copies);
    // Stops reading the copies and waits for the thread (briefly: SQLite stops at once).
    void stopReadingCopies();
    void showRecordTarget();
    void fillTable(bool fitColumns = true);
    void updateButtons();
    void showStoreState();
    int entryIndexOfRow(int proxyRow) const;
    // The chart's point of the current row's entry, -1 for none.
    int pointOfCurrentRow() const;
    // Enter on a row: the chart's cursor goes to its point, and the focus to the chart.
    void showCurrentRowInChart();

    std::unique_ptr<JournalStore> store_;
    std::optional<Entry> pending_;
    bool recorded_ = false;
    QList<Entry> entries_; // the person's, newest first

    QComboBox* people_ = nullptr;
    QLabel* peopleCaption_ = nullptr;
    QLabel* problem_ = nullptr;
    QTableView* table_ = nullptr;
    EntryTable* model_ = nullptr;
    TrendChart* chart_ = nullptr;
    QPushButton* record_ = nullptr;
    QPushButton* remove_ = nullptr;
    QPushButton* exportCsv_ = nullptr;
    QPushButton* reportPdf_ = nullptr;
    QPushButton* print_ = nullptr;
    QPushButton* exportAll_ = nullptr;
    QPushButton* rename_ = nullptr;
    QPushButton* move_ = nullptr;
    QPushButton* import_ = nullptr;
    QPushButton* startNew_ = nullptr;
    QPushButton* restore_ = nullptr;
    QPushButton* close_ = nullptr;

    QThread* copyReader_ = nullptr; // reads the copies for "Восстановить…"
    std::atomic<bool> stopCopyReader_{false};
    quint64 copyReading_ = 0;       // counts the readers started and stopped
    QList<JournalCopy> copiesRead_; // what it read, taken once it has finished

    QThread* copier_ = nullptr; // the daily copy while it runs
    QString dailyCopy_;         // what it made, read once it has finished
    bool dailyCopyAsked_ = false;
};

// The verdict's first sentence (its title line), as the table shows it.
QString verdictTitle(const QString& conclusion);

} // namespace kelvora::journal
