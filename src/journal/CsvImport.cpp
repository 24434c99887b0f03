/*
 * Reads journal entries from a CSV table, all or nothing: the first fault ends the reading with a
 * message and no entries. readCsv() loads the file, and fromCsv() decodes it, checks the titles
 * and goes through the records. For each one Records::next() cuts the fields and
 * EntryReader::read() checks them and builds the entry. The fields are views into the decoded text
 * or into copies kept by Records, so a record must be made into an entry before next() is called
 * again.
 */
#include "journal/CsvImport.h"

#include "assessment/InputCatalog.h"
#include "journal/CsvExport.h"

#include <QDate>
#include <QFile>
#include <QStringDecoder>
#include <QTime>
#include <QTimeZone>

#include <optional>

namespace kelvora::journal {

namespace {

using assessment::Input;

// The columns toCsv() writes, by position.
enum Column {
    kName,
    kTaken,
    kOffset,
    kSex,
    kAge,
    kBodyMass,
    kSystolic,
    kDiastolic,
    kBreathHold,
    kBalance,
    kFirstStatement,
    // Statement s is at kFirstStatement + s, so this position and the ones after it shift with the
    // number of statements.
    kHealth = kFirstStatement + kelvora::kStatementCount,
    kScore,
    kDueAge,
    kBiologicalAge,
    kDifference,
    kGrade,
    kConclusion,
    kVersion,
    // Four columns of what changed since the previous entry, worked out, not read.
    kMilliseconds = kVersion + 5,
};

constexpr qint64 kRecordsPerProgress = 1000;
// The furthest any time zone is from UTC, either way: 14 hours (Kiribati's Line Islands).
constexpr int kMaxOffsetSeconds = 14 * 3600;

QString lineError(int line, const QString& what) {
    // `what` goes in last because it may quote a field: a "%1" in the user's text is then left as
    // it is.
    return QStringLiteral("Строка %1: %2").arg(line).arg(what);
}

// A record's fields: views into the table's text, or into the record's own copies of the
// quoted fields that hold doubled quotes.
using Fields = QList<QStringView>;

// The records of an RFC 4180 table with ';' between fields and CR LF after every record, one at
// a time, counting the lines as a text editor does.
class Records {
public:
    // Keeps a reference only: `text` must outlive this object and the fields it hands out.
    explicit Records(const QString& text) : s_(text) {}

    // After the last CR LF the position equals the size, so no empty record is read at the end. An
    // empty line in the middle does count, as a record with one empty field.
    bool atEnd() const { return i_ >= s_.size(); }
    qsizetype position() const { return i_; }
    int line() const { return line_; }

    // Reads the next record into `fields` (valid until the next call); false with `error` set
    // when the table is broken.
    bool next(Fields& fields, QString& error) {
        // Clearing the copies ends the life of the previous record's views into them.
        fields.clear();
        copies_.clear();
        const qsizetype n = s_.size();
        for (;;) {
            QStringView value;
            if (i_ < n && s_[i_] == u'"') {
                // A quote that is never closed is noticed only at the end of the text, so the line
                // where it opened is remembered for the message.
                const int opened = line_;
                ++i_;
                QString copy;
                bool doubled = false;
                for (;;) {
                    const qsizetype quote = s_.indexOf(u'"', i_);
                    if (quote < 0) {
                        error = lineError(opened, QStringLiteral("кавычка не закрыта."));
                        return false;
                    }
                    const QStringView chunk = QStringView(s_).sliced(i_, quote - i_);
                    // Line breaks inside quotes belong to the field but still count as lines, or
                    // later messages would point too high.
                    line_ += static_cast<int>(chunk.count(u'\n'));
                    i_ = quote + 1;
                    // A second quote right after the first stands for one quote character, and the
                    // field goes on. For "a""b" the first pass stores a and a quote, the second
                    // adds b, and the value is a"b.
                    if (i_ < n && s_[i_] == u'"') {
                        copy += chunk;
                        copy += u'"';
                        doubled = true;
                        ++i_;
                        continue;
                    }
                    if (doubled) {
                        copy += chunk;
                        copies_.append(std::move(copy));
                        // A moved QString keeps its characters where they were.
                        value = copies_.back();
                    } else {
                        // Without doubled quotes the value is a plain view of the text, and
                        // nothing is copied.
                        value = chunk;
                    }
                    break;
                }
                // After a closing quote only a separator, a line end or the end of the text may
                // follow; the end is dealt with below.
                if (i_ < n && s_[i_] != u';' && s_[i_] != u'\r') {
                    error = lineError(line_, QStringLiteral("после закрывающей кавычки идет "
                                                            "текст."));
                    return false;
                }
            } else {
                const qsizetype start = i_;
                while (i_ < n && s_[i_] != u';' && s_[i_] != u'\r' && s_[i_] != u'\n' &&
                       s_[i_] != u'"') {
                    ++i_;
                }
                if (i_ < n && s_[i_] == u'"') {
                    error = lineError(line_, QStringLiteral("кавычка внутри поля без кавычек."));
                    return false;
                }
                value = QStringView(s_).sliced(start, i_ - start);
            }
            fields.append(value);
            // The last record needs its CR LF too. A table cut off in the middle of a number would
            // otherwise pass as complete, with a wrong figure.
            if (i_ >= n) {
                error = lineError(line_, QStringLiteral("запись оборвана: нет конца строки."));
                return false;
            }
            if (s_[i_] == u';') {
                ++i_;
                continue;
            }
            // A CR LF is the one way a record ends well; a lone CR or a lone LF leads to the error
            // below.
            if (s_[i_] == u'\r' && i_ + 1 < n && s_[i_ + 1] == u'\n') {
                i_ += 2;
                ++line_;
                return true;
            }
            error = lineError(line_, QStringLiteral("строка кончается не на CR LF."));
            return false;
        }
    }

private:
    const QString& s_;
    QList<QString> copies_;
    qsizetype i_ = 0;
    int line_ = 1;
};

// One record's fields made into an entry; the first fault is kept with its line and column.
class EntryReader {
public:
    // Keeps references to `fields` and `header`, so it is to be used at once, while both exist.
    // The record must already have the header's number of columns, since fields are taken by
    // position without a check.
    EntryReader(const Fields& fields, int line, const QStringList& header)
        : f_(fields), line_(line), header_(header) {}

