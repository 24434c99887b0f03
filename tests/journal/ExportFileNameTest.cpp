// The file name offered for a person's export or report, without any window: refused
// characters replaced, blank names named, long names cut to what file systems take.
#include "journal/store/ExportFileName.h"

#include <QString>

#include <gtest/gtest.h>

namespace {

using kelvora::journal::exportFileName;

const QString kCsv = QStringLiteral(" - журнал.csv"); // 19 bytes of UTF-8
const QString kPdf = QStringLiteral(" - отчет.pdf");  // 17

TEST(ExportFileName, OddNamesBecomeSafeFileNames) {
    const QString accented = QStringLiteral("е\u0301"); // one letter of two code points
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    const struct {
        QString person;
        QString ending;
        QString expected;
    } cases[] = {
        {QStringLiteral("Анна"), kCsv, QStringLiteral("Анна - журнал.csv")},
        {QStringLiteral("Иванов И. И."), kPdf, QStringLiteral("Иванов И. И. - отчет.pdf")},
        // Blanks around the name go, those inside stay.
        {QStringLiteral("  Петр  Петров \t"), kCsv, QStringLiteral("Петр  Петров - журнал.csv")},
        // Dots alone are a name like any other once the ending follows.
        {QStringLiteral(".."), kCsv, QStringLiteral(".. - журнал.csv")},
        {QStringLiteral("a/b\\c:d*e?f\"g<h>i|j"), kCsv,
         QStringLiteral("a_b_c_d_e_f_g_h_i_j - журнал.csv")},
        {QStringLiteral("../../etc/passwd"), kPdf, QStringLiteral(".._.._etc_passwd - отчет.pdf")},
        {QStringLiteral("a\nb\x01"
                        "c"),
         kCsv, QStringLiteral("a_b_c - журнал.csv")},
        {QStringLiteral("/"), kCsv, QStringLiteral("_ - журнал.csv")},
        // A surrogate without its pair is no character; a pair is kept.
        {QStringLiteral("x") + QChar(0xD83D) + QStringLiteral("y") + emoji, kCsv,
         QStringLiteral("x_y") + emoji + kCsv},
        {QString(), kCsv, QStringLiteral("Без имени - журнал.csv")},
        {QStringLiteral(" \t "), kPdf, QStringLiteral("Без имени - отчет.pdf")},
        // Long names: as many whole letters as fit in 255 bytes with the ending.
        {QStringLiteral("Я").repeated(200), kCsv, QStringLiteral("Я").repeated(118) + kCsv},
        {QStringLiteral("Я").repeated(200), kPdf, QStringLiteral("Я").repeated(119) + kPdf},
        {QStringLiteral("z").repeated(300), kCsv, QStringLiteral("z").repeated(236) + kCsv},
        // 118 two-byte letters, then a blank where the cut falls: the blank goes too.
        {QStringLiteral("Я").repeated(117) + QStringLiteral(" ") + QStringLiteral("Я").repeated(9),
         kCsv, QStringLiteral("Я").repeated(117) + kCsv},
        // A letter is not torn from its accent: 59 whole ones of 4 bytes, not 59 and a half.
        {accented.repeated(100), kPdf, accented.repeated(59) + kPdf},
        {emoji.repeated(100), kCsv, emoji.repeated(59) + kCsv},
    };
    for (const auto& c : cases) {
        const QString name = exportFileName(c.person, c.ending);
        EXPECT_EQ(name, c.expected) << c.person.toStdString();
        EXPECT_LE(name.toUtf8().size(), 255) << name.toStdString();
    }
}

} // namespace
