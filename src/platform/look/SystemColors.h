#pragma once

#include <QColor>

namespace kelvora::platform {

// The classic desktop colour names the windows draw with. Every one of them is read from
// the application's palette (QGuiApplication::palette(), Active group unless noted) at the
// moment of the call, so a palette change reaches every window at its next repaint.
//
//   BtnFace          QPalette::Button            face of controls and dialog backgrounds
//   BtnShadow        QPalette::Dark              dark half of a sunken edge
//   BtnHighlight     QPalette::Light             light half of a sunken edge
//   BtnText          QPalette::ButtonText
//   InactiveCaption  no role of its own: 40 % QPalette::Highlight over 60 % QPalette::Button,
//                    a muted tint of the selection colour (the title colour of an inactive
//                    window, which is what the slider's idle fill line shows)
//   GrayText         QPalette::Text of the Disabled group
//   Window           QPalette::Base              background of text and list boxes
//   WindowText       QPalette::Text              text on Window
//   Highlight        QPalette::Highlight
//   HighlightText    QPalette::HighlightedText
enum class SystemColor {
    BtnFace,
    BtnShadow,
    BtnHighlight,
    BtnText,
    InactiveCaption,
    GrayText,
    Window,
    WindowText,
    Highlight,
    HighlightText
};

QColor systemColor(SystemColor);

} // namespace kelvora::platform
