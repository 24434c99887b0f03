/*
 * Checks the About window as the user meets it: its texts and layout, its fixed modal frame, the
 * ways to close it, the banner timer's lifetime and the wrapping of a long company name. The
 * fixture shows a fresh window before each of its tests, and controls are looked up by object
 * name. The last test needs no window; it checks how mail and site addresses are encoded and
 * turned back into readable text.
 */
#include "AboutFixture.h"
#include "support/TestKit.h"

#include "about/BannerSurface.h"
#include "about/FormAbout.h"
#include "platform/Identity.h"

#include <QAccessible>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

using kelvora::about::FormAbout;

// Inherits the suite set-up that installs the visual styles, so they are in place before the first
// window is built.
class FormAboutTest : public AboutTest {
protected:
    void SetUp() override {
        about = std::make_unique<FormAbout>(pictures);
        show();
    }

    // Shows the window as the active one, so it has the keyboard focus.
    void show() {
        about->show();
        about->activateWindow();
        // Delivers the pending show and activation events; without this the focus checks could run
        // before the window has the focus.
        QApplication::processEvents();
    }

    // Looks below the current window, so a pointer obtained here dangles once `about` is replaced
    // or reset.
    template <typename W = QWidget> W* find(const char* name) const {
        return kelvora::test::child<W>(about.get(), name);
    }
    QString text(const char* name) const { return find<QLabel>(name)->text(); }

    // Declared before the window so that it is destroyed after it: members go in reverse order,
    // and the pictures outlast the window they are lent to.
    kelvora::about::BannerPictures pictures = mainWindowPictures();
    std::unique_ptr<FormAbout> about;
};

TEST_F(FormAboutTest, ShowsTheRowsOfTheWindow) {
    EXPECT_EQ(about->windowTitle(), QStringLiteral("О программе \"Quelt Kelvora\""));
    EXPECT_EQ(text("Label3"), kelvora::platform::VersionString());
    EXPECT_EQ(text("Label5"), kelvora::platform::CompanyName());
    const struct {
        const char* label;
        const char* text;
        bool bold;
    } rows[] = {
        {"Label2", "Версия:", true},
        {"Label4", "Автор:", true},
        {"Label1", "Определение биологического возраста производится по методу Войтенко.", false},
        {"Label11", "Cайт:", true},
        {"Label12", "E-mail:", true},
        {"Label3", nullptr, true},
        {"Label5", nullptr, false},
    };
    for (const auto& r : rows) {
        auto* l = find<QLabel>(r.label);
        // A null text marks the rows whose wording was compared with the platform values above;
        // for them the loop checks the font and the fit.
        if (r.text != nullptr) {
            EXPECT_EQ(l->text(), QString::fromUtf8(r.text)) << r.label;
        }
        EXPECT_EQ(l->font().bold(), r.bold) << r.label;
        // Every single-line text fits its box.
        if (!l->wordWrap()) {
            EXPECT_LE(l->sizeHint().width(), l->width()) << r.label;
        }
    }
    // pixelSize() is -1 for a font set in points, so this strict comparison would also fail if
    // both labels were sized that way.
    EXPECT_LT(find<QLabel>("Label1")->font().pixelSize(),
              find<QLabel>("Label2")->font().pixelSize());
    // The site caption's first letter is Latin; a screen reader reads the proper word.
    EXPECT_EQ(text("Label11").at(0), QLatin1Char('C'));
    EXPECT_EQ(find("Label11")->accessibleName(), QStringLiteral("Сайт"));

    EXPECT_EQ(text("Mail(1)"), kelvora::platform::WebSiteHost());
    EXPECT_EQ(text("Mail(0)"), kelvora::platform::MailAddress());
    for (const char* link : {"Mail(0)", "Mail(1)"}) {
        auto* l = find<QLabel>(link);
        // A size hint wider than the label would mean a clipped address, and the next check keeps
        // the label's box clear of the button.
        EXPECT_LE(l->sizeHint().width(), l->width()) << link;
        EXPECT_LT(l->geometry().right(), find("Command2")->x()) << link;
    }
    EXPECT_EQ(find("Mail(1)")->toolTip(), kelvora::platform::WebSiteAddress());
    EXPECT_EQ(find("Mail(0)")->toolTip(),
              QStringLiteral("mailto:%1<%2>")
                  .arg(kelvora::platform::MailDisplayName(), kelvora::platform::MailAddress()));

    auto* ok = find<QPushButton>("Command2");
    EXPECT_EQ(ok->text(), QStringLiteral("Ok"));
    EXPECT_TRUE(ok->isFlat());
    EXPECT_EQ(QApplication::focusWidget(), ok);

    // Inside the window, except the banner which runs past its right edge.
    for (QWidget* w : about->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w->objectName() != QStringLiteral("Picture5") && w->objectName() != "Label6" &&
            w->objectName() != "Panel3d3") {
            EXPECT_TRUE(about->rect().contains(w->geometry())) << w->objectName().toStdString();
        }
    }
}

