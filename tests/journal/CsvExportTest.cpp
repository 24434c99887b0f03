#include "JournalFixture.h"

#include "assessment/InputCatalog.h"
#include "journal/CsvExport.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <optional>

using kelvora::journal::Entry;
using kelvora::journal::toCsv;
using kelvora::journal::writeCsv;

namespace {

struct Field {
    QString text;
    bool quoted = false;
};
using Row = QList<Field>;

// An RFC 4180 reader with ';' between fields: quoted fields may hold separators, doubled
// quotes and line breaks; records end in CR LF. Anything else is a format error.
struct CsvTable {
    QList<Row> rows;
    QString error;
};

CsvTable parseCsv(const QString& text) {
    CsvTable t;
    Row row;
    Field field;
    qsizetype i = 0;
    const qsizetype n = text.size();
    bool fieldStart = true;
    const auto endField = [&] {
        row << field;
        field = Field();
        fieldStart = true;
    };
    while (i < n) {
        const QChar c = text[i];
        if (fieldStart && c == u'"') {
            field.quoted = true;
            fieldStart = false;
            ++i;
            for (;;) {
                if (i >= n) {
                    t.error = QStringLiteral("unterminated quoted field");
                    return t;
                }
                if (text[i] == u'"') {
                    if (i + 1 < n && text[i + 1] == u'"') {
                        field.text += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field.text += text[i++];
            }
            if (i < n && text[i] != u';' && text[i] != u'\r') {
                t.error = QStringLiteral("text after a closing quote at %1").arg(i);
                return t;
            }
            continue;
        }
        fieldStart = false;
        if (c == u';') {
            endField();
            ++i;
        } else if (c == u'\r') {
            if (i + 1 >= n || text[i + 1] != u'\n') {
                t.error = QStringLiteral("a CR without LF at %1").arg(i);
                return t;
            }
            endField();
            t.rows << row;
            row.clear();
            i += 2;
        } else if (c == u'\n' || c == u'"') {
            t.error = QStringLiteral("a bare LF or quote at %1").arg(i);
            return t;
        } else {
            field.text += c;
            ++i;
        }
    }
    if (!row.isEmpty() || !field.text.isEmpty()) {
        t.error = QStringLiteral("the last record has no CR LF");
    }
    return t;
}

// A number as a Russian spreadsheet reads it: digits, an optional minus, a decimal comma.
std::optional<double> russianNumber(const Field& f) {
    if (f.quoted) {
        return std::nullopt;
    }
    static const QRegularExpression form(QStringLiteral("^-?[0-9]+(,[0-9]+)?$"));
    if (!form.match(f.text).hasMatch()) {
        return std::nullopt;
    }
    QString s = f.text;
    return s.replace(u',', u'.').toDouble();
}

} // namespace

class CsvExportTest : public JournalTest {};

TEST_F(CsvExportTest, EveryInputAndOutputReadsBackThroughARealCsvReader) {
    // Names a spreadsheet would run as formulas, quotes, separators and a line break.
    const QStringList names{QStringLiteral("=HYPERLINK(\"http://x\";\"жми\")"),
                            QStringLiteral("+7 999"),
                            QStringLiteral("-1"),
                            QStringLiteral("@SUM(A1)"),
                            QStringLiteral("\tтаб"),
                            QStringLiteral("Иван \"Грозный\"; 1/2, 50%"),
                            QStringLiteral("две\r\nстроки")};
    QList<Entry> entries;
    for (int i = 0; i < names.size(); ++i) {
        entries << sample(names[i], static_cast<unsigned>(i) + 3, at(1 + i, 23, 59));
        entries.back().utcOffsetSeconds = i % 2 ? 3 * 3600 : -(9 * 3600 + 30 * 60);
    }
    // A negative difference, a grade 0 and no health level chosen occur among them.
    entries[0].difference = kelvora::Fixed4::fromRaw(-30350);
    entries[1].inputs.health = -1;

    const QByteArray csv = toCsv(entries);
    ASSERT_TRUE(csv.startsWith("\xEF\xBB\xBF"));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(csv.mid(3));
    ASSERT_FALSE(utf8.hasError());
    const CsvTable table = parseCsv(text);
    ASSERT_TRUE(table.error.isEmpty()) << table.error.toStdString();
    ASSERT_EQ(table.rows.size(), entries.size() + 1);

    const Row& header = table.rows[0];
    const int columns = static_cast<int>(header.size());
    QStringList titles;
    for (const Field& f : header) {
        titles << f.text;
    }
    const auto column = [&titles](const char* title) {
        const int c = static_cast<int>(titles.indexOf(QString::fromUtf8(title)));
        EXPECT_GE(c, 0) << title;
        return c;
    };
    EXPECT_EQ(columns, 9 + 27 + 8);
    for (const Row& r : table.rows) {
        EXPECT_EQ(r.size(), columns);
    }
    const int name = column("Имя");
    const int when = column("Дата и время (ISO 8601)");
    const int sex = column("Пол");
    const int age = column("Возраст, лет");
    const int mass = column("Масса тела, кг");
    const int upper = column("Давление верхнее, мм рт. ст.");
    const int lower = column("Давление нижнее, мм рт. ст.");
    const int breath = column("Задержка дыхания после вдоха, с");
    const int balance = column("Стояние на левой ноге с закрытыми глазами, с");
    const int health = column("Состояние своего здоровья");
    const int score = column("Баллы анкеты");
    const int due = column("Должный биологический возраст, лет");
    const int bio = column("Биологический возраст, лет");
    const int diff = column("Разница биологического и должного возраста, лет");
    const int grade = column("Степень старения (0–5)");
    const int conclusion = column("Заключение");
    const int version = column("Версия программы");
    const int firstStatement =
        column((kelvora::assessment::statementCaptions()[0] + " (да/нет)").toUtf8().constData());

    using kelvora::assessment::Input;
    for (int i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        const Entry& e = entries[i];
        const Row& r = table.rows[i + 1];
        // Text that starts like a formula gets an apostrophe; other text stays as it is.
        const QChar first = e.person.front();
        const bool formulaLike = QStringLiteral("=+-@\t").contains(first);
        EXPECT_EQ(r[name].text, (formulaLike ? QStringLiteral("'") : QString()) + e.person);
        EXPECT_TRUE(r[name].quoted);

        const QDateTime t = QDateTime::fromString(r[when].text, Qt::ISODate);
        // To the second, in the offset it was recorded in.
        EXPECT_EQ(t.toSecsSinceEpoch(), e.takenUtc.toSecsSinceEpoch())
            << r[when].text.toStdString();
        EXPECT_EQ(t.offsetFromUtc(), e.utcOffsetSeconds);
        EXPECT_EQ(t.time(), e.takenLocal().time().addMSecs(-e.takenLocal().time().msec()));

        EXPECT_EQ(r[sex].text, e.inputs.sex == kelvora::Sex::Female ? QStringLiteral("женский")
                                                                    : QStringLiteral("мужской"));
        EXPECT_EQ(russianNumber(r[age]), e.inputs[Input::Age]);
        EXPECT_EQ(russianNumber(r[mass]), e.inputs[Input::BodyMass]);
        EXPECT_EQ(russianNumber(r[upper]), e.inputs[Input::Systolic] * 10);
        EXPECT_EQ(russianNumber(r[lower]), e.inputs[Input::Diastolic] * 10);
        EXPECT_EQ(russianNumber(r[breath]), e.inputs[Input::BreathHold]);
        EXPECT_EQ(russianNumber(r[balance]), e.inputs[Input::Balance]);
        for (int s = 0; s < 27; ++s) {
            EXPECT_EQ(r[firstStatement + s].text, e.inputs.answers[static_cast<std::size_t>(s)]
                                                      ? QStringLiteral("да")
                                                      : QStringLiteral("нет"));
        }
        EXPECT_EQ(r[health].text, e.inputs.health < 0
                                      ? QString()
                                      : kelvora::assessment::healthLevels()[e.inputs.health]);
        EXPECT_EQ(russianNumber(r[score]), e.score);
        EXPECT_EQ(russianNumber(r[due]), e.dueAge.toDouble());
        EXPECT_EQ(russianNumber(r[bio]), e.biologicalAge.toDouble());
        EXPECT_EQ(russianNumber(r[diff]), e.difference.toDouble());
        EXPECT_EQ(r[due].text.section(u',', 1).size(), 4); // the calculation's four decimals
        EXPECT_EQ(russianNumber(r[grade]), e.grade);
        EXPECT_EQ(r[conclusion].text, e.conclusion);
        EXPECT_TRUE(r[version].text.endsWith(e.version));
    }
    EXPECT_EQ(table.rows[1][diff].text, QStringLiteral("-3,0350"));
    EXPECT_FALSE(table.rows[1][diff].quoted);
}

TEST_F(CsvExportTest, WritesTheFileWholeOrReportsWhy) {
    const QList<Entry> entries{sample(QStringLiteral("=cmd|' /C calc'!A0"), 1, at(1, 1))};
    const QString path = folder.filePath(QStringLiteral("export.csv"));
    QString error;
    ASSERT_TRUE(writeCsv(path, entries, &error)) << error.toStdString();
    EXPECT_EQ(bytes(path), toCsv(entries));
    EXPECT_TRUE(parseCsv(QString::fromUtf8(bytes(path).mid(3))).error.isEmpty());

    EXPECT_FALSE(writeCsv(folder.filePath(QStringLiteral("missing/export.csv")), entries, &error));
    EXPECT_FALSE(error.isEmpty());
    // Only a header for no entries.
    EXPECT_EQ(parseCsv(QString::fromUtf8(toCsv({}).mid(3))).rows.size(), 1);
}