    std::optional<Entry> read(QString& error) {
        Entry e;
        e.person = unguardedText(f_[kName].toString());
        if (personName(e.person).isEmpty()) {
            fail(kName, QStringLiteral("имя пустое."));
        }
        // Read before the date, since taken() needs the offset to get from local time to UTC.
        const int offset = offsetSeconds(f_[kOffset].toString());
        // A table without the milliseconds column gives moments on whole seconds.
        const int ms = f_.size() > kMilliseconds ? milliseconds() : 0;
        taken(offset, ms, e);
        e.utcOffsetSeconds = offset;

        // The texts of the sex, the statements and the health levels never need a guard.
        const QStringView sex = f_[kSex];
        if (sex == QStringView(u"мужской")) {
            e.inputs.sex = kelvora::Sex::Male;
        } else if (sex == QStringView(u"женский")) {
            e.inputs.sex = kelvora::Sex::Female;
        } else {
            fail(kSex, QStringLiteral("«%1» — не «мужской» и не «женский».").arg(sex));
        }
        e.inputs[Input::Age] = integer(kAge);
        e.inputs[Input::BodyMass] = maybeUnused(kBodyMass);
        e.inputs[Input::Systolic] = pressure(kSystolic);
        e.inputs[Input::Diastolic] = pressure(kDiastolic);
        e.inputs[Input::BreathHold] = maybeUnused(kBreathHold);
        e.inputs[Input::Balance] = integer(kBalance);
        for (int s = 0; s < kelvora::kStatementCount; ++s) {
            const QStringView answer = f_[kFirstStatement + s];
            if (answer == QStringView(u"да") || answer == QStringView(u"нет")) {
                e.inputs.answers[static_cast<std::size_t>(s)] = answer == QStringView(u"да");
            } else {
                fail(kFirstStatement + s, QStringLiteral("«%1» — не «да» и не «нет».").arg(answer));
            }
        }
        const QStringView health = f_[kHealth];
        // indexOf() gives -1 for an unknown level, the same value that means no level was chosen.
        // Only the check on an empty field tells the two apart.
        e.inputs.health =
            health.isEmpty() ? -1 : static_cast<int>(assessment::healthLevels().indexOf(health));
        if (!health.isEmpty() && e.inputs.health < 0) {
            fail(kHealth, QStringLiteral("«%1» — нет такого состояния здоровья.").arg(health));
        }
        e.calendarAge = e.inputs[Input::Age];
        e.score = integer(kScore);
        e.dueAge = decimal(kDueAge);
        e.biologicalAge = decimal(kBiologicalAge);
        e.difference = decimal(kDifference);
        e.grade = integer(kGrade, 0, 5);
        e.conclusion = unguardedText(f_[kConclusion].toString());
        const QString version = unguardedText(f_[kVersion].toString());
        const QString prefix = versionText(QString());
        if (!version.startsWith(prefix)) {
            fail(kVersion, QStringLiteral("«%1» не начинается с «%2».").arg(version, prefix));
        }
        // sliced() must not start past the end. A version shorter than the prefix has already
        // failed but still gets here, hence the minimum.
        e.version = version.sliced(std::min(prefix.size(), version.size()));
        if (!error_.isEmpty()) {
            error = error_;
            return std::nullopt;
        }
        return e;
    }

private:
    void fail(int column, const QString& what) {
        if (error_.isEmpty()) {
            error_ = lineError(line_, QStringLiteral("«%1»: %2").arg(header_.value(column), what));
        }
    }

