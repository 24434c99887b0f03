#include "ControlsTestSupport.h"

#include "controls/Panel3d.h"
#include "controls/Slider.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

using kelvora::controls::Panel3d;
using kelvora::controls::test::SliderHost;

namespace {

constexpr float kTolerance = 0.001f;

// The thumb widget and the fill line are where the thumb position says.
void expectDrawnAt(const SliderHost& host, float position) {
    const int px = static_cast<int>(std::lround(position / 15.0f));
    auto* thumb = host.slider->childAt(host.thumbCentre());
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(thumb->x(), px);
    EXPECT_FLOAT_EQ(host.slider->fillLineEnd(), position);
}

} // namespace

TEST(SliderCodePlacement, ClampsTheValueAndPlacesTheThumbWithoutScroll) {
    struct Case {
        double w;
        int min, max, written;
        int value;
        float position;
    };
    const Case cases[] = {
        {2475, 5, 300, 500, 300, 2137.7534f}, // above Max: Max, short of the right stop
        {2475, 5, 300, 10, 10, 36.2331f},
        {2475, 5, 300, 5, 5, 30},   // Min sits on the left stop, not at x = 0
        {2475, 5, 300, -40, 5, 30}, // below Min
        {3810, 4, 36, 36, 36, 3374.5454f},
        {3810, 4, 36, 20, 20, 1687.2727f},
        {2475, INT_MIN, INT_MAX, INT_MAX, INT_MAX, 2145}, // no overflow in the range
        // No scale to spread the range over: the value is clamped as usual (Min wins over
        // an inverted Max) and the thumb rests on the left stop.
        {2475, 10, 5, 7, 10, 30},    // inverted
        {2475, 5, 4, 100, 5, 30},    // Max = Min - 1: the range plus one is zero
        {2475, 5, 5, 9, 5, 30},      // empty range
        {330, 5, 300, 300, 300, 30}, // zero scale length
        {0, 5, 300, 200, 200, 30},
        // Just wide enough for a scale, too narrow for the thumb: the right stop wins.
        {345, 5, 300, 300, 300, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "W " << c.w << ", " << c.min << ".." << c.max << ", write " << c.written);
        SliderHost host(c.w, c.min, c.max, 0);
        host.slider->setValue(c.written);
        EXPECT_EQ(host.slider->Value(), c.value);
        EXPECT_NEAR(host.slider->thumbPosition(), c.position, kTolerance);
        EXPECT_TRUE(std::isfinite(host.slider->thumbPosition()));
        EXPECT_FLOAT_EQ(host.slider->fillLineEnd(), host.slider->thumbPosition());
        EXPECT_TRUE(host.scrolls.empty());
    }
}

TEST(SliderCodePlacement, WritingABoundNeitherReclampsNorMoves) {
    SliderHost host(2475, 5, 300, 200);
    const float before = host.slider->thumbPosition();
    host.slider->setMax(100);
    host.slider->setMin(250);
    EXPECT_EQ(host.slider->Value(), 200);
    EXPECT_EQ(host.slider->thumbPosition(), before);
    EXPECT_EQ(host.slider->Max(), 100);
    EXPECT_EQ(host.slider->Min(), 250);
}

TEST(SliderCodePlacement, MovesTheDrawnThumbAndFillLine) {
    SliderHost host(2475, 5, 300, 10);
    host.slider->setValue(200);
    expectDrawnAt(host, 1413.0912f);
}

TEST(SliderDrag, TakesTheValueUnderTheGripAndSnapsTheThumbToIt) {
    struct Case {
        int mouseX; // slider pixels; a = mouseX * 15 - 135
        int value;
        float position;
    };
    const Case cases[] = {
        {400, 300, 2145}, // far right: a = 2145 lands Max exactly on the right stop
        {80, 151, 1061.5933f},
        {10, 7, 30},  // a value left of x = 30 shows the thumb on the left stop
        {-50, 5, 30}, // far left: a = 0 gives Min
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mouse at " << c.mouseX);
        SliderHost host(2475, 5, 300, 10);
        host.press(Qt::LeftButton, host.thumbCentre());
        EXPECT_TRUE(host.scrolls.empty()); // the press on the thumb alone changes nothing
        host.moveTo({c.mouseX, 9});
        host.release(Qt::LeftButton, {c.mouseX, 9});
        EXPECT_EQ(host.slider->Value(), c.value);
        EXPECT_NEAR(host.slider->thumbPosition(), c.position, kTolerance);
        expectDrawnAt(host, host.slider->thumbPosition());
        EXPECT_EQ(host.scrolls, std::vector<int>{c.value});
    }
}

