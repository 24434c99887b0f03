// The journal window's commands as a desktop program has them: the menu bar, the toolbar and
// a row's menu, their keys, what a screen reader finds of them, the questions that default to
// the safe answer, "Отменить", and the warnings before a merge or a move.
#include "JournalTestSupport.h"
#include "JournalWindowFixture.h"

#include "journal/AttributionPanel.h"
#include "journal/store/JournalCopies.h"

#include <QAccessible>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <functional>

using namespace journal_window_test;
using kelvora::platform::MessageAnswer;
using kelvora::platform::MessageKind;

namespace {

// Runs `act` on the next message box as soon as it is up (it may come after work off the
// window's thread), watching through the event loop; a box `act` leaves open is closed. The
// text returned is the box's, empty until it came.
std::shared_ptr<QString> onNextMessageBox(QObject* context, std::function<void(QMessageBox*)> act) {
    auto asked = std::make_shared<QString>();
    auto* watch = new QTimer(context);
    watch->setInterval(5);
    QObject::connect(watch, &QTimer::timeout, context, [watch, asked, act = std::move(act)] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            return;
        }
        watch->stop();
        watch->deleteLater();
        *asked = box->text();
        act(box);
        if (QApplication::activeModalWidget() == box) {
            box->close();
        }
    });
    watch->start();
    return asked;
}

// Every entry of the journal, without the ids, and every person's details, in a fixed order:
// what a command and its undoing must leave as it was.
QStringList everything(const QString& path) {
    QStringList lines;
    JournalStore s(path);
    for (const QString& person : s.people()) {
        for (const Entry& e : s.entries(person)) {
            lines << person + QLatin1Char('|') + e.takenUtc.toString(Qt::ISODateWithMs) +
                         QLatin1Char('|') + QString::number(e.calendarAge) + QLatin1Char('|') +
                         QString::number(static_cast<int>(e.inputs.sex)) + QLatin1Char('|') +
                         e.conclusion;
        }
        const kelvora::journal::PersonDetails d = s.details(person);
        lines << QStringLiteral("details|") + person + QLatin1Char('|') +
                     d.birthDate.toString(Qt::ISODate) + QLatin1Char('|') + d.recordNumber;
    }
    lines.sort();
    return lines;
}

// The accessible interfaces below `node`, depth first, in the tree's order.
void walk(QAccessibleInterface* node, const std::function<void(QAccessibleInterface*)>& visit) {
    if (!node) {
        return;
    }
    visit(node);
    if (node->role() == QAccessible::Chart || node->role() == QAccessible::Table) {
        // A chart's points (TrendChartTest) and a table's cells are read through their own
        // interfaces, by row and column.
        return;
    }
    for (int i = 0; i < node->childCount(); ++i) {
        walk(node->child(i), visit);
    }
}

QString described(QAccessibleInterface* node) {
    QObject* o = node->object();
    return QStringLiteral("role %1 of %2 \"%3\"")
        .arg(static_cast<int>(node->role()))
        .arg(o ? QString::fromLatin1(o->metaObject()->className()) : QStringLiteral("-"),
             o ? o->objectName() : QString());
}

// A caption as the user reads it: without its letter's mark.
QString shown(QString text) {
    return text.replace(QStringLiteral("&&"), QStringLiteral("\x01"))
        .remove(QLatin1Char('&'))
        .replace(QChar(1), QLatin1Char('&'));
}

QPoint cellCentre(QTableView* table, int row) {
    return table->visualRect(table->model()->index(row, JournalWindow::CalendarAge)).center();
}

} // namespace