    // Digits with an optional minus, nothing else, within [lo, hi].
    int integer(int column, qint64 lo = -999'999'999, qint64 hi = 999'999'999) {
        // The default limits are what nine digits can hold, so the conversion to int cannot
        // overflow.
        const std::optional<qint64> v = wholeNumber(f_[column]);
        if (!v || *v < lo || *v > hi) {
            // Both texts go in with one arg() call, so a "%2" inside the field is not taken for a
            // place to fill.
            fail(column, QStringLiteral("«%1» — не число%2.")
                             .arg(f_[column].toString(),
                                  v ? QStringLiteral(" от %1 до %2").arg(lo).arg(hi) : QString()));
            return 0;
        }
        return static_cast<int>(*v);
    }

    static std::optional<qint64> wholeNumber(QStringView s) {
        // The sign is cut off before the digits are counted: a minus and nine digits pass, ten
        // digits do not. A plus, a space or an empty field is no number, while leading zeros are
        // accepted.
        const bool negative = s.startsWith(u'-');
        const QStringView digits = negative ? s.sliced(1) : s;
        if (digits.isEmpty() || digits.size() > 9) {
            return std::nullopt;
        }
        qint64 v = 0;
        for (const QChar c : digits) {
            if (c < u'0' || c > u'9') {
                return std::nullopt;
            }
            v = v * 10 + (c.unicode() - u'0');
        }
        return negative ? -v : v;
    }

    // The milliseconds of the moment: digits alone (no sign), 0 to 999.
    int milliseconds() {
        // The lower limit of 0 would not catch "-0", which reads as 0, so the minus is refused by
        // itself.
        if (f_[kMilliseconds].startsWith(u'-')) {
            fail(kMilliseconds,
                 QStringLiteral("«%1» — не число от 0 до 999.").arg(f_[kMilliseconds].toString()));
            return 0;
        }
        return integer(kMilliseconds, 0, 999);
    }

    // A number, or a number marked as not used by the calculation ("68 (не учитывается)").
    int maybeUnused(int column) {
        const QStringView value = f_[column];
        // The mark is what unusedText() puts after the number, found by cutting the one digit off
        // the text for 0. It is worked out once and kept.
        static const QString mark = unusedText(0).sliced(1);
        if (value.endsWith(mark)) {
            const std::optional<qint64> v = wholeNumber(value.chopped(mark.size()));
            // The text is built again from the number and compared, so only the exact spelling
            // passes: "068" with the mark gives 68, whose text differs, and then fails in
            // integer() as no number.
            if (v && unusedText(static_cast<int>(*v)) == value) {
                return static_cast<int>(*v);
            }
        }
        return integer(column);
    }

    // Millimetres of mercury, kept in tens as the slider holds them.
    int pressure(int column) {
        const int mmHg = integer(column);
        // 130 is kept as 13. A value such as 125 is refused, because the division would turn it
        // into 120 unnoticed.
        if (mmHg % 10 != 0) {
            fail(column, QStringLiteral("«%1» — не кратно 10.").arg(f_[column].toString()));
        }
        return mmHg / 10;
    }

