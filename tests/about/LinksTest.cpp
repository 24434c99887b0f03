/*
 * Drives the link labels of two windows with simulated mouse, keyboard and accessibility input and
 * checks their colour, underline and what they open. Each test gets a fresh window from its
 * fixture, which looks up the labels by object name and makes sure that one chosen point is bare
 * background. The main window's link opens a modal About window, so the steps to run inside it are
 * handed over before the press that opens it. The About window's own links open addresses, which a
 * catcher declared before the press collects for the checks.
 */
#include "AboutFixture.h"
#include "support/TestKit.h"

#include "about/BannerSurface.h"
#include "about/FormAbout.h"
#include "about/LinkLabel.h"
#include "shell/Form1.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

using kelvora::about::BannerSurface;
using kelvora::about::FormAbout;
using kelvora::about::Links;

const QColor kBlue = Links::restColour();
const QColor kRed = Links::hoverColour();

QPoint middle(const QWidget* w) {
    return w->rect().center();
}

// Moves the mouse (no button down) to a point of a widget, through the window system. It
// arrives from the pixel to the left, which is on the same widget: a move to where the
// mouse already is (the place a previous test left it) would not be reported at all.
void moveTo(QWidget* w, QPoint at) {
    // The x of `at` has to be at least 1 here; with 0 this first move would aim at x = -1, outside
    // the widget.
    QTest::mouseMove(w, at - QPoint(1, 0));
    QTest::mouseMove(w, at);
}

class MainLinkTest : public AboutTest {
protected:
    void SetUp() override {
        form = std::make_unique<kelvora::shell::Form1>();
        form->show();
        link = form->findChild<QLabel*>(QStringLiteral("Mail(0)"));
        ASSERT_NE(link, nullptr);
        // A point of the window's own background, between the header line and the groups.
        background = QPoint(300, 53);
        // childAt gives null only where no visible child lies, so moves to this point reach the
        // form itself.
        ASSERT_EQ(form->childAt(background), nullptr);
    }

    QWidget* find(const char* name) const {
        return form->findChild<QWidget*>(QString::fromLatin1(name));
    }

    // The places whose mouse moves return the About link to blue.
    std::vector<std::pair<QWidget*, QPoint>> resetters() const {
        QWidget* panel = find("Picture6");
        QWidget* banner = find("Picture5");
        return {{panel, QPoint(10, 10)}, {banner, QPoint(100, 30)}, {form.get(), background}};
    }

    std::unique_ptr<kelvora::shell::Form1> form;
    QLabel* link = nullptr;
    QPoint background;
};

TEST_F(MainLinkTest, HoverTurnsRedAndTheHeaderAndBackgroundTurnItBlue) {
    EXPECT_EQ(link->text(), QStringLiteral("О программе"));
    EXPECT_EQ(textColour(link), kBlue);
    EXPECT_TRUE(underlined(link));
    EXPECT_FALSE(link->toolTip().isEmpty());
    EXPECT_EQ(link->cursor().shape(), Qt::BitmapCursor);

    // Each round hovers the link again first, so the blue seen at its end is the work of that one
    // place.
    for (auto [place, at] : resetters()) {
        moveTo(link, middle(link));
        EXPECT_EQ(textColour(link), kRed);
        EXPECT_TRUE(underlined(link));
        moveTo(place, at);
        EXPECT_EQ(textColour(link), kBlue) << place->objectName().toStdString();
        EXPECT_TRUE(underlined(link));
    }

    // Other parts of the window leave the link as it is.
    moveTo(link, middle(link));
    // The link is hovered once, ahead of the loop: red has to survive all three moves, which shows
    // that merely leaving the link does not turn it blue.
    for (const char* other : {"Frame1", "Label3", "Command1"}) {
        moveTo(find(other), QPoint(5, 5));
        EXPECT_EQ(textColour(link), kRed) << other;
    }
}

// Runs `whileOpen` on the About window once it is up, then closes it with Escape. The wait
// goes with `window`, so it never outlives the test.
void onAboutWindow(QWidget* window, std::function<void(FormAbout*)> whileOpen) {
    // `whileOpen` is copied into the wait, which acts after this function has returned; whatever
    // it captured by reference still has to be alive then.
    kelvora::test::onNextModal(window, [whileOpen](QWidget* modal) {
        auto* about = qobject_cast<FormAbout*>(modal);
        ASSERT_NE(about, nullptr) << "the modal window is not the About window";
        whileOpen(about);
        QTest::keyClick(about, Qt::Key_Escape);
    });
}

