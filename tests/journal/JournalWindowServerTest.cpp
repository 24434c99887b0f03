// The journal window on a journal a practice shares on a PostgreSQL server of the test's own
// (tests/support/PrivateCluster.h): it names its journal and switches between the file and the
// server, asks for a password and offers the local journal when the server fails, shows what
// other workstations change keeping its selection and scroll position, keeps a result through
// a lost server, says when a command was stale, and moves a local journal to the server.
// Every wait polls up to a generous deadline; the cases skip where PostgreSQL or Qt's driver
// for it is not installed.

#include "EntryLine.h"
#include "JournalWindowFixture.h"
#include "support/PrivateCluster.h"

#include "journal/JournalChoice.h"
#include "journal/OpenJournal.h"
#include "journal/ServerAccess.h"
#include "journal/store/CsvExport.h"
#include "journal/store/JournalLocation.h"
#include "journal/store/ServerJournal.h"

#include <QComboBox>
#include <QLabel>
#include <QProgressDialog>
#include <QScrollBar>
#include <QTimer>

using kelvora::journal::JournalChoice;
using kelvora::journal::JournalLocation;
using kelvora::journal::ServerJournal;
using kelvora::platform::MessageAnswer;
using kelvora::platform::MessageKind;
using namespace journal_window_test;

namespace {

constexpr int kDeadlineMs = 60000;

QStringList peopleListed(QWidget* w) {
    auto* list = kelvora::test::child<QComboBox>(w, "Combo1");
    QStringList names;
    for (int i = 0; i < list->count(); ++i) {
        names << list->itemText(i);
    }
    return names;
}

// A journal "clinic" set up by its owner, used by the working role clinic_staff; the user's
// own journal file is the fixture's path().
class ServerWindowTest : public JournalWindowTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        JournalStore::useFolder(dir.path());
        const QString missing = kelvora::test::PrivateCluster::missing();
        if (!missing.isEmpty()) {
            GTEST_SKIP() << "no PostgreSQL to test with: " << missing.toStdString();
        }
        // No password from a file of the machine's user.
        qputenv("PGPASSFILE", dir.filePath(QStringLiteral("no-pgpass")).toUtf8());
        qputenv("PGSERVICEFILE", dir.filePath(QStringLiteral("no-service")).toUtf8());
        cluster = std::make_unique<kelvora::test::PrivateCluster>();
        ASSERT_TRUE(cluster->ok()) << cluster->error().toStdString();
        for (const char* sql : {"CREATE ROLE clinic_owner LOGIN",
                                "CREATE ROLE clinic_staff LOGIN PASSWORD 'staff-secret'",
                                "CREATE DATABASE clinic OWNER clinic_owner"}) {
            ASSERT_EQ(cluster->exec(QString::fromLatin1(sql)), QString()) << sql;
        }
        const kelvora::journal::ServerSetup setup = kelvora::journal::setupServer(
            JournalLocation::parse(cluster->socketUri("clinic_owner", "clinic")),
            QStringLiteral("clinic_staff"));
        ASSERT_TRUE(setup.ok) << setup.message.toStdString();
        ASSERT_EQ(path(), JournalStore::defaultPath());
    }
    void TearDown() override { JournalStore::useFolder(QString()); }

    JournalLocation staff() const {
        return JournalLocation::parse(cluster->socketUri("clinic_staff", "clinic"));
    }

    static std::unique_ptr<JournalWindow> openOn(const JournalLocation& location,
                                                 const QString& person,
                                                 std::optional<Entry> pending = std::nullopt) {
        auto w = std::make_unique<JournalWindow>(nullptr, person, std::move(pending), location);
        w->show();
        return w;
    }
    static QLabel* journalTitle(QWidget* w) { return child<QLabel>(w, "Label3"); }
    static QLabel* problem(QWidget* w) { return child<QLabel>(w, "Label2"); }

    std::unique_ptr<kelvora::test::PrivateCluster> cluster;
};

