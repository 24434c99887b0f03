/*
 * Draws the bevel of flat push buttons as a filled rectangle with a thin border, and leaves all
 * other drawing to the base style.
 */
#include "shell/AppStyle.h"

#include <QPainter>
#include <QStyleOptionButton>

namespace kelvora::shell {

AppStyle::AppStyle(QStyle* base) : QProxyStyle(base) {}

void AppStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                           const QWidget* widget) const {
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    // The cast gives null for other option types, so button is tested before its features are
    // read.
    if (element == CE_PushButtonBevel && button && (button->features & QStyleOptionButton::Flat)) {
        const QPalette& pal = button->palette;
        const bool sunken = button->state & (State_Sunken | State_On);
        const bool enabled = button->state & State_Enabled;
        const bool hover = enabled && (button->state & State_MouseOver);
        QColor face = pal.color(QPalette::Button);
        // Pressed or checked takes precedence over hover.
        if (sunken) {
            face = face.darker(112);
        } else if (hover) {
            face = face.lighter(104);
        }
        painter->save();
        painter->fillRect(button->rect, face);
        painter->setPen(enabled ? pal.color(QPalette::Shadow) : pal.color(QPalette::Dark));
        // An outline extends one pixel past its rectangle's size, so the shrink keeps the right
        // and bottom edges inside the button.
        painter->drawRect(button->rect.adjusted(0, 0, -1, -1));
        painter->restore();
        return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

} // namespace kelvora::shell
