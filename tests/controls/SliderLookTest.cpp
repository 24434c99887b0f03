/*
 * Checks how a slider looks, takes the focus, behaves while disabled and chooses its cursor. A
 * look is read from look() and, in the pixel test, also from a grabbed image, where tintOf sorts
 * the thumb's colour into a rough hue. The look depends on the order of earlier calls, so
 * table-driven tests build a new host for each case. FocusHost puts a line edit on either side of
 * the slider in the tab order, so real Tab keys can enter and leave it. The pixel positions hold
 * only for the value 200 on 2475 twips: 2145 * 195 / 296 = 1413 twips, which is column 94.
 */
#include "ControlsTestSupport.h"

#include "controls/Panel3d.h"
#include "controls/Slider.h"
#include "platform/look/SystemColors.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

using kelvora::controls::Panel3d;
using kelvora::controls::Slider;
using kelvora::controls::test::edgePalette;
using kelvora::controls::test::imageOf;
using kelvora::controls::test::SliderHost;
using kelvora::platform::SystemColor;
using kelvora::platform::systemColor;
using kelvora::test::TestPalette;
using Look = Slider::Look;

namespace {

// Slider pixels with the value 200 on 2475 twips: the thumb covers columns 94 to 113 and
// rows 4 to 13; the groove rows 8 to 10 from column 1; its middle row 9 holds the fill line.
constexpr int kGrooveMiddleRow = 9;
// Ten columns into the thumb, and in a row above the groove's rows 8 to 10, so neither the groove
// nor the fill line can supply this pixel.
const QPoint kThumbBody(104, 5);

// Rough hue of a thumb pixel: blue, orange or grey.
char tintOf(QRgb p) {
    const int r = qRed(p), g = qGreen(p), b = qBlue(p);
    // A spread of exactly 12 is no longer grey: the test palette's face (212, 208, 200) falls
    // through to '?'.
    if (std::max({r, g, b}) - std::min({r, g, b}) < 12) {
        return 'g';
    }
    if (b > r + 40) {
        return 'b';
    }
    // The focus orange (255, 128, 0) passes, as 255 > 80 and 128 > 0. Comparing green with blue
    // keeps out pure red, which ends as '?'.
    if (r > b + 80 && g > b) {
        return 'o';
    }
    return '?';
}

// A slider between two line edits in the tab order.
struct FocusHost : SliderHost {
    // The base constructor has shown the window and waited for it to become active before the line
    // edits exist.
    FocusHost() : SliderHost(2475, 5, 300, 200) {
        before = new QLineEdit(&window);
        before->setGeometry(0, 30, 60, 20);
        after = new QLineEdit(&window);
        after->setGeometry(100, 30, 60, 20);
        QWidget::setTabOrder(before, slider);
        QWidget::setTabOrder(slider, after);
        // Qt leaves a child hidden when it is added to a window that is already visible, and a
        // hidden line edit would be no tab stop.
        before->show();
        after->show();
        // The focus starts just ahead of the slider, so one Tab reaches the slider and a second
        // reaches the line edit after it.
        before->setFocus();
    }
    QLineEdit* before;
    QLineEdit* after;
};

} // namespace

