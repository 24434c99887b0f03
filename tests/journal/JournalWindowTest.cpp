#include "JournalTestSupport.h"
#include "JournalWindowFixture.h"
#include "support/AccessibilityRecorder.h"

#include "assessment/InputCatalog.h"
#include "journal/AttributionPanel.h"
#include "journal/JournalWindow.h"
#include "journal/Report.h"
#include "journal/ReportSettings.h"
#include "journal/SystemDialogs.h"
#include "journal/TrendChart.h"
#include "journal/store/CsvExport.h"
#include "journal/store/Figures.h"
#include "journal/store/JournalCopies.h"
#include "journal/store/JournalStore.h"
#include "platform/look/MessageBox.h"
#include "support/TestKit.h"

#include <QAbstractItemModel>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSplitter>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <array>

using kelvora::assessment::Input;
using kelvora::journal::Entry;
using kelvora::journal::JournalStore;
using kelvora::journal::JournalWindow;
using kelvora::platform::MessageAnswer;
using kelvora::platform::MessageKind;
using namespace journal_window_test;

// "Записать результат" writes the result shown once: a row and a chart point appear, the
// button goes grey, and the entry is there when the journal is opened again.
TEST_F(JournalWindowTest, RecordsTheResultOnce) {
    store({entryFor(QStringLiteral("Анна"), utc(2026, 1, 5), 40)});
    const Entry pending = entryFor(QStringLiteral("Анна"), utc(2026, 6, 1), 41);
    auto w = open(QStringLiteral("Анна"), pending);
    auto* record = action(w.get(), "Command1");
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
    EXPECT_FALSE(action(again.get(), "Command1")->isVisible());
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
    EXPECT_EQ(messages.shown()[0].kind, MessageKind::RiskyQuestion);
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
        case JournalWindow::Sex:
            return e.inputs.sex == kelvora::Sex::Female ? 1 : 0;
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
    // The sex follows the date, short in the cell, whole for a screen reader.
    EXPECT_EQ(table(w.get())->model()->headerData(JournalWindow::Sex, Qt::Horizontal).toString(),
              QStringLiteral("Пол"));
    QStringList sexes;
    for (int row = 0; row < rows(w.get()); ++row) {
        const QModelIndex index = table(w.get())->model()->index(row, JournalWindow::Sex);
        sexes << index.data().toString() + QLatin1Char('/') +
                     index.data(Qt::AccessibleTextRole).toString();
    }
    sexes.sort();
    EXPECT_EQ(sexes, (QStringList{QStringLiteral("жен./женский"), QStringLiteral("муж./мужской"),
                                  QStringLiteral("муж./мужской"), QStringLiteral("муж./мужской")}));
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
    EXPECT_FALSE(action(w.get(), "Command4")->isEnabled()); // nothing to report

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
        EXPECT_FALSE(action(w.get(), "Command1")->isEnabled());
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

// "Данные человека…" edits the date of birth and the record number of the person shown and the
// clinic and the doctor of every report: kept in the journal and in the settings, shown again
// by the dialog and on the report. A date that is no date holds "ОК" back; Esc changes nothing;
// a rename carries the person's details.
TEST_F(JournalWindowTest, PersonDetailsAreEditedKeptAndReported) {
    using kelvora::journal::PersonDetails;
    using kelvora::journal::ReportSettings;
    using kelvora::journal::ReportSigning;
    auto w = openActive();
    ASSERT_TRUE(action(w.get(), "Command13")->isEnabled());
    const auto opened = kelvora::test::onNextModal(w.get(), [](QWidget* modal) {
        EXPECT_EQ(modal->objectName(), QStringLiteral("PersonDetails"));
        EXPECT_EQ(child<QLabel>(modal, "Label1")->text(), QStringLiteral("Анна"));
        auto* birth = child<QLineEdit>(modal, "Text1");
        auto* ok = child<QPushButton>(modal, "Command1");
        EXPECT_TRUE(birth->text().isEmpty());
        EXPECT_TRUE(ok->isEnabled());
        for (const char* wrong : {"31.02.1978", "17.04", "01.01.2999"}) {
            birth->clear();
            type(birth, QString::fromUtf8(wrong));
            EXPECT_FALSE(ok->isEnabled()) << wrong;
            EXPECT_TRUE(child<QLabel>(modal, "Label2")->isVisible()) << wrong;
        }
        birth->clear();
        type(birth, QStringLiteral("17.4.1978"));
        EXPECT_TRUE(ok->isEnabled());
        type(child<QLineEdit>(modal, "Text2"), QStringLiteral(" 2025/0318-Т "));
        type(child<QLineEdit>(modal, "Text3"), QStringLiteral("Городская поликлиника № 12"));
        type(child<QLineEdit>(modal, "Text4"), QStringLiteral("Соколова Е. В."));
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    // Chosen from code: the menu's own clicks would run the event loop before the dialog is up.
    action(w.get(), "Command13")->trigger();
    ASSERT_TRUE(*opened);
    const PersonDetails anna{QDate(1978, 4, 17), QStringLiteral("2025/0318-Т")};
    const ReportSigning signing{QStringLiteral("Городская поликлиника № 12"),
                                QStringLiteral("Соколова Е. В.")};
    EXPECT_EQ(JournalStore(path()).details(QStringLiteral("Анна")), anna);
    EXPECT_EQ(ReportSettings::load(), signing);

    // On the report.
    const QString pdf = dir.filePath(QStringLiteral("отчет.pdf"));
    dialogs.answerNextSave(pdf);
    click(w.get(), "Command4");
    const QString text =
        runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")})
            .replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
    for (const QString& line : {QStringLiteral("Дата рождения: 17.04.1978"),
                                QStringLiteral("Номер медицинской карты: 2025/0318-Т"),
                                QStringLiteral("Учреждение: Городская поликлиника № 12"),
                                QStringLiteral("Врач: Соколова Е. В.")}) {
        EXPECT_TRUE(text.contains(line)) << line.toStdString() << "\nin: " << text.toStdString();
    }

    // Shown again; Esc keeps everything as it was.
    const auto again = kelvora::test::onNextModal(w.get(), [](QWidget* modal) {
        EXPECT_EQ(child<QLineEdit>(modal, "Text1")->text(), QStringLiteral("17.04.1978"));
        EXPECT_EQ(child<QLineEdit>(modal, "Text2")->text(), QStringLiteral("2025/0318-Т"));
        EXPECT_EQ(child<QLineEdit>(modal, "Text4")->text(), QStringLiteral("Соколова Е. В."));
        child<QLineEdit>(modal, "Text2")->clear();
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    action(w.get(), "Command13")->trigger();
    ASSERT_TRUE(*again);
    EXPECT_EQ(JournalStore(path()).details(QStringLiteral("Анна")), anna);

    // Renamed, the person keeps them.
    dialogs.answerNextText(QStringLiteral("Анна Петровна"));
    click(w.get(), "Command9");
    ASSERT_EQ(w->person(), QStringLiteral("Анна Петровна"));
    ASSERT_TRUE(w->reportContent().has_value());
    EXPECT_EQ(w->reportContent()->birthDate, anna.birthDate);
    EXPECT_EQ(w->reportContent()->recordNumber, anna.recordNumber);
    EXPECT_EQ(w->reportContent()->doctor, signing.doctor);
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

// Tab walks the controls in reading order and leaves the table after entering it; Shift+Tab
// walks back the same way; the arrow keys move within the table.
TEST_F(JournalWindowTest, TabGoesInReadingOrderAndLeavesTheTable) {
    auto w = openActive(entryFor(QStringLiteral("Анна"), utc(2026, 7, 1), 43));
    child<QComboBox>(w.get(), "Combo1")->setFocus();
    // The commands are in the menus and on the toolbar, whose buttons take no focus.
    const QStringList order{"Combo1", "Grid1", "Chart1", "Text1", "Combo1"};
    QStringList forward{focusName()};
    for (int i = 1; i < order.size(); ++i) {
        press(Qt::Key_Tab);
        forward << focusName();
    }
    EXPECT_EQ(forward, order);
    QStringList back{focusName()};
    for (int i = 1; i < order.size(); ++i) {
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        back << focusName();
    }
    QStringList reversed = order;
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(back, reversed);

    child<QComboBox>(w.get(), "Combo1")->setFocus();
    press(Qt::Key_Tab);
    ASSERT_EQ(focusName(), QStringLiteral("Grid1"));
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    EXPECT_EQ(table(w.get())->currentIndex().row(), 2);
    press(Qt::Key_Up);
    EXPECT_EQ(table(w.get())->currentIndex().row(), 1);
    EXPECT_EQ(focusName(), QStringLiteral("Grid1"));
}

// Delete on the table asks about the selected entry; No keeps it, Yes removes it.
TEST_F(JournalWindowTest, DeleteKeyAsksAndDeletes) {
    auto w = openActive();
    table(w.get())->setFocus();
    press(Qt::Key_Down);
    const Entry chosen = *w->currentEntry();
    EXPECT_EQ(chosen.calendarAge, 41);

    messages.answerNext(MessageAnswer::No);
    press(Qt::Key_Delete);
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(messages.shown()[0].kind, MessageKind::RiskyQuestion);
    EXPECT_EQ(messages.shown()[0].text, QStringLiteral("Удалить запись от 05.03.2026 15:00?"));
    EXPECT_EQ(rows(w.get()), 3);

    messages.answerNext(MessageAnswer::Yes);
    press(Qt::Key_Delete);
    EXPECT_EQ(messages.shown().size(), 2);
    EXPECT_EQ(rows(w.get()), 2);
    for (const Entry& e : JournalStore(path()).entries(QStringLiteral("Анна"))) {
        EXPECT_NE(e.id, chosen.id);
    }
}

// Every command has a letter of its own, the menus and the person list's caption too; Alt and
// a command's letter runs it, with or without its menu open.
TEST_F(JournalWindowTest, EachCommandHasItsOwnLetter) {
    auto w = openActive(entryFor(QStringLiteral("Анна"), utc(2026, 7, 1), 43));
    QStringList texts{child<QLabel>(w.get(), "Label1")->text()};
    for (QAction* title : child<QMenuBar>(w.get(), "MenuBar1")->actions()) {
        texts << title->text();
    }
    EXPECT_EQ(texts.size(), 4); // the caption and three menus
    for (int n = 1; n <= 17; ++n) {
        QAction* command = action(w.get(), QStringLiteral("Command%1").arg(n).toLatin1());
        texts << command->text();
        // The letter works without the menu: it is one of the command's keys.
        EXPECT_TRUE(command->shortcuts().contains(QKeySequence::mnemonic(command->text())))
            << command->text().toStdString();
    }
    QList<QKeySequence> letters;
    for (const QString& text : texts) {
        const QKeySequence letter = QKeySequence::mnemonic(text);
        EXPECT_FALSE(letter.isEmpty()) << text.toStdString();
        EXPECT_FALSE(letters.contains(letter)) << text.toStdString();
        letters << letter;
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("Экспорт CSV &всех…")));

    // Alt+У, "&Удалить…": asks, as if chosen in the menu.
    table(w.get())->setFocus();
    messages.answerNext(MessageAnswer::No);
    QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key(QChar(u'У').unicode()),
                        QStringLiteral("у"), Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !messages.shown().isEmpty(); }));
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(messages.shown()[0].kind, MessageKind::RiskyQuestion);
    EXPECT_TRUE(messages.shown()[0].text.startsWith(QStringLiteral("Удалить запись от")));
}

// Enter on a row shows it in the chart: the chart's cursor goes to the entry's point and the
// focus to the chart, and the window stays open. Left and Right in the chart then select the
// neighbouring entries' rows; a row chosen in the table moves the chart's cursor too.
TEST_F(JournalWindowTest, EnterAndTheChartsKeysFollowTheRows) {
    auto w = openActive();
    auto* c = chart(w.get());
    const auto pointOfRow = [&](int row) {
        const Entry e = w->shownEntries()[row];
        const QList<kelvora::journal::TrendPoint>& points = c->plot().points();
        for (int i = 0; i < points.size(); ++i) {
            if (points[i].when == e.takenLocal()) {
                return i;
            }
        }
        return -1;
    };
    // Newest first in the table, oldest first in the chart.
    EXPECT_EQ(c->currentPoint(), pointOfRow(0));
    EXPECT_EQ(pointOfRow(0), 2);
    table(w.get())->setFocus();
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    EXPECT_EQ(c->currentPoint(), pointOfRow(2));

    table(w.get())->setCurrentIndex(table(w.get())->model()->index(1, 0));
    for (Qt::Key enter : {Qt::Key_Return, Qt::Key_Enter}) {
        table(w.get())->setFocus();
        press(Qt::Key_Down);
        press(enter, enter == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(focusName(), QStringLiteral("Chart1"));
        EXPECT_EQ(c->currentPoint(), pointOfRow(2));
    }

    struct Step {
        Qt::Key key;
        int row;
    };
    for (const Step& s : {Step{Qt::Key_Right, 1}, Step{Qt::Key_Right, 0}, Step{Qt::Key_Right, 0},
                          Step{Qt::Key_Home, 2}, Step{Qt::Key_End, 0}, Step{Qt::Key_Left, 1}}) {
        press(s.key);
        EXPECT_EQ(table(w.get())->currentIndex().row(), s.row) << s.key;
        EXPECT_EQ(c->currentPoint(), pointOfRow(s.row)) << s.key;
        EXPECT_EQ(focusName(), QStringLiteral("Chart1"));
    }
}

// Each point of the chart is read out with the figures its row shows in the table.
TEST_F(JournalWindowTest, ChartPointsReadAsTheirRows) {
    auto w = openActive();
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(chart(w.get()));
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->childCount(), rows(w.get()));
    for (int row = 0; row < rows(w.get()); ++row) {
        table(w.get())->selectRow(row);
        const int point = chart(w.get())->currentPoint();
        ASSERT_GE(point, 0);
        const QString expected =
            cell(w.get(), row, JournalWindow::Taken).left(10) + QStringLiteral(": календарный ") +
            cell(w.get(), row, JournalWindow::CalendarAge) + QStringLiteral(", должный ") +
            cell(w.get(), row, JournalWindow::DueAge) + QStringLiteral(", биологический ") +
            cell(w.get(), row, JournalWindow::BiologicalAge) + QStringLiteral(", разница ") +
            cell(w.get(), row, JournalWindow::Difference) + QStringLiteral(", ") +
            cell(w.get(), row, JournalWindow::Verdict);
        EXPECT_EQ(a->child(point)->text(QAccessible::Name), expected);
        EXPECT_EQ(a->text(QAccessible::Value), expected);
    }
    EXPECT_TRUE(
        a->text(QAccessible::Description)
            .startsWith(QStringLiteral("Биологический возраст с 05.01.2026 по 05.06.2026: с ")))
        << a->text(QAccessible::Description).toStdString();
}

// The record button says for whom it records: the trimmed name, a very long one elided in the
// caption and whole in the tooltip and for a screen reader.
TEST_F(JournalWindowTest, TheRecordButtonSaysForWhomItRecords) {
    Entry pending = entryFor(QStringLiteral("Иванов Иван"), utc(2026, 6, 1), 41);
    pending.person = QStringLiteral(" Иванов Иван\t");
    auto w = open(QStringLiteral(" Иванов Иван\t"), pending);
    auto* record = action(w.get(), "Command1");
    auto* onBar = child<QToolBar>(w.get(), "Toolbar1")->widgetForAction(record);
    EXPECT_EQ(record->text(), QStringLiteral("&Записать для: Иванов Иван"));
    EXPECT_EQ(onBar->accessibleName(), QStringLiteral("Записать для: Иванов Иван"));
    EXPECT_EQ(w->person(), QStringLiteral("Иванов Иван"));
    click(w.get(), "Command1");
    EXPECT_EQ(JournalStore(path()).people(), QStringList{QStringLiteral("Иванов Иван")});
    EXPECT_EQ(rows(w.get()), 1);

    const QString longName = QStringLiteral("Tom & ") + QString(150, QChar(u'ж'));
    auto other = open(longName, entryFor(longName, utc(2026, 6, 1), 41));
    record = action(other.get(), "Command1");
    onBar = child<QToolBar>(other.get(), "Toolbar1")->widgetForAction(record);
    EXPECT_TRUE(record->text().startsWith(QStringLiteral("&Записать для: Tom && ж")))
        << record->text().toStdString();
    EXPECT_TRUE(record->text().endsWith(QChar(0x2026))) << record->text().toStdString();
    EXPECT_EQ(record->toolTip(), QStringLiteral("Записать для: ") + longName);
    EXPECT_EQ(onBar->accessibleName(), QStringLiteral("Записать для: ") + longName);
    EXPECT_LT(onBar->sizeHint().width(), other->width() / 3);
    // No letter but its own: the name's "&" makes no shortcut on the toolbar.
    EXPECT_TRUE(QKeySequence::mnemonic(static_cast<QToolButton*>(onBar)->text()).isEmpty())
        << static_cast<QToolButton*>(onBar)->text().toStdString();

    // Every button of the toolbar keeps its whole caption in the window as it opens.
    for (JournalWindow* window : {w.get(), other.get()}) {
        for (QToolButton* b : child<QToolBar>(window, "Toolbar1")->findChildren<QToolButton*>()) {
            if (b->isVisible()) {
                EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
            }
        }
    }
}

// With no name from the main window the record button asks for whom, the people in the journal
// offered; Cancel, an empty or a blank answer record nothing (nothing goes to "Без имени"). A
// name records for that person, and the window shows them.
TEST_F(JournalWindowTest, WithoutANameRecordingAsksForWhom) {
    store({entryFor(QStringLiteral("Анна"), utc(2026, 1, 5), 40),
           entryFor(QStringLiteral("Без имени"), utc(2026, 1, 6), 51)});
    auto w = open(QStringLiteral(" "), entryFor(QStringLiteral(" "), utc(2026, 6, 1), 28, true));
    auto* record = action(w.get(), "Command1");
    EXPECT_EQ(record->text(), QStringLiteral("&Записать результат…"));
    EXPECT_EQ(w->person(), QString());
    EXPECT_EQ(child<QComboBox>(w.get(), "Combo1")->count(), 2);
    EXPECT_EQ(rows(w.get()), 0);

    for (const std::optional<QString>& answer :
         {std::optional<QString>(), std::optional<QString>(QString()),
          std::optional<QString>(QStringLiteral(" \t\u00A0"))}) {
        dialogs.answerNextText(answer);
        click(w.get(), "Command1");
    }
    ASSERT_EQ(dialogs.textQuestions().size(), 3);
    const auto& asked = dialogs.textQuestions()[0];
    EXPECT_EQ(asked.caption, QStringLiteral("Записать результат"));
    EXPECT_EQ(asked.label, QStringLiteral("Для кого записать результат?"));
    EXPECT_EQ(asked.offered, (QStringList{QStringLiteral("Анна"), QStringLiteral("Без имени")}));
    EXPECT_EQ(asked.initial, QString());
    ASSERT_EQ(messages.shown().size(), 2); // the empty and the blank name are refused
    // Its report, before anyone is named, is of no one in particular, not of a blank.
    ASSERT_TRUE(w->reportContent().has_value());
    EXPECT_EQ(w->reportContent()->person, QStringLiteral("Без имени"));
    EXPECT_EQ(messages.shown()[0].kind, MessageKind::Refusal);
    EXPECT_EQ(kelvora::journal::everyonesEntries(JournalStore(path())).size(), 2);
    EXPECT_TRUE(record->isEnabled());

    dialogs.answerNextText(QStringLiteral(" Мария "));
    click(w.get(), "Command1");
    EXPECT_EQ(w->person(), QStringLiteral("Мария"));
    EXPECT_EQ(rows(w.get()), 1);
    EXPECT_EQ(cell(w.get(), 0, JournalWindow::Sex), QStringLiteral("жен."));
    JournalStore after(path());
    EXPECT_EQ(after.entries(QStringLiteral("Мария")).size(), 1);
    EXPECT_EQ(after.entries(QStringLiteral("Без имени")).size(), 1);
    EXPECT_FALSE(record->isEnabled());
    EXPECT_EQ(record->text(), QStringLiteral("&Записать для: Мария"));
}

// "Переименовать…" renames the person shown: the same name does nothing, a blank one is
// refused, a new one renames, an existing one merges after asking. The result waiting to be
// recorded goes with the name.
TEST_F(JournalWindowTest, RenameRenamesOrMergesAfterAsking) {
    store({entryFor(QStringLiteral("Анна"), utc(2026, 1, 5), 40, true),
           entryFor(QStringLiteral("Анна"), utc(2026, 2, 5), 40, true),
           entryFor(QStringLiteral("Борис"), utc(2026, 3, 5), 50, true)});
    auto w = open(QStringLiteral("Анна"), entryFor(QStringLiteral("Анна"), utc(2026, 6, 1), 41));
    const auto people = [this] { return JournalStore(path()).people(); };
    const QStringList before = people();

    dialogs.answerNextText(QStringLiteral("Анна "));
    click(w.get(), "Command9");
    ASSERT_EQ(dialogs.textQuestions().size(), 1);
    EXPECT_EQ(dialogs.textQuestions()[0].caption, QStringLiteral("Переименовать"));
    EXPECT_EQ(dialogs.textQuestions()[0].label, QStringLiteral("Новое имя для «Анна»:"));
    EXPECT_EQ(dialogs.textQuestions()[0].offered, QStringList{QStringLiteral("Борис")});
    EXPECT_EQ(dialogs.textQuestions()[0].initial, QStringLiteral("Анна"));
    EXPECT_TRUE(messages.shown().isEmpty());
    dialogs.answerNextText(QStringLiteral("\t"));
    click(w.get(), "Command9");
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(messages.shown()[0].kind, MessageKind::Refusal);
    EXPECT_EQ(people(), before);

    dialogs.answerNextText(QStringLiteral(" Анна Ивановна "));
    click(w.get(), "Command9");
    EXPECT_EQ(w->person(), QStringLiteral("Анна Ивановна"));
    EXPECT_EQ(rows(w.get()), 2);
    EXPECT_EQ(people(), (QStringList{QStringLiteral("Анна Ивановна"), QStringLiteral("Борис")}));
    EXPECT_EQ(action(w.get(), "Command1")->text(), QStringLiteral("&Записать для: Анна Ивановна"));

    messages.clear();
    const QString question =
        QStringLiteral("В журнале уже есть «Борис». Объединить записи «Анна Ивановна» с "
                       "записями «Борис»?");
    dialogs.answerNextText(QStringLiteral("Борис"));
    messages.answerNext(MessageAnswer::No);
    click(w.get(), "Command9");
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(messages.shown()[0].kind, MessageKind::RiskyQuestion);
    EXPECT_EQ(messages.shown()[0].text, question);
    EXPECT_EQ(people(), (QStringList{QStringLiteral("Анна Ивановна"), QStringLiteral("Борис")}));

    dialogs.answerNextText(QStringLiteral("Борис"));
    messages.answerNext(MessageAnswer::Yes);
    click(w.get(), "Command9");
    EXPECT_EQ(messages.shown().size(), 2);
    EXPECT_EQ(w->person(), QStringLiteral("Борис"));
    EXPECT_EQ(rows(w.get()), 3);
    EXPECT_EQ(people(), QStringList{QStringLiteral("Борис")});
    click(w.get(), "Command1");
    EXPECT_EQ(JournalStore(path()).entries(QStringLiteral("Борис")).size(), 4);
    EXPECT_EQ(people(), QStringList{QStringLiteral("Борис")});
}

// "Перенести запись…" moves the selected entry to the person named. The window stays with the
// person shown while they have entries, the next entry selected in the moved one's place, and
// follows the last entry to its new person.
TEST_F(JournalWindowTest, MoveTakesTheSelectedEntryToAnotherPerson) {
    store({entryFor(QStringLiteral("Без имени"), utc(2026, 1, 5), 40),
           entryFor(QStringLiteral("Без имени"), utc(2026, 2, 5), 60, true),
           entryFor(QStringLiteral("Без имени"), utc(2026, 3, 5), 42),
           entryFor(QStringLiteral("Анна"), utc(2026, 4, 5), 61, true)});
    auto w = open(QStringLiteral("Без имени"));
    table(w.get())->selectRow(1);
    const Entry chosen = *w->currentEntry();
    ASSERT_EQ(chosen.calendarAge, 60);

    dialogs.answerNextText(std::nullopt); // cancelled
    click(w.get(), "Command10");
    EXPECT_EQ(rows(w.get()), 3);
    ASSERT_EQ(dialogs.textQuestions().size(), 1);
    EXPECT_EQ(dialogs.textQuestions()[0].caption, QStringLiteral("Перенести запись"));
    EXPECT_EQ(dialogs.textQuestions()[0].label,
              QStringLiteral("Кому перенести запись от 05.02.2026 15:00?"));
    EXPECT_EQ(dialogs.textQuestions()[0].offered, QStringList{QStringLiteral("Анна")});

    dialogs.answerNextText(QStringLiteral(" Анна "));
    click(w.get(), "Command10");
    EXPECT_EQ(w->person(), QStringLiteral("Без имени"));
    ASSERT_EQ(rows(w.get()), 2);
    for (const Entry& e : w->shownEntries()) {
        EXPECT_NE(e.id, chosen.id);
    }
    EXPECT_EQ(w->currentEntry()->calendarAge, 40); // the next one, in the moved one's place
    const QList<Entry> anna = JournalStore(path()).entries(QStringLiteral("Анна"));
    ASSERT_EQ(anna.size(), 2);
    EXPECT_EQ(anna[1].id, chosen.id);
    EXPECT_EQ(anna[1].inputs, chosen.inputs);

    for (int left = 2; left > 0; --left) {
        dialogs.answerNextText(QStringLiteral("Олег"));
        click(w.get(), "Command10");
    }
    EXPECT_EQ(w->person(), QStringLiteral("Олег"));
    EXPECT_EQ(rows(w.get()), 2);
    EXPECT_EQ(JournalStore(path()).people(),
              (QStringList{QStringLiteral("Анна"), QStringLiteral("Олег")}));
    EXPECT_EQ(child<QComboBox>(w.get(), "Combo1")->findText(QStringLiteral("Без имени")), -1);
    EXPECT_TRUE(messages.shown().isEmpty());
}

// The name is asked in the system's text dialog: its caption and question, the people to choose
// from, a new name typed; Esc cancels.
TEST(JournalTextQuestion, AsksInATextDialogOfferingThePeople) {
    QWidget parent;
    parent.show();
    const QStringList people{QStringLiteral("Анна"), QStringLiteral("Борис")};
    const auto opened = kelvora::test::onNextModal(&parent, [&](QWidget* modal) {
        auto* dialog = qobject_cast<QInputDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Записать результат"));
        EXPECT_EQ(dialog->labelText(), QStringLiteral("Для кого записать результат?"));
        EXPECT_EQ(dialog->comboBoxItems(), people);
        EXPECT_TRUE(dialog->isComboBoxEditable());
        EXPECT_EQ(dialog->textValue(), QString());
        QTest::keyClicks(kelvora::test::only<QComboBox>(dialog), QStringLiteral("Olga"));
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    const std::optional<QString> answer = kelvora::journal::SystemDialogs::askText(
        &parent, QStringLiteral("Записать результат"),
        QStringLiteral("Для кого записать результат?"), people);
    EXPECT_TRUE(*opened);
    EXPECT_EQ(answer, std::optional<QString>(QStringLiteral("Olga")));

    const auto again = kelvora::test::onNextModal(
        &parent, [](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
    EXPECT_EQ(kelvora::journal::SystemDialogs::askText(&parent, QStringLiteral("Переименовать"),
                                                       QStringLiteral("Новое имя"), people,
                                                       QStringLiteral("Анна")),
              std::nullopt);
    EXPECT_TRUE(*again);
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

// Under the chart, the panel says what changed since the person's previous entry for the row
// clicked, as selectable text; the first entry says so, and a table left empty clears it.
TEST_F(JournalWindowTest, AttributionPanelFollowsTheCurrentRow) {
    auto w = openActive();
    auto* panel = child<kelvora::journal::AttributionPanel>(w.get(), "Attribution1");
    auto* split = child<QSplitter>(w.get(), "Splitter1");
    ASSERT_EQ(split->count(), 3);
    EXPECT_EQ(split->widget(0), table(w.get()));
    EXPECT_EQ(split->widget(1), chart(w.get()));
    EXPECT_EQ(split->widget(2), panel);
    auto* text = child<QPlainTextEdit>(panel, "Text1");
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_TRUE(text->textInteractionFlags().testFlag(Qt::TextSelectableByKeyboard));
    EXPECT_TRUE(text->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    EXPECT_FALSE(text->accessibleName().isEmpty());
    EXPECT_TRUE(text->isVisible());

    // The newest entry (age 42) against the one of 05.03.2026 (age 41): the largest parts
    // first, and the difference from the table's figure of one to that of the other.
    EXPECT_EQ(panel->caption(), QStringLiteral("Что изменилось с прошлой записи (05.03.2026)"));
    EXPECT_EQ(text->toPlainText(),
              QStringLiteral("Утверждение «Меня беспокоит ослабление памяти, забывчивость»: "
                             "снято, −0,72 года\n"
                             "Утверждение «Я ощущаю в разных частях тела покалывание, мурашки»: "
                             "отмечено, +0,72 года\n"
                             "Возраст 41 → 42: должный +0,63 года\n"
                             "Задержка дыхания 31 сек → 32 сек: −0,15 года\n"
                             "Стояние на одной ноге 6 сек → 7 сек: −0,15 года\n"
                             "Итого: биологический −0,3 года, должный +0,63 года, разница: "
                             "+6,34 → +5,41 (−0,93 года)"));
    EXPECT_EQ(cell(w.get(), 0, JournalWindow::Difference), QStringLiteral("+5,41"));
    EXPECT_EQ(cell(w.get(), 1, JournalWindow::Difference), QStringLiteral("+6,34"));

    // The report of that entry says the same.
    ASSERT_TRUE(w->reportContent().has_value());
    EXPECT_EQ(w->reportContent()->changes.join(QLatin1Char('\n')), text->toPlainText());
    EXPECT_EQ(w->reportContent()->previousTaken.date(), QDate(2026, 3, 5));

    // A click on the oldest row: the person's first entry.
    QTableView* grid = table(w.get());
    const QRect oldest = grid->visualRect(grid->model()->index(2, JournalWindow::CalendarAge));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, oldest.center());
    ASSERT_EQ(w->currentEntry()->calendarAge, 40);
    EXPECT_EQ(panel->caption(), QStringLiteral("Что изменилось с прошлой записи"));
    EXPECT_EQ(panel->text(), QStringLiteral("Это первая запись"));
    EXPECT_TRUE(w->reportContent()->changes.isEmpty());

    // The middle one, chosen with the keys.
    grid->setFocus();
    press(Qt::Key_Up);
    ASSERT_EQ(w->currentEntry()->calendarAge, 41);
    EXPECT_EQ(panel->caption(), QStringLiteral("Что изменилось с прошлой записи (05.01.2026)"));
    EXPECT_TRUE(panel->text().endsWith(
        QStringLiteral("Итого: биологический −0,3 года, должный +0,63 года, разница: +7,27 → "
                       "+6,34 (−0,93 года)")))
        << panel->text().toStdString();

    // Deleting every entry leaves nothing to explain.
    for (int i = 0; i < 3; ++i) {
        messages.answerNext(MessageAnswer::Yes);
        click(w.get(), "Command2");
    }
    ASSERT_EQ(rows(w.get()), 0);
    EXPECT_EQ(panel->text(), QString());
}

// The day's copy is made once the window is shown, through the event loop and off the
// window's thread, the first time the journal is opened on a calendar day, and not again that
// day.
TEST_F(JournalWindowTest, TheDailyCopyIsMadeOnceADayOnceTheWindowIsShown) {
    store({entryFor(QStringLiteral("Анна"), utc(2026, 1, 5), 40),
           entryFor(QStringLiteral("Анна"), utc(2026, 3, 5), 41)});
    kelvora::journal::ClockScript clock(QDateTime(QDate(2026, 12, 18), QTime(8, 5, 0)));
    const auto copies = [this] { return kelvora::journal::journalCopies(path()); };
    {
        JournalWindow w(nullptr, QStringLiteral("Анна"), std::nullopt, path());
        QSignalSpy done(&w, &JournalWindow::dailyCopyFinished);
        EXPECT_TRUE(copies().isEmpty()); // not before the window is shown
        w.show();
        ASSERT_TRUE(done.wait(30000));
        ASSERT_EQ(copies().size(), 1);
        EXPECT_EQ(done.front().front().toString(), copies()[0].path);
        EXPECT_EQ(copies()[0].made, clock.now());
        EXPECT_EQ(copies()[0].entries, 2);
    }
    // Later that day: none; the next day: one more.
    for (const QDateTime& when : {QDateTime(QDate(2026, 12, 18), QTime(23, 59, 59)),
                                  QDateTime(QDate(2026, 12, 19), QTime(0, 0, 1))}) {
        clock.set(when);
        auto w = open(QStringLiteral("Анна"));
        w->startDailyCopy();
        w->finishDailyCopy();
        EXPECT_EQ(copies().front().made.date(), QDate(2026, 12, 18).addDays(copies().size() - 1));
    }
    EXPECT_EQ(copies().size(), 2);
}

// "Восстановить из копии…" lists the copies, newest first, with their dates, entries, people
// and newest entries, asks before replacing the journal (saying how many entries made after the
// copy leave the journal; No unless answered), and keeps the one it replaces as a copy too.
// Cancelling either question changes nothing.
TEST_F(JournalWindowTest, RestoringFromACopyAsksAndKeepsTheJournalReplaced) {
    store({entryFor(QStringLiteral("Анна"), utc(2026, 1, 5), 40),
           entryFor(QStringLiteral("Анна"), utc(2026, 3, 5), 41)});
    kelvora::journal::ClockScript clock(QDateTime(QDate(2026, 12, 1), QTime(9, 0, 0)));
    QString error;
    ASSERT_FALSE(kelvora::journal::writeDailyCopy(path(), clock.now(), &error).isEmpty());
    store({entryFor(QStringLiteral("Анна"), utc(2026, 6, 5), 42)});
    clock.set(QDateTime(QDate(2026, 12, 2), QTime(10, 30, 0)));
    auto w = open(QStringLiteral("Анна"));
    w->startDailyCopy();
    w->finishDailyCopy();
    ASSERT_EQ(rows(w.get()), 3);

    dialogs.answerNextChoice(1);
    messages.answerNext(MessageAnswer::No);
    ASSERT_NO_FATAL_FAILURE(restore(w.get()));
    ASSERT_EQ(dialogs.choiceLists().size(), 1);
    EXPECT_EQ(dialogs.choiceLists()[0],
              (QStringList{QStringLiteral("02.12.2026 10:30:00 — записей: 3, людей: 1, последняя "
                                          "запись 05.06.2026 15:00 (Анна)"),
                           QStringLiteral("01.12.2026 09:00:00 — записей: 2, людей: 1, последняя "
                                          "запись 05.03.2026 15:00 (Анна)")}));
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(messages.shown()[0].kind, MessageKind::RiskyQuestion);
    EXPECT_EQ(messages.shown()[0].text,
              QStringLiteral("Заменить журнал копией от 01.12.2026 09:00:00? 1 запись, сделанная "
                             "после этой копии, уйдет из журнала (она останется в копии "
                             "заменяемого журнала)."));
    ASSERT_NO_FATAL_FAILURE(restore(w.get())); // the list cancelled
    EXPECT_EQ(messages.shown().size(), 1);
    // The question left to its default: No.
    dialogs.answerNextChoice(0);
    ASSERT_NO_FATAL_FAILURE(restore(w.get()));
    ASSERT_EQ(messages.shown().size(), 2);
    EXPECT_EQ(messages.shown()[1].text,
              QStringLiteral("Заменить журнал копией от 02.12.2026 10:30:00? Все записи журнала "
                             "есть в этой копии. Нынешний журнал сохранится как копия."));
    EXPECT_EQ(rows(w.get()), 3);
    EXPECT_EQ(kelvora::journal::journalCopies(path()).size(), 2);

    messages.clear();
    dialogs.answerNextChoice(1);
    messages.answerNext(MessageAnswer::Yes);
    clock.set(QDateTime(QDate(2026, 12, 2), QTime(10, 45, 0)));
    ASSERT_NO_FATAL_FAILURE(restore(w.get()));
    ASSERT_EQ(messages.shown().size(), 2);
    EXPECT_EQ(messages.shown()[1].kind, MessageKind::Information);
    EXPECT_EQ(rows(w.get()), 2);
    EXPECT_EQ(JournalStore(path()).entries(QStringLiteral("Анна")).size(), 2);
    const QList<kelvora::journal::JournalCopy> copies = kelvora::journal::journalCopies(path());
    ASSERT_EQ(copies.size(), 3);
    EXPECT_EQ(copies[0].kind, kelvora::journal::CopyKind::BeforeRestore);
    EXPECT_EQ(copies[0].entries, 3);
    EXPECT_TRUE(messages.shown()[1].text.contains(QFileInfo(copies[0].path).fileName()));
}

// The question counts the journal's entries each copy lacks, in words that agree with the
// number: entries made since, and imported since (though dated before the copy), of anyone;
// not an entry renamed since, which comes back under its old name.
TEST_F(JournalWindowTest, TheRestoreQuestionCountsTheEntriesThatWouldLeave) {
    kelvora::journal::ClockScript clock(QDateTime(QDate(2026, 12, 1), QTime(9, 0, 0)));
    store({entryFor(QStringLiteral("Анна"), utc(2026, 1, 5), 40)});
    QString error;
    // Three copies, a day apart, with entries between them.
    const QList<QList<Entry>> between{
        {entryFor(QStringLiteral("Борис"), utc(2026, 2, 5), 50),
         entryFor(QStringLiteral("Борис"), utc(2026, 2, 6), 50),
         entryFor(QStringLiteral("Вера"), utc(2026, 2, 7), 30)},
        {entryFor(QStringLiteral("Анна"), utc(2026, 3, 5), 41)},
        {entryFor(QStringLiteral("Глеб"), utc(2025, 3, 5), 20)},
    };
    for (int day = 1; day <= 3; ++day) {
        clock.set(QDateTime(QDate(2026, 12, day), QTime(9, 0, 0)));
        ASSERT_FALSE(kelvora::journal::writeDailyCopy(path(), clock.now(), &error).isEmpty());
        if (day < 3) {
            store(between[day - 1]);
        } else {
            JournalStore s(path());
            QList<Entry> imported = between[2];
            ASSERT_TRUE(s.addMissing(imported));
            ASSERT_TRUE(s.rename(QStringLiteral("Вера"), QStringLiteral("Вера Павловна")));
        }
    }
    auto w = open(QStringLiteral("Анна"));
    const QStringList expected{
        QStringLiteral("1 запись, сделанная после этой копии, уйдет из журнала (она останется в "
                       "копии заменяемого журнала)."),
        QStringLiteral("2 записи, сделанные после этой копии, уйдут из журнала (они останутся в "
                       "копии заменяемого журнала)."),
        QStringLiteral("5 записей, сделанных после этой копии, уйдут из журнала (они останутся "
                       "в копии заменяемого журнала)."),
    };
    for (int chosen = 0; chosen < 3; ++chosen) {
        messages.clear();
        dialogs.answerNextChoice(chosen);
        ASSERT_NO_FATAL_FAILURE(restore(w.get()));
        ASSERT_EQ(messages.shown().size(), 1);
        EXPECT_TRUE(messages.shown()[0].text.endsWith(expected[chosen]))
            << messages.shown()[0].text.toStdString();
    }
    EXPECT_EQ(dialogs.choiceLists().back().value(0),
              QStringLiteral("03.12.2026 09:00:00 — записей: 5, людей: 3, последняя запись "
                             "05.03.2026 15:00 (Анна)"));
    EXPECT_EQ(JournalStore(path()).people().size(), 4);
}

// "Восстановить…" reads the copies off the window's thread: the click returns before any copy
// is read, and the list comes through the event loop. A copy whose entries are an endless view
// is listed as not readable (its schema gives it away before anything of it runs) and refused,
// the journal left as it was; one dated ahead of the clock comes last, marked.
TEST_F(JournalWindowTest, CopiesAreReadOffTheWindowsThreadAndAHostileOneIsRefused) {
    store({entryFor(QStringLiteral("Анна"), utc(2026, 1, 5), 40),
           entryFor(QStringLiteral("Анна"), utc(2026, 3, 5), 41)});
    kelvora::journal::ClockScript clock(QDateTime(QDate(2026, 12, 1), QTime(9, 0, 0)));
    QString error;
    const QString sound = kelvora::journal::writeDailyCopy(path(), clock.now(), &error);
    ASSERT_FALSE(sound.isEmpty()) << error.toStdString();
    const QString endless = dir.filePath(QStringLiteral("journal.sqlite.copy-20261130-090000"));
    const QString ahead = dir.filePath(QStringLiteral("journal.sqlite.copy-20990101-000000"));
    ASSERT_TRUE(QFile::copy(sound, endless));
    ASSERT_TRUE(QFile::copy(sound, ahead));
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("plant"));
        db.setDatabaseName(endless);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(QStringLiteral("DROP TABLE entries")));
        EXPECT_TRUE(q.exec(QStringLiteral("CREATE VIEW entries AS WITH RECURSIVE n(id) AS"
                                          " (SELECT 1 UNION ALL SELECT id + 1 FROM n)"
                                          " SELECT id FROM n")));
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("plant"));
    // The endless one written a day after the sound one.
    for (const auto& [copy, days] : {std::pair{sound, -2}, std::pair{endless, -1}}) {
        QFile f(copy);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addDays(days),
                                  QFileDevice::FileModificationTime));
    }
    auto w = open(QStringLiteral("Анна"));
    w->startDailyCopy();
    w->finishDailyCopy();

    dialogs.answerNextChoice(0);
    messages.answerNext(MessageAnswer::Yes);
    QSignalSpy listed(w.get(), &JournalWindow::copiesListed);
    // Clicked without the event loop running after it (as QTest's mouse click does), so the
    // list cannot have come yet.
    action(w.get(), "Command12")->trigger();
    EXPECT_TRUE(dialogs.choiceLists().isEmpty());
    EXPECT_FALSE(action(w.get(), "Command12")->isEnabled());
    ASSERT_TRUE(listed.wait(60000));
    ASSERT_EQ(dialogs.choiceLists().size(), 1);
    EXPECT_EQ(
        dialogs.choiceLists()[0],
        (QStringList{QStringLiteral("30.11.2026 09:00:00 — не читается"),
                     QStringLiteral("01.12.2026 09:00:00 — записей: 2, людей: 1, последняя запись "
                                    "05.03.2026 15:00 (Анна)"),
                     QStringLiteral("01.01.2099 00:00:00 — записей: 2, людей: 1, последняя запись "
                                    "05.03.2026 15:00 (Анна) (дата позже текущей)")}));
    ASSERT_EQ(messages.shown().size(), 2);
    EXPECT_EQ(messages.shown()[1].kind, MessageKind::Refusal);
    EXPECT_TRUE(messages.shown()[1].text.endsWith(
        QStringLiteral("Копия повреждена или не является журналом этой версии программы.")))
        << messages.shown()[1].text.toStdString();
    EXPECT_EQ(rows(w.get()), 2);
    EXPECT_TRUE(action(w.get(), "Command12")->isEnabled());
}

// A damaged journal is where a copy is needed most: the command works there too, and the
// window shows the restored journal.
TEST_F(JournalWindowTest, ADamagedJournalIsRestoredFromACopy) {
    store({entryFor(QStringLiteral("Анна"), utc(2026, 1, 5), 40)});
    kelvora::journal::ClockScript clock(QDateTime(QDate(2026, 12, 1), QTime(9, 0, 0)));
    QString error;
    ASSERT_FALSE(kelvora::journal::writeDailyCopy(path(), clock.now(), &error).isEmpty());
    QFile::remove(path() + "-wal");
    QFile::remove(path() + "-shm");
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray("This is not a journal at all.\n").repeated(200));
    f.close();

    auto w = open(QStringLiteral("Анна"), entryFor(QStringLiteral("Анна"), utc(2026, 6, 1), 41));
    ASSERT_TRUE(child<QLabel>(w.get(), "Label2")->isVisible());
    EXPECT_FALSE(action(w.get(), "Command1")->isEnabled());
    ASSERT_TRUE(action(w.get(), "Command12")->isEnabled());
    dialogs.answerNextChoice(0);
    messages.answerNext(MessageAnswer::Yes);
    ASSERT_NO_FATAL_FAILURE(restore(w.get()));
    ASSERT_EQ(messages.shown().size(), 2);
    EXPECT_TRUE(messages.shown()[0].text.endsWith(
        QStringLiteral("Нынешний файл журнала останется в той же папке.")));
    EXPECT_EQ(messages.shown()[1].kind, MessageKind::Information);
    EXPECT_FALSE(child<QLabel>(w.get(), "Label2")->isVisible());
    EXPECT_EQ(rows(w.get()), 1);
    EXPECT_TRUE(action(w.get(), "Command1")->isEnabled());
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("journal.sqlite.damaged-*")}).size(), 1);
}

