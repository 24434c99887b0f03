/*
 * Shows entries through a layer of indexes: entries_ stays newest first, while rows_ holds the
 * indexes into it in the order shown, so a sort rearranges rows_ alone. verdicts_ runs parallel to
 * entries_, and both are changed at the same positions. data() goes from a row through entryAt()
 * to the entry and formats it there. insertEntry() and removeEntry() renumber rows_ around the
 * changed index instead of sorting again, which relies on rows_ already following column_ and
 * order_. Changes are announced with Qt's reset, row or layout signals so that attached views keep
 * up.
 */
#include "journal/EntryTableModel.h"

#include "journal/store/Figures.h"

#include <algorithm>
#include <numeric>

namespace kelvora::journal {

namespace {

// An age as the table shows it ("37,94"), and as its tooltip and a screen reader give it, with
// the years the result window showed ("37 лет (37,94)").
QString shownAge(Fixed4 age, int role) {
    return role == Qt::DisplayRole ? ageHundredths(age) : yearsWithHundredths(age);
}

} // namespace

void EntryTableModel::setEntries(QList<Entry> entries, int column, Qt::SortOrder order) {
    beginResetModel();
    entries_ = std::move(entries);
    // The titles are made once per entry, so painting a verdict cell or comparing two in a sort
    // only looks them up.
    verdicts_.clear();
    verdicts_.reserve(entries_.size());
    for (const Entry& e : std::as_const(entries_)) {
        verdicts_.append(verdictTitle(e.conclusion));
    }
    rows_.resize(static_cast<std::size_t>(entries_.size()));
    // Starts from the plain order 0, 1, 2 and so on; arrange() then needs column_ and order_
    // already set, because above() reads them.
    std::iota(rows_.begin(), rows_.end(), 0);
    column_ = column;
    order_ = order;
    arrange();
    endResetModel();
}

void EntryTableModel::insertEntry(const Entry& entry) {
    // Among the entries before those of its moment or older, as the store would list it.
    const auto at =
        std::partition_point(entries_.cbegin(), entries_.cend(),
                             [&entry](const Entry& e) { return e.takenUtc > entry.takenUtc; });
    // An entry of the same moment ends up after the new one: with moments 30, 20, 10 held, a new
    // 20 gets index 1.
    const int index = static_cast<int>(at - entries_.cbegin());
    // Indexes from the new one on move up by one, so that each row keeps its entry once the list
    // has grown: oldest first, the rows 2, 1, 0 become 3, 2, 0.
    for (int& i : rows_) {
        i += i >= index ? 1 : 0;
    }
    entries_.insert(index, entry);
    verdicts_.insert(index, verdictTitle(entry.conclusion));
    // The entry and its verdict must be in their lists by now, as above() reads them by index. In
    // the example, index 1 goes before the older 20 at index 2, giving the rows 3, 1, 2, 0.
    const auto place = std::lower_bound(rows_.begin(), rows_.end(), index,
                                        [this](int a, int b) { return above(a, b); });
    const int row = static_cast<int>(place - rows_.begin());
    beginInsertRows({}, row, row);
    rows_.insert(place, index);
    endInsertRows();
}

bool EntryTableModel::removeEntry(qint64 id) {
    const int row = rowOf(id);
    if (row < 0) {
        return false;
    }
    const int index = rows_[std::size_t(row)];
    beginRemoveRows({}, row, row);
    rows_.erase(rows_.begin() + row);
    // Closes the gap the entry leaves: rows 2, 0, 1 without entry 0 are 2, 1 and become 1, 0.
    for (int& i : rows_) {
        i -= i > index ? 1 : 0;
    }
    entries_.removeAt(index);
    verdicts_.removeAt(index);
    endRemoveRows();
    return true;
}

int EntryTableModel::entryAt(int row) const {
    return row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[std::size_t(row)] : -1;
}

int EntryTableModel::rowOf(qint64 id) const {
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        if (entries_[rows_[row]].id == id) {
            return static_cast<int>(row);
        }
    }
    return -1;
}