// The window says which journal it shows, and "Журнал на сервере…" and "Локальный журнал"
// switch it at once, the choice kept for the next opening. On a server the copies are the
// server's: "Восстановить…" says so, and no daily copy is made.
TEST_F(ServerWindowTest, TheWindowNamesItsJournalAndSwitchesBetweenFileAndServer) {
    store({entryFor(QStringLiteral("Вера"), utc(2026, 2, 2), 50)});
    ServerJournal other(staff());
    Entry anna = entryFor(QStringLiteral("Анна"), utc(2026, 3, 3), 40);
    ASSERT_TRUE(other.add(anna));

    auto w = openOn(JournalLocation(), QString());
    EXPECT_EQ(journalTitle(w.get())->text(), QStringLiteral("Журнал: journal.sqlite"));
    EXPECT_EQ(journalTitle(w.get())->accessibleName(), QStringLiteral("Журнал: journal.sqlite"));
    EXPECT_FALSE(action(w.get(), "Command16")->isEnabled()); // on the user's own file already

    dialogs.answerNextServer(staff());
    click(w.get(), "Command15");
    ASSERT_EQ(dialogs.serverQuestions().size(), 1);
    EXPECT_FALSE(dialogs.serverQuestions()[0].isServer()); // nothing chosen before
    EXPECT_TRUE(w->location() == staff());
    const QString onServer = QStringLiteral("Журнал: сервер clinic на этом компьютере");
    EXPECT_EQ(journalTitle(w.get())->text(), onServer);
    EXPECT_EQ(journalTitle(w.get())->accessibleName(), onServer);
    EXPECT_EQ(peopleListed(w.get()), QStringList{QStringLiteral("Анна")});
    ASSERT_TRUE(JournalChoice::kept().has_value());
    EXPECT_TRUE(*JournalChoice::kept() == staff());
    EXPECT_TRUE(messages.shown().isEmpty());
    {
        // The next opening, from the main window, opens the journal chosen.
        kelvora::journal::OpenRequest request;
        request.person = QStringLiteral("Анна");
        const std::unique_ptr<JournalWindow> next = kelvora::journal::createJournalWindow(request);
        EXPECT_TRUE(next->location() == staff());
        EXPECT_EQ(next->shownEntries().size(), 1);
    }
    // "Журнал на сервере…" starts from the server open.
    dialogs.answerNextServer(std::nullopt);
    click(w.get(), "Command15");
    ASSERT_EQ(dialogs.serverQuestions().size(), 2);
    EXPECT_TRUE(dialogs.serverQuestions()[1] == staff());

    // The server's copies are its own.
    click(w.get(), "Command12");
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(messages.shown()[0].kind, MessageKind::Information);
    EXPECT_TRUE(messages.shown()[0].text.contains(QStringLiteral("pg_dump")));
    EXPECT_TRUE(dialogs.choiceLists().isEmpty());
    EXPECT_TRUE(action(w.get(), "Command12")->statusTip().contains(QStringLiteral("сервер")));
    EXPECT_FALSE(action(w.get(), "Command7")->isEnabled());
    QSignalSpy copied(w.get(), &JournalWindow::dailyCopyFinished);
    w->startDailyCopy();
    w->finishDailyCopy();
    EXPECT_EQ(copied.count(), 0);

    click(w.get(), "Command16");
    EXPECT_TRUE(w->location() == JournalLocation());
    EXPECT_EQ(journalTitle(w.get())->text(), QStringLiteral("Журнал: journal.sqlite"));
    EXPECT_EQ(peopleListed(w.get()), QStringList{QStringLiteral("Вера")});
    EXPECT_FALSE(JournalChoice::kept().has_value());
    EXPECT_TRUE(JournalChoice::current() == JournalLocation());
    EXPECT_EQ(messages.shown().size(), 1);
}

