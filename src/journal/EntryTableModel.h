#pragma once

#include "journal/store/JournalEntry.h"

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

#include <vector>

namespace kelvora::journal {

// The journal window's table: one person's entries, held here newest first, in rows in the
// order the user sorted them (newest first at the start), their texts made when they are
// shown. Sorting compares the values, not the texts; rows of equal values keep the newest
// first.
class EntryTableModel : public QAbstractTableModel {
public:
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

    using QAbstractTableModel::QAbstractTableModel;

    // The entries (newest first, as the store gives them) in place of those held, their rows
    // sorted by `column` in `order`: a reset.
    void setEntries(QList<Entry> entries, int column, Qt::SortOrder order);
    // One entry more (one just recorded), among the entries by its time and in the row the
    // present sort gives it: one row inserted, the others kept.
    void insertEntry(const Entry& entry);
    // The entry of the store's id `id` taken out with its row; false when none is held.
    bool removeEntry(qint64 id);

    // The entries held, newest first.
    const QList<Entry>& entries() const { return entries_; }
    // The index in entries() of a row as shown, -1 for none.
    int entryAt(int row) const;
    // The row that shows the entry of the store's id `id`, -1 for none.
    int rowOf(qint64 id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;

private:
    // Whether entries()[a] is shown above entries()[b] in the present sort.
    bool above(int a, int b) const;
    void arrange();

    QList<Entry> entries_;
    QStringList verdicts_;  // each entry's verdict title
    std::vector<int> rows_; // the entries' indexes in the rows' order
    int column_ = Taken;
    Qt::SortOrder order_ = Qt::DescendingOrder;
};

} // namespace kelvora::journal
