/*
 * Measures whether the captions of the main window and the result window fit the room their
 * widgets give them. clipping() sets one widget's text, measured in that widget's own font,
 * against the space it has and describes the shortfall. expectEveryCaptionFits() applies it to the
 * labels and buttons below a window and carries on after a misfit, so one run reports them
 * together. The tests look at both windows with their initial texts and then with the widest
 * values, since a longer text has to be measured afresh.
 */
#include "ShellFixture.h"

#include "assessment/ResultForm.h"
#include "controls/WrapCheckBox.h"

#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>

namespace {

using kelvora::controls::Slider;
using kelvora::controls::WrapCheckBox;

// Why a caption does not fit its box, or an empty string when it fits.
std::string clipping(const QWidget* w) {
    const QFontMetrics fm(w->font());
    const auto report = [&](const QString& text, int need, int have, const char* what) {
        return QStringLiteral("%1 \"%2\": %3 needs %4 px, has %5")
            .arg(w->objectName(), text, QString::fromLatin1(what))
            .arg(need)
            .arg(have)
            .toStdString();
    };
    const int lineHeight = fm.ascent() + fm.descent();

    if (auto* l = qobject_cast<const QLabel*>(w)) {
        if (l->text().isEmpty()) {
            return {};
        }
        const QRect box = l->contentsRect();
        if (l->wordWrap()) {
            // The 10000 px height lets the text wrap down as far as it needs: only the width
            // limits it, so the used height can come out larger than the box.
            const QRect used =
                fm.boundingRect(QRect(0, 0, box.width(), 10000), Qt::TextWordWrap, l->text());
            if (used.height() > box.height()) {
                return report(l->text(), used.height(), box.height(), "height");
            }
            return {};
        }
        if (fm.horizontalAdvance(l->text()) > box.width()) {
            return report(l->text(), fm.horizontalAdvance(l->text()), box.width(), "width");
        }
        if (lineHeight > box.height()) {
            return report(l->text(), lineHeight, box.height(), "height");
        }
        return {};
    }
    // Has to stand before the QAbstractButton branch, which would measure a wrapping caption as a
    // single line.
    if (auto* c = qobject_cast<const WrapCheckBox*>(w)) {
        const QRect box = c->textRect();
        const QRect used =
            fm.boundingRect(QRect(0, 0, box.width(), 10000), Qt::TextWordWrap, c->text());
        if (used.height() > box.height()) {
            return report(c->text(), used.height(), box.height(), "height");
        }
        // Wrapping breaks only between words, so a word wider than the box sticks out sideways
        // even when the height fits. Each word is therefore measured alone.
        for (const QString& word : c->text().split(QLatin1Char(' '))) {
            if (fm.horizontalAdvance(word) > box.width()) {
                return report(word, fm.horizontalAdvance(word), box.width(), "word width");
            }
        }
        return {};
    }
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) {
        if (b->text().isEmpty()) {
            return {};
        }
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        int room = b->width();
        // Radio buttons and check boxes share their width with the indicator, so the style is
        // asked for what is left to the text. Push buttons lose the style's margin on both sides,
        // and other buttons count their full width.
        if (qobject_cast<const QRadioButton*>(b) || qobject_cast<const QCheckBox*>(b)) {
            const QStyle::SubElement element = qobject_cast<const QRadioButton*>(b)
                                                   ? QStyle::SE_RadioButtonContents
                                                   : QStyle::SE_CheckBoxContents;
            room = b->style()->subElementRect(element, &opt, b).width();
        } else if (qobject_cast<const QPushButton*>(b)) {
            room -= 2 * b->style()->pixelMetric(QStyle::PM_ButtonMargin, &opt, b);
        }
        if (fm.horizontalAdvance(b->text()) > room) {
            return report(b->text(), fm.horizontalAdvance(b->text()), room, "width");
        }
        if (lineHeight > b->height()) {
            return report(b->text(), lineHeight, b->height(), "height");
        }
    }
    return {};
}

void expectEveryCaptionFits(const QWidget* window) {
    int checked = 0;
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        if (qobject_cast<const QLabel*>(w) || qobject_cast<const QAbstractButton*>(w)) {
            ++checked;
            const std::string why = clipping(w);
            EXPECT_TRUE(why.empty()) << why;
        }
    }
    // Without this, a window in which no label or button was found would pass with nothing
    // measured.
    EXPECT_GT(checked, 0);
}

TEST_F(ShellTest, EveryCaptionOfTheMainWindowFits) {
    expectEveryCaptionFits(form.get());
}

// The widest texts the value labels can show.
TEST_F(ShellTest, WidestValueTextsFit) {
    using kelvora::assessment::Input;
    kelvora::assessment::InputDoor& door = form->door();
    door.write(Input::Age, 90);
    door.write(Input::BodyMass, 200);
    door.write(Input::Systolic, 36);
    door.write(Input::Diastolic, 24);
    door.write(Input::BreathHold, 300);
    door.write(Input::Balance, 300);
    // The pressures are written in tens of mmHg, so 36 and 24 read as 360 / 240. The test stops
    // here if the writes did not reach the label, as the measurements below would then be of
    // narrower texts.
    ASSERT_EQ(text("Label15"), QStringLiteral("360 / 240"));
    for (const char* name : {"Label12", "Label13", "Label15", "Label7", "Label5"}) {
        const std::string why = clipping(find(name));
        EXPECT_TRUE(why.empty()) << why;
    }
}

TEST_F(ShellTest, EveryCaptionOfTheResultWindowFits) {
    std::unique_ptr<kelvora::assessment::ResultForm> result = form->inputs().prepareResult();
    result->show();
    expectEveryCaptionFits(result.get());

    // The widest ages the main window's inputs can produce.
    result->setBiologicalAge(kelvora::assessment::ageText(-125));
    result->setDueAge(kelvora::assessment::ageText(75));
    result->setCalendarAge(kelvora::assessment::ageText(90));
    expectEveryCaptionFits(result.get());
    // The biological age is tried at both extremes, -125 with its minus sign and 202, and the
    // captions are measured after each, because the second text takes the place of the first.
    result->setBiologicalAge(kelvora::assessment::ageText(202));
    expectEveryCaptionFits(result.get());
}

} // namespace
