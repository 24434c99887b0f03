#include "platform/look/SystemColors.h"
#include "support/TestKit.h"

#include <QApplication>
#include <QPalette>

#include <gtest/gtest.h>

using kelvora::platform::SystemColor;
using kelvora::platform::systemColor;

namespace {

// A palette with a colour of its own in every role the mapping reads, and a different
// disabled text.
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