// The copy is chosen in the system's list dialog: the copies listed, the first chosen at the
// start, the arrow keys and Enter choose another; Esc cancels.
TEST(JournalListQuestion, ChoosesFromAListInADialog) {
    QWidget parent;
    parent.show();
    const QStringList items{QStringLiteral("02.12.2026 — записей: 3"),
                            QStringLiteral("01.12.2026 — записей: 2")};
    const auto opened = kelvora::test::onNextModal(&parent, [&](QWidget* modal) {
        auto* dialog = qobject_cast<QInputDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Восстановить из копии"));
        EXPECT_EQ(dialog->comboBoxItems(), items);
        EXPECT_EQ(dialog->textValue(), items[0]);
        auto* list = kelvora::test::only<QListView>(dialog);
        EXPECT_TRUE(list->isVisible());
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    EXPECT_EQ(kelvora::journal::SystemDialogs::chooseItem(&parent,
                                                          QStringLiteral("Восстановить из копии"),
                                                          QStringLiteral("Копии:"), items),
              std::optional<int>(1));
    EXPECT_TRUE(*opened);

    const auto again = kelvora::test::onNextModal(
        &parent, [](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
    EXPECT_EQ(kelvora::journal::SystemDialogs::chooseItem(&parent, QStringLiteral("Копии"),
                                                          QStringLiteral("Копии:"), items),
              std::nullopt);
    EXPECT_TRUE(*again);
}

// "Импорт CSV…" adds what a table holds and the journal does not, says how many of each, and
// shows the person; a damaged table adds nothing and names its line.
TEST_F(JournalWindowTest, ImportAddsWhatIsMissingAndNamesABadLine) {
    const QList<Entry> exported{entryFor(QStringLiteral("Анна"), utc(2026, 1, 5), 40, true),
                                entryFor(QStringLiteral("Анна"), utc(2026, 3, 5), 41, true),
                                entryFor(QStringLiteral("Борис"), utc(2026, 2, 5), 50)};
    const QString table = dir.filePath(QStringLiteral("из другого компьютера.csv"));
    ASSERT_TRUE(kelvora::journal::writeCsv(table, exported));
    store({exported[0]});
    auto w = open(QString());
    auto* import = action(w.get(), "Command11");
    EXPECT_TRUE(import->isEnabled());

    click(w.get(), "Command11"); // the open dialog cancelled
    EXPECT_EQ(dialogs.openCaptions(), QStringList{QStringLiteral("Импорт записей")});
    EXPECT_TRUE(messages.shown().isEmpty());

    dialogs.answerNextOpen(table);
    click(w.get(), "Command11");
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(messages.shown()[0].kind, MessageKind::Information);
    EXPECT_EQ(messages.shown()[0].text,
              QStringLiteral("Добавлено записей: 2, уже были в журнале: 1"));
    EXPECT_EQ(w->person(), QStringLiteral("Анна"));
    EXPECT_EQ(rows(w.get()), 2);
    EXPECT_EQ(JournalStore(path()).people(),
              (QStringList{QStringLiteral("Анна"), QStringLiteral("Борис")}));

    // The same file again: nothing new.
    dialogs.answerNextOpen(table);
    click(w.get(), "Command11");
    ASSERT_EQ(messages.shown().size(), 2);
    EXPECT_EQ(messages.shown()[1].text,
              QStringLiteral("Добавлено записей: 0, уже были в журнале: 3"));

    // A number damaged in the last record (line 2 + the first two conclusions' line breaks):
    // nothing is added, the line is named.
    const QString newer = dir.filePath(QStringLiteral("испорчен.csv"));
    Entry other = entryFor(QStringLiteral("Вера"), utc(2026, 4, 5), 30, true);
    QByteArray damaged = kelvora::journal::toCsv({other, exported[1]});
    const qsizetype last = damaged.lastIndexOf("\r\n\"Анна\";") + 2;
    damaged.replace(damaged.indexOf(";41;", last), 4, ";4x;");
    {
        QFile out(newer);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(damaged);
    }
    const int line = static_cast<int>(damaged.left(last).count('\n')) + 1;
    dialogs.answerNextOpen(newer);
    click(w.get(), "Command11");
    ASSERT_EQ(messages.shown().size(), 3);
    EXPECT_EQ(messages.shown()[2].kind, MessageKind::Refusal);
    EXPECT_EQ(messages.shown()[2].text,
              QStringLiteral("Записи из файла\n%1\nне добавлены, в журнале ничего не изменилось."
                             "\nСтрока %2: «Возраст, лет»: «4x» — не число.")
                  .arg(QDir::toNativeSeparators(newer))
                  .arg(line));
    EXPECT_FALSE(JournalStore(path()).people().contains(QStringLiteral("Вера")));

    // A result edited in the table, the inputs left: refused the same way, with both values.
    const qint64 raw = exported[1].biologicalAge.raw();
    const QString biological =
        QStringLiteral("%1,%2").arg(raw / 10000).arg(raw % 10000, 4, 10, QLatin1Char('0'));
    const QString hundredths = QStringLiteral("%1,%2")
                                   .arg((raw + 50) / 10000)
                                   .arg((raw + 50) % 10000 / 100, 2, 10, QLatin1Char('0'));
    damaged = kelvora::journal::toCsv({other, exported[1]});
    const qsizetype at = damaged.indexOf(';' + biological.toLatin1() + ';', last);
    ASSERT_GT(at, 0);
    damaged.replace(at + 1, biological.size(), "43,90");
    {
        QFile out(newer);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(damaged);
    }
    dialogs.answerNextOpen(newer);
    click(w.get(), "Command11");
    ASSERT_EQ(messages.shown().size(), 4);
    EXPECT_EQ(messages.shown()[3].kind, MessageKind::Refusal);
    EXPECT_TRUE(messages.shown()[3].text.endsWith(
        QStringLiteral("\nСтрока %1: биологический возраст 43,90 не соответствует данным (%2).")
            .arg(line)
            .arg(hundredths)))
        << messages.shown()[3].text.toStdString();
    EXPECT_FALSE(JournalStore(path()).people().contains(QStringLiteral("Вера")));

    // The same entries saved back by a spreadsheet without the seconds count as there already.
    const Entry timed = entryFor(QStringLiteral("Борис"), utc(2026, 6, 7).addSecs(41), 52);
    const QString withSeconds = dir.filePath(QStringLiteral("с секундами.csv"));
    ASSERT_TRUE(kelvora::journal::writeCsv(withSeconds, {timed}));
    dialogs.answerNextOpen(withSeconds);
    click(w.get(), "Command11");
    ASSERT_EQ(messages.shown().size(), 5);
    EXPECT_EQ(messages.shown()[4].text,
              QStringLiteral("Добавлено записей: 1, уже были в журнале: 0"));
    QByteArray minutes = kelvora::journal::toCsv({timed});
    minutes.replace(timed.takenLocal().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")).toUtf8(),
                    timed.takenLocal().toString(QStringLiteral("dd.MM.yy HH:mm")).toUtf8());
    const QString withoutSeconds = dir.filePath(QStringLiteral("без секунд.csv"));
    {
        QFile out(withoutSeconds);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(minutes);
    }
    dialogs.answerNextOpen(withoutSeconds);
    click(w.get(), "Command11");
    ASSERT_EQ(messages.shown().size(), 6);
    EXPECT_EQ(messages.shown()[5].text,
              QStringLiteral("Добавлено записей: 0, уже были в журнале: 1"));
}

// A large table is imported under a progress bar, shown through the real event loop; its
// "Отмена" leaves the journal as it was.
TEST_F(JournalWindowTest, ALargeImportShowsProgressAndCanBeCancelled) {
    QList<Entry> many;
    for (int i = 0; i < 3000; ++i) {
        many << entryFor(QStringLiteral("Пациент %1").arg(i % 7),
                         utc(2026, 1, 1).addSecs(600LL * i), 20 + i % 60, i % 2 == 1);
    }
    const QString table = dir.filePath(QStringLiteral("много.csv"));
    ASSERT_TRUE(kelvora::journal::writeCsv(table, many));
    store({many[5]});
    auto w = open(QString());

    // Whenever the bar shows, the test notes it; the first time it also presses "Отмена" as
    // soon as the event loop runs.
    struct Watch : QObject {
        int shown = 0;
        bool cancel = true;
        bool eventFilter(QObject* o, QEvent* e) override {
            auto* bar = qobject_cast<QProgressDialog*>(o);
            if (bar && e->type() == QEvent::Show &&
                bar->objectName() == QLatin1String("ImportProgress")) {
                ++shown;
                if (cancel) {
                    QTimer::singleShot(0, bar, &QProgressDialog::cancel);
                }
            }
            return false;
        }
    } watch;
    qApp->installEventFilter(&watch);

    dialogs.answerNextOpen(table);
    click(w.get(), "Command11");
    EXPECT_EQ(watch.shown, 1);
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(messages.shown()[0].text,
              QStringLiteral("Импорт отменен: в журнале ничего не изменилось."));
    EXPECT_EQ(JournalStore(path()).people(), QStringList{many[5].person});

    watch.cancel = false;
    dialogs.answerNextOpen(table);
    click(w.get(), "Command11");
    qApp->removeEventFilter(&watch);
    EXPECT_EQ(watch.shown, 2);
    ASSERT_EQ(messages.shown().size(), 2);
    EXPECT_EQ(messages.shown()[1].text,
              QStringLiteral("Добавлено записей: 2999, уже были в журнале: 1"));
    EXPECT_EQ(kelvora::journal::everyonesEntries(JournalStore(path())).size(), 3000);
}