// A server that wants a password has it asked for, again when it refuses the one given, and
// kept for the rest of the run; one that cannot be opened is said, naming the server and the
// cause, with the local journal offered instead.
TEST_F(ServerWindowTest, APasswordIsAskedAndAFailureOffersTheLocalJournal) {
    store({entryFor(QStringLiteral("Вера"), utc(2026, 2, 2), 50)});
    const JournalLocation tcp = JournalLocation::parse(cluster->tcpUri("clinic_staff", "clinic"));
    const QString server = tcp.serverName();
    ASSERT_EQ(server, QStringLiteral("127.0.0.1:%1").arg(cluster->port()));
    dialogs.answerNextPassword(QStringLiteral("не тот"));
    dialogs.answerNextPassword(QStringLiteral("staff-secret"));
    {
        auto w = openOn(tcp, QString());
        ASSERT_EQ(dialogs.passwordQuestions().size(), 2);
        EXPECT_TRUE(dialogs.passwordQuestions()[0].contains(QStringLiteral("просит пароль")));
        EXPECT_TRUE(dialogs.passwordQuestions()[0].contains(server));
        EXPECT_TRUE(dialogs.passwordQuestions()[1].contains(QStringLiteral("не принял")));
        EXPECT_EQ(w->journal().state(), JournalStore::State::Ok);
        EXPECT_TRUE(w->location() == tcp);
        EXPECT_EQ(journalTitle(w.get())->text(),
                  QStringLiteral("Журнал: сервер clinic на ") + server);
        EXPECT_FALSE(problem(w.get())->isVisible());
        EXPECT_TRUE(messages.shown().isEmpty());
    }
    {
        auto w = openOn(tcp, QString()); // the password kept for the run
        EXPECT_EQ(w->journal().state(), JournalStore::State::Ok);
        EXPECT_EQ(dialogs.passwordQuestions().size(), 2);
    }
    tcp.givePassword(QString());

    struct Case {
        const char* what;
        JournalLocation where;
        MessageAnswer answer;
        QString cause;
    };
    const QList<Case> cases{
        {"the password not given", tcp, MessageAnswer::No, QStringLiteral("просит пароль")},
        {"nothing listens",
         JournalLocation::parse(QStringLiteral("postgresql://clinic_staff@127.0.0.1:%1/clinic")
                                    .arg(kelvora::test::PrivateCluster::freePort())),
         MessageAnswer::Yes, QStringLiteral("отказал в соединении")},
        {"no such database", JournalLocation::parse(cluster->socketUri("clinic_staff", "nosuch")),
         MessageAnswer::No, QStringLiteral("нет базы данных nosuch")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        messages.answerNext(c.answer);
        auto w = openOn(c.where, QStringLiteral("Вера"));
        ASSERT_EQ(messages.shown().size(), 1);
        const QString said = messages.shown()[0].text;
        EXPECT_EQ(messages.shown()[0].kind, MessageKind::Question);
        EXPECT_TRUE(said.contains(c.cause)) << said.toStdString();
        EXPECT_TRUE(said.contains(c.where.serverName())) << said.toStdString();
        EXPECT_TRUE(said.endsWith(QStringLiteral("Открыть локальный журнал?")));
        if (c.answer == MessageAnswer::Yes) {
            EXPECT_TRUE(w->location() == JournalLocation());
            EXPECT_EQ(rows(w.get()), 1);
            EXPECT_EQ(journalTitle(w.get())->text(), QStringLiteral("Журнал: journal.sqlite"));
        } else {
            // The server's journal stays named, its problem shown, and nothing to act on but
            // choosing another journal.
            EXPECT_TRUE(w->location() == c.where);
            EXPECT_TRUE(problem(w.get())->isVisible());
            EXPECT_TRUE(problem(w.get())->text().contains(c.cause));
            EXPECT_EQ(rows(w.get()), 0);
            EXPECT_FALSE(action(w.get(), "Command11")->isEnabled());
            EXPECT_TRUE(action(w.get(), "Command15")->isEnabled());
            EXPECT_TRUE(action(w.get(), "Command16")->isEnabled());
        }
    }
    EXPECT_EQ(dialogs.passwordQuestions().size(), 3); // asked once more, and cancelled
}

// "Проверить" says what the server holds, or why it cannot be used, a password asked for as
// the window asks for it.
TEST_F(ServerWindowTest, CheckSaysWhatTheServerHolds) {
    ServerJournal other(staff());
    QList<Entry> three{entryFor(QStringLiteral("Анна"), utc(2026, 1, 1), 40),
                       entryFor(QStringLiteral("Анна"), utc(2026, 2, 1), 40),
                       entryFor(QStringLiteral("Борис"), utc(2026, 3, 1), 60)};
    ASSERT_TRUE(other.addAll(three));
    // Details alone make no one counted.
    ASSERT_TRUE(
        other.setDetails(QStringLiteral("Вера"), {QDate(1980, 1, 2), QStringLiteral("В-1")}));
    const QString found = QStringLiteral("Журнал найден: PostgreSQL %1, версия журнала %2; людей: "
                                         "2, записей: 3.")
                              .arg(other.serverVersion())
                              .arg(ServerJournal::schemaVersion());
    const auto check = [](const JournalLocation& l) {
        return kelvora::journal::checkServer(nullptr, l);
    };
    kelvora::journal::ServerJournalDialog::Finding f = check(staff());
    EXPECT_TRUE(f.usable);
    EXPECT_EQ(f.text, found);
    f = check(JournalLocation::parse(cluster->socketUri("clinic_staff", "nosuch")));
    EXPECT_FALSE(f.usable);
    EXPECT_TRUE(f.text.contains(QStringLiteral("нет базы данных nosuch"))) << f.text.toStdString();

    const JournalLocation tcp = JournalLocation::parse(cluster->tcpUri("clinic_staff", "clinic"));
    f = check(tcp); // the password asked for, and not given
    EXPECT_FALSE(f.usable);
    EXPECT_TRUE(f.text.contains(QStringLiteral("просит пароль"))) << f.text.toStdString();
    dialogs.answerNextPassword(QStringLiteral("staff-secret"));
    f = check(tcp);
    EXPECT_TRUE(f.usable);
    EXPECT_EQ(f.text, found);
    EXPECT_EQ(dialogs.passwordQuestions().size(), 2);
    tcp.givePassword(QString());
}

// What another workstation records, moves and deletes shows in the open window through the
// event loop; the entry chosen stays chosen (by its id, wherever its row is now, or the row in
// its place once it is gone), the table stays scrolled where it was, and the result waiting
// to be recorded stays and is recorded.
TEST_F(ServerWindowTest, OtherWorkstationsChangesShowKeepingSelectionAndScroll) {
    ServerJournal other(staff());
    QList<Entry> many;
    for (int i = 0; i < 60; ++i) {
        many << entryFor(QStringLiteral("Анна"), utc(2026, 1, 1).addDays(i), 40 + i % 3);
    }
    ASSERT_TRUE(other.addAll(many));
    auto w = openOn(staff(), QStringLiteral("Анна"),
                    entryFor(QStringLiteral("Анна"), utc(2026, 7, 1), 43));
    ASSERT_EQ(rows(w.get()), 60);
    QTableView* grid = table(w.get());
    grid->selectRow(30);
    grid->setCurrentIndex(grid->model()->index(30, 0));
    QScrollBar* scroll = grid->verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 30) << "the table must scroll for this test";
    // Scrolled away from the chosen row, which a reload would otherwise bring into view.
    scroll->setValue(5);
    ASSERT_FALSE(
        grid->viewport()->rect().intersects(grid->visualRect(grid->model()->index(30, 0))));
    const qint64 chosen = w->currentEntry()->id;

    // A newer entry: a row above the chosen one.
    Entry newer = entryFor(QStringLiteral("Анна"), utc(2026, 6, 1), 44);
    ASSERT_TRUE(other.add(newer));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows(w.get()) == 61; }, kDeadlineMs));
    EXPECT_EQ(w->shownEntries().front().id, newer.id);
    ASSERT_NE(w->currentEntry(), nullptr);
    EXPECT_EQ(w->currentEntry()->id, chosen);
    EXPECT_EQ(grid->currentIndex().row(), 31);
    EXPECT_EQ(scroll->value(), 5);

    // The oldest moved to another person, who joins the list.
    ASSERT_TRUE(other.moveEntry(many[0].id, QStringLiteral("Борис")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows(w.get()) == 60; }, kDeadlineMs));
    EXPECT_EQ(peopleListed(w.get()),
              (QStringList{QStringLiteral("Анна"), QStringLiteral("Борис")}));
    EXPECT_EQ(w->person(), QStringLiteral("Анна"));
    EXPECT_EQ(w->currentEntry()->id, chosen);
    EXPECT_EQ(scroll->value(), 5);

    // The chosen one deleted: the row in its place is chosen.
    ASSERT_TRUE(other.remove(chosen));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows(w.get()) == 59; }, kDeadlineMs));
    EXPECT_EQ(grid->currentIndex().row(), 31);
    ASSERT_NE(w->currentEntry(), nullptr);
    EXPECT_EQ(w->currentEntry()->id, many[28].id);
    EXPECT_EQ(scroll->value(), 5);

    EXPECT_TRUE(messages.shown().isEmpty());
    ASSERT_TRUE(action(w.get(), "Command1")->isEnabled());
    click(w.get(), "Command1");
    EXPECT_EQ(rows(w.get()), 60);
    EXPECT_EQ(other.entries(QStringLiteral("Анна")).size(), 60);
}