    // Four decimals at most after a decimal comma: "-3,0350".
    Fixed4 decimal(int column) {
        const QStringView s = f_[column];
        const qsizetype comma = s.indexOf(u',');
        const QStringView whole = comma < 0 ? s : s.first(comma);
        const QStringView fraction = comma < 0 ? QStringView() : s.sliced(comma + 1);
        const std::optional<qint64> w = wholeNumber(whole);
        qint64 ten = 0;
        // A comma must be followed by one to four digits: "3," and "3,03500" are refused, "3" and
        // "3,5" are not.
        bool ok = w.has_value() && (comma < 0 || (!fraction.isEmpty() && fraction.size() <= 4));
        // Always four rounds, with zeros for the digits left out, so `ten` counts ten-thousandths:
        // "5" grows 5, 50, 500, 5000.
        for (qsizetype k = 0; ok && k < 4; ++k) {
            const QChar c = k < fraction.size() ? fraction[k] : QChar(u'0');
            ok = c >= u'0' && c <= u'9';
            ten = ten * 10 + (c.unicode() - u'0');
        }
        if (!ok) {
            fail(column, QStringLiteral("«%1» — не число с четырьмя знаками после запятой.")
                             .arg(s.toString()));
            return Fixed4();
        }
        // Whole part and fraction are joined without the sign, which is then taken from the text:
        // for "-0,5" the whole part is 0 and has lost it. "-3,0350" gives 3 * kScale + 350,
        // negated.
        const qint64 magnitude = (whole.startsWith(u'-') ? -*w : *w) * Fixed4::kScale + ten;
        return Fixed4::fromRaw(whole.startsWith(u'-') ? -magnitude : magnitude);
    }

    // "UTC+03:00", "UTC-09:30", "UTC+02:30:17".
    int offsetSeconds(const QString& field) {
        const QString s = unguardedText(field);
        const auto two = [&s](qsizetype at) {
            const QStringView d = QStringView(s).sliced(at, 2);
            // isDigit() also accepts the digits of other scripts; the comparison with '9' leaves 0
            // to 9.
            return d[0].isDigit() && d[1].isDigit() && d[0] <= u'9' && d[1] <= u'9'
                       ? (d[0].unicode() - u'0') * 10 + (d[1].unicode() - u'0')
                       : -1;
        };
        // The form is checked before a character is read by its position, and two() runs only when
        // it holds. "UTC-09:30" has nine characters and gives -(9 * 3600 + 30 * 60) = -34200.
        const bool form = (s.size() == 9 || (s.size() == 12 && s[9] == u':')) &&
                          s.startsWith(QLatin1String("UTC")) && (s[3] == u'+' || s[3] == u'-') &&
                          s[6] == u':';
        const int hours = form ? two(4) : -1;
        const int minutes = form ? two(7) : -1;
        const int seconds = form && s.size() == 12 ? two(10) : 0;
        if (hours < 0 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59) {
            fail(kOffset, QStringLiteral("«%1» — не смещение вида UTC+03:00.").arg(s));
            return 0;
        }
        // UTC+14:00 is exactly the limit of 50400 seconds and passes; UTC+14:01 does not.
        const int magnitude = hours * 3600 + minutes * 60 + seconds;
        // No place on Earth is further from UTC.
        if (magnitude > kMaxOffsetSeconds) {
            fail(kOffset, QStringLiteral("«%1» — смещение больше 14 часов.").arg(s));
            return 0;
        }
        return s[3] == u'-' ? -magnitude : magnitude;
    }

    // "dd.MM.yyyy HH:mm:ss" in the offset it was recorded in, and its milliseconds. Digits
    // where digits belong, nothing else: a year "19x7" is no year (QDate takes -1 for one),
    // and four digits hold the years 1 to 9999 (QDate has no year 0).
    void taken(int offset, int ms, Entry& e) {
        const QStringView s = f_[kTaken];
        bool digitsOnly = true;
        const auto digits = [&s, &digitsOnly](qsizetype at, qsizetype count) {
            int v = 0;
            for (qsizetype k = at; k < at + count; ++k) {
                if (s[k] < u'0' || s[k] > u'9') {
                    digitsOnly = false;
                    return -1;
                }
                v = v * 10 + (s[k].unicode() - u'0');
            }
            return v;
        };
        // The fixed length and separators come first, so that the positions below exist: day at 0,
        // month at 3, year at 6, then the time from 11.
        const bool form = s.size() == 19 && s[2] == u'.' && s[5] == u'.' && s[10] == u' ' &&
                          s[13] == u':' && s[16] == u':';
        const QDate date = form ? QDate(digits(6, 4), digits(3, 2), digits(0, 2)) : QDate();
        const QTime time = form ? QTime(digits(11, 2), digits(14, 2), digits(17, 2), ms) : QTime();
        if (!digitsOnly || !date.isValid() || !time.isValid()) {
            fail(kTaken, QStringLiteral("«%1» — не дата и время вида 31.12.2026 23:59:59.").arg(s));
            return;
        }
        constexpr qint64 kUnixEpochDay = 2440588; // 1 January 1970 as a Julian day
        // Counted by hand from the day number, so the computer's own time zone and its clock
        // changes play no part. 02.01.1970 01:00 at UTC+03:00 is 86,400,000 + 3,600,000 ms local,
        // less 10,800,000, which is 22:00 UTC on 1 January.
        const qint64 local =
            (date.toJulianDay() - kUnixEpochDay) * 86'400'000 + time.msecsSinceStartOfDay();
        // Plain UTC, as the store gives it.
        e.takenUtc =
            QDateTime::fromMSecsSinceEpoch(local - qint64(offset) * 1000, QTimeZone::utc()).toUTC();
    }

