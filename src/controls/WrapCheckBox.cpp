/*
 * Draws a check box whose caption may take several lines, keeping the indicator level with the
 * first of them. textRect() places the caption right of the indicator, and paintEvent() draws
 * indicator, caption and focus frame around that rectangle. Both start from kFirstLineTop, so the
 * indicator and the caption move together.
 */
#include "controls/WrapCheckBox.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace kelvora::controls {

namespace {
constexpr int kFirstLineTop = 1;
}

WrapCheckBox::WrapCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {}

QRect WrapCheckBox::textRect() const {
    QStyleOptionButton opt;
    initStyleOption(&opt);
    const QRect indicator = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, this);
    const int spacing = style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &opt, this);
    // QRect::right() is the last pixel inside, hence the + 1. An indicator over pixels 0 to 12
    // with a spacing of 6 puts the caption at 19.
    const int left = indicator.right() + 1 + spacing;
    return QRect(left, kFirstLineTop, width() - left, height() - kFirstLineTop);
}

void WrapCheckBox::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    const int lineHeight = fontMetrics().height();

    // The indicator stands level with the first line of the caption.
    QStyleOptionButton box = opt;
    const QRect indicator = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, this);
    // Centred on one line: height 17 and an indicator of 13 give 1 + 4 / 2 = 3.
    box.rect = QRect(indicator.left(), kFirstLineTop + (lineHeight - indicator.height()) / 2,
                     indicator.width(), indicator.height());
    p.drawPrimitive(QStyle::PE_IndicatorCheckBox, box);

    const QRect text = textRect();
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextShowMnemonic;
    style()->drawItemText(&p, text, flags, opt.palette, isEnabled(), opt.text,
                          QPalette::WindowText);

    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(opt);
        // Measured with the flags used for drawing, so the frame follows the same line breaks.
        focus.rect = fontMetrics()
                         .boundingRect(text, flags, opt.text)
                         .adjusted(-1, 0, 1, 0)
                         .intersected(rect());
        p.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

bool WrapCheckBox::hitButton(const QPoint& pos) const {
    return rect().contains(pos);
}

} // namespace kelvora::controls