// The server stopped under the open window: the next command says the connection is lost,
// the window keeps what it shows and the result waiting to be recorded; once the server is
// back, the result is recorded, and what another workstation did meanwhile shows too.
TEST_F(ServerWindowTest, AServerLostIsSaidAndTheResultWaitsToBeRecorded) {
    {
        ServerJournal other(staff());
        QList<Entry> two{entryFor(QStringLiteral("Анна"), utc(2026, 1, 1), 40),
                         entryFor(QStringLiteral("Анна"), utc(2026, 2, 1), 40)};
        ASSERT_TRUE(other.addAll(two));
    }
    const Entry pending = entryFor(QStringLiteral("Анна"), utc(2026, 7, 1), 43);
    auto w = openOn(staff(), QStringLiteral("Анна"), pending);
    ASSERT_EQ(rows(w.get()), 2);
    ASSERT_TRUE(cluster->stop());

    click(w.get(), "Command1");
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(messages.shown()[0].kind, MessageKind::Refusal);
    EXPECT_TRUE(messages.shown()[0].text.contains(QStringLiteral("Связь с сервером")))
        << messages.shown()[0].text.toStdString();
    EXPECT_EQ(rows(w.get()), 2);
    EXPECT_TRUE(action(w.get(), "Command1")->isEnabled());
    EXPECT_TRUE(problem(w.get())->isVisible());
    EXPECT_TRUE(problem(w.get())->text().contains(QStringLiteral("Связь с сервером")));

    // Another command says so too, and the rows stay.
    messages.answerNext(MessageAnswer::Yes);
    click(w.get(), "Command2");
    ASSERT_EQ(messages.shown().size(), 3);
    EXPECT_EQ(messages.shown()[2].kind, MessageKind::Refusal);
    EXPECT_TRUE(messages.shown()[2].text.startsWith(QStringLiteral("Не удалось удалить запись.")));
    EXPECT_TRUE(messages.shown()[2].text.contains(QStringLiteral("Связь с сервером")));
    EXPECT_EQ(rows(w.get()), 2);

    ASSERT_TRUE(cluster->start()) << cluster->error().toStdString();
    Entry meanwhile = entryFor(QStringLiteral("Анна"), utc(2026, 3, 1), 41);
    ASSERT_TRUE(ServerJournal(staff()).add(meanwhile));
    click(w.get(), "Command1");
    EXPECT_EQ(messages.shown().size(), 3);
    EXPECT_EQ(rows(w.get()), 4);
    EXPECT_EQ(w->shownEntries().front().biologicalAge, pending.biologicalAge);
    EXPECT_FALSE(action(w.get(), "Command1")->isEnabled());
    EXPECT_FALSE(problem(w.get())->isVisible());
    const QList<Entry> kept = ServerJournal(staff()).entries(QStringLiteral("Анна"));
    ASSERT_EQ(kept.size(), 4);
    EXPECT_EQ(kept.front().biologicalAge, pending.biologicalAge);
}

