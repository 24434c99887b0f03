#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace kelvora::assessment {

// "Результаты": the calendar age, the due and the biological age and the conclusion of one
// calculation. Created afresh for every calculation and discarded when closed; Esc or
// "Закрыть" close it.
class ResultForm : public QDialog {
    Q_OBJECT
public:
    explicit ResultForm(QWidget* parent = nullptr);

    void setCalendarAge(const QString& text);   // Label2
    void setDueAge(const QString& text);        // Label6
    void setBiologicalAge(const QString& text); // Label3
    void setConclusion(const QString& text);    // Text1

    QString calendarAge() const;
    QString dueAge() const;
    QString biologicalAge() const;
    QString conclusion() const;

signals:
    // "Журнал…": the journal is opened over this window by whoever set the window up.
    void journalRequested();

private:
    static void showFigure(QLabel* figure, const QString& text);

    QLabel* calendarAge_ = nullptr;
    QLabel* dueAge_ = nullptr;
    QLabel* biologicalAge_ = nullptr;
    QPlainTextEdit* conclusion_ = nullptr;
    QPushButton* journal_ = nullptr;
    QPushButton* close_ = nullptr;
    QString conclusionText_;
    bool settingConclusion_ = false;
};

} // namespace kelvora::assessment