TEST(SliderLooks, ThumbAndFillLineShowTheLook) {
    // Must come before the table, whose expected fills are read through systemColor while it is
    // built.
    TestPalette palette(edgePalette());
    struct Case {
        const char* what;
        std::function<void(FocusHost&)> setUp;
        Look look;
        QColor fill;
        char tint;
    };
    const Case cases[] = {
        {"new", [](FocusHost&) {}, Look::Normal, systemColor(SystemColor::InactiveCaption), 'b'},
        {"focused by Tab", [](FocusHost& h) { h.key(Qt::Key_Tab); }, Look::Focus,
         QColor(255, 128, 0), 'o'},
        {"focus lost again",
         [](FocusHost& h) {
             h.key(Qt::Key_Tab);
             h.key(Qt::Key_Tab);
         },
         Look::Normal, systemColor(SystemColor::InactiveCaption), 'b'},
        {"disabled", [](FocusHost& h) { h.slider->setEnable(false); }, Look::Disabled,
         systemColor(SystemColor::BtnFace), 'g'},
        // The look order: a focus loss after the disable shows the normal look.
        {"disabled, then focus loss",
         [](FocusHost& h) {
             h.slider->setEnable(false);
             // Called directly because the focus is still on the first line edit, so the slider
             // has none to lose.
             h.slider->UserControl_LostFocus();
         },
         Look::Normal, systemColor(SystemColor::InactiveCaption), 'b'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FocusHost host;
        c.setUp(host);
        EXPECT_EQ(host.slider->look(), c.look);
        const QImage image = imageOf(*host.slider);
        // The groove's first column, one in the middle, and the last one before the thumb at
        // column 94.
        for (int x : {1, 40, 93}) {
            EXPECT_EQ(QColor(image.pixel(x, kGrooveMiddleRow)), c.fill) << "column " << x;
        }
        // Right of the thumb the middle row is the groove's face.
        EXPECT_EQ(QColor(image.pixel(120, kGrooveMiddleRow)), systemColor(SystemColor::BtnFace));
        EXPECT_EQ(tintOf(image.pixel(kThumbBody)), c.tint);
    }
}

// The look is not worked out from the enabled and focus states together; each call sets its own
// look over the previous one. So a focus gain after a disable shows Focus, and an enable after a
// focus gain shows Normal. The handlers are called directly, which allows orders that real input
// would not produce.
TEST(SliderLooks, WhicheverRanLastDecides) {
    using Step = std::function<void(Slider&)>;
    const Step disable = [](Slider& s) { s.setEnable(false); };
    const Step enable = [](Slider& s) { s.setEnable(true); };
    const Step got = [](Slider& s) { s.UserControl_GotFocus(); };
    const Step lost = [](Slider& s) { s.UserControl_LostFocus(); };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        Look look;
    };
    const Case cases[] = {
        {"disable", {disable}, Look::Disabled},
        {"disable, lose focus", {disable, lost}, Look::Normal},
        {"disable, gain focus", {disable, got}, Look::Focus},
        {"gain focus, enable", {got, enable}, Look::Normal},
        {"gain focus twice", {got, got}, Look::Focus},
        {"lose focus twice", {got, lost, lost}, Look::Normal},
        {"disable, enable", {disable, enable}, Look::Normal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SliderHost host(2475, 5, 300, 200);
        for (const Step& step : c.steps) {
            step(*host.slider);
        }
        EXPECT_EQ(host.slider->look(), c.look);
    }
}

TEST(SliderFocus, TabEntersAndLeavesTheSliderAsOneStop) {
    FocusHost host;
    host.key(Qt::Key_Tab);
    EXPECT_TRUE(host.slider->hasFocus());
    EXPECT_EQ(host.slider->look(), Look::Focus);
    // If the thumb or the groove were a tab stop too, this Tab would stay inside the slider.
    host.key(Qt::Key_Tab);
    EXPECT_TRUE(host.after->hasFocus());
    EXPECT_EQ(host.slider->look(), Look::Normal);
    host.key(Qt::Key_Backtab);
    EXPECT_TRUE(host.slider->hasFocus());
}

TEST(SliderFocus, ALeftPressOnTheThumbTakesItPressesElsewhereDoNot) {
    struct Case {
        const char* where;
        Qt::MouseButton button;
        QPoint at;
        bool focused;
    };
    // With the thumb on columns 94 to 113, x = 104 hits it, row 2 lies above both thumb and
    // groove, and x = 140 is on the groove to its right.
    const Case cases[] = {
        {"thumb", Qt::LeftButton, {104, 9}, true},
        {"thumb", Qt::RightButton, {104, 9}, false},
        {"background", Qt::LeftButton, {40, 2}, false},
        {"groove", Qt::LeftButton, {140, 9}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.where << ", button " << c.button);
        FocusHost host;
        host.click(c.button, c.at);
        EXPECT_EQ(host.slider->hasFocus(), c.focused);
        EXPECT_EQ(host.slider->look(), c.focused ? Look::Focus : Look::Normal);
    }
}

// Tries each way in while the slider is disabled, then checks value, thumb, Scroll and look
// together, so a single leak shows. The enabled click at the end shows that the same input works
// again.
TEST(SliderDisabled, TakesNoMouseKeyOrFocus) {
    FocusHost host;
    host.slider->setEnable(false);
    EXPECT_FALSE(host.slider->Enable());

    host.press(Qt::LeftButton, {104, 9}); // drag on the thumb
    host.moveTo({20, 9});
    host.release(Qt::LeftButton, {20, 9});
    host.click(Qt::LeftButton, {40, 2});  // background
    host.click(Qt::LeftButton, {140, 9}); // groove
    // Qt gives no focus to a disabled widget, so the key that follows goes to the first line edit
    // instead.
    host.slider->setFocus();
    host.key(Qt::Key_Right);
    host.before->setFocus();
    host.key(Qt::Key_Tab); // passes the slider by

    EXPECT_TRUE(host.after->hasFocus());
    EXPECT_EQ(host.slider->Value(), 200);
    EXPECT_NEAR(host.slider->thumbPosition(), 1413.0912f, 0.001f);
    EXPECT_TRUE(host.scrolls.empty());
    EXPECT_EQ(host.slider->look(), Look::Disabled);

    host.slider->setEnable(true);
    host.click(Qt::LeftButton, {40, 2});
    // 40 * 15 - 135 = 465; 465 * 295 / 2145 = 63.95, cut to 63, plus Min 5 gives 68. A single
    // entry also means that nothing was held back while disabled.
    EXPECT_EQ(host.scrolls, std::vector<int>{68}); // a = 465
}

TEST(SliderDisabled, DisablingTheFocusedSliderPassesTheFocusOnAndLooksDisabled) {
    FocusHost host;
    host.key(Qt::Key_Tab);
    ASSERT_TRUE(host.slider->hasFocus());
    // Disabling a focused widget makes Qt move the focus on, and a focus loss sets the Normal
    // look. The Disabled look must therefore be set after that loss, or Normal would remain.
    host.slider->setEnable(false);
    EXPECT_TRUE(host.after->hasFocus());
    EXPECT_EQ(host.slider->look(), Look::Disabled);
}

TEST(SliderCursor, HandOnTheBackgroundArrowOnThumbAndGroove) {
    SliderHost host(2475, 5, 300, 200);
    EXPECT_EQ(host.slider->Cursor(), 99);
    EXPECT_EQ(host.slider->cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(host.slider->cursor().hotSpot(), QPoint(6, 0));
    // A Qt child without a cursor of its own shows its parent's, so thumb and groove each need an
    // explicit arrow to avoid the hand.
    EXPECT_EQ(host.slider->childAt(104, 9)->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(kelvora::test::only<Panel3d>(host.slider)->cursor().shape(), Qt::ArrowCursor);

    // The code selects the shape: 99, the initial one, is the bitmap hand, 0 the arrow and 3 the
    // I-beam.
    host.slider->setCursorCode(0);
    EXPECT_EQ(host.slider->Cursor(), 0);
    EXPECT_EQ(host.slider->cursor().shape(), Qt::ArrowCursor);
    host.slider->setCursorCode(3);
    EXPECT_EQ(host.slider->cursor().shape(), Qt::IBeamCursor);
}