// The line saying the connection is lost stays while the server is down and goes as soon as
// the window reads from the server again (another person chosen), the result still waiting.
TEST_F(ServerWindowTest, TheLostLineGoesOnceTheServerAnswersARead) {
    {
        ServerJournal other(staff());
        QList<Entry> two{entryFor(QStringLiteral("Анна"), utc(2026, 1, 1), 40),
                         entryFor(QStringLiteral("Борис"), utc(2026, 2, 1), 60)};
        ASSERT_TRUE(other.addAll(two));
    }
    auto w = openOn(staff(), QStringLiteral("Анна"),
                    entryFor(QStringLiteral("Анна"), utc(2026, 7, 1), 43));
    ASSERT_EQ(rows(w.get()), 1);
    ASSERT_TRUE(cluster->stop());
    click(w.get(), "Command1");
    ASSERT_EQ(messages.shown().size(), 1);
    ASSERT_TRUE(problem(w.get())->isVisible());
    EXPECT_TRUE(problem(w.get())->text().contains(QStringLiteral("Связь с сервером")));

    ASSERT_TRUE(cluster->start()) << cluster->error().toStdString();
    QTest::keyClick(child<QComboBox>(w.get(), "Combo1"), Qt::Key_Down);
    EXPECT_EQ(w->person(), QStringLiteral("Борис"));
    EXPECT_EQ(rows(w.get()), 1);
    EXPECT_FALSE(problem(w.get())->isVisible()) << problem(w.get())->text().toStdString();
    EXPECT_TRUE(action(w.get(), "Command1")->isEnabled());
    EXPECT_EQ(messages.shown().size(), 1);
}

