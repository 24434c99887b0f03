/*
 * Shows, under a caption with the date of the previous entry, what changed between that entry and
 * the selected one. showEntry() finds the previous entry, has attributionOf() and
 * attributionLines() work out the text, and replaces caption and text together, so the two
 * describe the same pair. The text is for reading and copying only.
 */
#include "journal/AttributionPanel.h"

#include "journal/store/AttributionText.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QVBoxLayout>

namespace kelvora::journal {

namespace {

const QString kCaption = QStringLiteral("Что изменилось с прошлой записи");

} // namespace

AttributionPanel::AttributionPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Attribution1"));
    caption_ = new QLabel(kCaption, this);
    caption_->setObjectName(QStringLiteral("Label1"));
    text_ = new QPlainTextEdit(this);
    text_->setObjectName(QStringLiteral("Text1"));
    text_->setReadOnly(true);
    // Set after setReadOnly(), which chooses interaction flags of its own and would drop selection
    // by keyboard.
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text_->setAccessibleName(kCaption);
    text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text_->setTabChangesFocus(true);
    // Tab order and focus given to the panel go to its text.
    setFocusProxy(text_);
    caption_->setBuddy(text_);
    // Room for a few lines; the splitter gives it more when asked.
    text_->setMinimumHeight(text_->fontMetrics().lineSpacing() * 3);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(caption_);
    layout->addWidget(text_, 1);
}

void AttributionPanel::showEntry(const QList<Entry>& entries, const Entry* entry) {
    const Entry* previous = entry ? previousEntry(entries, *entry) : nullptr;
    // Reached with nothing selected as well as for a first entry. The caption goes back to its
    // plain form, or the date of the entry shown before would stay in it.
    if (!previous) {
        caption_->setText(kCaption);
        text_->setPlainText(entry ? QStringLiteral("Это первая запись") : QString());
        return;
    }
    const QString date = previous->takenLocal().toString(QStringLiteral("dd.MM.yyyy"));
    caption_->setText(kCaption + QStringLiteral(" (%1)").arg(date));
    text_->setPlainText(attributionLines(attributionOf(*previous, *entry)).join(QLatin1Char('\n')));
}

QSize AttributionPanel::sizeHint() const {
    // What surrounds the lines at top and bottom: a frame of 1 and a document margin of 4 give 2 +
    // 8 = 10 pixels on top of the seven lines.
    const int frame =
        2 * text_->frameWidth() + 2 * static_cast<int>(text_->document()->documentMargin());
    return {QWidget::sizeHint().width(), caption_->sizeHint().height() + layout()->spacing() +
                                             frame + 7 * text_->fontMetrics().lineSpacing()};
}

QString AttributionPanel::caption() const {
    return caption_->text();
}

QString AttributionPanel::text() const {
    return text_->toPlainText();
}

} // namespace kelvora::journal
