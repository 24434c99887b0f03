/*
 * Checks the CSV export by reading it back with a small strict parser. Entries are exported by
 * toCsv(), and parseCsv() turns the text into rows of fields that remember whether they were
 * quoted; the tests find most columns by title and compare the cells with the entries. Quoting is
 * checked along with the text, since a bare cell is to be read as a number or a date and a quoted
 * one as text. Row 0 is the header, so entry i is in row i + 1. Further tests cover writing to
 * disk, the order of people and the changes since a previous entry.
 */
#include "JournalFixture.h"

#include "assessment/InputCatalog.h"
#include "journal/store/AttributionText.h"
#include "journal/store/CsvExport.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <optional>

using kelvora::journal::Entry;
using kelvora::journal::everyonesEntries;
using kelvora::journal::JournalStore;
using kelvora::journal::toCsv;
using kelvora::journal::writeCsv;

namespace {

// One cell with its quotes taken off. The flag keeps what the text alone can't show: whether 41
// was written as a bare number or as quoted text.
struct Field {
    QString text;
    bool quoted = false;
};
using Row = QList<Field>;

// An RFC 4180 reader with ';' between fields: quoted fields may hold separators, doubled
// quotes and line breaks; records end in CR LF. Anything else is a format error.
struct CsvTable {
    // The header is row 0. After an error the rows hold just the records completed before it, so
    // the tests look at the error first.
    QList<Row> rows;
    QString error;
};

// Reads the text in one pass. For example, a;"b""c" and a CR LF give one row of two fields: a,
// unquoted, and b"c, quoted. An empty text gives no rows and no error.
CsvTable parseCsv(const QString& text) {
    CsvTable t;
    Row row;
    Field field;
    qsizetype i = 0;
    const qsizetype n = text.size();
    bool fieldStart = true;
    // Closes the current field, also when it is empty, so a;;b gives three fields. It sets
    // fieldStart again, which lets the next character open a quoted field.
    const auto endField = [&] {
        row << field;
        field = Field();
        fieldStart = true;
    };
    while (i < n) {
        const QChar c = text[i];
        // A quote opens a quoted field just at the field's start; after plain text, as in a"b, it
        // falls through to the error for a bare quote.
        if (fieldStart && c == u'"') {
            field.quoted = true;
            fieldStart = false;
            ++i;
            // Separators and line breaks are taken as text until the closing quote, so a name with
            // a CR LF in it stays in one field and one record.
            for (;;) {
                if (i >= n) {
                    t.error = QStringLiteral("unterminated quoted field");
                    return t;
                }
                if (text[i] == u'"') {
                    // Two quotes stand for one quote in the text. The bound is tested first
                    // because the closing quote may be the last character.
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
            // Only a separator or a CR may follow the closing quote. The end of the text is let
            // through here because the check after the loop reports a missing CR LF.
            if (i < n && text[i] != u';' && text[i] != u'\r') {
                t.error = QStringLiteral("text after a closing quote at %1").arg(i);
                return t;
            }
            continue;
        }
        // Cleared before the separators are handled, since endField() sets it back to true; in the
        // other order the next field could not begin with a quote.
        fieldStart = false;
        if (c == u';') {
            endField();
            ++i;
        } else if (c == u'\r') {
            if (i + 1 >= n || text[i + 1] != u'\n') {
                t.error = QStringLiteral("a CR without LF at %1").arg(i);
                return t;
            }
            // The last field of a record has no separator after it, so the line end has to close
            // it before the row is stored.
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
    // A complete record leaves both the row and the field empty. Anything still held here was
    // never ended by CR LF.
    if (!row.isEmpty() || !field.text.isEmpty()) {
        t.error = QStringLiteral("the last record has no CR LF");
    }
    return t;
}

// A number as a Russian spreadsheet reads it: digits, an optional minus, a decimal comma.
std::optional<double> russianNumber(const Field& f) {
    // Quoted cells count as text. The empty result equals no number, so a numeric column that came
    // out quoted fails its comparison.
    if (f.quoted) {
        return std::nullopt;
    }
    // The pattern takes -3,0350 but refuses a plus sign, a decimal point, digit grouping, and the
    // typographic minus that the column of changes in words uses.
    static const QRegularExpression form(QStringLiteral("^-?[0-9]+(,[0-9]+)?$"));
    if (!form.match(f.text).hasMatch()) {
        return std::nullopt;
    }
    QString s = f.text;
    return s.replace(u',', u'.').toDouble();
}

// Skips the three bytes of the UTF-8 byte order mark, which the first test checks for, so that the
// first title is compared without it.
CsvTable tableOf(const QList<Entry>& entries) {
    return parseCsv(QString::fromUtf8(toCsv(entries).mid(3)));
}

// A column's index by its header title, -1 when there is none.
int columnOf(const CsvTable& t, const QString& title) {
    // value(0) gives an empty row when the table has none, so a failed parse ends in -1 and not in
    // an index out of range.
    for (int c = 0; c < t.rows.value(0).size(); ++c) {
        if (t.rows[0][c].text == title) {
            return c;
        }
    }
    return -1;
}

// Follows the number of an input that the calculation does not read for the entry's sex. The cell
// is then text, such as 68 (не учитывается), and no longer a bare number.
const QString kUnused = QStringLiteral(" (не учитывается)");

} // namespace

class CsvExportTest : public JournalTest {};

// Exports seven entries with awkward names and compares each row with its entry, cell by cell.
// Columns are found by title, so apart from the block of statements their order is not fixed here.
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
        // Each entry is taken at 23:59 UTC on a day of its own. With the offsets set below, the
        // odd ones (+03:00) move to the next local day and the even ones (-09:30) stay on theirs.
        entries << sample(names[i], static_cast<unsigned>(i) + 3, at(1 + i, 23, 59));
        entries.back().utcOffsetSeconds = i % 2 ? 3 * 3600 : -(9 * 3600 + 30 * 60);
    }
    // A negative difference, a grade 0 and no health level chosen occur among them.
    entries[0].difference = kelvora::Fixed4::fromRaw(-30350);
    // A level of -1 means that none was chosen; the health cell is then expected to be empty.
    entries[1].inputs.health = -1;

    const QByteArray csv = toCsv(entries);
    ASSERT_TRUE(csv.startsWith("\xEF\xBB\xBF"));
    // Stateless makes a sequence cut off at the end an error instead of keeping it for a next
    // call. The decoding happens when the result is converted to QString, so hasError() has to be
    // asked after that.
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
    // Name, date, offset, sex and six inputs make 10, the statements 27; health, score, five
    // results and the version make 8; then come four columns of changes and the milliseconds, 50
    // in all.
    EXPECT_EQ(columns, 10 + 27 + 8 + 4 + 1);
    for (const Row& r : table.rows) {
        EXPECT_EQ(r.size(), columns);
    }
    const int name = column("Имя");
    const int when = column("Дата и время (местное)");
    const int offset = column("Смещение от UTC");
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
    // The 27 statements are read by counting on from this column, so they have to stay side by
    // side and in the order of the captions.
    const int firstStatement =
        column((kelvora::assessment::statementCaptions()[0] + " (да/нет)").toUtf8().constData());

    using kelvora::assessment::Input;
    for (int i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        const Entry& e = entries[i];
        const Row& r = table.rows[i + 1];
        // Text that starts like a formula gets an apostrophe; other text stays as it is.
        const QChar first = e.person.front();
        // Looking at the first character is enough for these names: the first five begin with one
        // of the listed characters and the last two with a letter. Longer leading blanks have a
        // test of their own below.
        const bool formulaLike = QStringLiteral("=+-@\t").contains(first);
        EXPECT_EQ(r[name].text, (formulaLike ? QStringLiteral("'") : QString()) + e.person);
        EXPECT_TRUE(r[name].quoted);

        // To the second, in the offset it was recorded in, bare so that it reads as a date.
        const QDateTime t =
            QDateTime::fromString(r[when].text, QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        EXPECT_FALSE(r[when].quoted);
        ASSERT_TRUE(t.isValid()) << r[when].text.toStdString();
        // The cell stops at the seconds, so the entry's milliseconds are taken off before
        // comparing: 23:59:07.125 becomes 23:59:07.
        QDateTime local = e.takenLocal();
        EXPECT_EQ(t, QDateTime(local.date(), local.time().addMSecs(-local.time().msec())));
        EXPECT_TRUE(r[offset].quoted);
        EXPECT_TRUE(r[offset].text.startsWith(QStringLiteral("UTC")));

        EXPECT_EQ(r[sex].text, e.inputs.sex == kelvora::Sex::Female ? QStringLiteral("женский")
                                                                    : QStringLiteral("мужской"));
        EXPECT_EQ(russianNumber(r[age]), e.inputs[Input::Age]);
        const bool male = e.inputs.sex == kelvora::Sex::Male;
        if (male) {
            EXPECT_EQ(r[mass].text, QString::number(e.inputs[Input::BodyMass]) + kUnused);
        } else {
            EXPECT_EQ(russianNumber(r[mass]), e.inputs[Input::BodyMass]);
        }
        // Pressures are held in tens of mmHg and exported in mmHg, so a stored 13 has to read back
        // as 130.
        EXPECT_EQ(russianNumber(r[upper]), e.inputs[Input::Systolic] * 10);
        EXPECT_EQ(russianNumber(r[lower]), e.inputs[Input::Diastolic] * 10);
        if (male) {
            EXPECT_EQ(russianNumber(r[breath]), e.inputs[Input::BreathHold]);
        } else {
            EXPECT_EQ(r[breath].text, QString::number(e.inputs[Input::BreathHold]) + kUnused);
        }
        EXPECT_EQ(russianNumber(r[balance]), e.inputs[Input::Balance]);
        for (int s = 0; s < 27; ++s) {
            EXPECT_EQ(r[firstStatement + s].text, e.inputs.answers[static_cast<std::size_t>(s)]
                                                      ? QStringLiteral("да")
                                                      : QStringLiteral("нет"));
        }
        // The sign is tested before the level is used as an index, because -1 names no level.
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
    // The difference was overwritten with -30350 ten-thousandths after the entry was made, so this
    // cell shows that the stored value is exported and not a new calculation. The last zero is
    // kept, and the minus brings neither quotes nor an apostrophe, unlike a name that starts with
    // one.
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

    // No folder of this name is made by the test, so the write is expected to fail, with a
    // message, and not to create the folder.
    EXPECT_FALSE(writeCsv(folder.filePath(QStringLiteral("missing/export.csv")), entries, &error));
    EXPECT_FALSE(error.isEmpty());
    // Only a header for no entries.
    EXPECT_EQ(parseCsv(QString::fromUtf8(toCsv({}).mid(3))).rows.size(), 1);
}

// The local date and time a Russian spreadsheet takes for a date, and the offset beside it.
TEST_F(CsvExportTest, WritesTheLocalDateAndTheOffsetInColumnsOfTheirOwn) {
    // The offset is in seconds east of UTC; the two strings are the exact cells expected for it.
    struct Case {
        int offsetSeconds;
        const char* date;
        const char* offset;
    };
    // Recorded at 01.01.2026 23:59:07.125 UTC.
    const Case cases[] = {
        {0, "01.01.2026 23:59:07", "UTC+00:00"},
        {3 * 3600, "02.01.2026 02:59:07", "UTC+03:00"},
        {5 * 3600 + 30 * 60, "02.01.2026 05:29:07", "UTC+05:30"},
        {-(9 * 3600 + 30 * 60), "01.01.2026 14:29:07", "UTC-09:30"},
        {-(3 * 3600 + 30 * 60), "01.01.2026 20:29:07", "UTC-03:30"},
        {-12 * 3600, "01.01.2026 11:59:07", "UTC-12:00"},
        {12 * 3600 + 45 * 60, "02.01.2026 12:44:07", "UTC+12:45"},
        // A zone's old local mean time keeps its seconds.
        {2 * 3600 + 30 * 60 + 17, "02.01.2026 02:29:24", "UTC+02:30:17"},
        {-(17 * 60 + 30), "01.01.2026 23:41:37", "UTC-00:17:30"},
    };
    // In the case of +05:30, 23:59:07 becomes 05:29:07 on the next day. In the last case 17 min 30
    // s are taken off, giving 23:41:37; its hours are 00, so the minus has to come from the whole
    // offset.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        Entry e = sample(QStringLiteral("Анна"), 1, at(1, 23, 59));
        e.utcOffsetSeconds = c.offsetSeconds;
        const CsvTable t = tableOf({e});
        ASSERT_TRUE(t.error.isEmpty()) << t.error.toStdString();
        const int when = columnOf(t, QStringLiteral("Дата и время (местное)"));
        const int offset = columnOf(t, QStringLiteral("Смещение от UTC"));
        // A missing column gives -1, so the test stops here before it is used as an index.
        ASSERT_GE(when, 0);
        ASSERT_EQ(offset, when + 1);
        EXPECT_EQ(t.rows[1][when].text, QString::fromUtf8(c.date));
        EXPECT_FALSE(t.rows[1][when].quoted);
        EXPECT_EQ(t.rows[1][offset].text, QString::fromUtf8(c.offset));
        EXPECT_TRUE(t.rows[1][offset].quoted);
    }
}

// Every leading blank a spreadsheet skips, before every character a formula may begin with.
TEST_F(CsvExportTest, GuardsFormulasBehindLeadingBlanksAndFullWidthSigns) {
    // The empty string is one of the blanks, so each starting character is also tried at the very
    // front of the name.
    const QStringList blanks{QString(),
                             QStringLiteral(" "),
                             QStringLiteral("\t"),
                             QString(QChar(0x00A0)),
                             QString(QChar(0x202F)),
                             QStringLiteral("\r\n"),
                             QStringLiteral("\n"),
                             QString(QChar(0xFEFF)),
                             QStringLiteral("  ") + QChar(0x00A0) + QStringLiteral("\n\t")};
    // After the four ASCII signs come their full-width forms, and last the typographic minus,
    // U+2212.
    const QList<QChar> starts{u'=',          u'+',          u'-',
                              u'@',          QChar(0xFF1D), QChar(0xFF0B),
                              QChar(0xFF0D), QChar(0xFF20), QChar(0x2212)};
    QList<QPair<QString, bool>> cases; // name, guarded
    for (const QString& blank : blanks) {
        for (QChar start : starts) {
            cases.append({blank + start + QStringLiteral("1+2"), true});
        }
    }
    // These stay as they are: signs inside a text, dashes that are not a minus, a bracket before
    // the sign, spaces alone, and an apostrophe before ordinary text.
    for (const char* harmless : {"Иван", " Иван", "Анна-Мария", "7-1", "a=b", "'Анна", "–5", "— 5",
                                 "(=1)", "＃1", "   "}) {
        cases.append({QString::fromUtf8(harmless), false});
    }
    // Text that would read as guarded gets one more apostrophe, so that reading the table back
    // takes off only the one the export put there.
    for (const char* looksGuarded : {"'=1", "''+7", "' -1", "'\t"}) {
        // For example, '=1 is written as ''=1, and taking one apostrophe off gives the name back.
        // The last case has just a tab after its apostrophe, and a leading tab is guarded by
        // itself, as the first test shows.
        cases.append({QString::fromUtf8(looksGuarded), true});
    }
    cases.append({QChar(0x00A0) + QStringLiteral("Анна"), false});
    cases.append({QChar(0xFEFF) + QStringLiteral("Анна"), false});

    QList<Entry> entries;
    for (const auto& [name, guarded] : cases) {
        entries << sample(QStringLiteral("x"), 1, at(1, 1));
        entries.back().person = name;
    }
    const CsvTable t = tableOf(entries);
    ASSERT_TRUE(t.error.isEmpty()) << t.error.toStdString();
    // Some names begin with line breaks; if one were written outside quotes, the parser would
    // report an error or count another row.
    ASSERT_EQ(t.rows.size(), cases.size() + 1);
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const auto& [name, guarded] = cases[i];
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(t.rows[i + 1][0].text, (guarded ? QStringLiteral("'") : QString()) + name);
        EXPECT_TRUE(t.rows[i + 1][0].quoted);
    }
}

// A man's body mass and a woman's breath-hold are marked as the report marks them; the
// inputs that are used stay bare numbers, and every row has the header's fields.
TEST_F(CsvExportTest, MarksTheInputsTheCalculationDidNotUse) {
    using kelvora::assessment::Input;
    for (const kelvora::Sex sex : {kelvora::Sex::Male, kelvora::Sex::Female}) {
        const bool male = sex == kelvora::Sex::Male;
        SCOPED_TRACE(male ? "male" : "female");
        Entry e = sample(QStringLiteral("Анна"), 7, at(2, 10));
        e.inputs.sex = sex;
        e.inputs[Input::BodyMass] = 68;
        e.inputs[Input::BreathHold] = 41;
        const CsvTable t = tableOf({e});
        ASSERT_TRUE(t.error.isEmpty()) << t.error.toStdString();
        ASSERT_EQ(t.rows.size(), 2);
        EXPECT_EQ(t.rows[1].size(), t.rows[0].size());
        const Field mass = t.rows[1][columnOf(t, QStringLiteral("Масса тела, кг"))];
        const Field breath =
            t.rows[1][columnOf(t, QStringLiteral("Задержка дыхания после вдоха, с"))];
        // Which of the two columns is marked depends on the sex: a man's row has 68 with the note
        // and a bare 41, a woman's a bare 68 and 41 with the note.
        const Field& unused = male ? mass : breath;
        const Field& used = male ? breath : mass;
        EXPECT_EQ(unused.text, (male ? QStringLiteral("68") : QStringLiteral("41")) + kUnused);
        EXPECT_TRUE(unused.quoted);
        EXPECT_EQ(russianNumber(used), male ? 41 : 68);
    }
}

// Everyone's entries: the people in the store's order, each person's newest first.
TEST_F(CsvExportTest, ExportsEveryPersonInTheStoresOrder) {
    JournalStore store;
    ASSERT_EQ(store.state(), JournalStore::State::Ok);
    QList<Entry> entries{
        sample(QStringLiteral("Вера"), 1, at(3, 9)),  sample(QStringLiteral("Анна"), 2, at(1, 9)),
        sample(QStringLiteral("Борис"), 3, at(5, 9)), sample(QStringLiteral("Анна"), 4, at(7, 9)),
        sample(QStringLiteral("Вера"), 5, at(2, 9)),  sample(QStringLiteral("Анна"), 6, at(4, 9))};
    // The entries go in with both the people and their dates mixed, so an export in the order of
    // adding would not pass.
    ASSERT_TRUE(store.addAll(entries));
    QStringList order;
    for (const Entry& e : everyonesEntries(store)) {
        order << e.person + QStringLiteral(" ") + QString::number(e.takenUtc.date().day());
    }
    EXPECT_EQ(order, QStringList({"Анна 7", "Анна 4", "Анна 1", "Борис 5", "Вера 3", "Вера 2"}));

    const CsvTable t = tableOf(everyonesEntries(store));
    ASSERT_EQ(t.rows.size(), 7);
    EXPECT_EQ(t.rows[3][0].text, QStringLiteral("Анна"));
    EXPECT_EQ(t.rows[4][0].text, QStringLiteral("Борис"));
    // A store opened on another file, with nothing added, gives an empty list.
    EXPECT_TRUE(
        everyonesEntries(JournalStore(folder.filePath(QStringLiteral("empty.sqlite")))).isEmpty());
}

// The last four columns: what changed since the same person's previous entry among the
// exported ones, empty for each person's first; in the one-person and the everyone export.
TEST_F(CsvExportTest, SaysWhatChangedSinceThePersonsPreviousEntry) {
    using kelvora::assessment::Input;
    Entry first = sample(QStringLiteral("Анна"), 1, at(1, 9));
    first.inputs.sex = kelvora::Sex::Male;
    first.inputs[Input::Age] = 47;
    first.inputs[Input::Systolic] = 13;
    first.inputs[Input::Diastolic] = 9;
    first.inputs.answers[24] = false;
    // Changing an entry's inputs leaves its stored results as they were. This makes the entry anew
    // from the changed inputs, so that the changes exported later belong to the inputs shown.
    const auto recalculated = [](Entry e, const QDateTime& when) {
        return kelvora::journal::makeEntry(
            e.person, e.inputs, kelvora::Calculate(kelvora::assessment::assessmentInputs(e.inputs)),
            when);
    };
    first = recalculated(first, at(1, 9));
    Entry second = first;
    second.inputs[Input::Age] = 48;
    second.inputs[Input::Systolic] = 12;
    second.inputs[Input::Diastolic] = 8;
    second.inputs.answers[24] = true;
    second = recalculated(second, at(2, 9));
    Entry third = second;
    third.inputs.sex = kelvora::Sex::Female;
    third = recalculated(third, at(3, 9));
    // Lies between the second and the third entry both in time and in the list, so taking the
    // neighbouring row as the previous entry would give wrong changes for the third.
    const Entry other = sample(QStringLiteral("Борис"), 2, at(2, 12));

    // Newest first, as the journal exports them, with another person in between.
    const QList<Entry> entries{third, other, second, first};
    const CsvTable t = tableOf(entries);
    ASSERT_TRUE(t.error.isEmpty()) << t.error.toStdString();
    ASSERT_EQ(t.rows.size(), 5);
    const int bio =
        columnOf(t, QStringLiteral("Изменение биологического возраста с прошлой записи, лет"));
    const int due =
        columnOf(t, QStringLiteral("Изменение должного возраста с прошлой записи, лет"));
    const int diff = columnOf(t, QStringLiteral("Изменение разницы с прошлой записи, лет"));
    // The words are expected in the last column but one; the three columns of numbers are then
    // checked to stand right before them, which lets the loop below run from bio to parts.
    const int parts = columnOf(t, QStringLiteral("Что изменилось с прошлой записи"));
    // The milliseconds of the moment come after them, the last column.
    ASSERT_EQ(parts, t.rows[0].size() - 2);
    EXPECT_EQ(t.rows[0].back().text, QStringLiteral("Миллисекунды времени записи"));
    EXPECT_EQ(t.rows[1].back().text, QStringLiteral("125"));
    EXPECT_FALSE(t.rows[1].back().quoted);
    ASSERT_EQ(bio, parts - 3);
    EXPECT_EQ(due, parts - 2);
    EXPECT_EQ(diff, parts - 1);

    // The first entries of both people: four empty fields.
    for (const int row : {2, 4}) {
        for (int c = bio; c <= parts; ++c) {
            EXPECT_EQ(t.rows[row][c].text, QString()) << row << " " << c;
        }
    }
    // The second: the exact changes of the stored results, and the parts in words, the largest
    // first.
    const Row& r = t.rows[3];
    EXPECT_EQ(russianNumber(r[bio]), (second.biologicalAge - first.biologicalAge).toDouble());
    // The pressure gives -2,2 and the statement -0,72, together -2,92. The added year moves the
    // due age by 0,629, so the difference changes by -2,92 - 0,629 = -3,549. The columns keep four
    // decimals, while the words round the due change to +0,63.
    EXPECT_EQ(r[bio].text, QStringLiteral("-2,9200"));
    EXPECT_EQ(r[due].text, QStringLiteral("0,6290"));
    EXPECT_EQ(r[diff].text, QStringLiteral("-3,5490"));
    EXPECT_TRUE(r[parts].quoted);
    EXPECT_EQ(r[parts].text,
              QStringLiteral("Давление 130 / 90 → 120 / 80: −2,2; Утверждение «Я бываю на "
                             "пляже»: отмечено, −0,72; Возраст 47 → 48: должный +0,63"));
    // The third changed sex, and verdict: the totals, and the lines that say so.
    const Row& changed = t.rows[1];
    // With a change of sex the numbers are still filled in; only the division into parts is
    // replaced by the sentence about it.
    EXPECT_EQ(russianNumber(changed[diff]), (third.difference - second.difference).toDouble());
    EXPECT_EQ(changed[parts].text,
              QStringLiteral("Заключение: Ускоренное старение → Замедленное старение; Пол "
                             "изменен: сравнение по частям невозможно"));

    // Only the exported entries count: alone, the second is a first entry.
    const CsvTable alone = tableOf({second});
    EXPECT_EQ(alone.rows[1][parts].text, QString());
}
