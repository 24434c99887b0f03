#include "platform/look/SystemColors.h"
#include "support/TestKit.h"

#include <QApplication>
#include <QPalette>

#include <gtest/gtest.h>

using kelvora::platform::SystemColor;
using kelvora::platform::systemColor;

namespace {

// A palette with a colour of its own in every role the mapping reads, and a different
// disabled text; the previous palette comes back on destruction.
// A palette whose roles all differ from each other.
QPalette distinctPalette() {
    QPalette palette;
    int n = 0;
    for (QPalette::ColorRole role :
         {QPalette::Button, QPalette::Dark, QPalette::Light, QPalette::ButtonText, QPalette::Text,
          QPalette::Base, QPalette::WindowText, QPalette::Highlight, QPalette::HighlightedText,
          QPalette::Window, QPalette::Mid}) {
        palette.setColor(role, QColor(10 + n, 100 + 2 * n, 200 - 3 * n));
        ++n;
    }
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(161, 162, 163));
    return palette;
}

} // namespace

TEST(SystemColors, EachNameReadsItsPaletteRole) {
    kelvora::test::TestPalette distinct(distinctPalette());
    const QPalette palette = QApplication::palette();
    struct Case {
        SystemColor name;
        QPalette::ColorGroup group;
        QPalette::ColorRole role;
    };
    const Case cases[] = {
        {SystemColor::BtnFace, QPalette::Active, QPalette::Button},
        {SystemColor::BtnShadow, QPalette::Active, QPalette::Dark},
        {SystemColor::BtnHighlight, QPalette::Active, QPalette::Light},
        {SystemColor::BtnText, QPalette::Active, QPalette::ButtonText},
        {SystemColor::GrayText, QPalette::Disabled, QPalette::Text},
        {SystemColor::Window, QPalette::Active, QPalette::Base},
        {SystemColor::WindowText, QPalette::Active, QPalette::Text},
        {SystemColor::Highlight, QPalette::Active, QPalette::Highlight},
        {SystemColor::HighlightText, QPalette::Active, QPalette::HighlightedText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.name));
        EXPECT_EQ(systemColor(c.name), palette.color(c.group, c.role));
    }
}

TEST(SystemColors, InactiveCaptionIsAMutedTintOfTheSelectionOverTheFace) {
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Highlight, QColor(10, 36, 106));
    palette.setColor(QPalette::Button, QColor(212, 208, 200));
    kelvora::test::TestPalette installed(palette);
    // 40 % of the selection colour over 60 % of the face.
    EXPECT_EQ(systemColor(SystemColor::InactiveCaption), QColor(131, 139, 162));
}

TEST(SystemColors, APaletteChangeReachesTheNextRead) {
    kelvora::test::TestPalette distinct(distinctPalette());
    const QColor before = systemColor(SystemColor::BtnFace);
    QPalette changed = QApplication::palette();
    changed.setColor(QPalette::Button, QColor(1, 2, 3));
    QApplication::setPalette(changed);
    EXPECT_NE(before, QColor(1, 2, 3));
    EXPECT_EQ(systemColor(SystemColor::BtnFace), QColor(1, 2, 3));
    EXPECT_NE(systemColor(SystemColor::InactiveCaption),
              QColor(131, 139, 162)); // follows the new face as well
}
