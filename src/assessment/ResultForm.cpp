#include "assessment/ResultForm.h"

#include "controls/Panel3d.h"
#include "platform/look/FlatButton.h"
#include "platform/look/Layout.h"
#include "platform/look/Vstiles.h"

#include <QGroupBox>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

namespace kelvora::assessment {

namespace {

using platform::caption;
using platform::place;
using platform::twipsRect;

// The result area's background: a quiet vertical wash with a faint ring, drawn to size.
class ResultBackground : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QLinearGradient wash(0, 0, 0, height());
        wash.setColorAt(0.0, QColor(252, 253, 255));
        wash.setColorAt(1.0, QColor(226, 234, 246));
        p.fillRect(rect(), wash);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(205, 218, 238), 18));
        p.setBrush(Qt::NoBrush);
        const qreal r = height() * 0.55;
        p.drawEllipse(QPointF(width() - r * 0.35, height() - r * 0.3), r, r);
    }
};

} // namespace

ResultForm::ResultForm(QWidget* parent) : QDialog(parent) {
    platform::setUpFixedWindow(this, "ResultForm", QStringLiteral("Результаты"),
                               platform::FixedWindow::Dialog, 5970, 5505);
    platform::centreWhenFirstShown(this);

    auto* tabs = place(new QTabWidget(this), "TabStrip1", 75, 90, 5790, 4860);
    tabs->addTab(new QWidget, QStringLiteral("Ваш результат"));
    tabs->setFocusPolicy(Qt::NoFocus);
    tabs->tabBar()->setFocusPolicy(Qt::NoFocus);

    auto* frame = place(new QGroupBox(this), "Frame1", 285, 600, 5340, 4140);
    auto* picture = place(new ResultBackground(frame), "Picture1", 30, 120, 5265, 3975);

    caption(picture, "Label1", QStringLiteral("Ваш календарный возраст:"), 165, 90, 2640, 270);
    calendarAge_ = caption(picture, "Label2", QStringLiteral("20 лет"), 4575, 135, 585, 285);
    place(new controls::Panel3d(picture), "Panel3d1", 165, 450, 4965, 30);
    caption(picture, "Label5", QStringLiteral("Ваш полный биологический возраст:"), 165, 555, 2910,
            270);
    dueAge_ = caption(picture, "Label6", QStringLiteral("30 лет"), 4575, 555, 645, 285);
    QLabel* dueNote =
        caption(picture, "Label9",
                QStringLiteral("На сколько Вы должны себя чувствовать (среднестатистически)"), 165,
                765, 3780, 465);
    place(new controls::Panel3d(picture), "Panel3d2", 165, 1245, 4965, 30);
    caption(picture, "Label4", QStringLiteral("Ваш биологический возраст:"), 165, 1320, 2640, 270);
    biologicalAge_ = caption(picture, "Label3", QStringLiteral("26 лет"), 4575, 1350, 690, 285);
    QLabel* statusNote = caption(picture, "Label8",
                                 QStringLiteral("Степень соответсвия Вашего морфологического "
                                                "статуса (на сколько Вы себя чувствуете)"),
                                 165, 1545, 3780, 465);
    place(new controls::Panel3d(picture), "Panel3d3", 165, 2055, 4950, 30);
    QLabel* verdict = caption(picture, "Label7", QStringLiteral("Вывод:"), 165, 2175, 690, 360);
    verdict->setFont(platform::uiFont(8.25, true));

    // A screen reader reads each figure by what it is, with the figure as shown.
    calendarAge_->setAccessibleName(QStringLiteral("Календарный возраст"));
    dueAge_->setAccessibleName(QStringLiteral("Должный возраст"));
    biologicalAge_->setAccessibleName(QStringLiteral("Биологический возраст"));

    for (QLabel* note : {dueNote, statusNote}) {
        note->setWordWrap(true);
        platform::setTextColour(note, QColor(64, 64, 64));
    }

    conclusion_ = place(new QPlainTextEdit(picture), "Text1", 150, 2445, 4965, 1425);
    conclusion_->setReadOnly(true);
    conclusion_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    conclusion_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    conclusion_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    conclusion_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    conclusion_->setAccessibleName(QStringLiteral("Вывод"));
    // Read-only for every route, not only the keyboard: a screen reader's editing
    // interface or an input method writes to the document directly, so any change that
    // does not come from setConclusion is taken back at once.
    connect(conclusion_, &QPlainTextEdit::textChanged, this, [this] {
        if (!settingConclusion_ && conclusion_->toPlainText() != conclusionText_) {
            setConclusion(conclusionText_);
        }
    });

    // "Журнал…" stands in the free band left of "Закрыть", on its line and of its size.
    journal_ =
        place(new QPushButton(QStringLiteral("Журнал…"), this), "Command2", 2550, 5040, 1605, 375);
    journal_->setAutoDefault(false);
    connect(journal_, &QPushButton::clicked, this, &ResultForm::journalRequested);
    platform::ApplyFlatStyle(journal_);

    close_ =
        place(new QPushButton(QStringLiteral("Закрыть"), this), "Command1", 4260, 5040, 1605, 375);
    close_->setAutoDefault(false);
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
    platform::ApplyFlatStyle(close_);
}

void ResultForm::setCalendarAge(const QString& text) {
    showFigure(calendarAge_, text);
}
void ResultForm::setDueAge(const QString& text) {
    showFigure(dueAge_, text);
}
void ResultForm::setBiologicalAge(const QString& text) {
    showFigure(biologicalAge_, text);
}

// The label shows the figure; its accessible name is the caption and its description the
// figure, as the label shows it.
void ResultForm::showFigure(QLabel* figure, const QString& text) {
    figure->setText(text);
    figure->setAccessibleDescription(text);
}

void ResultForm::setConclusion(const QString& text) {
    conclusionText_ = text;
    settingConclusion_ = true;
    conclusion_->setPlainText(text);
    settingConclusion_ = false;
    // The verdict as the box shows it, for a screen reader that reads descriptions.
    conclusion_->setAccessibleDescription(conclusion_->toPlainText());
}

QString ResultForm::calendarAge() const {
    return calendarAge_->text();
}
QString ResultForm::dueAge() const {
    return dueAge_->text();
}
QString ResultForm::biologicalAge() const {
    return biologicalAge_->text();
}
QString ResultForm::conclusion() const {
    return conclusion_->toPlainText();
}

} // namespace kelvora::assessment
