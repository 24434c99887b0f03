#include "JournalTestSupport.h"

#include "Assessment.h"

#include "assessment/InputCatalog.h"
#include "journal/Report.h"
#include "platform/Identity.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using kelvora::assessment::Input;
using kelvora::journal::ReportContent;
using kelvora::journal::ReportRow;
using kelvora::journal::TrendPoint;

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

// A word of the PDF's text and its box, in points from the page's top left corner.
struct Word {
    QString text;
    QRectF box;
};

struct PdfPage {
    QSizeF size;
    QList<Word> words;
};

PdfPage pdfWords(const QString& path) {
    const QString html =
        runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    PdfPage page;
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral("<page width=\"([\\d.]+)\" height=\"([\\d.]+)\""))
            .match(html);
    page.size = QSizeF(size.captured(1).toDouble(), size.captured(2).toDouble());
    const QRegularExpression word(
        QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" "
                       "yMax=\"([\\d.]+)\">([^<]*)</word>"));
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        page.words.append(
            {m.captured(5), QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                   QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))});
    }
    return page;
}

// How many pixels of the page rendered at 60 DPI have the chart's mark colour.
int markPixels(const QString& pdf, const QTemporaryDir& dir) {
    const QString prefix = dir.filePath(QStringLiteral("page"));
    runTool(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-png"),
             QStringLiteral("-singlefile"), pdf, prefix});
    const QImage image(prefix + QStringLiteral(".png"));
    EXPECT_FALSE(image.isNull());
    const QColor mark = kelvora::journal::TrendPlot::markColour();
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += std::abs(c.red() - mark.red()) + std::abs(c.green() - mark.green()) +
                             std::abs(c.blue() - mark.blue()) <=
                         60
                     ? 1
                     : 0;
        }
    }
    return n;
}