// Entries have no children, so a valid parent has no rows; views ask this of any cell.
int EntryTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int EntryTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant EntryTableModel::data(const QModelIndex& index, int role) const {
    const int i = index.isValid() ? entryAt(index.row()) : -1;
    if (i < 0) {
        return {};
    }
    const Entry& e = entries_[i];
    if (role == Qt::TextAlignmentRole) {
        const bool text =
            index.column() == Taken || index.column() == Sex || index.column() == Verdict;
        return QVariant::fromValue(Qt::Alignment(text ? Qt::AlignLeft | Qt::AlignVCenter
                                                      : Qt::AlignRight | Qt::AlignVCenter));
    }
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole && role != Qt::ToolTipRole) {
        return {};
    }
    switch (index.column()) {
    case Taken:
        return shownTime(e);
    case Sex:
        if (e.inputs.sex == kelvora::Sex::Female) {
            return role == Qt::DisplayRole ? QStringLiteral("жен.") : QStringLiteral("женский");
        }
        return role == Qt::DisplayRole ? QStringLiteral("муж.") : QStringLiteral("мужской");
    case CalendarAge:
        return QString::number(e.calendarAge);
    case DueAge:
        return shownAge(e.dueAge, role);
    case BiologicalAge:
        return shownAge(e.biologicalAge, role);
    case Difference:
        return differenceHundredths(e.difference);
    // Only Verdict is left here, since columnCount() ends the columns before ColumnCount.
    default:
        return verdicts_[i];
    }
}

QVariant EntryTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Short captions keep the verdict in view; the tooltip and a screen reader get the full
    // name of the column.
    static const QStringList captions{
        QStringLiteral("Дата и время"),
        QStringLiteral("Пол"),
        QStringLiteral("Возраст, лет"),
        QStringLiteral("Должный, лет"),
        QStringLiteral("Биологический, лет"),
        QStringLiteral("Разница, лет"),
        QStringLiteral("Вывод"),
    };
    // Both lists follow the order of Column and must stay equally long: the bounds check below
    // looks at captions only, then indexes either one.
    static const QStringList full{
        QStringLiteral("Дата и время записи"),
        QStringLiteral("Пол"),
        QStringLiteral("Календарный возраст, лет"),
        QStringLiteral("Должный биологический возраст, лет"),
        QStringLiteral("Биологический возраст, лет"),
        QStringLiteral("Разница биологического и должного возраста, лет"),
        QStringLiteral("Вывод"),
    };
    if (orientation == Qt::Horizontal && section >= 0 && section < captions.size()) {
        if (role == Qt::DisplayRole) {
            return captions[section];
        }
        if (role == Qt::ToolTipRole || role == Qt::AccessibleTextRole) {
            return full[section];
        }
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

// Persistent indexes, such as a view's selection, name rows. They are noted as entries before the
// order changes and turned back into rows afterwards, so the selection stays on the same entries.
void EntryTableModel::sort(int column, Qt::SortOrder order) {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<int> entriesBefore;
    for (const QModelIndex& index : before) {
        entriesBefore.push_back(entryAt(index.row()));
    }
    column_ = column;
    order_ = order;
    arrange();
    // The inverse of rows_: for the rows 2, 0, 1 it holds 1, 2, 0, so entry 0 is found in row 1
    // without a search for each index.
    std::vector<int> rowOfEntry(rows_.size());
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        rowOfEntry[std::size_t(rows_[row])] = static_cast<int>(row);
    }
    QModelIndexList after;
    for (qsizetype k = 0; k < before.size(); ++k) {
        const int entry = entriesBefore[std::size_t(k)];
        after.append(entry < 0 ? QModelIndex()
                               : index(rowOfEntry[std::size_t(entry)], before[k].column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Two different indexes never tie, because equal values are decided by the index. That makes the
// order complete: std::sort needs no stability, and insertEntry() finds exactly one place.
bool EntryTableModel::above(int a, int b) const {
    const QList<Entry>& e = entries_;
    const auto less = [&](int x, int y) {
        switch (column_) {
        case Taken:
            return e[x].takenUtc < e[y].takenUtc;
        case Sex:
            return e[x].inputs.sex < e[y].inputs.sex;
        case CalendarAge:
            return e[x].calendarAge < e[y].calendarAge;
        case DueAge:
            return e[x].dueAge < e[y].dueAge;
        case BiologicalAge:
            return e[x].biologicalAge < e[y].biologicalAge;
        case Difference:
            return e[x].difference < e[y].difference;
        default:
            return QString::localeAwareCompare(verdicts_[x], verdicts_[y]) < 0;
        }
    };
    if (order_ == Qt::DescendingOrder) {
        // Swapping turns the comparison round, and the index test is turned back to match: for
        // equal entries 1 and 2, above(1, 2) compares 1 < 2 and holds, as in ascending order.
        std::swap(a, b);
        // Equal values keep the newest (the lower index) first either way.
        return less(a, b) || (!less(b, a) && b < a);
    }
    return less(a, b) || (!less(b, a) && a < b);
}

void EntryTableModel::arrange() {
    std::sort(rows_.begin(), rows_.end(), [this](int a, int b) { return above(a, b); });
}

} // namespace kelvora::journal
