#pragma once

#include "journal/store/JournalEntry.h"

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QPlainTextEdit;

namespace kelvora::journal {

// "Что изменилось с прошлой записи (дд.мм.гггг)": for the selected entry, each input that
// changed since the person's previous entry and the years it moved the results, with the
// totals, as read-only text that can be selected and copied.
class AttributionPanel : public QWidget {
    Q_OBJECT
public:
    explicit AttributionPanel(QWidget* parent = nullptr);

    // Shows `entry` against its person's previous entry among `entries`; "Это первая
    // запись" when there is none, nothing when `entry` is nullptr.
    void showEntry(const QList<Entry>& entries, const Entry* entry);

    QString caption() const;
    QString text() const;

    // The caption and seven lines: the parts of a usual change and the totals, without
    // taking the chart's room.
    QSize sizeHint() const override;

private:
    QLabel* caption_ = nullptr;
    QPlainTextEdit* text_ = nullptr;
};

} // namespace kelvora::journal
