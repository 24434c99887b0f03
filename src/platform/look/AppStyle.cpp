/*
 * Paints some controls itself over a base style: dotted focus frames, flat push buttons, the
 * border of focused scroll areas, and etched group boxes. Each override picks out its own cases
 * and leaves the others to QProxyStyle. The dotted frames share drawFocusFrame(), which chooses a
 * colour that shows on the given background. Where the code changes the painter it does so between
 * save() and restore(), so the caller's pen, brush and font survive.
 */
#include "platform/look/AppStyle.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFocusRect>
#include <QStyleOptionGroupBox>

namespace kelvora::platform {

void drawFocusFrame(QPainter* painter, const QRect& rect, const QPalette& palette,
                    const QColor& background) {
    if (rect.width() < 2 || rect.height() < 2) {
        return;
    }
    // The text colour serves when the background is unknown or fully transparent. Otherwise the
    // dots contrast with it: a lightness of 90 gives white dots, one of 200 black.
    QColor dots = palette.color(QPalette::WindowText);
    if (background.isValid() && background.alpha() > 0) {
        dots = background.lightness() < 128 ? Qt::white : Qt::black;
    }
    QPen pen(dots, 1.0, Qt::CustomDashLine);
    // Dash lengths count in pen widths, so this is one pixel on and one off.
    pen.setDashPattern({1.0, 1.0});
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    // The half-pixel inset runs the line through pixel centres: for a rect 10 pixels wide at 0 the
    // edges lie at 0.5 and 9.5, inside the first and last pixel.
    painter->drawRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5));
    painter->restore();
}

// QProxyStyle takes ownership of the base style.
AppStyle::AppStyle(QStyle* base) : QProxyStyle(base) {}

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                             QPainter* painter, const QWidget* widget) const {
    if (element == PE_FrameFocusRect) {
        // The cast gives null for an option of another type; the invalid colour passed then
        // selects the text colour.
        const auto* focus = qstyleoption_cast<const QStyleOptionFocusRect*>(option);
        drawFocusFrame(painter, option->rect, option->palette,
                       focus ? focus->backgroundColor : QColor());
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void AppStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                           const QWidget* widget) const {
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (element == CE_PushButtonBevel && button && (button->features & QStyleOptionButton::Flat)) {
        const QPalette& pal = button->palette;
        // A checked button looks like a pressed one, and either state wins over hovering.
        const bool sunken = button->state & (State_Sunken | State_On);
        const bool enabled = button->state & State_Enabled;
        const bool hover = enabled && (button->state & State_MouseOver);
        QColor face = pal.color(QPalette::Button);
        if (sunken) {
            face = face.darker(112);
        } else if (hover) {
            face = face.lighter(104);
        }
        painter->save();
        painter->fillRect(button->rect, face);
        painter->setPen(enabled ? pal.color(QPalette::Shadow) : pal.color(QPalette::Dark));
        // A one-pixel outline covers one pixel more than the rect's width and height, hence the -1
        // on the right and bottom.
        painter->drawRect(button->rect.adjusted(0, 0, -1, -1));
        painter->restore();
        // The focus: a dotted frame inside the border, clear of the caption.
        if (button->state & State_HasFocus) {
            drawFocusFrame(painter, button->rect.adjusted(3, 3, -3, -3), pal);
        }
        return;
    }
    // The base style paints first, so that the focus border below lies over its frame.
    QProxyStyle::drawControl(element, option, painter, widget);
    // A text area or a table: its border in the selection colour, as a text box's is (its
    // contents cover all inside the border, and a caret alone is easily missed, and blinks).
    if (element == CE_ShapedFrame && (option->state & State_HasFocus) &&
        qobject_cast<const QAbstractScrollArea*>(widget) != nullptr) {
        painter->save();
        painter->setPen(option->palette.color(QPalette::Highlight));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        painter->restore();
    }
}

void AppStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                  QPainter* painter, const QWidget* widget) const {
    if (control == CC_ComboBox) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        // An editable list's box shows the focus as every text box does.
        const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
        // Only a list that cannot be edited gets the dotted frame, around its text field and one
        // pixel further left.
        if (combo && !combo->editable && (combo->state & State_HasFocus)) {
            const QRect field = subControlRect(CC_ComboBox, combo, SC_ComboBoxEditField, widget);
            drawFocusFrame(painter, field.adjusted(-1, 0, 0, 0), combo->palette);
        }
        return;
    }
    const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    if (control != CC_GroupBox || !box) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const QPalette& pal = box->palette;
    const QFontMetrics fm = box->fontMetrics;
    const bool hasTitle = (box->subControls & SC_GroupBoxLabel) && !box->text.isEmpty();
    // The top edge runs through the middle of the title: with a font height of 16 the frame starts
    // 8 pixels down. Without a title it starts at the top.
    const int top = hasTitle ? fm.height() / 2 : 0;
    // The pixel taken off here leaves room for the highlight rectangle: in a box 100 wide the
    // shadow covers columns 0 to 98 and the highlight 1 to 99.
    const QRect frame = box->rect.adjusted(0, top, -1, -1);

    painter->save();
    // Etched: a shadow rectangle with a highlight rectangle one pixel inside and below.
    painter->setPen(pal.color(QPalette::Dark));
    painter->drawRect(frame.adjusted(0, 0, -1, -1));
    painter->setPen(pal.color(QPalette::Light));
    painter->drawRect(frame.adjusted(1, 1, 0, 0));
    if (hasTitle) {
        const int left = 8;
        const QRect title(box->rect.left() + left, box->rect.top(),
                          fm.horizontalAdvance(box->text) + 4, fm.height());
        // Wipes out the etched lines behind the title, so it must come after them and before the
        // text.
        painter->fillRect(title, pal.color(QPalette::Window));
        painter->setPen(box->textColor.isValid() ? box->textColor
                                                 : pal.color(QPalette::WindowText));
        // The option carries font metrics but no font, so the font comes from the widget, or stays
        // the painter's when there is none.
        painter->setFont(widget ? widget->font() : painter->font());
        painter->drawText(title, Qt::AlignCenter | Qt::TextShowMnemonic, box->text);
    }
    painter->restore();
}

} // namespace kelvora::platform
