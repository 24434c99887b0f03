/*
 * Translates classic desktop colour names into colours of the application's palette, fetched again
 * on each call. The one name without a matching role is mixed from two other colours.
 */
#include "platform/look/SystemColors.h"

#include <QGuiApplication>
#include <QPalette>

namespace kelvora::platform {

namespace {

// Share of the selection colour in the inactive caption tint.
constexpr double kInactiveCaptionShare = 0.4;

QColor blend(const QColor& over, const QColor& under, double share) {
    auto mix = [share](int a, int b) {
        return static_cast<int>(a * share + b * (1.0 - share) + 0.5);
    };
    return QColor(mix(over.red(), under.red()), mix(over.green(), under.green()),
                  mix(over.blue(), under.blue()));
}

} // namespace

QColor systemColor(SystemColor which) {
    const QPalette palette = QGuiApplication::palette();
    auto active = [&palette](QPalette::ColorRole role) {
        return palette.color(QPalette::Active, role);
    };
    switch (which) {
    case SystemColor::BtnFace:
        return active(QPalette::Button);
    case SystemColor::BtnShadow:
        return active(QPalette::Dark);
    case SystemColor::BtnHighlight:
        return active(QPalette::Light);
    case SystemColor::BtnText:
        return active(QPalette::ButtonText);
    case SystemColor::InactiveCaption:
        return blend(active(QPalette::Highlight), active(QPalette::Button), kInactiveCaptionShare);
    case SystemColor::GrayText:
        return palette.color(QPalette::Disabled, QPalette::Text);
    case SystemColor::Window:
        return active(QPalette::Base);
    case SystemColor::WindowText:
        return active(QPalette::Text);
    case SystemColor::Highlight:
        return active(QPalette::Highlight);
    case SystemColor::HighlightText:
        return active(QPalette::HighlightedText);
    }
    // Reached only by a value outside the enum, since each name returns above.
    return active(QPalette::Button);
}

} // namespace kelvora::platform