// A command on what another workstation has just changed, before the window heard of it, is
// refused with the server's words on what changed, and the window reads the journal again.
TEST_F(ServerWindowTest, AStaleCommandIsRefusedSaidAndTheWindowReloads) {
    ServerJournal other(staff());
    QList<Entry> entries{entryFor(QStringLiteral("Анна"), utc(2026, 1, 1), 40),
                         entryFor(QStringLiteral("Анна"), utc(2026, 2, 1), 40),
                         entryFor(QStringLiteral("Анна"), utc(2026, 3, 1), 40),
                         entryFor(QStringLiteral("Борис"), utc(2026, 4, 1), 60)};
    ASSERT_TRUE(other.addAll(entries));
    auto w = openOn(staff(), QStringLiteral("Анна"));
    ASSERT_EQ(rows(w.get()), 3);
    table(w.get())->selectRow(1);
    table(w.get())->setCurrentIndex(table(w.get())->model()->index(1, 0));
    const qint64 chosen = w->currentEntry()->id;

    // The commands are run at once, before the event loop brings the news.
    ASSERT_TRUE(other.remove(chosen));
    messages.answerNext(MessageAnswer::Yes);
    w->Command2_Click();
    ASSERT_EQ(messages.shown().size(), 2);
    EXPECT_EQ(messages.shown()[1].kind, MessageKind::Refusal);
    EXPECT_TRUE(messages.shown()[1].text.contains(QStringLiteral("другом рабочем месте")))
        << messages.shown()[1].text.toStdString();
    EXPECT_EQ(rows(w.get()), 2);

    ASSERT_TRUE(other.rename(QStringLiteral("Анна"), QStringLiteral("Борис")));
    dialogs.answerNextText(QStringLiteral("Вера"));
    w->Command9_Click();
    ASSERT_EQ(messages.shown().size(), 3);
    EXPECT_TRUE(
        messages.shown()[2].text.startsWith(QStringLiteral("Не удалось переименовать «Анна».")));
    EXPECT_TRUE(messages.shown()[2].text.contains(QStringLiteral("другом рабочем месте")));
    EXPECT_EQ(rows(w.get()), 0);
    EXPECT_TRUE(peopleListed(w.get()).contains(QStringLiteral("Борис")));
    EXPECT_FALSE(peopleListed(w.get()).contains(QStringLiteral("Вера")));
    EXPECT_EQ(other.entries(QStringLiteral("Борис")).size(), 3);
}

