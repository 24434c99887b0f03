/*
 * Checks what a slider tells assistive technology and what it accepts back. Each test builds a
 * SliderHost, then reads or writes through the slider's QAccessible interface, or drives the
 * slider and compares the recorded ValueChanged announcements. Changes travel both ways: writes
 * from code, keys and clicks must show up as announcements, while values written through the
 * interface must reach the slider and raise Scroll. The record of announcements is shared, so it
 * is cleared once the host is built.
 */
#include "ControlsTestSupport.h"

#include "controls/Slider.h"
#include "support/AccessibilityRecorder.h"

#include <QAccessible>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using kelvora::controls::Slider;
using kelvora::controls::test::SliderHost;

namespace {

// Keeps the order of the record and skips other objects and other event types; with no match the
// result is empty.
std::vector<int> valuesAnnouncedFor(QObject* object) {
    std::vector<int> values;
    for (const Announcement& a : announcements()) {
        if (a.object == object && a.type == QAccessible::ValueChanged) {
            values.push_back(a.value.toInt());
        }
    }
    return values;
}

} // namespace

TEST(SliderAccessibility, IsASliderWithNameValueAndBounds) {
    SliderHost host(2475, 5, 300, 42);
    host.slider->setAccessibleName(QStringLiteral("Возраст"));
    QAccessibleInterface* slider = QAccessible::queryAccessibleInterface(host.slider);
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->role(), QAccessible::Slider);
    EXPECT_EQ(slider->text(QAccessible::Name), QStringLiteral("Возраст"));
    EXPECT_EQ(slider->text(QAccessible::Value), QStringLiteral("42"));
    EXPECT_EQ(slider->childCount(), 0); // thumb and groove are not parts of their own
    QAccessibleValueInterface* value = slider->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->currentValue().toInt(), 42);
    EXPECT_EQ(value->minimumValue().toInt(), 5);
    EXPECT_EQ(value->maximumValue().toInt(), 300);
    EXPECT_EQ(value->minimumStepSize().toInt(), 1);

    host.slider->setEnable(false);
    EXPECT_TRUE(slider->state().disabled);
}

TEST(SliderAccessibility, AnnouncesEachChangeOfTheValue) {
    SliderHost host(2475, 5, 300, 10);
    // Building the host already writes a value, so anything recorded up to here would spoil the
    // expected list.
    announcements().clear();
    host.slider->setFocus();
    host.slider->setValue(20);           // from code
    host.key(Qt::Key_Right);             // 21
    // 80 * 15 - 135 = 1065 twips; 1065 * 295 / 2145 = 146.5, cut to 146, plus Min 5 gives 151.
    host.click(Qt::LeftButton, {80, 2}); // 151
    host.click(Qt::LeftButton, {80, 2}); // the same value again: nothing new to announce
    host.slider->setValue(300);
    host.key(Qt::Key_Right); // at Max
    EXPECT_EQ(valuesAnnouncedFor(host.slider), (std::vector<int>{20, 21, 151, 300}));
}

TEST(SliderAccessibility, AValueSetByAssistiveTechnologyIsAUserChange) {
    SliderHost host(2475, 5, 300, 10);
    QAccessibleValueInterface* value =
        QAccessible::queryAccessibleInterface(host.slider)->valueInterface();
    value->setCurrentValue(150);
    EXPECT_EQ(host.slider->Value(), 150);
    EXPECT_NEAR(host.slider->thumbPosition(), 2145.0 * 145 / 296, 0.001);
    // Beyond Max the write is clamped, and Scroll carries the clamped 300, not 1000.
    value->setCurrentValue(1000);
    EXPECT_EQ(host.slider->Value(), 300);
    EXPECT_EQ(host.scrolls, (std::vector<int>{150, 300}));

    host.slider->setEnable(false);
    // While disabled the write is dropped whole: the value stays 300 and no third Scroll is
    // raised.
    value->setCurrentValue(20);
    EXPECT_EQ(host.slider->Value(), 300);
    EXPECT_EQ(host.scrolls.size(), 2u);
}
