#include "JournalTestSupport.h"

#include "assessment/InputCatalog.h"
#include "journal/Report.h"
#include "platform/Identity.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using kelvora::assessment::Input;
using kelvora::journal::ReportContent;

namespace {

ReportContent sampleReport(int trendPoints, bool allStatements) {
    ReportContent c;
    c.person = QStringLiteral("Иванова \"Анна\" / 100%");
    c.taken = QDateTime(QDate(2026, 12, 16), QTime(23, 59), QTimeZone(3 * 3600));
    c.inputs.sex = kelvora::Sex::Female;
    c.inputs[Input::Age] = 47;
    c.inputs[Input::BodyMass] = 68;
    c.inputs[Input::Systolic] = 13;
    c.inputs[Input::Diastolic] = 8;
    c.inputs[Input::BreathHold] = 40;
    c.inputs[Input::Balance] = 12;
    c.inputs.health = 2;
    for (std::size_t i = 0; i < c.inputs.answers.size(); ++i) {
        c.inputs.answers[i] = allStatements || i == 3 || i == 20;
    }
    c.calendarAge = 47;
    c.dueAge = 43.0712;
    c.biologicalAge = 49.5;
    c.difference = 6.4288;
    c.conclusion = QStringLiteral("Ускоренное старение.\r\nФизически Вы чувствуете себя "
                                  "гораздо старше, чем есть на самом деле.");
    c.version = kelvora::platform::VersionString();
    c.trend = weeklyPoints(trendPoints);
    return c;
}

// Text from the PDF with every run of white space made one blank, so wrapped lines compare.
QString pdfText(const QString& path) {
    return runTool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")})
        .replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
}

} // namespace

// The report is one A4 page with every part of the result in it and the program's font
// embedded; the chart is drawn as vectors (the file holds no picture). A table of cases:
// the fullest page (every statement, a long trend) and the plainest (one entry, no chart).
TEST(Report, OnePageA4WithEverythingInIt) {
    struct Case {
        int trend;
        bool allStatements;
    };
    for (const Case& k : {Case{40, true}, Case{1, false}}) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("отчет.pdf"));
        const ReportContent content = sampleReport(k.trend, k.allStatements);
        QString error;
        ASSERT_TRUE(kelvora::journal::writeReportPdf(path, content, &error)) << error.toStdString();

        const QString info = runTool(QStringLiteral("pdfinfo"), {path});
        EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))))
            << info.toStdString();
        EXPECT_TRUE(info.contains(QStringLiteral("(A4)"))) << info.toStdString();

        const QString fonts = runTool(QStringLiteral("pdffonts"), {path});
        const QStringList lines = fonts.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
        ASSERT_FALSE(lines.isEmpty()) << fonts.toStdString();
        for (const QString& line : lines) {
            EXPECT_TRUE(line.contains(QStringLiteral("LiberationSans"))) << line.toStdString();
            // Columns: name type encoding emb sub uni object ID.
            const QStringList f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            ASSERT_GE(f.size(), 7);
            EXPECT_EQ(f[f.size() - 5], QStringLiteral("yes")) << line.toStdString(); // embedded
        }

        EXPECT_EQ(runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path})
                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                      .size(),
                  2); // the header lines only: no picture anywhere

        const QString text = pdfText(path);
        QStringList expected{
            QStringLiteral("Quelt Kelvora ") + kelvora::platform::VersionString(),
            QStringLiteral("Отчет о биологическом возрасте"),
            content.person,
            QStringLiteral("16.12.2026 23:59"),
            QStringLiteral("женский"),
            QStringLiteral("47 лет"),
            QStringLiteral("68 кг"),
            QStringLiteral("130 / 80 мм рт. ст."),
            QStringLiteral("40 сек (не учитывается)"),
            QStringLiteral("12 сек"),
            QStringLiteral("плохое"),
            QStringLiteral("43 года (43,07)"),
            QStringLiteral("49 лет (49,50)"),
            QStringLiteral("+6,42"),
            QStringLiteral("Вывод: Ускоренное старение."),
            QStringLiteral("гораздо старше, чем есть на самом деле."),
        };
        const QStringList& captions = kelvora::assessment::statementCaptions();
        for (std::size_t i = 0; i < content.inputs.answers.size(); ++i) {
            if (content.inputs.answers[i]) {
                expected.append(captions[qsizetype(i)]);
            }
        }
        for (const QString& e : expected) {
            EXPECT_TRUE(text.contains(e)) << e.toStdString() << "\nin: " << text.toStdString();
        }
        if (!k.allStatements) {
            EXPECT_FALSE(text.contains(captions[0]));
        }
        EXPECT_EQ(text.contains(QStringLiteral("Динамика")), k.trend >= 2);
        EXPECT_EQ(text.contains(QStringLiteral("Биологический возраст Должный")), k.trend >= 2);
    }
}

// A report that cannot be written says so and leaves nothing behind.
TEST(Report, UnwritableFolderFailsCleanly) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("нет/отчет.pdf"));
    QString error;
    EXPECT_FALSE(kelvora::journal::writeReportPdf(path, sampleReport(3, false), &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Не удалось сохранить отчет")))
        << error.toStdString();
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}
