#include "JournalTestSupport.h"

#include "assessment/InputCatalog.h"
#include "journal/JournalStore.h"
#include "journal/JournalWindow.h"
#include "journal/Report.h"
#include "journal/SystemDialogs.h"
#include "journal/TrendChart.h"
#include "platform/MessageBox.h"
#include "support/TestKit.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <array>

using kelvora::assessment::Input;
using kelvora::journal::Entry;
using kelvora::journal::JournalStore;
using kelvora::journal::JournalWindow;
using kelvora::platform::MessageAnswer;
using kelvora::platform::MessageKind;

namespace {

// An entry for `person` at a given UTC time, the calculation run on inputs built from `age`.
Entry entryFor(const QString& person, const QDateTime& utc, int age, bool female = false) {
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

QDateTime utc(int year, int month, int day, int hour = 12) {
    return QDateTime(QDate(year, month, day), QTime(hour, 0), QTimeZone::utc());
}

class JournalWindowTest : public ::testing::Test {
protected:
    QString path() const { return dir.filePath(QStringLiteral("journal.sqlite")); }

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
    static void click(QWidget* w, const char* name) {
        QTest::mouseClick(child<QPushButton>(w, name), Qt::LeftButton);
    }

    QTemporaryDir dir;
    kelvora::platform::MessageScript messages;
    kelvora::journal::DialogScript dialogs;
};

} // namespace

// "Записать результат" writes the result shown once: a row and a chart point appear, the
// button goes grey, and the entry is there when the journal is opened again.
TEST_F(JournalWindowTest, RecordsTheResultOnce) {
    store({entryFor(QStringLiteral("Анна"), utc(2026, 1, 5), 40)});
    const Entry pending = entryFor(QStringLiteral("Анна"), utc(2026, 6, 1), 41);
    auto w = open(QStringLiteral("Анна"), pending);
    auto* record = child<QPushButton>(w.get(), "Command1");
    EXPECT_TRUE(record->isVisible());
    EXPECT_TRUE(record->isEnabled());
    EXPECT_EQ(rows(w.get()), 1);

    click(w.get(), "Command1");
    EXPECT_EQ(rows(w.get()), 2);
    EXPECT_EQ(kelvora::test::only<kelvora::journal::TrendChart>(w.get())->plot().points().size(),
              2);
    EXPECT_FALSE(record->isEnabled());
    // Newest first: the recorded one is on top, with its values.
    EXPECT_EQ(w->shownEntries().front().biologicalAge, pending.biologicalAge);
    EXPECT_EQ(cell(w.get(), 0, JournalWindow::CalendarAge), QStringLiteral("41"));
    w->Command1_Click(); // a second press from code writes nothing either
    EXPECT_EQ(rows(w.get()), 2);
    EXPECT_TRUE(messages.shown().isEmpty());
    w.reset();

    auto again = open(QStringLiteral("Анна"));
    EXPECT_EQ(rows(again.get()), 2);
    EXPECT_FALSE(child<QPushButton>(again.get(), "Command1")->isVisible());
}

// "Удалить запись…" asks first; No keeps the entry, Yes removes it from the table and the file.
TEST_F(JournalWindowTest, DeleteAsksFirst) {
    store({entryFor(QStringLiteral("Олег"), utc(2026, 1, 5), 40),
           entryFor(QStringLiteral("Олег"), utc(2026, 2, 5), 41),
           entryFor(QStringLiteral("Олег"), utc(2026, 3, 5), 42)});
    auto w = open(QStringLiteral("Олег"));
    table(w.get())->selectRow(1);
    const Entry chosen = *w->currentEntry();
    EXPECT_EQ(chosen.calendarAge, 41);

    messages.answerNext(MessageAnswer::No);
    click(w.get(), "Command2");
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(messages.shown()[0].kind, MessageKind::Question);
    EXPECT_EQ(messages.shown()[0].text, QStringLiteral("Удалить запись от 05.02.2026 15:00?"));
    EXPECT_EQ(rows(w.get()), 3);

    messages.answerNext(MessageAnswer::Yes);
    click(w.get(), "Command2");
    EXPECT_EQ(rows(w.get()), 2);
    for (const Entry& e : JournalStore(path()).entries(QStringLiteral("Олег"))) {
        EXPECT_NE(e.id, chosen.id);
    }
}

// Every column sorts by its value, not by its text: dates by time (02.01.2027 after
// 10.12.2026), ages as numbers (9,5 before 10,2), the verdict alphabetically.
TEST_F(JournalWindowTest, EveryColumnSortsByValue) {
    store({entryFor(QStringLiteral("Ира"), utc(2026, 12, 10), 9),
           entryFor(QStringLiteral("Ира"), utc(2027, 1, 2), 85),
           entryFor(QStringLiteral("Ира"), utc(2026, 3, 20), 30, true),
           entryFor(QStringLiteral("Ира"), utc(2026, 7, 1), 10)});
    auto w = open(QStringLiteral("Ира"));
    QHeaderView* header = table(w.get())->horizontalHeader();
    const auto key = [](const Entry& e, int column) -> QVariant {
        switch (column) {
        case JournalWindow::Taken:
            return e.takenUtc.toMSecsSinceEpoch();
        case JournalWindow::CalendarAge:
            return e.calendarAge;
        case JournalWindow::DueAge:
            return static_cast<qlonglong>(e.dueAge.raw());
        case JournalWindow::BiologicalAge:
            return static_cast<qlonglong>(e.biologicalAge.raw());
        case JournalWindow::Difference:
            return static_cast<qlonglong>(e.difference.raw());
        default:
            return kelvora::journal::verdictTitle(e.conclusion);
        }
    };
    // Opened newest first.
    QList<Entry> shown = w->shownEntries();
    for (int i = 1; i < shown.size(); ++i) {
        EXPECT_GT(shown[i - 1].takenUtc, shown[i].takenUtc);
    }
    for (int column = 0; column < JournalWindow::ColumnCount; ++column) {
        QList<Qt::SortOrder> orders;
        for (int clicks = 0; clicks < 2; ++clicks) {
            // A click on the header sorts; a second click turns the order round.
            const QRect section(header->sectionViewportPosition(column), 0,
                                header->sectionSize(column), header->height());
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, section.center());
            EXPECT_EQ(header->sortIndicatorSection(), column);
            orders << header->sortIndicatorOrder();
            shown = w->shownEntries();
            ASSERT_EQ(shown.size(), 4);
            for (int i = 1; i < shown.size(); ++i) {
                const QVariant a = key(shown[i - 1], column);
                const QVariant b = key(shown[i], column);
                const auto c = QVariant::compare(a, b);
                const bool inOrder = header->sortIndicatorOrder() == Qt::AscendingOrder
                                         ? c != QPartialOrdering::Greater
                                         : c != QPartialOrdering::Less;
                EXPECT_TRUE(inOrder)
                    << "column " << column << " row " << i << " " << a.toString().toStdString()
                    << " / " << b.toString().toStdString();
            }
        }
        EXPECT_NE(orders[0], orders[1]) << "column " << column;
    }
    // The table shows what a screen reader reads: plain texts under named columns.
    EXPECT_EQ(table(w.get())->accessibleName(), QStringLiteral("Записи"));
    EXPECT_EQ(table(w.get())->model()->headerData(0, Qt::Horizontal).toString(),
              QStringLiteral("Дата и время"));
}