// The menu bar holds every command, the toolbar the frequent ones and a right-click on a row
// the row's own; each runs its command when clicked or reached with its keys (Alt and the
// menu's letter, then the item's; the standard keys), and beside the rows there is no menu.
TEST_F(JournalWindowTest, MenusTheToolbarAndARowsMenuRunTheCommands) {
    auto w = openActive(entryFor(QStringLiteral("Анна"), utc(2026, 7, 1), 43));
    const auto names = [](const QList<QAction*>& actions) {
        QStringList list;
        for (QAction* a : actions) {
            list << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
        }
        return list;
    };
    EXPECT_EQ(names(child<QMenu>(w.get(), "Menu1")->actions()),
              (QStringList{"Command1", "-", "Command11", "Command8", "-", "Command15", "Command16",
                           "Command17", "-", "Command12", "Command7", "-", "Command6"}));
    EXPECT_EQ(
        names(child<QMenu>(w.get(), "Menu2")->actions()),
        (QStringList{"Command14", "-", "Command4", "Command5", "-", "Command10", "Command2"}));
    EXPECT_EQ(names(child<QMenu>(w.get(), "Menu3")->actions()),
              (QStringList{"Command9", "Command13", "Command3"}));
    auto* bar = child<QToolBar>(w.get(), "Toolbar1");
    EXPECT_EQ(names(bar->actions()), (QStringList{"Command1", "Command4", "Command5"}));
    EXPECT_EQ(names(w->rowMenu()->actions()),
              (QStringList{"Command4", "Command5", "-", "Command10", "Command2"}));

    // The toolbar: "Отчет PDF…" asks where to save the current row's report.
    QTest::mouseClick(bar->widgetForAction(action(w.get(), "Command4")), Qt::LeftButton);
    EXPECT_EQ(dialogs.suggested(), QStringList{QStringLiteral("Анна - отчет.pdf")});

    // Alt+Ж opens "Журнал"; "м" there is "Импорт CSV…".
    QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key(QChar(u'Ж').unicode()),
                        QStringLiteral("ж"), Qt::AltModifier);
    auto* journalMenu = child<QMenu>(w.get(), "Menu1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return journalMenu->isVisible(); }));
    QTest::sendKeyEvent(QTest::Click, journalMenu, Qt::Key(QChar(u'М').unicode()),
                        QStringLiteral("м"), Qt::NoModifier);
    EXPECT_FALSE(journalMenu->isVisible());
    EXPECT_EQ(dialogs.openCaptions(), QStringList{QStringLiteral("Импорт записей")});

    // The standard keys: Ctrl+P prints, Ctrl+S records.
    table(w.get())->setFocus();
    press(Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(dialogs.printDialogs(), 1);
    press(Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(rows(w.get()), 4);
    EXPECT_FALSE(action(w.get(), "Command1")->isEnabled());

    // A right-click on the oldest row chooses it and opens its menu; its "Удалить…" asks
    // about that row.
    QTableView* grid = table(w.get());
    QTest::mouseClick(grid->viewport(), Qt::RightButton, {}, cellCentre(grid, 3));
    EXPECT_EQ(grid->currentIndex().row(), 3);
    QMenu* menu = w->rowMenu();
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
    messages.answerNext(MessageAnswer::No);
    QTest::mouseClick(menu, Qt::LeftButton, {},
                      menu->actionGeometry(action(w.get(), "Command2")).center());
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(messages.shown()[0].text, QStringLiteral("Удалить запись от 05.01.2026 15:00?"));
    EXPECT_EQ(rows(w.get()), 4);

    // Beside the rows: no menu, the row stays.
    const QPoint below(grid->viewport()->width() / 2, grid->viewport()->height() - 2);
    ASSERT_FALSE(grid->indexAt(below).isValid());
    QTest::mouseClick(grid->viewport(), Qt::RightButton, {}, below);
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(grid->currentIndex().row(), 3);

    // The menu key: the current row's menu, under its first cell.
    grid->setFocus();
    press(Qt::Key_Up);
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(), QCursor::pos());
    QApplication::sendEvent(grid, &key);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
    const QRect cell = grid->visualRect(grid->model()->index(2, 0));
    EXPECT_EQ(menu->pos(), grid->viewport()->mapToGlobal(cell.bottomLeft()));
    QTest::keyClick(menu, Qt::Key_Escape);
    EXPECT_EQ(grid->currentIndex().row(), 2);

    // "Журнал" → "Закрыть" closes the window, as Esc does.
    click(w.get(), "Command6");
    EXPECT_FALSE(w->isVisible());
}

// A screen reader finds every command by the caption it sees (a voice command by caption
// reaches it), the longer text as a tooltip; the panes come in their order on the screen, and
// nothing it can reach is without a name.
TEST_F(JournalWindowTest, ScreenReadersFindEveryPartByItsCaptionInScreenOrder) {
    auto w = openActive(entryFor(QStringLiteral("Анна"), utc(2026, 7, 1), 43));
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(w.get());
    ASSERT_NE(root, nullptr);

    // The menu bar's items, each menu's and the toolbar's buttons: named by their captions.
    auto* menuBar = child<QMenuBar>(w.get(), "MenuBar1");
    QList<QMenu*> menus;
    for (QAction* title : menuBar->actions()) {
        menus << title->menu();
    }
    menus << w->rowMenu();
    QStringList captions;
    for (QMenu* menu : menus) {
        for (QAction* a : menu->actions()) {
            if (!a->isSeparator()) {
                captions << shown(a->text());
            }
        }
    }
    auto* bar = child<QToolBar>(w.get(), "Toolbar1");
    for (QToolButton* b : bar->findChildren<QToolButton*>()) {
        if (b->isVisible()) {
            captions << shown(b->text()).remove(QChar(0x2026)); // an elided name ends so
        }
    }
    EXPECT_TRUE(captions.contains(QStringLiteral("Импорт CSV…")));
    QStringList names;
    const auto collect = [&names](QAccessibleInterface* node) {
        names << node->text(QAccessible::Name);
    };
    walk(root, collect);
    for (QMenu* menu : menus) {
        walk(QAccessible::queryAccessibleInterface(menu), collect);
    }
    for (const QString& caption : captions) {
        EXPECT_TRUE(std::any_of(names.begin(), names.end(), [&](const QString& name) {
            return name.contains(caption);
        })) << caption.toStdString();
    }
    EXPECT_TRUE(action(w.get(), "Command11")
                    ->toolTip()
                    .startsWith(QStringLiteral("Добавить в журнал записи из таблицы")));
    for (QMenu* menu : menus) {
        EXPECT_TRUE(menu->toolTipsVisible()) << menu->objectName().toStdString();
    }

    // The window's parts, top to bottom, and the three panes within the splitter.
    const auto indexOf = [](QAccessibleInterface* parent, QObject* object) {
        for (int i = 0; i < parent->childCount(); ++i) {
            if (parent->child(i) && parent->child(i)->object() == object) {
                return i;
            }
        }
        return -1;
    };
    QList<int> order;
    for (QObject* part : std::initializer_list<QObject*>{
             static_cast<QObject*>(menuBar), bar, child<QLabel>(w.get(), "Label1"),
             child<QComboBox>(w.get(), "Combo1"), child<QSplitter>(w.get(), "Splitter1")}) {
        order << indexOf(root, part);
    }
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()) && order.front() >= 0)
        << order[0] << " " << order[1] << " " << order[2] << " " << order[3] << " " << order[4];
    auto* split = child<QSplitter>(w.get(), "Splitter1");
    QAccessibleInterface* panes = QAccessible::queryAccessibleInterface(split);
    const QList<int> paneOrder{indexOf(panes, table(w.get())), indexOf(panes, chart(w.get())),
                               indexOf(panes, split->widget(2))};
    EXPECT_TRUE(std::is_sorted(paneOrder.begin(), paneOrder.end()) && paneOrder.front() >= 0)
        << paneOrder[0] << " " << paneOrder[1] << " " << paneOrder[2];
    // And as the reader moves through the window, its visible parts go down the screen.
    int top = -1;
    for (int i = 0; i < root->childCount(); ++i) {
        QAccessibleInterface* part = root->child(i);
        if (part && !part->state().invisible && part->role() != QAccessible::Grip) {
            EXPECT_GE(part->rect().top(), top) << described(part).toStdString();
            top = part->rect().top();
        }
    }

    // Nothing shown without a name, with each menu open in turn (a separator is only a line).
    const auto named = [](QAccessibleInterface* node) {
        if (!node->state().invisible && node->role() != QAccessible::Separator) {
            EXPECT_FALSE(node->text(QAccessible::Name).isEmpty()) << described(node).toStdString();
        }
    };
    walk(root, named);
    for (QMenu* menu : menus) {
        menu->popup(w->mapToGlobal(QPoint(20, 20)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        walk(QAccessible::queryAccessibleInterface(menu), named);
        menu->hide();
    }
}

namespace {

// A question a command asks, the command run as the user runs it: `ask` makes the window ask
// it; `kept` checks that Enter on it changed nothing.
struct Asked {
    const char* name;
    std::function<void(JournalWindow*)> ask;
    QString question; // part of the question
};

} // namespace

// The questions whose Yes deletes, moves, merges or replaces default to No: Enter right after
// the command (Delete then Enter) keeps everything as it was.
TEST_F(JournalWindowBase, EnterOnADestructiveQuestionKeepsEverything) {
    const QList<Asked> cases{
        {"delete",
         [](JournalWindow* w) {
             table(w)->setFocus();
             press(Qt::Key_Delete);
         },
         QStringLiteral("Удалить запись от")},
        {"merge",
         [this](JournalWindow* w) {
             dialogs.answerNextText(QStringLiteral("Борис"));
             click(w, "Command9");
         },
         QStringLiteral("В журнале уже есть «Борис».")},
        {"move across sexes",
         [this](JournalWindow* w) {
             dialogs.answerNextText(QStringLiteral("Вера"));
             click(w, "Command10");
         },
         QStringLiteral("Пол не совпадает")},
        {"restore",
         [this](JournalWindow* w) {
             dialogs.answerNextChoice(0);
             restore(w);
         },
         QStringLiteral("Заменить журнал копией")},
    };
    for (qsizetype k = 0; k < cases.size(); ++k) {
        const Asked& c = cases[k];
        SCOPED_TRACE(c.name);
        file = QStringLiteral("journal-%1.sqlite").arg(k);
        store({entryFor(QStringLiteral("Анна"), utc(2026, 1, 5), 40),
               entryFor(QStringLiteral("Анна"), utc(2026, 3, 5), 41),
               entryFor(QStringLiteral("Борис"), utc(2026, 2, 5), 50),
               entryFor(QStringLiteral("Вера"), utc(2026, 2, 6), 30, true)});
        kelvora::journal::ClockScript clock(QDateTime(QDate(2026, 12, 1), QTime(9, 0, 0)));
        QString error;
        ASSERT_FALSE(kelvora::journal::writeDailyCopy(path(), clock.now(), &error).isEmpty());
        store({entryFor(QStringLiteral("Анна"), utc(2026, 6, 5), 42)});
        const QStringList before = everything(path());
        auto w = open(QStringLiteral("Анна"));
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
        bool safe = false;
        const auto asked = onNextMessageBox(w.get(), [&safe](QMessageBox* box) {
            safe = box->defaultButton() == box->button(QMessageBox::No);
            QTest::keyClick(box, Qt::Key_Return);
        });
        c.ask(w.get());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !asked->isEmpty(); }));
        EXPECT_TRUE(asked->contains(c.question)) << asked->toStdString();
        EXPECT_TRUE(safe);
        EXPECT_EQ(rows(w.get()), 3);
        w.reset();
        EXPECT_EQ(everything(path()), before);
    }
}

