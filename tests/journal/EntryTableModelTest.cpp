// The journal window's table model: Qt's model tester watches it load, sort, take in a recorded
// entry, lose one and reset; an entry taken in lands in the row a fresh sort would give it.
// Recording in the window inserts one row and resets nothing.
#include "JournalWindowFixture.h"

#include "journal/EntryTableModel.h"

#include <QAbstractItemModelTester>

#include <algorithm>

namespace journal_window_test {
namespace {

using kelvora::journal::EntryTableModel;

// The store's order: newest first, the later recorded first at one moment.
QList<Entry> storeOrder(QList<Entry> entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.takenUtc != b.takenUtc ? a.takenUtc > b.takenUtc : a.id > b.id;
    });
    return entries;
}

QList<qint64> idsInRows(const EntryTableModel& model) {
    QList<qint64> ids;
    for (int row = 0; row < model.rowCount(); ++row) {
        ids << model.entries()[model.entryAt(row)].id;
    }
    return ids;
}

// The rows a model freshly loaded with `entries` and sorted so shows.
QList<qint64> freshRows(const QList<Entry>& entries, int column, Qt::SortOrder order) {
    EntryTableModel fresh;
    fresh.setEntries(storeOrder(entries), column, order);
    return idsInRows(fresh);
}

Entry numbered(Entry e, qint64 id) {
    e.id = id;
    return e;
}

// Ties on every column: two entries at one moment, two of one calendar age, both sexes.
QList<Entry> sampleEntries() {
    return {numbered(entryFor(QStringLiteral("Анна"), utc(2026, 1, 5), 40), 1),
            numbered(entryFor(QStringLiteral("Анна"), utc(2026, 3, 5), 41, true), 2),
            numbered(entryFor(QStringLiteral("Анна"), utc(2026, 3, 5), 41), 3),
            numbered(entryFor(QStringLiteral("Анна"), utc(2026, 6, 5), 40, true), 4),
            numbered(entryFor(QStringLiteral("Анна"), utc(2026, 8, 1), 45), 5)};
}

TEST(EntryTableModel, RowsStayConsistentThroughLoadSortInsertRemoveAndReset) {
    const QList<Entry> added{
        numbered(entryFor(QStringLiteral("Анна"), utc(2026, 9, 1), 43, true), 6), // newest
        numbered(entryFor(QStringLiteral("Анна"), utc(2026, 6, 5), 40), 7),       // at one's moment
        numbered(entryFor(QStringLiteral("Анна"), utc(2025, 12, 1), 50), 8),      // oldest
    };
    for (int column = 0; column < EntryTableModel::ColumnCount; ++column) {
        for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            SCOPED_TRACE(::testing::Message() << "column " << column << " order " << order);
            EntryTableModel model;
            QAbstractItemModelTester tester(&model,
                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
            QList<Entry> held = sampleEntries();
            model.setEntries(storeOrder(held), EntryTableModel::Taken, Qt::DescendingOrder);
            EXPECT_EQ(idsInRows(model), (QList<qint64>{5, 4, 3, 2, 1}));
            model.sort(column, order);
            EXPECT_EQ(idsInRows(model), freshRows(held, column, order));

            QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
            QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
            for (const Entry& e : added) {
                model.insertEntry(e);
                held << e;
                EXPECT_EQ(idsInRows(model), freshRows(held, column, order)) << e.id;
                EXPECT_EQ(model.entries(), storeOrder(held));
                EXPECT_EQ(model.rowOf(e.id), inserted.back().at(1).toInt());
            }
            EXPECT_EQ(inserted.size(), added.size());
            EXPECT_TRUE(reset.isEmpty());

            EXPECT_TRUE(model.removeEntry(3));
            EXPECT_FALSE(model.removeEntry(3));
            held.removeIf([](const Entry& e) { return e.id == 3; });
            EXPECT_EQ(idsInRows(model), freshRows(held, column, order));
            EXPECT_EQ(model.entries(), storeOrder(held));

            model.setEntries({}, column, order);
            EXPECT_EQ(model.rowCount(), 0);
            model.insertEntry(added[0]);
            EXPECT_EQ(idsInRows(model), QList<qint64>{6});
        }
    }
}

// "Записать" for the person shown puts one row into the table, where the user's sort puts it,
// without a reset; the first row is chosen, as after the table is filled.
TEST_F(JournalWindowTest, RecordingInsertsOneRowWithoutAReset) {
    const Entry pending = entryFor(QStringLiteral("Анна"), utc(2026, 7, 1), 41);
    auto w = openActive(pending);
    QTableView* grid = table(w.get());
    grid->sortByColumn(JournalWindow::CalendarAge, Qt::AscendingOrder);
    const QList<qint64> before = idsInRows(*static_cast<EntryTableModel*>(grid->model()));
    QSignalSpy inserted(grid->model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(grid->model(), &QAbstractItemModel::modelReset);

    click(w.get(), "Command1");
    ASSERT_EQ(rows(w.get()), 4);
    EXPECT_TRUE(reset.isEmpty());
    // Ages 40, 41 (the new one: of equal ages the newest first), 41, 42: the second row.
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted.front().at(1).toInt(), 1);
    QList<qint64> after = idsInRows(*static_cast<EntryTableModel*>(grid->model()));
    const qint64 recorded = after.takeAt(1);
    EXPECT_EQ(after, before);
    EXPECT_EQ(w->shownEntries()[1].biologicalAge, pending.biologicalAge);
    EXPECT_GT(recorded, 0);
    EXPECT_EQ(grid->currentIndex().row(), 0);
    EXPECT_EQ(grid->selectionModel()->selectedRows().value(0).row(), 0);
}

} // namespace
} // namespace journal_window_test
