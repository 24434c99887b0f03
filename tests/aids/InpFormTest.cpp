/*
 * Checks the small popup in which a user types the number that a slider of the main window holds.
 * A click on a value label, or a key on a slider, opens it as a modal window, so each test first
 * hands whenModal the steps to run inside, then opens it, and looks at sliders and labels once it
 * has closed. Enter and Ok carry the typed text back, where it is rounded and clamped; Escape and
 * the close box drop it. The last test covers keptInside, the geometry that moves a frame back
 * into an area, without any window.
 */
#include "AidsFixture.h"

#include "aids/InpForm.h"
#include "aids/Placement.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

using kelvora::aids::InpForm;

QLineEdit* box(QWidget* popup, const char* name) {
    return popup->findChild<QLineEdit*>(QString::fromLatin1(name));
}

// Replaces a box's text by typing, as a user does after the box selected its text.
void type(QLineEdit* edit, const char* text) {
    edit->setFocus();
    edit->selectAll();
    // Delete is what empties the box when `text` is "", since keyClicks then sends nothing.
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, QString::fromUtf8(text));
}

// The pressure sliders count in tens and rounding goes half to even: 125 gives 12.5, so 12 and
// "120", while 135 gives 13.5, so 14 and "140". Text without a number counts as 0 and is raised to
// the slider's minimum: "abc" ends at 4, shown as 40.
TEST_F(AidsTest, TypedValuesReachTheSlidersAndLabels) {
    const struct {
        const char* label;
        bool female;
        const char* first;
        const char* second; // the diastolic box, pressure only
        const char* slider;
        int sliderValue;
        const char* otherSlider; // the diastolic slider, pressure only
        int otherValue;
        const char* shown;
    } cases[] = {
        {"Label12", false, "40", nullptr, "Slider2", 40, nullptr, 0, "40 лет"},
        {"Label12", false, "99", nullptr, "Slider2", 90, nullptr, 0, "90 лет"},
        {"Label12", false, "", nullptr, "Slider2", 5, nullptr, 0, "5 лет"},
        {"Label13", true, "150", nullptr, "Slider3", 150, nullptr, 0, "150 кг"},
        {"Label13", true, "200", nullptr, "Slider3", 200, nullptr, 0, "200 кг"},
        {"Label13", true, "", nullptr, "Slider3", 10, nullptr, 0, "10 кг"},
        {"Label15", false, "125", "85", "Slider4", 12, "Slider5", 8, "120 / 80"},
        {"Label15", false, "135", "126", "Slider4", 14, "Slider5", 13, "140 / 130"},
        {"Label15", false, "", "", "Slider4", 4, "Slider5", 4, "40 / 40"},
        {"Label15", false, "9e9", "abc", "Slider4", 36, "Slider5", 4, "360 / 40"},
        {"Label7", false, "45", nullptr, "Slider6", 45, nullptr, 0, "45 сек"},
        {"Label7", false, "", nullptr, "Slider6", 5, nullptr, 0, "5 сек"},
        {"Label5", false, "999", nullptr, "Slider7", 300, nullptr, 0, "300 сек"},
        {"Label5", false, "-5", nullptr, "Slider7", 1, nullptr, 0, "1 сек"},
        {"Label5", false, "2.5", nullptr, "Slider7", 2, nullptr, 0, "2 сек"},
        {"Label5", false, "3.5", nullptr, "Slider7", 4, nullptr, 0, "4 сек"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " \"" + c.first + "\"");
        // Comes before whenModal, because a wait belongs to the main window of the moment and
        // would go with the old one.
        reload();
        if (c.female) {
            QTest::mouseClick(find<QRadioButton>("Option1(1)"), Qt::LeftButton);
        }
        whenModal([&c](QWidget* popup) {
            type(box(popup, "Text1"), c.first);
            if (c.second) {
                type(box(popup, "Text2"), c.second);
            }
            QTest::keyClick(box(popup, "Text1"), Qt::Key_Return);
        });
        QTest::mouseClick(find<QLabel>(c.label), Qt::LeftButton);
        ASSERT_TRUE(*opened);
        EXPECT_EQ(value(c.slider), c.sliderValue);
        if (c.otherSlider) {
            EXPECT_EQ(value(c.otherSlider), c.otherValue);
        }
        EXPECT_EQ(text(c.label), QString::fromUtf8(c.shown));
    }
}