TEST_F(FormAboutTest, IsAFixedModalDialogCentredOnTheScreen) {
    EXPECT_TRUE(about->isModal());
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(about->minimumSize(), about->maximumSize());
    EXPECT_EQ(about->width(), 352);
    EXPECT_FALSE(about->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(about->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(about->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(about->windowType(), Qt::Dialog);
    const QPoint centre = about->frameGeometry().center();
    const QPoint screen = about->screen()->availableGeometry().center();
    // Centres are whole pixels, so odd and even sizes can differ by rounding. Manhattan length
    // adds both axes: one pixel off across and one down gives 2, which still passes.
    EXPECT_LE((centre - screen).manhattanLength(), 2);
}

TEST_F(FormAboutTest, EscapeClosesFromEveryControlAndOkCloses) {
    for (const char* focus : {"Mail(1)", "Mail(0)", "Command2"}) {
        // Escape closed the previous window, so each control gets a new one.
        about = std::make_unique<FormAbout>(pictures);
        show();
        find(focus)->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), find(focus));
        // Sent to the focused control and not to the dialog, so a control that swallowed Escape
        // would fail the test.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_FALSE(about->isVisible()) << focus;
    }
    about = std::make_unique<FormAbout>(pictures);
    show();
    // An ordinary key must leave the window open, which shows that it is not closed by just any
    // key press.
    QTest::keyClick(about.get(), Qt::Key_A);
    EXPECT_TRUE(about->isVisible());
    QTest::mouseClick(find("Command2"), Qt::LeftButton);
    EXPECT_FALSE(about->isVisible());
    // Ok gives the same result as a cancelled dialog, so a caller cannot tell from the result
    // which way the window was closed.
    EXPECT_EQ(about->result(), QDialog::Rejected);
}

TEST_F(FormAboutTest, BannerStopsWithTheWindow) {
    QTimer* timer = about->banner()->Timer1();
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 100);
    // QPointer turns null when its object is deleted, so the timer can be checked after the window
    // is gone without touching freed memory.
    QPointer<QTimer> alive(timer);
    about.reset();
    EXPECT_TRUE(alive.isNull());
}

// A long company name wraps onto the second line of its box, which holds both lines.
TEST_F(FormAboutTest, LongCompanyNameWrapsOntoTwoLines) {
    auto* company = find<QLabel>("Label5");
    company->setText(
        QStringLiteral("Общество с ограниченной ответственностью «Quelt Programming»"));
    const int lineHeight = company->fontMetrics().height();
    // The height the text takes when wrapped at the label's present width. More than one line
    // height proves that it wraps; no more than the label's height proves that nothing is cut off.
    const int needed = company->heightForWidth(company->width());
    EXPECT_TRUE(company->wordWrap());
    EXPECT_GT(needed, lineHeight);
    EXPECT_LE(needed, company->height());
    // The two lines end above the separator under the row.
    EXPECT_LE(company->y() + needed, find("Panel3d2")->y());
}

// Covers a plain name, one with a space, a Cyrillic one and an empty one. The angle brackets
// become %3C and %3E, the space %20, and each Cyrillic letter the two bytes of its UTF-8 form, so
// "К" gives %D0%9A, while the @ stays as it is.
TEST(MailTargetTest, DisplayNameAndAddressAreEncoded) {
    const struct {
        const char* name;
        const char* encoded;
    } cases[] = {
        {"Quelt", "mailto:Quelt%3Cinfo@quelt.example%3E"},
        {"Quelt Programming", "mailto:Quelt%20Programming%3Cinfo@quelt.example%3E"},
        {"Квелт", "mailto:%D0%9A%D0%B2%D0%B5%D0%BB%D1%82%3Cinfo@quelt.example%3E"},
        {"", "mailto:%3Cinfo@quelt.example%3E"},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        const QUrl target = kelvora::about::mailTarget(name, QStringLiteral("info@quelt.example"));
        EXPECT_EQ(target.toEncoded(), QByteArray(c.encoded)) << c.name;
        // The readable form must show the name and brackets unescaped, and parsing it again must
        // give an equal URL, so the text on display still stands for the same target.
        const QString shown = kelvora::about::addressText(target);
        EXPECT_EQ(shown, QStringLiteral("mailto:%1<info@quelt.example>").arg(name));
        EXPECT_EQ(QUrl(shown), target) << c.name;
    }
    const QUrl site = kelvora::about::webSiteTarget(QStringLiteral("http://www.quelt.example/"));
    EXPECT_EQ(kelvora::about::addressText(site), QStringLiteral("http://www.quelt.example/"));
}

} // namespace