TEST(SliderDrag, RaisesScrollOnEveryStepEvenWithTheSameValue) {
    SliderHost host(2475, 5, 300, 10);
    host.press(Qt::LeftButton, host.thumbCentre());
    host.moveTo({80, 9});
    host.moveTo({80, 12});
    host.moveTo({80, 30}); // below the slider: the thumb still follows
    host.moveTo({81, 9});  // a = 1080: 153
    host.release(Qt::LeftButton, {81, 9});
    host.moveTo({120, 9}); // no button held: nothing
    EXPECT_EQ(host.scrolls, (std::vector<int>{151, 151, 151, 153}));
}

// Counts the paint events one widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

TEST(SliderDrag, ShowsTheThumbAtItsNewPlaceBeforeRaisingScroll) {
    SliderHost host(2475, 5, 300, 10);
    QWidget* thumb = host.slider->childAt(host.thumbCentre());
    host.press(Qt::LeftButton, host.thumbCentre());
    QApplication::processEvents(); // nothing left to paint from before
    PaintCounter paints(thumb);
    int paintsSeenByScroll = -1;
    QObject::connect(host.slider, &kelvora::controls::Slider::Scroll,
                     [&] { paintsSeenByScroll = paints.count; });
    host.moveTo({80, 9});
    host.release(Qt::LeftButton, {80, 9});
    EXPECT_GT(paintsSeenByScroll, 0);
}

TEST(SliderDrag, OnlyTheLeftButtonAloneDrags) {
    SliderHost host(2475, 5, 300, 10);
    host.press(Qt::RightButton, host.thumbCentre());
    host.moveTo({80, 9});
    host.release(Qt::RightButton, {80, 9});

    host.press(Qt::LeftButton, host.thumbCentre());
    host.press(Qt::RightButton, host.thumbCentre());
    host.moveTo({80, 9}); // left and right held together
    host.release(Qt::RightButton, {80, 9});
    host.release(Qt::LeftButton, {80, 9});

    EXPECT_TRUE(host.scrolls.empty());
    EXPECT_EQ(host.slider->Value(), 10);
}

TEST(SliderPress, LeftPressOnBackgroundOrGrooveStepsOnceOtherButtonsNothing) {
    struct Case {
        const char* where;
        Qt::MouseButton button;
        QPoint at;
        int value; // 10 means unchanged
        float position;
        bool scroll;
    };
    const Case cases[] = {
        // Background: a = press x - 135.
        {"background above the groove", Qt::LeftButton, {80, 2}, 151, 1061.5933f, true},
        {"background below the thumb", Qt::LeftButton, {80, 16}, 151, 1061.5933f, true},
        {"background left of the groove", Qt::LeftButton, {0, 9}, 5, 30, true},
        // Groove: its coordinates start 15 twips further right, so a = slider x - 150.
        {"groove", Qt::LeftButton, {80, 9}, 149, 1047.0509f, true},
        {"groove's bottom row", Qt::LeftButton, {80, 10}, 149, 1047.0509f, true},
        {"background", Qt::RightButton, {80, 2}, 10, 36.2331f, false},
        {"groove", Qt::RightButton, {80, 9}, 10, 36.2331f, false},
        {"thumb", Qt::RightButton, {12, 9}, 10, 36.2331f, false},
        {"groove", Qt::MiddleButton, {80, 9}, 10, 36.2331f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.where << ", button " << c.button);
        SliderHost host(2475, 5, 300, 10);
        host.click(c.button, c.at);
        EXPECT_EQ(host.slider->Value(), c.value);
        EXPECT_NEAR(host.slider->thumbPosition(), c.position, kTolerance);
        EXPECT_EQ(host.scrolls, c.scroll ? std::vector<int>{c.value} : std::vector<int>{});
    }
}

TEST(SliderPress, OnTheFillLineActsAsOnTheGroove) {
    SliderHost host(2475, 5, 300, 200); // fill line runs to pixel 94
    host.click(Qt::LeftButton, {50, 9});
    EXPECT_EQ(host.slider->Value(), 87); // a = 750 - 150
    EXPECT_NEAR(host.slider->thumbPosition(), 596.2373f, kTolerance);
}

TEST(SliderPress, DoesNotStartADrag) {
    SliderHost host(2475, 5, 300, 10);
    host.press(Qt::LeftButton, {80, 2});
    host.moveTo({120, 2});
    host.moveTo({120, 9});
    host.release(Qt::LeftButton, {120, 9});
    EXPECT_EQ(host.scrolls, std::vector<int>{151});
}

TEST(SliderPress, RepeatedQuicklyStepsEveryTime) {
    SliderHost host(2475, 5, 300, 10);
    host.click(Qt::LeftButton, {80, 2});
    QTest::mouseDClick(host.slider, Qt::LeftButton, {}, {90, 2});
    EXPECT_EQ(host.scrolls.size(), 2u);
    EXPECT_EQ(host.scrolls.back(), 172); // a = 1215
}