TEST_F(MainLinkTest, AnyButtonOpensTheAboutWindowWhichLeavesTheLinkPressed) {
    // Looked up before any press, because the About window is a child of the form and has a
    // Picture5 of its own that a later recursive search could meet.
    auto* mainBanner = form->findChild<BannerSurface*>(QStringLiteral("Picture5"));
    const Qt::MouseButton buttons[] = {Qt::RightButton, Qt::LeftButton, Qt::MiddleButton};
    int opened = 0;
    for (Qt::MouseButton button : buttons) {
        // Capturing locals by reference works because mousePress below returns only after the
        // modal window has closed. `opened` proves that these checks ran; without it a press that
        // opened nothing could pass unnoticed.
        onAboutWindow(form.get(), [&](FormAbout* about) {
            ++opened;
            EXPECT_TRUE(about->isVisible());
            EXPECT_EQ(about->parentWidget(), form.get());
            EXPECT_EQ(about->windowTitle(), QStringLiteral("О программе \"Quelt Kelvora\""));
            EXPECT_EQ(textColour(link), Links::pressedColour());
            // Both banners run once their windows are on the screen, each on its own timer
            // and offset.
            EXPECT_TRUE(QTest::qWaitForWindowExposed(about, 30000));
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    return mainBanner->Timer1()->isActive() &&
                           about->banner()->Timer1()->isActive();
                },
                30000));
            EXPECT_NE(mainBanner->Timer1(), about->banner()->Timer1());
            // From here to the comparison no events are handled, so the main banner's timer cannot
            // fire in between. A changed main offset could only come from the direct tick of the
            // About banner, that is, from shared state.
            const float mainOffset = mainBanner->sweepOffset();
            const float aboutOffset = about->banner()->sweepOffset();
            about->banner()->Timer1_Timer();
            EXPECT_NE(about->banner()->sweepOffset(), aboutOffset);
            EXPECT_FLOAT_EQ(mainBanner->sweepOffset(), mainOffset);
            // The button comes up while the About window has the mouse.
            QTest::mouseRelease(about, button, {}, QPoint(5, 5));
        });
        QTest::mousePress(link, button, {}, middle(link));
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(textColour(link), Links::pressedColour());
    }
    EXPECT_EQ(opened, 3);
}

TEST_F(MainLinkTest, PressedLookLastsUntilTheNextMoveOverTheHeaderOrBackground) {
    for (auto [place, at] : resetters()) {
        onAboutWindow(form.get(), [](FormAbout*) {});
        // The release comes after the window has closed and leaves the pressed colour as it is,
        // whereas a release over a link of the About window returns that link to rest.
        QTest::mousePress(link, Qt::LeftButton, {}, middle(link));
        QTest::mouseRelease(link, Qt::LeftButton, {}, middle(link));
        ASSERT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(textColour(link), Links::pressedColour());
        moveTo(place, at);
        EXPECT_EQ(textColour(link), kBlue) << place->objectName().toStdString();
        moveTo(link, middle(link));
        EXPECT_EQ(textColour(link), kRed) << place->objectName().toStdString();
    }
}

TEST_F(MainLinkTest, KeyboardReachesAndOpensTheLink) {
    EXPECT_NE(link->focusPolicy() & Qt::TabFocus, 0);
    link->setFocus();
    int opened = 0;
    onAboutWindow(form.get(), [&](FormAbout*) { ++opened; });
    QTest::keyClick(link, Qt::Key_Space);
    EXPECT_EQ(opened, 1);
}

class AboutLinksTest : public AboutTest {
protected:
    void SetUp() override {
        about = std::make_unique<FormAbout>(pictures);
        about->show();
        // QApplication::focusWidget() is null while no window of the program is active, and the
        // keyboard test sends its Tab there.
        about->activateWindow();
        QApplication::processEvents();
        // Mail(1) holds the web address and Mail(0) the mail one, as the schemes in the keyboard
        // test show.
        site = about->findChild<QLabel*>(QStringLiteral("Mail(1)"));
        mail = about->findChild<QLabel*>(QStringLiteral("Mail(0)"));
        ASSERT_NE(site, nullptr);
        ASSERT_NE(mail, nullptr);
        background = QPoint(300, 100);
        ASSERT_EQ(about->childAt(background), nullptr);
    }

    QWidget* find(const char* name) const {
        return about->findChild<QWidget*>(QString::fromLatin1(name));
    }

    // Declared ahead of `about`, so it is filled before SetUp builds the window and destroyed
    // after it.
    kelvora::about::BannerPictures pictures = mainWindowPictures();
    std::unique_ptr<FormAbout> about;
    QLabel* site = nullptr;
    QLabel* mail = nullptr;
    QPoint background;
};