QString shownWhen(const QDateTime& when) {
    return when.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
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
        // What the figures mean, and who signs: neither clinic nor doctor given, so a line for
        // the doctor's name and none for the clinic; no date of birth nor record number.
        expected << kelvora::journal::reportMethodLine() << kelvora::journal::reportDueLine()
                 << kelvora::journal::reportBandLines()
                 << QStringLiteral("Врач: ______________________________")
                 << QStringLiteral("Подпись:");
        for (const QString& e : expected) {
            EXPECT_TRUE(text.contains(e)) << e.toStdString() << "\nin: " << text.toStdString();
        }
        for (const QString& absent : {QStringLiteral("Учреждение"), QStringLiteral("рождения"),
                                      QStringLiteral("медицинской карты")}) {
            EXPECT_FALSE(text.contains(absent)) << absent.toStdString();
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

// The chart goes up to the reported entry and marks it: the points after it are left out, one
// at the same moment comes before it, the input's order does not matter, and without a
// reported point the whole trend is drawn with no mark.
TEST(Report, ChartGoesUpToTheReportedEntryAndMarksIt) {
    QList<TrendPoint> trend = weeklyPoints(8);
    std::reverse(trend.begin(), trend.end()); // newest first, as the journal holds them
    TrendPoint twin = trend[5];               // the third entry's moment, other values
    twin.biological += 7;
    trend.append(twin);
    struct Case {
        int reported;
        qsizetype points; // on the chart
    };
    for (const Case& k : {Case{-1, 9}, Case{0, 9}, Case{3, 6}, Case{5, 4}, Case{7, 1}}) {
        ReportContent c = sampleReport(0, false);
        c.trend = trend;
        c.reported = k.reported;
        const kelvora::journal::TrendPlot plot = kelvora::journal::reportPlot(c);
        ASSERT_EQ(plot.points().size(), k.points) << k.reported;
        if (k.reported < 0) {
            EXPECT_EQ(plot.marked(), -1);
            continue;
        }
        EXPECT_EQ(plot.marked(), k.points - 1) << k.reported;
        const TrendPoint& last = plot.points().back();
        EXPECT_EQ(last.when, trend[k.reported].when) << k.reported;
        EXPECT_EQ(last.biological, trend[k.reported].biological) << k.reported;
        for (const TrendPoint& t : plot.points()) {
            EXPECT_LE(t.when, last.when) << k.reported;
        }
    }

    // On paper: the count of points drawn, the mark's legend with the entry's date, and the
    // mark's colour on the rendered page, which an unmarked report does not have.
    QTemporaryDir dir;
    for (int reported : {3, -1}) {
        ReportContent c = sampleReport(0, false);
        c.trend = trend;
        c.reported = reported;
        const QString path = dir.filePath(QStringLiteral("отчет %1.pdf").arg(reported));
        ASSERT_TRUE(kelvora::journal::writeReportPdf(path, c));
        const QString text = pdfText(path);
        EXPECT_TRUE(text.contains(reported < 0 ? QStringLiteral("Динамика (записей: 9)")
                                               : QStringLiteral("Динамика (записей: 6)")))
            << text.toStdString();
        EXPECT_EQ(text.contains(QStringLiteral("отмеченная запись, ") + shownWhen(trend[3].when)),
                  reported >= 0)
            << text.toStdString();
        if (reported >= 0) {
            EXPECT_GT(markPixels(path, dir), 30);
        } else {
            EXPECT_EQ(markPixels(path, dir), 0);
        }
    }
}

// The fullest page still is one A4 page with every part on it, inside the margins and above
// the print date and the signature line: every statement, a long trend, more rows than the
// table shows, a long verdict, and a long name with spaces or one without any, which wraps
// inside the page instead of running off it.
TEST(Report, FullestReportFitsOnePage) {
    const QString longVerdict =
        QStringLiteral("Ускоренное старение.\r\n") +
        QStringLiteral("Физически Вы чувствуете себя гораздо старше, чем есть на самом деле. "
                       "Уделите внимание своему здоровью, ему еще рано подводить Вас столь "
                       "заметно. ")
            .repeated(5) +
        QStringLiteral("Конец вывода.");
    QString spaced;
    while (spaced.size() < 200) {
        spaced += QStringLiteral("Константинопольская-Петрова ");
    }
    spaced = spaced.left(199) + QStringLiteral("Я");
    const QString oneWord = QStringLiteral("Ж").repeated(119) + QStringLiteral("Я");
    // Too long for a page: elided.
    const QString endless = QStringLiteral("Константинопольская ").repeated(1000);
    for (const QString& name : {spaced, oneWord, endless}) {
        ReportContent c = sampleReport(0, true);
        c.person = name;
        c.conclusion = longVerdict;
        QList<TrendPoint> trend = weeklyPoints(60);
        c.trend = trend;
        c.reported = 50;
        c.taken = trend[50].when;
        c.printed = QDate(2026, 12, 18);
        // Newest first from the reported entry: twelve rows, of which the page shows ten. The
        // first row's figures lie just under band and year edges.
        for (int i = 50; i > 38; --i) {
            c.recent.append(
                ReportRow{trend[i].when, 40 + i / 52, kelvora::Fixed4::fromDouble(trend[i].due),
                          kelvora::Fixed4::fromDouble(trend[i].biological),
                          kelvora::Fixed4::fromDouble(trend[i].biological - trend[i].due),
                          i % 2 ? QStringLiteral("Соответствие биологического "
                                                 "возраста календарному.")
                                : QStringLiteral("Ускоренное старение.")});
        }
        c.recent[0].dueAge = kelvora::Fixed4::fromRaw(349540);
        c.recent[0].biologicalAge = kelvora::Fixed4::fromRaw(379400);
        c.recent[0].difference = kelvora::Fixed4::fromRaw(29860);
        c.recent[0].verdict = QStringLiteral("Соответствие биологического возраста календарному.");
        // Everything changed since the entry before: every statement and every input.
        c.previousTaken = trend[49].when;
        for (int i = 0; i < 33; ++i) {
            c.changes << QStringLiteral("Причина %1: изменено, −0,72 года").arg(i + 1);
        }
        c.changes << QStringLiteral("Итого: биологический −23,76 года");
        // The person's details and who signs, at lengths a clinic uses: the dialog's longest
        // record number, a clinic's full name with its department, a doctor's name and post.
        c.birthDate = QDate(1979, 3, 5);
        c.recordNumber = QStringLiteral("МСК-2026/001234567-ТЕРАПЕВТИЧЕСКОЕ-ОТД-9");
        c.clinic = QStringLiteral("Государственное бюджетное учреждение здравоохранения "
                                  "«Городская поликлиника № 212 Департамента здравоохранения "
                                  "города Москвы», филиал № 3, кабинет медицинской профилактики");
        c.doctor = QStringLiteral("Константинопольская-Петрова Мария-Антуанетта Ивановна, "
                                  "врач-терапевт участковый");

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("отчет.pdf"));
        ASSERT_TRUE(kelvora::journal::writeReportPdf(path, c));
        const QString info = runTool(QStringLiteral("pdfinfo"), {path});
        EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))))
            << info.toStdString();
        EXPECT_TRUE(info.contains(QStringLiteral("(A4)"))) << info.toStdString();

        const QString text = pdfText(path);
        QString squeezed = text;
        squeezed.remove(QLatin1Char(' '));
        QString wholeName = name;
        wholeName.remove(QLatin1Char(' '));
        if (name != endless) {
            EXPECT_TRUE(squeezed.contains(wholeName))
                << name.toStdString() << "\nin: " << text.toStdString();
        } else {
            // Its first lines, the last one ending in "…".
            EXPECT_FALSE(squeezed.contains(wholeName));
            const QRegularExpression elided(QStringLiteral("(Константинопольская ){12,}К?[а-я]*…"));
            EXPECT_TRUE(text.contains(elided)) << text.toStdString();
        }
        QStringList expected = kelvora::journal::reportStatements(c.inputs);
        expected << QStringLiteral("Конец вывода.") << QStringLiteral("Динамика (записей: 51)")
                 << QStringLiteral("отмеченная запись, ") + shownWhen(trend[50].when)
                 << QStringLiteral("Что изменилось с прошлой записи (") +
                        shownWhen(trend[49].when).left(10) + QLatin1Char(')')
                 << QStringLiteral("Причина 1: изменено, −0,72 года")
                 << QStringLiteral("Причина 33: изменено, −0,72 года")
                 << QStringLiteral("Итого: биологический −23,76 года")
                 << QStringLiteral("Последние записи") << QStringLiteral("Дата печати: 18.12.2026")
                 << QStringLiteral("Подпись:") << QStringLiteral("Учреждение: ") + c.clinic
                 << QStringLiteral("Врач: ") + c.doctor << kelvora::journal::reportMethodLine()
                 << kelvora::journal::reportDueLine() << kelvora::journal::reportBandLines();
        for (int i = 50; i > 40; --i) {
            expected << shownWhen(trend[i].when);
        }
        for (const QString& e : expected) {
            EXPECT_TRUE(text.contains(e)) << e.toStdString() << "\nin: " << text.toStdString();
        }
        for (int i : {40, 39, 51}) { // beyond ten rows, and after the reported entry
            EXPECT_FALSE(text.contains(shownWhen(trend[i].when))) << i;
        }
        // The reported row, in the journal table's figures: the result window's years, and a
        // difference that stays in its verdict's band.
        const QString rows =
            runTool(QStringLiteral("pdftotext"),
                    {QStringLiteral("-layout"), path, QStringLiteral("-")})
                .replace(QRegularExpression(QStringLiteral("[ \\t]+")), QStringLiteral(" "));
        EXPECT_TRUE(rows.contains(shownWhen(trend[50].when) +
                                  QStringLiteral(" 40 34,95 37,94 +2,98 Соответствие")))
            << rows.toStdString();
        // The person's details beside their captions.
        EXPECT_TRUE(rows.contains(QStringLiteral("Дата рождения: 05.03.1979")))
            << rows.toStdString();
        EXPECT_TRUE(rows.contains(QStringLiteral("Номер медицинской карты: ") + c.recordNumber))
            << rows.toStdString();
        // Newest first.
        EXPECT_LT(text.indexOf(shownWhen(trend[49].when)), text.indexOf(shownWhen(trend[41].when)));

        // Every word inside the margins (18 mm at the sides, 14.4 mm above and below), and
        // above the foot's print date and signature.
        const PdfPage page = pdfWords(path);
        ASSERT_GT(page.words.size(), 100);
        const qreal side = 18 / 25.4 * 72;
        const QRectF inside =
            QRectF(QPointF(0, 0), page.size).adjusted(side, side * 0.8, -side, -side * 0.8);
        qreal footTop = page.size.height();
        for (const Word& w : page.words) {
            if (w.text == QStringLiteral("Подпись:") || w.text == QStringLiteral("печати:")) {
                footTop = std::min(footTop, w.box.top());
            }
        }
        ASSERT_LT(footTop, page.size.height());
        for (const Word& w : page.words) {
            EXPECT_TRUE(inside.adjusted(-1, -1, 1, 1).contains(w.box))
                << w.text.toStdString() << " at " << w.box.left() << ", " << w.box.top() << " - "
                << w.box.right() << ", " << w.box.bottom();
            if (w.box.top() < footTop - 1) {
                EXPECT_LE(w.box.bottom(), footTop + 0.5) << w.text.toStdString();
            }
        }
    }
}

