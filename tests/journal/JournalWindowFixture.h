#pragma once

// What the journal window's tests share: entries made by the calculation, a journal in a
// temporary folder, the window opened on it, and the commands chosen as the user chooses them.

#include "assessment/InputCatalog.h"
#include "journal/JournalChoice.h"
#include "journal/JournalSettings.h"
#include "journal/JournalWindow.h"
#include "journal/ReportSettings.h"
#include "journal/SystemDialogs.h"
#include "journal/TrendChart.h"
#include "journal/store/JournalEntry.h"
#include "journal/store/JournalStore.h"
#include "platform/look/MessageBox.h"
#include "support/TestKit.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace journal_window_test {

using kelvora::assessment::Input;
using kelvora::journal::Entry;
using kelvora::journal::JournalStore;
using kelvora::journal::JournalWindow;

// An entry for `person` at a given UTC time, the calculation run on inputs built from `age`.
inline Entry entryFor(const QString& person, const QDateTime& utc, int age, bool female = false) {
    kelvora::assessment::InputValues v;
    v.sex = female ? kelvora::Sex::Female : kelvora::Sex::Male;
    v[Input::Age] = age;
    v[Input::BodyMass] = 70;
    v[Input::Systolic] = 12;
    v[Input::Diastolic] = 8;
    v[Input::BreathHold] = 30 + age % 40;
    v[Input::Balance] = 5 + age % 20;
    v.answers[static_cast<std::size_t>(age % 27)] = true;
    const kelvora::AssessmentResult r =
        kelvora::Calculate(kelvora::assessment::assessmentInputs(v));
    Entry e = kelvora::journal::makeEntry(person, v, r, utc);
    e.utcOffsetSeconds = 3 * 3600;
    return e;
}

inline QDateTime utc(int year, int month, int day, int hour = 12) {
    return QDateTime(QDate(year, month, day), QTime(hour, 0), QTimeZone::utc());
}

// The journal, the window and the helpers; the system's dialogs scripted, the message boxes
// real.
class JournalWindowBase : public ::testing::Test {
protected:
    QString path() const { return dir.filePath(file); }

    void store(QList<Entry> entries) {
        JournalStore s(path());
        ASSERT_EQ(s.state(), JournalStore::State::Ok);
        for (Entry& e : entries) {
            ASSERT_TRUE(s.add(e));
        }
    }

    std::unique_ptr<JournalWindow> open(const QString& person,
                                        std::optional<Entry> pending = std::nullopt) {
        auto w = std::make_unique<JournalWindow>(nullptr, person, std::move(pending), path());
        w->show();
        return w;
    }

    template <typename T> static T* child(QWidget* w, const char* name) {
        return kelvora::test::child<T>(w, name);
    }

    static QTableView* table(QWidget* w) { return child<QTableView>(w, "Grid1"); }
    static int rows(QWidget* w) { return table(w)->model()->rowCount(); }
    static QString cell(QWidget* w, int row, int column) {
        return table(w)->model()->index(row, column).data().toString();
    }
    static QAction* action(QWidget* w, const char* name) { return child<QAction>(w, name); }
    // A command chosen as the user does: its menu opened with a click on the menu bar, then
    // a click on its item (a grey item leaves the menu open; it is closed then).
    static void click(QWidget* w, const char* name) {
        QAction* command = action(w, name);
        auto* bar = child<QMenuBar>(w, "MenuBar1");
        for (QAction* title : bar->actions()) {
            QMenu* menu = title->menu();
            if (!menu || !menu->actions().contains(command)) {
                continue;
            }
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(title).center());
            ASSERT_TRUE(menu->isVisible()) << name;
            const QRect item = menu->actionGeometry(command);
            ASSERT_FALSE(item.isEmpty()) << name;
            QTest::mouseClick(menu, Qt::LeftButton, {}, item.center());
            if (menu->isVisible()) {
                menu->hide();
            }
            return;
        }
        FAIL() << "no menu holds " << name;
    }
    // "Восстановить…" clicked, then the event loop run until the copies, read off the
    // window's thread, were offered and what followed is done.
    static void restore(JournalWindow* w) {
        QSignalSpy listed(w, &JournalWindow::copiesListed);
        click(w, "Command12");
        // QTest's click runs the event loop once after it, which may have brought the list.
        ASSERT_TRUE(!listed.isEmpty() || listed.wait(60000));
    }
    static kelvora::journal::TrendChart* chart(QWidget* w) {
        return kelvora::test::only<kelvora::journal::TrendChart>(w);
    }
    // A key pressed as the user does: to whichever control has the focus.
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, key, modifiers);
    }
    // Types `text` into `widget` key by key, as a keyboard of that layout does (QTest's
    // keyClicks knows Latin letters only).
    static void type(QWidget* widget, const QString& text) {
        for (const QChar c : text) {
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key(c.toUpper().unicode()), QString(c),
                                Qt::NoModifier);
        }
    }
    static QString focusName() {
        QWidget* focus = QApplication::focusWidget();
        return focus ? focus->objectName() : QStringLiteral("(none)");
    }

    // Three entries of one person, the window shown and active, `pending` to record.
    std::unique_ptr<JournalWindow> openActive(std::optional<Entry> pending = std::nullopt) {
        store({entryFor(QStringLiteral("Анна"), utc(2026, 1, 5), 40),
               entryFor(QStringLiteral("Анна"), utc(2026, 3, 5), 41),
               entryFor(QStringLiteral("Анна"), utc(2026, 6, 5), 42)});
        auto w = open(QStringLiteral("Анна"), std::move(pending));
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
        return w;
    }

    // The report's clinic and doctor, and the journal chosen, in settings of the test's own.
    struct SettingsFile {
        explicit SettingsFile(const QString& path) {
            kelvora::journal::JournalSettings::useFile(path);
        }
        ~SettingsFile() { kelvora::journal::JournalSettings::useFile(QString()); }
    };

    QTemporaryDir dir;
    QString file = QStringLiteral("journal.sqlite"); // in `dir`
    SettingsFile settings{dir.filePath(QStringLiteral("settings.ini"))};
    kelvora::journal::DialogScript dialogs;
};

// The same with the message boxes scripted too.
class JournalWindowTest : public JournalWindowBase {
protected:
    kelvora::platform::MessageScript messages;
};

} // namespace journal_window_test