TEST_F(AboutLinksTest, OnlyTheLinkUnderTheMouseIsRedAndUnderlined) {
    for (QLabel* l : {site, mail}) {
        EXPECT_EQ(textColour(l), kBlue);
        EXPECT_TRUE(underlined(l)); // as the window opens
    }
    // The first hover takes away the underline the other link had at opening; after that it
    // follows the mouse, unlike the main window's link, which stays underlined.
    moveTo(mail, middle(mail));
    EXPECT_EQ(textColour(mail), kRed);
    EXPECT_TRUE(underlined(mail));
    EXPECT_FALSE(underlined(site));

    moveTo(site, middle(site));
    EXPECT_EQ(textColour(site), kRed);
    EXPECT_TRUE(underlined(site));
    EXPECT_EQ(textColour(mail), kBlue);
    EXPECT_FALSE(underlined(mail));
}

TEST_F(AboutLinksTest, OnlyTheBackgroundResetsTheLinks) {
    for (const char* other : {"Label11", "Label6", "Picture5", "Command2"}) {
        moveTo(site, middle(site));
        moveTo(find(other), QPoint(3, 3));
        EXPECT_EQ(textColour(site), kRed) << other;
        EXPECT_TRUE(underlined(site)) << other;
    }
    // Rest after a reset differs from the look at opening: blue in both, but no longer underlined.
    moveTo(about.get(), background);
    for (QLabel* l : {site, mail}) {
        EXPECT_EQ(textColour(l), kBlue);
        EXPECT_FALSE(underlined(l));
    }
}

TEST_F(AboutLinksTest, PressOpensTheTooltipAddressAtOnceWithAnyButton) {
    const struct {
        const char* link;
        Qt::MouseButton button;
    } cases[] = {
        {"Mail(1)", Qt::RightButton}, {"Mail(0)", Qt::LeftButton}, {"Mail(0)", Qt::MiddleButton}};
    for (const auto& c : cases) {
        // A catcher per case makes the count of 1 stand for this press alone.
        UrlCatcher catcher;
        auto* link = about->findChild<QLabel*>(QString::fromLatin1(c.link));
        QTest::mousePress(link, c.button, {}, middle(link));
        ASSERT_EQ(catcher.opened.size(), 1u) << c.link;
        EXPECT_EQ(catcher.opened[0], QUrl(link->toolTip())) << c.link;
        EXPECT_EQ(textColour(link), Links::pressedColour());
        // Released elsewhere: nothing more is opened.
        QTest::mouseRelease(about.get(), c.button, {}, background);
        EXPECT_EQ(catcher.opened.size(), 1u);
    }
}

TEST_F(AboutLinksTest, ADoubleClickOpensOnce) {
    for (QLabel* link : {site, mail}) {
        UrlCatcher catcher;
        // A double click brings a second press soon after the first, and that one must not open
        // the address again.
        QTest::mouseDClick(link, Qt::LeftButton, {}, middle(link));
        EXPECT_EQ(catcher.opened.size(), 1u) << link->objectName().toStdString();
    }
}

TEST_F(AboutLinksTest, ReleaseOverTheLinkReturnsAllToRest) {
    UrlCatcher catcher;
    QTest::mousePress(site, Qt::LeftButton, {}, middle(site));
    QTest::mouseRelease(site, Qt::LeftButton, {}, middle(site));
    for (QLabel* l : {site, mail}) {
        EXPECT_EQ(textColour(l), kBlue);
        EXPECT_FALSE(underlined(l));
    }
}

TEST_F(AboutLinksTest, KeyboardOpensTheFocusedLink) {
    UrlCatcher catcher;
    site->setFocus();
    QTest::keyClick(site, Qt::Key_Return);
    // Tab goes to whatever has the focus, so the check after it covers the tab order from site to
    // mail.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), mail);
    QTest::keyClick(mail, Qt::Key_Space);
    ASSERT_EQ(catcher.opened.size(), 2u);
    EXPECT_EQ(catcher.opened[0].scheme(), QStringLiteral("http"));
    EXPECT_EQ(catcher.opened[1].scheme(), QStringLiteral("mailto"));
}

TEST_F(AboutLinksTest, ScreenReadersSeeLinksTheyCanPress) {
    UrlCatcher catcher;
    for (QLabel* l : {site, mail}) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(l);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->role(), QAccessible::Link);
        EXPECT_EQ(a->text(QAccessible::Name), l->text());
        ASSERT_NE(a->actionInterface(), nullptr);
        // The press action takes the place of mouse and key here and has to open the same address
        // from the tooltip.
        a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }
    ASSERT_EQ(catcher.opened.size(), 2u);
    EXPECT_EQ(catcher.opened[0], QUrl(site->toolTip()));
    EXPECT_EQ(catcher.opened[1], QUrl(mail->toolTip()));
}

} // namespace
