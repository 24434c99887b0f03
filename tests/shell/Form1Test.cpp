/*
 * Drives the main window as a user would and checks what its widgets then show. The tests reach
 * widgets by object name through the fixture's form, find(), slider() and text(), so a renamed
 * widget breaks them. Some compare the freshly loaded window with fixed tables of texts, ranges
 * and positions; the sex switch tests compare whole snapshots taken before and after, which also
 * catches changes nobody listed. The rest send clicks, keys and drags and check labels, focus
 * looks, window placement, cursors and accessible names.
 */
#include "ShellFixture.h"

#include "assessment/InputDoor.h"
#include "platform/look/Cursors.h"
#include "platform/Identity.h"
#include "platform/Twips.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <QScreen>

#include <cstdlib>
#include <map>

namespace {

using kelvora::controls::Slider;

TEST_F(ShellTest, StateAfterLoad) {
    EXPECT_EQ(form->windowTitle(),
              QStringLiteral("Quelt Kelvora - Расчет биологического возраста ") +
                  kelvora::platform::VersionString());

    const struct {
        const char* label;
        const char* text;
    } labels[] = {{"Label12", "25 лет"},
                  {"Label13", "65 кг"},
                  {"Label15", "110 / 80"},
                  {"Label7", "10 сек"},
                  {"Label5", "5 сек"}};
    for (const auto& l : labels) {
        EXPECT_EQ(text(l.label), QString::fromUtf8(l.text)) << l.label;
    }
    // The pressure sliders count in tens: Slider4 at 11 gives 110 and Slider5 at 8 gives 80, in
    // these properties as in Label15.
    EXPECT_EQ(form->property("SystolicMmHg").toInt(), 110);
    EXPECT_EQ(form->property("DiastolicMmHg").toInt(), 80);

    const struct {
        const char* slider;
        int min, max, value;
        // Only the body mass slider, Slider3, starts disabled: the form opens with Option1(0)
        // chosen, and Option1(1) is what enables it.
        bool enabled;
    } sliders[] = {{"Slider2", 5, 90, 25, true},  {"Slider3", 10, 200, 65, false},
                   {"Slider4", 4, 36, 11, true},  {"Slider5", 4, 24, 8, true},
                   {"Slider6", 5, 300, 10, true}, {"Slider7", 1, 300, 5, true}};
    for (const auto& s : sliders) {
        Slider* w = slider(s.slider);
        EXPECT_EQ(w->property("Min").toInt(), s.min) << s.slider;
        EXPECT_EQ(w->property("Max").toInt(), s.max) << s.slider;
        EXPECT_EQ(w->property("Value").toInt(), s.value) << s.slider;
        EXPECT_EQ(w->property("Enable").toBool(), s.enabled) << s.slider;
    }

    EXPECT_TRUE(find<QRadioButton>("Option1(0)")->isChecked());
    EXPECT_FALSE(find<QRadioButton>("Option1(1)")->isChecked());
    EXPECT_FALSE(find("Label13")->isEnabled());
    EXPECT_FALSE(find("Label2")->isEnabled());
    EXPECT_TRUE(find("Label6")->isEnabled());
    EXPECT_TRUE(find("Label7")->isEnabled());
    EXPECT_TRUE(find("Toolbar2Button1")->isEnabled());
    for (int i = 0; i < 27; ++i) {
        const QString name = QStringLiteral("Check1(%1)").arg(i);
        auto* box = find<QCheckBox>(name.toLatin1().constData());
        EXPECT_FALSE(box->isChecked()) << name.toStdString();
    }
    auto* health = find<QComboBox>("Combo1");
    EXPECT_EQ(health->count(), 4);
    EXPECT_EQ(health->currentIndex(), 1);
    EXPECT_EQ(health->currentText(), QStringLiteral("удовлетворительное"));
    EXPECT_FALSE(health->isEditable());
    EXPECT_FALSE(find("Toolbar1Button1")->isEnabled());
    EXPECT_FALSE(find("Toolbar1Button2")->isEnabled());
}

TEST_F(ShellTest, WindowIsFixedAtItsDesignedSize) {
    EXPECT_EQ(form->size(), QSize(728, 562));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(form->windowFlags() & Qt::WindowMinimizeButtonHint);
}

// Two stacked columns of 270-twip rows; the last statement is two rows high.
TEST_F(ShellTest, QuestionnaireStacksTwoColumns) {
    for (int i = 0; i < 27; ++i) {
        QWidget* box = find(QStringLiteral("Check1(%1)").arg(i).toLatin1().constData());
        // The first 14 boxes fill the left column and the other 13 the right one, where the row
        // count starts again: box 14 is row 0, box 26 is row 12.
        const int row = i < 14 ? i : i - 14;
        EXPECT_EQ(box->x(), i < 14 ? 7 : 362) << i;
        EXPECT_EQ(box->y(), 8 + 18 * row) << i;
        EXPECT_EQ(box->height(), i == 26 ? 36 : 18) << i;
    }
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. Both columns end level:
    // box 13 at 8 + 18 * 13 + 18 = 260, and box 26 at 8 + 18 * 12 + 36 = 260, its double height
    // making up for the missing row.
    EXPECT_EQ(find("Check1(13)")->geometry().bottom() + 1, 260); // 3900 twips
    EXPECT_EQ(find("Check1(26)")->geometry().bottom() + 1, 260);
}

// State of a window's named widgets at one moment, keyed by object name. Texts are held for labels
// only and values for sliders only, so two snapshots can be compared map by map.
struct Snapshot {
    std::map<QString, bool> enabled;
    std::map<QString, QString> texts;
    std::map<QString, int> values;
};

Snapshot snapshot(const QWidget* form) {
    Snapshot s;
    for (const QWidget* w : form->findChildren<QWidget*>()) {
        // Nameless widgets would all land on the same empty key and overwrite one another.
        if (w->objectName().isEmpty()) {
            continue;
        }
        s.enabled[w->objectName()] = w->isEnabled();
        if (auto* l = qobject_cast<const QLabel*>(w)) {
            s.texts[w->objectName()] = l->text();
        }
        if (auto* sl = qobject_cast<const Slider*>(w)) {
            // Replaces the isEnabled() entry just stored: for a slider its own Enable property is
            // the state compared.
            s.enabled[w->objectName()] = sl->Enable();
            s.values[w->objectName()] = sl->Value();
        }
    }
    return s;
}

// Gives the names whose enabled state differs, each with its new state. Both snapshots must come
// from the same set of widgets: at() throws for a name that is only in `after`, and a name that is
// only in `before` goes unnoticed.
std::map<QString, bool> changedEnabled(const Snapshot& before, const Snapshot& after) {
    std::map<QString, bool> changed;
    for (const auto& [name, on] : after.enabled) {
        if (before.enabled.at(name) != on) {
            changed[name] = on;
        }
    }
    return changed;
}

TEST_F(ShellTest, SexSwitchChangesExactlyTheSevenSettings) {
    const Snapshot male = snapshot(form.get());

    QTest::mouseClick(find("Option1(1)"), Qt::LeftButton);
    ASSERT_TRUE(find<QRadioButton>("Option1(1)")->isChecked());
    const Snapshot female = snapshot(form.get());
    const std::map<QString, bool> toFemale{
        {QStringLiteral("Slider6"), false},        {QStringLiteral("Label13"), true},
        {QStringLiteral("Label2"), true},          {QStringLiteral("Slider3"), true},
        {QStringLiteral("Label6"), false},         {QStringLiteral("Label7"), false},
        {QStringLiteral("Toolbar2Button1"), false}};
    // The whole map is compared, so an eighth widget changing fails the test just as a missing one
    // does.
    EXPECT_EQ(changedEnabled(male, female), toFemale);
    EXPECT_EQ(female.texts, male.texts);
    EXPECT_EQ(female.values, male.values);

    QTest::mouseClick(find("Option1(0)"), Qt::LeftButton);
    const Snapshot back = snapshot(form.get());
    // Switching back must restore the full loaded state, not only the seven settings.
    EXPECT_EQ(back.enabled, male.enabled);
    EXPECT_EQ(back.texts, male.texts);
    EXPECT_EQ(back.values, male.values);
}

// setChecked() emits toggled() but not clicked(), so this fails if the switch hangs on the mouse
// click alone.
TEST_F(ShellTest, SexSwitchRunsWhenSelectedFromCode) {
    find<QRadioButton>("Option1(1)")->setChecked(true);
    EXPECT_FALSE(slider("Slider6")->Enable());
    EXPECT_TRUE(slider("Slider3")->Enable());
    EXPECT_TRUE(find("Label13")->isEnabled());
}

TEST_F(ShellTest, ArrowKeysUpdateValueLabelsAtEveryStep) {
    // The rows run in order on one form and build on each other: Slider4 goes from 11 to 13 and
    // leaves the systolic value at 130, which the Slider5 row then expects in front of its 70 and
    // 60. The last row presses once more at the minimum, where the text must stay "1 сек".
    const struct {
        const char* slider;
        Qt::Key key;
        const char* label;
        std::vector<const char*> texts;
    } cases[] = {
        {"Slider2", Qt::Key_Left, "Label12", {"24 года", "23 года", "22 года", "21 год", "20 лет"}},
        {"Slider4", Qt::Key_Right, "Label15", {"120 / 80", "130 / 80"}},
        {"Slider5", Qt::Key_Left, "Label15", {"130 / 70", "130 / 60"}},
        {"Slider6", Qt::Key_Right, "Label7", {"11 сек", "12 сек"}},
        {"Slider7", Qt::Key_Left, "Label5", {"4 сек", "3 сек", "2 сек", "1 сек", "1 сек"}},
    };
    for (const auto& c : cases) {
        Slider* s = slider(c.slider);
        s->setFocus();
        for (const char* expected : c.texts) {
            QTest::keyClick(s, c.key);
            EXPECT_EQ(text(c.label), QString::fromUtf8(expected)) << c.slider;
        }
    }
    EXPECT_EQ(form->property("SystolicMmHg").toInt(), 130);
    EXPECT_EQ(form->property("DiastolicMmHg").toInt(), 60);
}

TEST_F(ShellTest, MouseDragUpdatesTheValueLabelAtEveryStep) {
    Slider* age = slider("Slider2");
    // The grip point: 135 twips into the thumb, whose top is 60 twips down.
    const QPoint grip(qRound(kelvora::platform::twipsToPx(age->thumbPosition() + 135)), 8);
    QTest::mousePress(age, Qt::LeftButton, {}, grip);
    QString last = text("Label12");
    int changes = 0;
    // Fifty moves of 4 px each. The label is checked against the slider's live value after every
    // move, so it may not lag until the release; at least 40 of the moves must change the text.
    for (int dx = 4; dx <= 200; dx += 4) {
        QTest::mouseMove(age, grip + QPoint(dx, 0));
        EXPECT_EQ(text("Label12"), kelvora::assessment::ageText(age->Value()));
        changes += text("Label12") != last ? 1 : 0;
        last = text("Label12");
    }
    QTest::mouseRelease(age, Qt::LeftButton, {}, grip + QPoint(200, 0));
    EXPECT_GT(age->Value(), 60);
    EXPECT_GE(changes, 40);
}

// The keyboard user's path: Tab walks onto each enabled slider in turn, and only the slider
// that holds the focus shows the focus look.
TEST_F(ShellTest, TabbingOntoASliderShowsTheFocusLookOnThatSliderOnly) {
    form->activateWindow();
    // Keyboard focus needs an active window; without it focusWidget() can be null and the key
    // presses below would have no target.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    find("Option1(0)")->setFocus(Qt::TabFocusReason);
    const char* names[] = {"Slider2", "Slider3", "Slider4", "Slider5", "Slider6", "Slider7"};
    QStringList visited;
    // Five of the six sliders can take the focus. The limit of 40 presses ends the loop if Tab
    // never reaches them all, and the comparison after it then shows which were visited.
    for (int i = 0; i < 40 && visited.size() < 5; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        for (const char* n : names) {
            Slider* s = slider(n);
            const bool focused = s == focus;
            const Slider::Look rest = s->Enable() ? Slider::Look::Normal : Slider::Look::Disabled;
            // Checked for all six sliders after each press, so a slider that keeps the focus look
            // after losing the focus is caught as well.
            EXPECT_EQ(s->look(), focused ? Slider::Look::Focus : rest)
                << n << " after " << i + 1 << " Tab presses";
            if (focused && !visited.contains(QLatin1String(n))) {
                visited << QLatin1String(n);
            }
        }
    }
    // The body mass slider is disabled for a man and is skipped.
    EXPECT_EQ(visited, QStringList({QStringLiteral("Slider2"), QStringLiteral("Slider4"),
                                    QStringLiteral("Slider5"), QStringLiteral("Slider6"),
                                    QStringLiteral("Slider7")}));
}

TEST_F(ShellTest, IsCentredOnItsScreenWhenFirstShown) {
    const QRect screen = form->screen()->availableGeometry();
    const QPoint centre = form->frameGeometry().center();
    // One pixel of slack, because the centre of a rectangle with an even side falls between two
    // pixels and is rounded.
    EXPECT_LE(std::abs(centre.x() - screen.center().x()), 1);
    EXPECT_LE(std::abs(centre.y() - screen.center().y()), 1);

    // Later shows keep the place the user left it at.
    form->hide();
    form->move(screen.topLeft() + QPoint(10, 20));
    // Read back rather than taken from the requested point, since the window system may place the
    // window a little differently.
    const QPoint moved = form->pos();
    form->show();
    EXPECT_EQ(form->pos(), moved);
}

TEST_F(ShellTest, HandCursorOverValueLabelsAndLinks) {
    const QCursor hand = kelvora::platform::handCursor();
    for (const char* name : {"Label12", "Label13", "Label15", "Label7", "Label5", "Mail(0)"}) {
        QWidget* w = find(name);
        // BitmapCursor is the shape of any cursor made from a picture, so the hot spot and the
        // image have to be compared too.
        EXPECT_EQ(w->cursor().shape(), Qt::BitmapCursor) << name;
        EXPECT_EQ(w->cursor().hotSpot(), hand.hotSpot()) << name;
        EXPECT_EQ(w->cursor().pixmap().toImage(), hand.pixmap().toImage()) << name;
    }
    // Captions and plain buttons keep the arrow.
    for (const char* name : {"Label3", "Command1"}) {
        EXPECT_EQ(find(name)->cursor().shape(), Qt::ArrowCursor) << name;
    }
}

TEST_F(ShellTest, InputsCarryAccessibleNamesThatSayWhatTheySet) {
    const struct {
        const char* control;
        const char* name;
    } cases[] = {{"Slider2", "Возраст"},
                 {"Slider3", "Масса тела"},
                 {"Slider4", "Систолическое давление"},
                 {"Slider5", "Диастолическое давление"},
                 {"Slider6", "Задержка дыхания"},
                 {"Slider7", "Равновесие на одной ноге"},
                 {"Combo1", "Состояние своего здоровья оцениваю как"}};
    for (const auto& c : cases) {
        // A slider has no text of its own, so the accessible name is what a screen reader can
        // announce for it.
        EXPECT_EQ(find(c.control)->accessibleName(), QString::fromUtf8(c.name)) << c.control;
    }
}

} // namespace