    const Fields& f_;
    int line_;
    const QStringList& header_;
    QString error_;
};

CsvReading failed(const QString& error) {
    CsvReading r;
    r.error = error;
    return r;
}

// The line of the first byte that is not UTF-8: a line is decoded on its own, since no
// character's bytes hold a line feed.
int lineOfBadUtf8(const QByteArray& bytes) {
    int line = 1;
    for (const QByteArray& piece : bytes.split('\n')) {
        // A new decoder for each line, so that an error belongs to this line and not to one before
        // it.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = utf8.decode(piece);
        if (utf8.hasError()) {
            return line;
        }
        ++line;
    }
    return line;
}

} // namespace

CsvReading fromCsv(const QByteArray& bytes, const CsvProgress& progress) {
    // Stateless, so a character cut off at the end of the data counts as an error instead of being
    // held for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // A view: a table of 100,000 entries is some 170 MB.
    const QByteArrayView body =
        bytes.startsWith("\xEF\xBB\xBF") ? QByteArrayView(bytes).sliced(3) : QByteArrayView(bytes);
    // Must live as long as `records` and `fields`, which point into it.
    const QString text = utf8.decode(body);
    if (utf8.hasError()) {
        // The line is looked for only after decoding has failed, since splitting copies the whole
        // table.
        return failed(lineError(lineOfBadUtf8(body.toByteArray()),
                                QStringLiteral("текст не в кодировке UTF-8.")));
    }
    Records records(text);
    Fields fields;
    QString error;
    const QStringList header = csvHeader();
    const auto isHeader = [&header](const Fields& f) {
        // Of this version, or of the one before the column of milliseconds.
        if (f.size() != header.size() && f.size() != header.size() - 1) {
            return false;
        }
        for (qsizetype c = 0; c < f.size(); ++c) {
            if (f[c] != header[c]) {
                return false;
            }
        }
        return true;
    };
    // Any fault in the first record gives this one message: a broken first line most likely means
    // another kind of file, and the error from next() would explain less.
    if (records.atEnd() || !records.next(fields, error) || !isHeader(fields)) {
        return failed(lineError(1, QStringLiteral("это не таблица журнала результатов: в первой "
                                                  "строке не те названия столбцов, что пишет "
                                                  "«Экспорт CSV…».")));
    }
    // The header sets the width for the whole table, so records with and without the milliseconds
    // cannot be mixed.
    const qsizetype columns = fields.size();
    CsvReading reading;
    for (qint64 count = 1; !records.atEnd(); ++count) {
        // Taken before next(), which moves past the record: one with line breaks inside quotes is
        // reported by the line it starts on.
        const int line = records.line();
        if (!records.next(fields, error)) {
            return failed(error);
        }
        if (fields.size() != columns) {
            return failed(lineError(line, QStringLiteral("полей %1, а столбцов в таблице %2.")
                                              .arg(fields.size())
                                              .arg(columns)));
        }
        std::optional<Entry> e = EntryReader(fields, line, header).read(error);
        if (!e) {
            return failed(error);
        }
        reading.entries.append(std::move(*e));
        // The count starts at 1, so the first call comes after 1000 entries and a shorter table
        // makes none. When the callback returns false, the entries read so far are dropped.
        if (progress && count % kRecordsPerProgress == 0 &&
            !progress(records.position(), text.size())) {
            CsvReading stopped;
            stopped.cancelled = true;
            return stopped;
        }
    }
    return reading;
}

CsvReading readCsv(const QString& path, const CsvProgress& progress) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return failed(QStringLiteral("Не удалось прочитать файл: %1").arg(file.errorString()));
    }
    const QByteArray bytes = file.readAll();
    // readAll() returns what it got even when reading breaks off, so the file's state has to be
    // checked before the bytes are taken as the whole table.
    if (file.error() != QFileDevice::NoError) {
        return failed(QStringLiteral("Не удалось прочитать файл: %1").arg(file.errorString()));
    }
    return fromCsv(bytes, progress);
}

} // namespace kelvora::journal