// "Перенести журнал на сервер…" copies every entry of the local journal, field for field, into
// the server's journal in one go: "Отмена" leaves the server as it was, a run says how many it
// added and how many were there, a second run adds nothing, and the file stays as it was. The
// window then shows the server's journal, kept as the choice.
TEST_F(ServerWindowTest, TheLocalJournalMovesToTheServerAndStaysAsItWas) {
    QList<Entry> local;
    for (int i = 0; i < 2000; ++i) {
        local << entryFor(QStringLiteral("Пациент %1").arg(i % 4),
                          utc(2025, 1, 1).addSecs(3600LL * i), 20 + i % 60, i % 2 == 1);
    }
    {
        JournalStore file(path());
        ASSERT_TRUE(file.addAll(local));
    }
    const auto lines = [](const kelvora::journal::Journal& j) {
        QStringList all;
        for (const Entry& e : kelvora::journal::everyonesEntries(j)) {
            all << entryLine(e);
        }
        all.sort();
        return all;
    };
    const QStringList before = lines(JournalStore(path()));
    ServerJournal other(staff());
    Entry there = local[7];
    there.id = 0;
    ASSERT_TRUE(other.add(there));

    auto w = openOn(JournalLocation::file(path()), QString());
    // Whenever the bar shows, the test notes it; the first time it presses "Отмена" as soon as
    // the event loop runs.
    struct Watch : QObject {
        int shown = 0;
        bool cancel = true;
        bool eventFilter(QObject* o, QEvent* e) override {
            auto* bar = qobject_cast<QProgressDialog*>(o);
            if (bar && e->type() == QEvent::Show &&
                bar->objectName() == QLatin1String("ServerProgress")) {
                ++shown;
                if (cancel) {
                    QTimer::singleShot(0, bar, &QProgressDialog::cancel);
                }
            }
            return false;
        }
    } watch;
    qApp->installEventFilter(&watch);

    dialogs.answerNextServer(staff());
    click(w.get(), "Command17");
    EXPECT_EQ(watch.shown, 1);
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(messages.shown()[0].text,
              QStringLiteral("Перенос отменен: журнал на сервере не изменился."));
    EXPECT_EQ(kelvora::journal::everyonesEntries(other).size(), 1);
    EXPECT_TRUE(w->location() == JournalLocation::file(path()));

    watch.cancel = false;
    dialogs.answerNextServer(staff());
    click(w.get(), "Command17");
    qApp->removeEventFilter(&watch);
    ASSERT_EQ(messages.shown().size(), 2);
    EXPECT_EQ(messages.shown()[1].kind, MessageKind::Information);
    EXPECT_EQ(messages.shown()[1].text,
              QStringLiteral("Журнал перенесен на сервер clinic на этом компьютере: добавлено "
                             "записей: 1999, уже были там: 1. Локальный журнал остался как был."));
    EXPECT_EQ(lines(other), before);
    EXPECT_EQ(lines(JournalStore(path())), before);
    EXPECT_TRUE(w->location() == staff());
    EXPECT_EQ(peopleListed(w.get()).size(), 4);
    ASSERT_TRUE(JournalChoice::kept().has_value());
    EXPECT_TRUE(*JournalChoice::kept() == staff());

    // Again, from the server's journal: the user's own file, all there already.
    dialogs.answerNextServer(staff());
    click(w.get(), "Command17");
    ASSERT_EQ(messages.shown().size(), 3);
    EXPECT_TRUE(messages.shown()[2].text.contains(
        QStringLiteral("добавлено записей: 0, уже были там: 2000")))
        << messages.shown()[2].text.toStdString();
    EXPECT_EQ(lines(other), before);
}

} // namespace
