// The journal window on a real X server of a given size (run_under_xvfb.sh with
// KELVORA_XVFB_SCREEN), at the scale QT_SCALE_FACTOR sets, under a window manager
// (run_with_window_manager.sh) that frames it: it opens within the screen's free area, over
// the window it is opened from, and at its smallest every caption it shows is whole.
//
// Every wait polls up to a generous deadline, so a busy machine only makes it slower.
#include "JournalWindowFixture.h"

#include "platform/Twips.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QScreen>
#include <QToolBar>

#include <cstdio>

using namespace journal_window_test;

namespace {

constexpr int kDeadlineMs = 30000;

bool managed() {
    return qEnvironmentVariableIsSet("KELVORA_TEST_WINDOW_MANAGER");
}

// Waits until the window is on the screen and, when `framed` under a window manager, framed
// by it.
bool onScreen(QWidget* window, bool framed = true) {
    if (!QTest::qWaitForWindowExposed(window, kDeadlineMs)) {
        return false;
    }
    return !framed || !managed() ||
           QTest::qWaitFor(
               [window] { return window->frameGeometry().size() != window->geometry().size(); },
               kDeadlineMs);
}

QString text(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Every caption the window shows, whole: each menu of the menu bar in it, each toolbar
// button at its full width, and each label, button and list inside its parent at the size it
// asks for.
void expectEveryCaptionWhole(JournalWindow* w) {
    auto* menuBar = kelvora::test::child<QMenuBar>(w, "MenuBar1");
    for (QAction* title : menuBar->actions()) {
        const QRect at = menuBar->actionGeometry(title);
        EXPECT_TRUE(!at.isEmpty() && menuBar->rect().contains(at))
            << title->text().toStdString() << " at " << text(at).toStdString();
    }
    auto* toolBar = kelvora::test::child<QToolBar>(w, "Toolbar1");
    for (QAction* a : toolBar->actions()) {
        if (a->isVisible()) {
            QWidget* button = toolBar->widgetForAction(a);
            EXPECT_TRUE(button->isVisible()) << a->text().toStdString();
            EXPECT_GE(button->width(), button->sizeHint().width()) << a->text().toStdString();
            EXPECT_TRUE(toolBar->rect().contains(button->geometry())) << a->text().toStdString();
        }
    }
    int checked = 0;
    for (QWidget* child : w->findChildren<QWidget*>()) {
        if (!child->isVisibleTo(w) || child->window() != w) {
            continue;
        }
        const auto* label = qobject_cast<QLabel*>(child);
        const bool caption = (label && !label->wordWrap() && !label->text().isEmpty()) ||
                             qobject_cast<QAbstractButton*>(child);
        const bool list = qobject_cast<QComboBox*>(child);
        if (!caption && !list) {
            continue;
        }
        ++checked;
        const QSize wanted = list ? child->minimumSizeHint() : child->sizeHint();
        EXPECT_GE(child->width(), wanted.width()) << child->objectName().toStdString();
        EXPECT_GE(child->height(), std::min(wanted.height(), child->maximumHeight()))
            << child->objectName().toStdString();
        EXPECT_TRUE(child->parentWidget()->rect().contains(child->geometry()))
            << child->objectName().toStdString() << " at " << text(child->geometry()).toStdString();
    }
    EXPECT_GE(checked, 6); // the person's caption and list, the panel's, the toolbar's three
    // The chart's legend, drawn whole across its width.
    EXPECT_GE(w->findChild<kelvora::journal::TrendChart*>()->width(),
              w->findChild<kelvora::journal::TrendChart*>()->minimumSizeHint().width());
}

class JournalOnScreen : public JournalWindowTest {};

} // namespace

// Opened over the result window, the journal takes the size it was made for or, on a smaller
// screen or at a larger scale, the screen's free area, its frame included; its smallest size
// fits there too.
TEST_F(JournalOnScreen, TheWindowOpensWithinTheScreen) {
    store({entryFor(QStringLiteral("Анна"), utc(2026, 1, 5), 40),
           entryFor(QStringLiteral("Анна"), utc(2026, 3, 5), 41)});
    QWidget over;
    over.setWindowTitle(QStringLiteral("Результаты"));
    over.resize(400, 300);
    over.show();
    ASSERT_TRUE(onScreen(&over));
    JournalWindow w(&over, QStringLiteral("Анна"),
                    entryFor(QStringLiteral("Анна"), utc(2026, 7, 1), 43), path());
    w.show();
    ASSERT_TRUE(onScreen(&w));
    const QRect free = w.screen()->availableGeometry();
    const QSize frame = w.frameGeometry().size() - w.geometry().size();
    std::printf("screen %s (free %s) at scale %s: the window %s, framed %s, smallest %dx%d\n",
                qPrintable(text(w.screen()->geometry())), qPrintable(text(free)),
                qgetenv("QT_SCALE_FACTOR").constData(), qPrintable(text(w.geometry())),
                qPrintable(text(w.frameGeometry())), w.minimumWidth(), w.minimumHeight());
    // Framed, it is no larger than the free area, and all of it is there. (twm puts the
    // window where Qt asks for its frame to go, so at the screen's corner its border of a
    // pixel or two lies beyond the edge.)
    EXPECT_LE(w.frameGeometry().width(), free.width());
    EXPECT_LE(w.frameGeometry().height(), free.height());
    EXPECT_TRUE(free.contains(w.geometry()))
        << text(w.geometry()).toStdString() << " beyond " << text(free).toStdString();
    EXPECT_LE(w.minimumWidth() + frame.width(), free.width());
    EXPECT_LE(w.minimumHeight() + frame.height(), free.height());
    // As designed where there is room for it.
    const QSize designed = kelvora::platform::twipsRect(0, 0, 18000, 10200).size();
    if (free.width() >= designed.width() + frame.width() + 20) {
        EXPECT_EQ(w.width(), designed.width());
    }
}

// At its smallest, with a journal as usual and with one it cannot read (its message and
// "Начать новый журнал…" beside it), every caption the window shows is whole.
TEST_F(JournalOnScreen, AtItsSmallestEveryCaptionIsWhole) {
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "damaged" : "sound");
        file = damaged ? QStringLiteral("damaged.sqlite") : QStringLiteral("journal.sqlite");
        if (damaged) {
            QFile f(path());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("This is not a journal at all.\n").repeated(200));
        } else {
            store({entryFor(QStringLiteral("Анна"), utc(2026, 1, 5), 40),
                   entryFor(QStringLiteral("Анна"), utc(2026, 3, 5), 41)});
        }
        const QString longName = QStringLiteral("Константинопольская Анастасия Владимировна");
        JournalWindow w(nullptr, QStringLiteral("Анна"), entryFor(longName, utc(2026, 7, 1), 43),
                        path());
        w.show();
        ASSERT_TRUE(onScreen(&w, false));
        const QSize smallest = w.minimumSize();
        w.resize(smallest);
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.size() == smallest; }, kDeadlineMs))
            << w.width() << "x" << w.height();
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        std::printf("smallest %dx%d\n", w.width(), w.height());
        expectEveryCaptionWhole(&w);
    }
}