// "Отменить" (Ctrl+Z) undoes the last delete, move, rename or merge, for good: the journal
// read afresh holds what it held before the command. The window shows the person and the
// entry that came back.
TEST_F(JournalWindowTest, EachChangeIsUndoneForGood) {
    struct Case {
        const char* name;
        std::function<void(JournalWindow*)> change;
        QString undo;                           // the menu item's caption then
        QString shown = QStringLiteral("Анна"); // before and after
        int rows = 3;                           // after
    };
    const QList<Case> cases{
        {"delete",
         [this](JournalWindow* w) {
             table(w)->selectRow(1);
             messages.answerNext(MessageAnswer::Yes);
             click(w, "Command2");
         },
         QStringLiteral("О&тменить удаление записи")},
        // Boris's details went with his last entry; they come back with it.
        {"delete the last",
         [this](JournalWindow* w) {
             table(w)->selectRow(0);
             messages.answerNext(MessageAnswer::Yes);
             click(w, "Command2");
         },
         QStringLiteral("О&тменить удаление записи"), QStringLiteral("Борис"), 1},
        {"move",
         [this](JournalWindow* w) {
             table(w)->selectRow(1);
             dialogs.answerNextText(QStringLiteral("Вера"));
             click(w, "Command10");
         },
         QStringLiteral("О&тменить перенос записи")},
        {"rename",
         [this](JournalWindow* w) {
             dialogs.answerNextText(QStringLiteral("Анна К."));
             click(w, "Command9");
         },
         QStringLiteral("О&тменить переименование")},
        {"merge",
         [this](JournalWindow* w) {
             dialogs.answerNextText(QStringLiteral("Борис"));
             messages.answerNext(MessageAnswer::Yes);
             click(w, "Command9");
         },
         QStringLiteral("О&тменить объединение")},
    };
    for (qsizetype k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.name);
        file = QStringLiteral("journal-%1.sqlite").arg(k);
        store({entryFor(QStringLiteral("Анна"), utc(2026, 1, 5), 40),
               entryFor(QStringLiteral("Анна"), utc(2026, 3, 5), 41),
               entryFor(QStringLiteral("Анна"), utc(2026, 6, 5), 42),
               entryFor(QStringLiteral("Борис"), utc(2026, 2, 5), 50)});
        {
            JournalStore s(path());
            ASSERT_TRUE(s.setDetails(QStringLiteral("Анна"),
                                     {QDate(1978, 4, 17), QStringLiteral("2025/0318")}));
            ASSERT_TRUE(s.setDetails(QStringLiteral("Борис"), {QDate(), QStringLiteral("77")}));
        }
        const QStringList before = everything(path());
        auto w = open(c.shown);
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
        const Entry chosen = w->shownEntries()[c.rows == 1 ? 0 : 1];
        QSignalSpy undone(w.get(), &JournalWindow::personRenameUndone);
        EXPECT_FALSE(action(w.get(), "Command14")->isEnabled());
        c.change(w.get());
        ASSERT_NE(everything(path()), before);
        EXPECT_EQ(action(w.get(), "Command14")->text(), c.undo);
        table(w.get())->setFocus();
        press(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(w->person(), c.shown);
        EXPECT_EQ(rows(w.get()), c.rows);
        if (QByteArray(c.name).startsWith("delete") || QByteArray(c.name) == "move") {
            ASSERT_NE(w->currentEntry(), nullptr);
            EXPECT_EQ(w->currentEntry()->takenUtc, chosen.takenUtc);
        }
        EXPECT_EQ(undone.size(), QByteArray(c.name) == "rename" || QByteArray(c.name) == "merge");
        EXPECT_FALSE(action(w.get(), "Command14")->isEnabled());
        EXPECT_EQ(action(w.get(), "Command14")->text(), QStringLiteral("О&тменить"));
        w.reset();
        EXPECT_EQ(everything(path()), before);
    }

    // Several steps, undone last first.
    file = QStringLiteral("steps.sqlite");
    store({entryFor(QStringLiteral("Анна"), utc(2026, 1, 5), 40),
           entryFor(QStringLiteral("Анна"), utc(2026, 3, 5), 41),
           entryFor(QStringLiteral("Анна"), utc(2026, 6, 5), 42)});
    const QStringList before = everything(path());
    auto w = open(QStringLiteral("Анна"));
    table(w.get())->selectRow(0);
    messages.answerNext(MessageAnswer::Yes);
    click(w.get(), "Command2");
    dialogs.answerNextText(QStringLiteral("Борис"));
    click(w.get(), "Command10");
    dialogs.answerNextText(QStringLiteral("Анна К."));
    click(w.get(), "Command9");
    for (const char* undo :
         {"О&тменить переименование", "О&тменить перенос записи", "О&тменить удаление записи"}) {
        EXPECT_EQ(action(w.get(), "Command14")->text(), QString::fromUtf8(undo));
        click(w.get(), "Command14");
    }
    EXPECT_FALSE(action(w.get(), "Command14")->isEnabled());
    EXPECT_EQ(everything(path()), before);
}