// The bands the report explains the verdicts by are the calculation's own: every difference
// (each ten-thousandth around the edges, each hundredth elsewhere) lies in exactly one, whose
// verdict is the one calculated; and the lines say them.
TEST(Report, TheVerdictsBandsAreTheCalculations) {
    using kelvora::Fixed4;
    const QList<kelvora::journal::VerdictBand>& bands = kelvora::journal::verdictBands();
    const auto inBand = [](const kelvora::journal::VerdictBand& b, Fixed4 d) {
        const bool above = !b.from || (b.fromIncluded ? d >= *b.from : d > *b.from);
        const bool below = !b.to || (b.toIncluded ? d <= *b.to : d < *b.to);
        return above && below;
    };
    for (std::int64_t raw = -400000; raw <= 400000;) {
        const Fixed4 d = Fixed4::fromRaw(raw);
        int found = 0;
        for (const auto& band : bands) {
            if (inBand(band, d)) {
                ++found;
                EXPECT_EQ(kelvora::ConclusionFor(band.grade),
                          kelvora::ConclusionFor(kelvora::GradeFor(d)))
                    << raw;
            }
        }
        ASSERT_EQ(found, 1) << raw;
        // Finely where a band may end (within a hundredth of a whole year), coarsely elsewhere.
        const std::int64_t fraction = ((raw % 10000) + 10000) % 10000;
        raw += fraction < 100 || fraction > 9900 ? 1 : 100;
    }
    EXPECT_EQ(kelvora::journal::reportBandLines(),
              (QStringList{
                  QStringLiteral("Замедленное старение: −30 ≤ разница ≤ −3"),
                  QStringLiteral("Соответствие биологического возраста календарному: −3 < "
                                 "разница < +3"),
                  QStringLiteral("Ускоренное старение: +3 ≤ разница < +30"),
                  QStringLiteral("Нет описания (данные, вероятно, введены неверно): разница < "
                                 "−30 или разница ≥ +30"),
              }));
    EXPECT_EQ(kelvora::journal::reportDueLine(),
              QStringLiteral("Должный биологический возраст — средний биологический возраст "
                             "людей того же пола и календарного возраста: для мужчин 0,629 × "
                             "возраст + 18,6, для женщин 0,581 × возраст + 17,3."));
}