TEST(SliderKeys, ArrowsStepByOneWithinTheBoundsAndAlwaysRaiseScroll) {
    struct Case {
        int start;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int value;
        float position;
    };
    const Case cases[] = {
        {10, Qt::Key_Right, {}, 11, 43.4797f},
        {10, Qt::Key_Left, {}, 9, 30},
        {300, Qt::Key_Right, {}, 300, 2137.7534f}, // at Max: unchanged, still raised
        {5, Qt::Key_Left, {}, 5, 30},
        {10, Qt::Key_Right, Qt::ShiftModifier, 11, 43.4797f},
        {10, Qt::Key_Left, Qt::ControlModifier, 9, 30},
        {10, Qt::Key_Right, Qt::AltModifier, 11, 43.4797f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.start << " key " << c.key);
        SliderHost host(2475, 5, 300, c.start);
        host.slider->setFocus();
        host.key(c.key, c.modifiers);
        EXPECT_EQ(host.slider->Value(), c.value);
        EXPECT_NEAR(host.slider->thumbPosition(), c.position, kTolerance);
        EXPECT_EQ(host.scrolls, std::vector<int>{c.value});
    }
}

TEST(SliderKeys, OtherKeysAreIgnored) {
    SliderHost host(2475, 5, 300, 10);
    host.slider->setFocus();
    for (Qt::Key key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Home, Qt::Key_End, Qt::Key_PageUp,
                        Qt::Key_Space, Qt::Key_5}) {
        host.key(key);
    }
    EXPECT_EQ(host.slider->Value(), 10);
    EXPECT_TRUE(host.scrolls.empty());
}

TEST(SliderKeys, WithoutFocusDoNothing) {
    SliderHost host(2475, 5, 300, 10);
    host.window.setFocus();
    host.key(Qt::Key_Right);
    EXPECT_TRUE(host.scrolls.empty());
}

TEST(SliderDegenerate, UserInputKeepsTheValueClampedAndTheThumbOnTheLeftStop) {
    struct Case {
        const char* what;
        double w;
        int min, max;
        std::vector<int> values; // after a press, a Right and a Left arrow
    };
    const Case cases[] = {
        {"inverted range", 2475, 10, 5, {10, 10, 10}}, // Min wins, as on a write
        {"Max = Min - 1", 2475, 5, 4, {5, 5, 5}},      {"empty range", 2475, 7, 7, {7, 7, 7}},
        {"330 twips wide", 330, 5, 300, {5, 6, 5}}, // the keys still step the value
        {"300 twips wide", 300, 5, 300, {5, 6, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SliderHost host(c.w, c.min, c.max, c.min);
        host.slider->setFocus();
        host.click(Qt::LeftButton, {0, 2});
        EXPECT_EQ(host.slider->thumbPosition(), 30.0f);
        host.key(Qt::Key_Right);
        EXPECT_EQ(host.slider->thumbPosition(), 30.0f);
        host.key(Qt::Key_Left);
        EXPECT_EQ(host.slider->thumbPosition(), 30.0f);
        EXPECT_EQ(host.scrolls, c.values);
        EXPECT_EQ(host.slider->Value(), c.values.back());
    }
}

TEST(SliderDegenerate, DragOnAZeroLengthScaleStaysOnTheLeftStop) {
    SliderHost host(330, 5, 300, 200);
    host.press(Qt::LeftButton, host.thumbCentre());
    host.moveTo({300, 9});
    host.release(Qt::LeftButton, {300, 9});
    EXPECT_EQ(host.slider->Value(), 5);
    EXPECT_EQ(host.slider->thumbPosition(), 30.0f);
    EXPECT_EQ(host.scrolls, std::vector<int>{5});
}

TEST(SliderResize, MovesTheGroovesEndButNotTheThumb) {
    SliderHost host(2475, 5, 300, 200);
    auto* track = kelvora::test::only<Panel3d>(host.slider);
    const float before = host.slider->thumbPosition();
    const QPoint thumbBefore = host.slider->childAt(host.thumbCentre())->pos();

    for (int widthPx : {254, 120, 374}) {
        SCOPED_TRACE(widthPx);
        host.slider->resize(widthPx, host.slider->height());
        EXPECT_EQ(track->geometry(), QRect(1, 8, widthPx - 1, 3));
        EXPECT_EQ(track->line(3).x1(), (widthPx - 2) * 15.0); // light right end
        EXPECT_EQ(host.slider->thumbPosition(), before);
        EXPECT_EQ(host.slider->fillLineEnd(), before);
        EXPECT_EQ(host.slider->childAt(host.thumbCentre())->pos(), thumbBefore);
    }

    // The next write places the thumb by the new width (W = 5610).
    host.slider->setValue(200);
    EXPECT_NEAR(host.slider->thumbPosition(), 5280.0 * 195 / 296, kTolerance);
}