// The list at the top holds every person with entries and switches the table and chart.
TEST_F(JournalWindowTest, PersonListSwitches) {
    const QString odd = QStringLiteral("=\"Пётр\" / 100%");
    store({entryFor(QStringLiteral("Анна"), utc(2026, 1, 5), 40),
           entryFor(odd, utc(2026, 1, 6), 60), entryFor(odd, utc(2026, 2, 6), 61),
           entryFor(odd, utc(2026, 3, 6), 62)});
    auto w = open(QStringLiteral("Новый человек"));
    auto* people = child<QComboBox>(w.get(), "Combo1");
    QStringList listed;
    for (int i = 0; i < people->count(); ++i) {
        listed << people->itemText(i);
    }
    EXPECT_TRUE(listed.contains(QStringLiteral("Анна")));
    EXPECT_TRUE(listed.contains(odd));
    EXPECT_EQ(people->currentText(), QStringLiteral("Новый человек"));
    EXPECT_EQ(rows(w.get()), 0);
    EXPECT_FALSE(child<QPushButton>(w.get(), "Command4")->isEnabled()); // nothing to report

    // Chosen by the keyboard, as the user does.
    const Qt::Key key = listed.indexOf(odd) > people->currentIndex() ? Qt::Key_Down : Qt::Key_Up;
    for (int i = 0; i < people->count() && people->currentText() != odd; ++i) {
        QTest::keyClick(people, key);
    }
    EXPECT_EQ(w->person(), odd);
    EXPECT_EQ(rows(w.get()), 3);
    EXPECT_EQ(kelvora::test::only<kelvora::journal::TrendChart>(w.get())->plot().points().size(),
              3);
    EXPECT_EQ(cell(w.get(), 0, JournalWindow::CalendarAge), QStringLiteral("62"));
}