TEST_F(AidsTest, PopupShowsTheKindAndTheCurrentValues) {
    const struct {
        const char* label;
        const char* caption;
        const char* tag;
        const char* first;
        const char* second; // nullptr: one wide box
        int maxLength;
    } cases[] = {
        {"Label12", "Возраст", "1", "25", nullptr, 2},
        {"Label13", "Вес", "2", "65", nullptr, 3},
        {"Label15", "Давление", "3", "110", "80", 3},
        {"Label7", "Задержка дыхания", "4", "10", nullptr, 3},
        {"Label5", "Балансировка", "5", "5", nullptr, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        reload();
        // Body mass opens only for women and breath-hold only for men. Comparing through
        // std::string compares the characters; two const char pointers would be compared by
        // address.
        QTest::mouseClick(
            find<QRadioButton>(c.tag == std::string("2") ? "Option1(1)" : "Option1(0)"),
            Qt::LeftButton);
        whenModal([&c](QWidget* popup) {
            EXPECT_EQ(popup->windowTitle(), QString::fromUtf8(c.caption));
            EXPECT_EQ(popup->property("Tag").toString(), QString::fromLatin1(c.tag));
            QLineEdit* first = box(popup, "Text1");
            // The second box exists also in the kinds with one value, where it is merely hidden.
            QLineEdit* second = box(popup, "Text2");
            EXPECT_EQ(first->text(), QString::fromLatin1(c.first));
            EXPECT_EQ(first->maxLength(), c.maxLength);
            EXPECT_EQ(popup->focusWidget(), first);
            EXPECT_EQ(first->selectedText(), first->text());
            EXPECT_EQ(second->isVisible(), c.second != nullptr);
            EXPECT_EQ(popup->findChild<QWidget*>(QStringLiteral("Label1"))->isVisible(),
                      c.second != nullptr);
            if (c.second) {
                EXPECT_EQ(second->text(), QString::fromLatin1(c.second));
                EXPECT_EQ(second->maxLength(), 3);
                EXPECT_EQ(first->width(), 40);
            } else {
                EXPECT_EQ(first->width(), 93); // as wide as "Ok"
            }
            auto* ok = popup->findChild<QPushButton*>(QStringLiteral("Command1"));
            EXPECT_TRUE(ok->isDefault());
            EXPECT_TRUE(ok->isFlat());
            EXPECT_TRUE(popup->windowFlags() & Qt::Tool);
            EXPECT_EQ(popup->size(), QSize(109, 66));
            QTest::mouseClick(ok, Qt::LeftButton); // unchanged values go back unchanged
        });
        // Taken after the radio button's click and before the popup, so only the round trip
        // through the popup can change it. For pressure, 110 goes back as slider value 11 and is
        // shown as 110 again.
        const QString before = text(c.label);
        QTest::mouseClick(find<QLabel>(c.label), Qt::LeftButton);
        ASSERT_TRUE(*opened);
        EXPECT_EQ(text(c.label), before);
    }
}

TEST_F(AidsTest, EscapeAndTheCloseBoxChangeNothing) {
    whenModal([](QWidget* popup) {
        type(box(popup, "Text1"), "60");
        QTest::keyClick(box(popup, "Text1"), Qt::Key_Escape);
    });
    QTest::mouseClick(find<QLabel>("Label12"), Qt::LeftButton);
    ASSERT_TRUE(*opened);
    EXPECT_EQ(value("Slider2"), 25);
    EXPECT_EQ(text("Label12"), QStringLiteral("25 лет"));

    // Opening again shows the slider's value, not what was typed before.
    whenModal([](QWidget* popup) {
        EXPECT_EQ(box(popup, "Text1")->text(), QStringLiteral("25"));
        type(box(popup, "Text1"), "70");
        popup->close(); // the close box
    });
    QTest::mouseClick(find<QLabel>("Label12"), Qt::LeftButton);
    ASSERT_TRUE(*opened);
    EXPECT_EQ(value("Slider2"), 25);

    // Escape from the second box too.
    whenModal([](QWidget* popup) {
        type(box(popup, "Text2"), "200");
        QTest::keyClick(box(popup, "Text2"), Qt::Key_Escape);
    });
    QTest::mouseClick(find<QLabel>("Label15"), Qt::LeftButton);
    ASSERT_TRUE(*opened);
    EXPECT_EQ(text("Label15"), QStringLiteral("110 / 80"));
}

TEST_F(AidsTest, LabelsOfInputsThatDoNotApplyIgnoreClicks) {
    whenModal([](QWidget*) {});
    QTest::mouseClick(find<QLabel>("Label13"), Qt::LeftButton); // body mass, men chosen
    EXPECT_FALSE(*opened);

    QTest::mouseClick(find<QRadioButton>("Option1(1)"), Qt::LeftButton);
    // `opened` is replaced at each whenModal call, so the check that follows tells about this
    // click and not about the one before.
    whenModal([](QWidget*) {});
    QTest::mouseClick(find<QLabel>("Label7"), Qt::LeftButton); // breath-hold, women chosen
    EXPECT_FALSE(*opened);
    whenModal([](QWidget*) {});
    QTest::mouseClick(find<QLabel>("Label13"), Qt::LeftButton);
    EXPECT_TRUE(*opened);
    QApplication::processEvents();
}

// The window is kept for all three cases, so the texts at the end show that the first and the last
// value both stayed. Slider5 is the diastolic slider, yet its popup has the systolic value in the
// first box, and that is where the 30 goes.
TEST_F(AidsTest, EnterOrF2OnASliderOpensThePopup) {
    const struct {
        const char* slider;
        Qt::Key key;
        const char* tag;
    } cases[] = {{"Slider2", Qt::Key_Return, "1"},
                 {"Slider5", Qt::Key_F2, "3"},
                 {"Slider7", Qt::Key_Enter, "5"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slider);
        QString tag;
        whenModal([&tag](QWidget* popup) {
            tag = popup->property("Tag").toString();
            type(box(popup, "Text1"), "30");
            QTest::keyClick(box(popup, "Text1"), Qt::Key_Return);
        });
        QWidget* s = find(c.slider);
        s->setFocus();
        QTest::keyClick(s, c.key);
        ASSERT_TRUE(*opened);
        EXPECT_EQ(tag, QString::fromLatin1(c.tag));
    }
    EXPECT_EQ(text("Label12"), QStringLiteral("30 лет"));
    EXPECT_EQ(text("Label5"), QStringLiteral("30 сек"));
}

TEST_F(AidsTest, PopupStandsBesideTheValueLabelsAndOnTheScreen) {
    const QRect screen = form->screen()->availableGeometry();
    const struct {
        const char* label;
        // The full screen width pushes the popup past the right edge and so brings the second
        // branch below into play.
        int mainX;
        // At 15 twips to a pixel, 2200 twips are 146.7, so 147, and 3800 are 253.3, so 253.
        int topOffsetPx; // the kind's offset, 2200 … 3800 twips
    } cases[] = {{"Label12", 0, 147}, {"Label5", 0, 253}, {"Label15", screen.width(), 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        form->move(c.mainX, 0);
        QApplication::processEvents();
        const QRect main = form->frameGeometry();
        QPoint at;
        QSize size;
        whenModal([&](QWidget* popup) {
            at = popup->frameGeometry().topLeft();
            size = popup->frameGeometry().size();
        });
        QTest::mouseClick(find<QLabel>(c.label), Qt::LeftButton);
        ASSERT_TRUE(*opened);
        const int wantX = main.x() + main.width() - 80;
        // The frame's height less the form's own is title bar and borders. With a frame at y = 0
        // that is 30 taller, Label12 gives 0 - 30 + 147 = 117.
        const int wantY = main.y() - (main.height() - form->height()) + c.topOffsetPx;
        EXPECT_EQ(at.y(), wantY);
        // QRect::right() is left + width - 1, so + 1 gives the first column past the screen.
        if (wantX + size.width() <= screen.right() + 1) {
            EXPECT_EQ(at.x(), wantX);
        } else {
            EXPECT_EQ(at.x(), screen.right() + 1 - size.width()); // just far enough back in
        }
    }
}

// An edge that sticks out is brought level with the area's: 750 + 109 = 859 passes 800, so x
// becomes 800 - 109 = 691. A frame wider than the area, 900 against 800, keeps its left edge at 0
// and sticks out on the right.
TEST(Placement, KeptInsideMovesJustFarEnough) {
    const QRect area(0, 0, 800, 600);
    const struct {
        QRect frame;
        QPoint want;
    } cases[] = {
        {{100, 100, 109, 66}, {100, 100}}, {{750, 100, 109, 66}, {691, 100}},
        {{-20, 580, 109, 66}, {0, 534}},   {{100, -5, 109, 66}, {100, 0}},
        {{10, 10, 900, 66}, {0, 10}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kelvora::aids::keptInside(c.frame, area), c.want)
            << c.frame.x() << "," << c.frame.y();
    }
    // An area that does not start at 0 counts with its own offset: its right edge is 1280 + 1024 =
    // 2304, less 100 gives 2204.
    EXPECT_EQ(kelvora::aids::keptInside({2250, 50, 100, 50}, {1280, 0, 1024, 768}),
              QPoint(2204, 50));
}

} // namespace