// An undo the journal has made impossible since (another window or program changed it) is
// refused with a message, changes nothing and is dropped; the steps before it remain.
TEST_F(JournalWindowTest, AnUndoTheJournalNoLongerAllowsIsRefused) {
    store({entryFor(QStringLiteral("Анна"), utc(2026, 1, 5), 40),
           entryFor(QStringLiteral("Анна"), utc(2026, 3, 5), 41),
           entryFor(QStringLiteral("Анна"), utc(2026, 6, 5), 42),
           entryFor(QStringLiteral("Борис"), utc(2026, 2, 5), 50)});
    struct Case {
        const char* name;
        std::function<void(JournalWindow*)> change;
        std::function<void()> meanwhile; // through a store of its own
        QString refusal;
    };
    const QList<Case> cases{
        {"delete",
         [this](JournalWindow* w) {
             table(w)->selectRow(0);
             messages.answerNext(MessageAnswer::Yes);
             click(w, "Command2");
         },
         [this] {
             QList<Entry> again{entryFor(QStringLiteral("Анна"), utc(2026, 6, 5), 42)};
             ASSERT_TRUE(JournalStore(path()).addMissing(again));
         },
         QStringLiteral("Удаление не отменено: запись от 05.06.2026 15:00 уже снова есть в "
                        "журнале.")},
        {"move",
         [this](JournalWindow* w) {
             table(w)->selectRow(0);
             dialogs.answerNextText(QStringLiteral("Вера"));
             click(w, "Command10");
         },
         [this] {
             JournalStore s(path());
             ASSERT_TRUE(s.remove(s.entries(QStringLiteral("Вера")).front().id));
         },
         QStringLiteral("Перенос не отменен: запись от 05.06.2026 15:00 больше не числится за "
                        "«Вера».")},
        {"rename",
         [this](JournalWindow* w) {
             dialogs.answerNextText(QStringLiteral("Анна К."));
             click(w, "Command9");
         },
         [this] {
             JournalStore s(path());
             ASSERT_TRUE(s.moveEntry(s.entries(QStringLiteral("Анна К.")).back().id,
                                     QStringLiteral("Борис")));
         },
         QStringLiteral("Переименование не отменено: записи, которые были у «Анна», уже не "
                        "все числятся за «Анна К.».")},
    };
    auto w = open(QStringLiteral("Анна"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change(w.get());
        c.meanwhile();
        const QStringList before = everything(path());
        messages.clear();
        click(w.get(), "Command14");
        ASSERT_EQ(messages.shown().size(), 1);
        EXPECT_EQ(messages.shown()[0].kind, MessageKind::Refusal);
        EXPECT_EQ(messages.shown()[0].text, c.refusal);
        EXPECT_EQ(everything(path()), before);
    }
    // Nothing else to undo: each refused step went.
    EXPECT_FALSE(action(w.get(), "Command14")->isEnabled());
}

// Once the journal has been replaced by one of its copies, what this window did to the one
// replaced cannot be undone in it: "Отменить" is grey, and Ctrl+Z changes nothing.
TEST_F(JournalWindowTest, NothingIsUndoneInAJournalReplacedByACopy) {
    store({entryFor(QStringLiteral("Анна"), utc(2026, 1, 5), 40),
           entryFor(QStringLiteral("Анна"), utc(2026, 3, 5), 41)});
    kelvora::journal::ClockScript clock(QDateTime(QDate(2026, 12, 1), QTime(9, 0, 0)));
    QString error;
    ASSERT_FALSE(kelvora::journal::writeDailyCopy(path(), clock.now(), &error).isEmpty());
    auto w = open(QStringLiteral("Анна"));
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    table(w.get())->selectRow(0);
    messages.answerNext(MessageAnswer::Yes);
    click(w.get(), "Command2");
    ASSERT_TRUE(action(w.get(), "Command14")->isEnabled());
    dialogs.answerNextChoice(0);
    messages.answerNext(MessageAnswer::Yes);
    ASSERT_NO_FATAL_FAILURE(restore(w.get()));
    ASSERT_EQ(rows(w.get()), 2);
    EXPECT_FALSE(action(w.get(), "Command14")->isEnabled());
    const QStringList restored = everything(path());
    table(w.get())->setFocus();
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(everything(path()), restored);
}

// A merge or a move that would put entries of another sex together, or make the calendar age
// go back in time, says so and asks (a cautious question: No unless Yes is chosen); agreed to,
// it is done, and the trend breaks where the sex changes. A move that reads right asks
// nothing.
TEST_F(JournalWindowTest, MergingOrMovingAcrossSexesOrBackInAgeAsksFirst) {
    struct Case {
        const char* name;
        QString shown; // the person the window shows
        int row;       // the row chosen, newest first
        const char* command;
        QString to;
        QString asked; // "" when nothing is asked
    };
    const QList<Case> cases{
        {"a man of 40 merged with a woman of 26", QStringLiteral("Олег"), 0, "Command9",
         QStringLiteral("Ира"),
         QStringLiteral("Пол не совпадает: у записей «Олег» — мужской, у записей «Ира» — "
                        "женский.\nКалендарный возраст пойдет назад: 40 лет (05.01.2026), затем "
                        "26 лет (05.03.2026).\n\nВ журнале уже есть «Ира». Объединить записи "
                        "«Олег» с записями «Ира»?")},
        {"a woman's entry moved to a man", QStringLiteral("Ира"), 0, "Command10",
         QStringLiteral("Петр"),
         QStringLiteral("Пол не совпадает: у переносимой записи — женский, у записей «Петр» — "
                        "мужской.\nКалендарный возраст пойдет назад: 45 лет (05.02.2026), затем "
                        "26 лет (05.04.2026).\n\nВсе равно перенести запись от 05.04.2026 15:00 "
                        "к «Петр»?")},
        {"51 in May moved after 60 in March", QStringLiteral("Петр"), 0, "Command10",
         QStringLiteral("Семен"),
         QStringLiteral("Календарный возраст пойдет назад: 60 лет (01.03.2026), затем 51 год "
                        "(05.05.2026).\n\nВсе равно перенести запись от 05.05.2026 15:00 к "
                        "«Семен»?")},
        {"45 in February moved after 40 in January", QStringLiteral("Петр"), 1, "Command10",
         QStringLiteral("Олег"), QString()},
    };
    for (qsizetype k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.name);
        file = QStringLiteral("journal-%1.sqlite").arg(k);
        store({entryFor(QStringLiteral("Олег"), utc(2026, 1, 5), 40),
               entryFor(QStringLiteral("Ира"), utc(2026, 3, 5), 26, true),
               entryFor(QStringLiteral("Ира"), utc(2026, 4, 5), 26, true),
               entryFor(QStringLiteral("Петр"), utc(2026, 1, 5), 50),
               entryFor(QStringLiteral("Петр"), utc(2026, 2, 5), 45),
               entryFor(QStringLiteral("Петр"), utc(2026, 5, 5), 51),
               entryFor(QStringLiteral("Семен"), utc(2026, 3, 1), 60)});
        auto w = open(c.shown);
        const int before = static_cast<int>(JournalStore(path()).entries(c.to).size());
        messages.clear();
        const auto run = [&](MessageAnswer answer) {
            table(w.get())->selectRow(c.row);
            dialogs.answerNextText(c.to);
            messages.answerNext(answer);
            click(w.get(), c.command);
        };
        if (!c.asked.isEmpty()) {
            const QStringList untouched = everything(path());
            run(MessageAnswer::No);
            ASSERT_EQ(messages.shown().size(), 1);
            EXPECT_EQ(messages.shown()[0].kind, MessageKind::RiskyQuestion);
            EXPECT_EQ(messages.shown()[0].text, c.asked);
            EXPECT_EQ(everything(path()), untouched);
            messages.clear();
        }
        run(MessageAnswer::Yes);
        EXPECT_EQ(messages.shown().size(), c.asked.isEmpty() ? 0 : 1);
        // One entry more for `to`: Олег had one, each move takes one.
        EXPECT_EQ(JournalStore(path()).entries(c.to).size(), before + 1);
        if (k == 0) {
            // Олег's January entry (a man's) and Ира's two: two lines.
            ASSERT_EQ(w->person(), QStringLiteral("Ира"));
            using kelvora::journal::TrendRun;
            EXPECT_EQ(chart(w.get())->plot().runs(),
                      (QList<TrendRun>{TrendRun{0, 0}, TrendRun{1, 2}}));
        }
    }
}

// The chart of a person whose entries change sex draws one line per sex.
TEST_F(JournalWindowTest, TheTrendBreaksWhereTheSexChanges) {
    store({entryFor(QStringLiteral("Ира"), utc(2026, 1, 5), 26, true),
           entryFor(QStringLiteral("Ира"), utc(2026, 2, 5), 26, true),
           entryFor(QStringLiteral("Ира"), utc(2026, 3, 5), 40),
           entryFor(QStringLiteral("Ира"), utc(2026, 4, 5), 27, true)});
    auto w = open(QStringLiteral("Ира"));
    using kelvora::journal::TrendRun;
    EXPECT_EQ(chart(w.get())->plot().runs(),
              (QList<TrendRun>{TrendRun{0, 1}, TrendRun{2, 2}, TrendRun{3, 3}}));
}