// A damaged file or one from a newer version: the window says so, the file stays as it was,
// nothing can be recorded, and a new journal is started only after the old file is moved
// aside.
TEST_F(JournalWindowTest, DamagedOrNewerFileIsKeptAndCanBeReplaced) {
    struct Case {
        const char* name;
        const char* says;
    };
    for (const Case& k : {Case{"damaged", "поврежден"}, Case{"newer", "более новой версией"}}) {
        SCOPED_TRACE(k.name);
        QFile::remove(path());
        if (QByteArray(k.name) == "damaged") {
            QFile f(path());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("This is not a journal at all.\n").repeated(200));
        } else {
            store({entryFor(QStringLiteral("Анна"), utc(2026, 1, 5), 40)});
            {
                QSqlDatabase db =
                    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("newer"));
                db.setDatabaseName(path());
                ASSERT_TRUE(db.open());
                QSqlQuery(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"), db);
                ASSERT_TRUE(QSqlQuery(db).exec(QStringLiteral("PRAGMA user_version = 999")));
                QSqlQuery(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"), db);
                db.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("newer"));
        }
        QFile original(path());
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        const QByteArray bytes = original.readAll();
        original.close();

        auto w =
            open(QStringLiteral("Анна"), entryFor(QStringLiteral("Анна"), utc(2026, 6, 1), 41));
        auto* problem = child<QLabel>(w.get(), "Label2");
        EXPECT_TRUE(problem->isVisible());
        EXPECT_TRUE(problem->text().contains(QString::fromUtf8(k.says)))
            << problem->text().toStdString();
        EXPECT_FALSE(child<QPushButton>(w.get(), "Command1")->isEnabled());
        EXPECT_EQ(rows(w.get()), 0);

        messages.answerNext(MessageAnswer::No);
        click(w.get(), "Command7");
        QFile still(path());
        ASSERT_TRUE(still.open(QIODevice::ReadOnly));
        EXPECT_EQ(still.readAll(), bytes);
        still.close();

        messages.clear();
        messages.answerNext(MessageAnswer::Yes);
        click(w.get(), "Command7");
        ASSERT_EQ(messages.shown().size(), 2);
        EXPECT_EQ(messages.shown()[1].kind, MessageKind::Information);
        const QStringList aside =
            QDir(dir.path())
                .entryList(
                    {QStringLiteral("journal.sqlite.%1-*").arg(QString::fromLatin1(k.name))});
        ASSERT_EQ(aside.size(), 1);
        QFile moved(dir.filePath(aside[0]));
        ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
        EXPECT_EQ(moved.readAll(), bytes);
        moved.close();
        EXPECT_FALSE(problem->isVisible());
        click(w.get(), "Command1");
        EXPECT_EQ(rows(w.get()), 1);
        w.reset();
        QFile::remove(dir.filePath(aside[0]));
        messages.clear();
    }
}

// The file commands go through the save and print dialogs; cancelling writes nothing.
TEST_F(JournalWindowTest, ExportReportAndPrint) {
    store({entryFor(QStringLiteral("Анна / 2"), utc(2026, 1, 5), 40),
           entryFor(QStringLiteral("Анна / 2"), utc(2026, 4, 5), 40)});
    auto w = open(QStringLiteral("Анна / 2"));
    const QString csv = dir.filePath(QStringLiteral("записи.csv"));
    const QString pdf = dir.filePath(QStringLiteral("отчет.pdf"));
    const QString printed = dir.filePath(QStringLiteral("печать.pdf"));

    dialogs.answerNextSave(QString()); // cancelled
    click(w.get(), "Command3");
    EXPECT_FALSE(QFile::exists(csv));
    dialogs.answerNextSave(csv);
    click(w.get(), "Command3");
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith("\xEF\xBB\xBF"));

    // Everyone's entries: both people's rows, in the list's order.
    store({entryFor(QStringLiteral("Борис"), utc(2026, 2, 5), 50)});
    const QString all = dir.filePath(QStringLiteral("все.csv"));
    dialogs.answerNextSave(all);
    click(w.get(), "Command8");
    QFile allFile(all);
    ASSERT_TRUE(allFile.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = allFile.readAll().split('\n');
    QStringList people; // the first field of each record (conclusions hold line breaks)
    for (const QByteArray& line : lines) {
        if (line.startsWith('"') && line.contains("\";")) {
            people << QString::fromUtf8(line.left(line.indexOf("\";") + 1));
        }
    }
    EXPECT_EQ(people, QStringList({"\"Анна / 2\"", "\"Анна / 2\"", "\"Борис\""}));
    EXPECT_EQ(dialogs.suggested().value(0), QStringLiteral("Анна _ 2 - журнал.csv"));
    EXPECT_EQ(dialogs.suggested().value(2), QStringLiteral("Все люди - журнал.csv"));

    dialogs.answerNextSave(pdf);
    click(w.get(), "Command4");
    EXPECT_EQ(dialogs.suggested().value(3), QStringLiteral("Анна _ 2 - отчет.pdf"));
    const QString info = runTool(QStringLiteral("pdfinfo"), {pdf});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))))
        << info.toStdString();
    EXPECT_TRUE(runTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")})
                    .contains(QStringLiteral("Анна / 2")));

    click(w.get(), "Command5"); // print dialog cancelled
    EXPECT_EQ(dialogs.printDialogs(), 1);
    EXPECT_FALSE(QFile::exists(printed));
    dialogs.answerNextPrint(printed);
    click(w.get(), "Command5");
    const QString printedInfo = runTool(QStringLiteral("pdfinfo"), {printed});
    EXPECT_TRUE(printedInfo.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))))
        << printedInfo.toStdString();
    EXPECT_TRUE(printedInfo.contains(QStringLiteral("(A4)"))) << printedInfo.toStdString();
    EXPECT_TRUE(runTool(QStringLiteral("pdftotext"), {printed, QStringLiteral("-")})
                    .contains(QStringLiteral("Отчет о биологическом возрасте")));

    ASSERT_EQ(messages.shown().size(), 3); // both exports and the report
    EXPECT_EQ(messages.shown()[0].kind, MessageKind::Information);
    EXPECT_TRUE(messages.shown()[0].text.startsWith(QStringLiteral("Записи сохранены в файл")));
    EXPECT_TRUE(messages.shown()[2].text.startsWith(QStringLiteral("Отчет сохранен в файл")));
}

// A result just under a band edge: the row beside its verdict shows the result window's years
// and a difference that stays in the verdict's band (it once read "+3,0" beside a verdict of
// matching ages).
TEST_F(JournalWindowTest, RowFiguresAgreeWithTheVerdictBesideThem) {
    // A man of 26 whose difference lies just under 3 years.
    kelvora::assessment::InputValues v;
    v.sex = kelvora::Sex::Male;
    v[Input::Age] = 26;
    v[Input::BodyMass] = 70;
    v[Input::Diastolic] = 8;
    v[Input::Balance] = 10;
    std::optional<kelvora::AssessmentResult> found;
    for (int systolic = 9; systolic <= 36 && !found; ++systolic) {
        for (int held = 5; held <= 300 && !found; ++held) {
            v[Input::Systolic] = systolic;
            v[Input::BreathHold] = held;
            const kelvora::AssessmentResult r =
                kelvora::Calculate(kelvora::assessment::assessmentInputs(v));
            if (r.Difference > kelvora::Fixed4::fromRaw(29500) && r.Difference < 3) {
                found = r;
            }
        }
    }
    ASSERT_TRUE(found.has_value());
    const kelvora::AssessmentResult& r = *found;
    ASSERT_EQ(r.Grade, 3);
    auto w = open(QStringLiteral("Петр"),
                  kelvora::journal::makeEntry(QStringLiteral("Петр"), v, r, utc(2026, 12, 16)));
    click(w.get(), "Command1");
    ASSERT_EQ(rows(w.get()), 1);
    const QString due = cell(w.get(), 0, JournalWindow::DueAge);
    const QString biological = cell(w.get(), 0, JournalWindow::BiologicalAge);
    const QString difference = cell(w.get(), 0, JournalWindow::Difference);
    EXPECT_TRUE(due.startsWith(QString::number(r.DueYears) + QLatin1Char(',')))
        << due.toStdString();
    EXPECT_TRUE(biological.startsWith(QString::number(r.BiologicalYears) + QLatin1Char(',')))
        << biological.toStdString();
    EXPECT_TRUE(difference.startsWith(QStringLiteral("+2,9"))) << difference.toStdString();
    EXPECT_EQ(cell(w.get(), 0, JournalWindow::Verdict),
              kelvora::journal::verdictTitle(QString::fromStdString(r.Conclusion)));
    // A screen reader and the tooltip get the result window's own words for the ages.
    const QModelIndex dueIndex = table(w.get())->model()->index(0, JournalWindow::DueAge);
    EXPECT_EQ(dueIndex.data(Qt::ToolTipRole).toString(), kelvora::assessment::ageText(r.DueYears) +
                                                             QStringLiteral(" (") + due +
                                                             QLatin1Char(')'));
}

// A click on a point of the chart selects its entry's row in the table; a click beside the
// points changes nothing.
TEST_F(JournalWindowTest, ClickOnAChartPointSelectsItsRow) {
    store({entryFor(QStringLiteral("Анна"), utc(2026, 1, 5), 40),
           entryFor(QStringLiteral("Анна"), utc(2026, 3, 5), 41),
           entryFor(QStringLiteral("Анна"), utc(2026, 6, 5), 42)});
    auto w = open(QStringLiteral("Анна"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    auto* chart = kelvora::test::only<kelvora::journal::TrendChart>(w.get());
    const QRectF area = chart->plot().plotRect(QRectF(chart->rect()), 1);
    const auto pointOnScreen = [&](int i) {
        return QPoint(qRound(chart->plot().xOf(i, area)),
                      qRound(chart->plot().yOf(chart->plot().points()[i].biological, area)));
    };
    // Newest first in the table: the oldest point (the chart's first) is the last row.
    ASSERT_EQ(table(w.get())->currentIndex().row(), 0);
    QTest::mouseClick(chart, Qt::LeftButton, {}, pointOnScreen(0));
    EXPECT_EQ(table(w.get())->currentIndex().row(), 2);
    EXPECT_EQ(cell(w.get(), 2, JournalWindow::CalendarAge), QStringLiteral("40"));
    QTest::mouseClick(chart, Qt::LeftButton, {}, pointOnScreen(1));
    EXPECT_EQ(table(w.get())->currentIndex().row(), 1);
    QTest::mouseClick(chart, Qt::LeftButton, {}, QPoint(int(area.left()) + 2, int(area.top()) + 2));
    EXPECT_EQ(table(w.get())->currentIndex().row(), 1);
}

// The report is of the chosen entry: its chart goes up to that entry and marks it, its table
// starts with it and goes back through at most nine older entries, and the print date is
// today. A result not yet recorded is the last point and the first row.
TEST_F(JournalWindowTest, ReportIsOfTheChosenEntryAndWhatCameBefore) {
    QList<Entry> stored;
    for (int i = 0; i < 13; ++i) {
        stored.append(entryFor(QStringLiteral("Анна"), utc(2026, 1, 5).addDays(7LL * i), 40 + i));
    }
    store(stored);
    auto w = open(QStringLiteral("Анна"));
    const auto shown = [](const Entry& e) {
        return e.takenLocal().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    };
    struct Case {
        int row;   // newest first
        int rows;  // in the report's table
        int drawn; // points on its chart
    };
    for (const Case& k : {Case{1, 10, 12}, Case{0, 10, 13}, Case{11, 2, 2}}) {
        table(w.get())->setCurrentIndex(table(w.get())->model()->index(k.row, 0));
        const QDate before = QDate::currentDate();
        const std::optional<kelvora::journal::ReportContent> c = w->reportContent();
        const QDate after = QDate::currentDate();
        ASSERT_TRUE(c.has_value());
        const Entry& chosen = stored[12 - k.row];
        EXPECT_EQ(c->taken, chosen.takenLocal());
        EXPECT_TRUE(c->printed >= before && c->printed <= after) << k.row;
        ASSERT_EQ(c->recent.size(), k.rows) << k.row;
        for (int r = 0; r < k.rows; ++r) {
            const Entry& e = stored[12 - k.row - r];
            EXPECT_EQ(c->recent[r].taken, e.takenLocal()) << k.row << " " << r;
            EXPECT_EQ(c->recent[r].difference, e.difference);
            EXPECT_EQ(c->recent[r].verdict, kelvora::journal::verdictTitle(e.conclusion));
        }
        const kelvora::journal::TrendPlot plot = kelvora::journal::reportPlot(*c);
        EXPECT_EQ(plot.points().size(), k.drawn) << k.row;
        EXPECT_EQ(plot.marked(), k.drawn - 1) << k.row;
        EXPECT_EQ(plot.points().back().when, chosen.takenLocal()) << k.row;
    }

    // Through the button: the report of the second newest leaves the newest out.
    table(w.get())->setCurrentIndex(table(w.get())->model()->index(1, 0));
    const QString pdf = dir.filePath(QStringLiteral("отчет.pdf"));
    dialogs.answerNextSave(pdf);
    click(w.get(), "Command4");
    const QString text = runTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    EXPECT_FALSE(text.contains(shown(stored[12])));
    EXPECT_TRUE(text.contains(shown(stored[11])));
    EXPECT_TRUE(text.contains(shown(stored[2])));
    EXPECT_FALSE(text.contains(shown(stored[1])));
    EXPECT_TRUE(text.contains(QStringLiteral("Подпись:")));
    w.reset();

    // Nothing recorded yet for this person: the result shown is the report's only row and
    // point.
    const Entry pending = entryFor(QStringLiteral("Борис"), utc(2026, 12, 1), 50);
    auto fresh = open(QStringLiteral("Борис"), pending);
    const std::optional<kelvora::journal::ReportContent> c = fresh->reportContent();
    ASSERT_TRUE(c.has_value());
    ASSERT_EQ(c->recent.size(), 1);
    EXPECT_EQ(c->recent[0].biologicalAge, pending.biologicalAge);
    ASSERT_EQ(c->trend.size(), 1);
    EXPECT_EQ(c->reported, 0);
}

// The suggested export file names stay within the 255 bytes of UTF-8 a file system takes,
// suffix included, and are cut between whole characters: two-byte letters, emoji of two
// UTF-16 units, and emoji joined into one family are never torn apart. A short name is kept
// whole, refused characters becoming "_".
TEST_F(JournalWindowTest, SuggestedFileNamesFitTheFileSystem) {
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    const QString family = QString::fromUcs4(U"\U0001F468\u200D\U0001F469\u200D\U0001F467");
    struct Case {
        QString person;
        QString name; // its part of the file name: a prefix of this
        QString unit; // what the name is cut into whole pieces of
    };
    const QString cyrillic = QStringLiteral("Ж").repeated(200);
    const std::array<Case, 5> cases{{
        {QStringLiteral("Анна: 2"), QStringLiteral("Анна_ 2"), QString()},
        {cyrillic, cyrillic, QStringLiteral("Ж")},
        {emoji.repeated(100), emoji.repeated(100), emoji},
        {family.repeated(20), family.repeated(20), family},
        {QStringLiteral("a/") + cyrillic, QStringLiteral("a_") + cyrillic, QString()},
    }};
    for (const Case& k : cases) {
        store({entryFor(k.person, utc(2026, 1, 5), 40)});
        auto w = open(k.person);
        dialogs.answerNextSave(QString());
        click(w.get(), "Command3");
        dialogs.answerNextSave(QString());
        click(w.get(), "Command4");
        ASSERT_GE(dialogs.suggested().size(), 2);
        const QStringList suggested = dialogs.suggested().mid(dialogs.suggested().size() - 2);
        for (const QString& suffix :
             {QStringLiteral(" - журнал.csv"), QStringLiteral(" - отчет.pdf")}) {
            const QString file = suggested[suffix.endsWith(QStringLiteral("csv")) ? 0 : 1];
            const QByteArray bytes = file.toUtf8();
            EXPECT_LE(bytes.size(), 255) << file.toStdString();
            EXPECT_EQ(QString::fromUtf8(bytes), file); // no half of a pair
            ASSERT_TRUE(file.endsWith(suffix)) << file.toStdString();
            const QString name = file.chopped(suffix.size());
            EXPECT_TRUE(k.name.startsWith(name)) << file.toStdString();
            if (k.unit.isEmpty()) {
                EXPECT_EQ(name, k.name.left(name.size()));
                if (k.name.size() < 100) {
                    EXPECT_EQ(name, k.name);
                }
            } else {
                // Cut into whole pieces, as many as fit.
                EXPECT_EQ(name.size() % k.unit.size(), 0) << file.toStdString();
                EXPECT_GT(bytes.size() + k.unit.toUtf8().size(), 255) << file.toStdString();
            }
        }
        w.reset();
    }
    // The fifth: "/" became "_" and the name was cut to the bytes there are.
    EXPECT_LE(dialogs.suggested().back().toUtf8().size(), 255);
    EXPECT_GT(dialogs.suggested().back().toUtf8().size(), 253);
}
