#include "journal/store/CsvImport.h"

#include "assessment/InputCatalog.h"
#include "journal/store/CsvExport.h"
#include "platform/Identity.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTime>
#include <QTimeZone>

#include <QHash>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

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
    return QStringLiteral("Строка %1: %2").arg(line).arg(what);
}

QString cutShort(int line) {
    return QStringLiteral("Файл обрезан: последняя запись неполная (строка %1).").arg(line);
}

// A record's fields: views into the table's text, or into the record's own copies of the
// quoted fields that hold doubled quotes.
using Fields = QList<QStringView>;

// The records of an RFC 4180 table with ';' between fields and CR LF or LF after every
// record, one at a time, counting the lines as a text editor does. Blank lines at the end
// are no records.
class Records {
public:
    Records(const QString& text, const QStringList& header) : s_(text), header_(header) {}

    bool atEnd() const {
        for (qsizetype k = i_; k < s_.size(); ++k) {
            if (s_[k] != u'\n' && s_[k] != u'\r') {
                return false;
            }
        }
        return true;
    }
    qsizetype position() const { return i_; }
    int line() const { return line_; }

    // Reads the next record into `fields` (valid until the next call); false with `error` set
    // when the table is broken.
    bool next(Fields& fields, QString& error) {
        fields.clear();
        copies_.clear();
        const int first = line_; // where the record starts
        const qsizetype n = s_.size();
        const auto fault = [&](int line, const QString& what) {
            const QString title = header_.value(fields.size());
            error = lineError(line,
                              title.isEmpty() ? what : QStringLiteral("«%1»: %2").arg(title, what));
            return false;
        };
        for (;;) {
            QStringView value;
            if (i_ < n && s_[i_] == u'"') {
                ++i_;
                QString copy;
                bool doubled = false;
                for (;;) {
                    const qsizetype quote = s_.indexOf(u'"', i_);
                    if (quote < 0) {
                        // The text runs on to the end of the file.
                        error = cutShort(first);
                        return false;
                    }
                    const QStringView chunk = QStringView(s_).sliced(i_, quote - i_);
                    line_ += static_cast<int>(chunk.count(u'\n'));
                    i_ = quote + 1;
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
                        value = chunk;
                    }
                    break;
                }
                if (i_ < n && s_[i_] != u';' && s_[i_] != u'\r' && s_[i_] != u'\n') {
                    return fault(line_,
                                 QStringLiteral("после закрывающей кавычки идет еще текст."));
                }
            } else {
                const qsizetype from = i_;
                while (i_ < n && s_[i_] != u';' && s_[i_] != u'\r' && s_[i_] != u'\n' &&
                       s_[i_] != u'"') {
                    ++i_;
                }
                if (i_ < n && s_[i_] == u'"') {
                    return fault(line_, QStringLiteral("лишняя кавычка посреди значения (текст "
                                                       "с кавычками весь берется в кавычки)."));
                }
                value = QStringView(s_).sliced(from, i_ - from);
            }
            fields.append(value);
            if (i_ >= n) {
                error = cutShort(first);
                return false;
            }
            if (s_[i_] == u';') {
                ++i_;
                continue;
            }
            const qsizetype eol = s_[i_] == u'\r' && i_ + 1 < n && s_[i_ + 1] == u'\n' ? 2
                                  : s_[i_] == u'\n'                                    ? 1
                                                                                       : 0;
            if (eol == 0 && i_ + 1 == n) {
                error = cutShort(first); // cut between CR and LF
                return false;
            }
            if (eol == 0) {
                error = lineError(line_, QStringLiteral("строка кончается знаком CR без LF "
                                                        "(так концы строк не пишут)."));
                return false;
            }
            i_ += eol;
            ++line_;
            return true;
        }
    }

private:
    const QString& s_;
    const QStringList& header_;
    QList<QString> copies_;
    qsizetype i_ = 0;
    int line_ = 1;
};

// A number of the results as the file writes it: its value and how many decimals it has.
struct Decimal {
    Fixed4 value;
    int decimals = 0;
};

// "53,9" for 539000 ten-thousandths rounded to one decimal (half away from zero).
QString decimalText(qint64 raw, int decimals) {
    qint64 unit = 1;
    for (int k = decimals; k < 4; ++k) {
        unit *= 10;
    }
    const qint64 magnitude = (raw < 0 ? -raw : raw) + unit / 2;
    const qint64 rounded = magnitude - magnitude % unit;
    QString text = QString::number(rounded / Fixed4::kScale);
    if (decimals > 0) {
        text += u',' + QStringLiteral("%1")
                           .arg(rounded % Fixed4::kScale, 4, 10, QLatin1Char('0'))
                           .left(decimals);
    }
    return raw < 0 && rounded != 0 ? u'-' + text : text;
}

// Whether `stored`, with the decimals it has, is `calculated` rounded to them: within half a
// unit of its last decimal, so that either way of rounding a tie is taken.
bool agrees(const Decimal& stored, Fixed4 calculated) {
    qint64 unit = 1;
    for (int k = stored.decimals; k < 4; ++k) {
        unit *= 10;
    }
    const qint64 gap = stored.value.raw() - calculated.raw();
    return 2 * (gap < 0 ? -gap : gap) <= unit;
}

// A text with its line breaks as CR LF, whichever way the file wrote them.
QString withCrLf(QStringView s) {
    QString out;
    out.reserve(s.size());
    for (qsizetype k = 0; k < s.size(); ++k) {
        if (s[k] == u'\r' && k + 1 < s.size() && s[k + 1] == u'\n') {
            continue; // the LF that follows writes the pair
        }
        if (s[k] == u'\n' || s[k] == u'\r') {
            out += QLatin1String("\r\n");
        } else {
            out += s[k];
        }
    }
    return out;
}

// The calculation's conclusions by grade, as the entries keep them.
const std::array<QString, 6>& conclusions() {
    static const std::array<QString, 6> texts = [] {
        std::array<QString, 6> t;
        for (int grade = 0; grade < 6; ++grade) {
            t[static_cast<std::size_t>(grade)] = QString::fromStdString(ConclusionFor(grade));
        }
        return t;
    }();
    return texts;
}

// One record's fields made into an entry; the first fault is kept with its line and column.
class EntryReader {
public:
    EntryReader(const Fields& fields, int line, const QStringList& header, int thisYear)
        : f_(fields), line_(line), header_(header), thisYear_(thisYear) {}

    // Whether the moment was given without seconds (known after read()).
    bool withoutSeconds() const { return withoutSeconds_; }

    std::optional<Entry> read(QString& error) {
        Entry e;
        e.person = unguardedText(f_[kName].toString());
        if (personName(e.person).isEmpty()) {
            fail(kName, QStringLiteral("имя пустое."));
        }
        const int offset = offsetSeconds(f_[kOffset].toString());
        taken(offset, e);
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
        const QStringList& levels = assessment::healthLevels();
        e.inputs.health = health.isEmpty() ? -1 : static_cast<int>(levels.indexOf(health));
        if (!health.isEmpty() && e.inputs.health < 0) {
            fail(kHealth, QStringLiteral("«%1» — не одно из состояний здоровья (%2).")
                              .arg(health, levels.join(QStringLiteral(", "))));
        }
        e.calendarAge = e.inputs[Input::Age];

        const bool scoreGiven = given(kScore);
        const int score = scoreGiven ? integer(kScore) : 0;
        const std::optional<Decimal> due = given(kDueAge) ? decimal(kDueAge) : std::nullopt;
        const std::optional<Decimal> biological =
            given(kBiologicalAge) ? decimal(kBiologicalAge) : std::nullopt;
        const std::optional<Decimal> difference =
            given(kDifference) ? decimal(kDifference) : std::nullopt;
        const bool gradeGiven = given(kGrade);
        const int grade = gradeGiven ? integer(kGrade, 0, 5) : 0;
        const QString conclusion = unguardedText(f_[kConclusion].toString());

        const QString version = unguardedText(f_[kVersion].toString());
        const QString prefix = versionText(QString());
        if (!version.startsWith(prefix)) {
            fail(kVersion, QStringLiteral("«%1» — не версия программы вида «%2».")
                               .arg(version, versionText(platform::VersionString())));
        }
        e.version = version.sliced(std::min(prefix.size(), version.size()));

        if (error_.isEmpty()) {
            // The results the inputs give, against those the file holds, in the columns'
            // order; the entry keeps the calculated ones.
            const AssessmentResult r = Calculate(assessment::assessmentInputs(e.inputs));
            if (scoreGiven && score != r.Score) {
                mismatch(QStringLiteral("баллы анкеты %1 не соответствуют данным (%2)")
                             .arg(score)
                             .arg(r.Score));
            }
            check(QStringLiteral("должный биологический возраст"), kDueAge, due, r.DueAge);
            check(QStringLiteral("биологический возраст"), kBiologicalAge, biological,
                  r.BiologicalAge);
            check(QStringLiteral("разница биологического и должного возраста"), kDifference,
                  difference, r.Difference);
            if (gradeGiven && grade != r.Grade) {
                mismatch(QStringLiteral("степень старения %1 не соответствует данным (%2)")
                             .arg(grade)
                             .arg(r.Grade));
            }
            const QString& calculated = conclusions()[static_cast<std::size_t>(r.Grade)];
            if (!conclusion.isEmpty() && withCrLf(conclusion) != calculated) {
                const auto title = [](const QString& text) {
                    return text.section(QLatin1Char('\n'), 0, 0).trimmed().left(80);
                };
                mismatch(QStringLiteral("заключение «%1» не соответствует данным («%2»)")
                             .arg(title(conclusion), title(calculated)));
            }
            e.score = r.Score;
            e.dueAge = r.DueAge;
            e.biologicalAge = r.BiologicalAge;
            e.difference = r.Difference;
            e.grade = r.Grade;
            e.conclusion = calculated;
        }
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
    void mismatch(const QString& what) {
        if (error_.isEmpty()) {
            error_ = lineError(line_, what + u'.');
        }
    }
    void check(const QString& what, int column, const std::optional<Decimal>& stored,
               Fixed4 calculated) {
        if (stored && !agrees(*stored, calculated)) {
            mismatch(QStringLiteral("%1 %2 не соответствует данным (%3)")
                         .arg(what, f_[column].toString(),
                              decimalText(calculated.raw(), stored->decimals)));
        }
    }

    // A result may be left empty: it is calculated anyway.
    bool given(int column) const { return !f_[column].isEmpty(); }

    // Digits with an optional minus, nothing else, within [lo, hi].
    int integer(int column, qint64 lo = -999'999'999, qint64 hi = 999'999'999) {
        const std::optional<qint64> v = wholeNumber(f_[column]);
        if (!v || *v < lo || *v > hi) {
            fail(column, QStringLiteral("«%1» — не число%2.")
                             .arg(f_[column].toString(),
                                  v ? QStringLiteral(" от %1 до %2").arg(lo).arg(hi) : QString()));
            return 0;
        }
        return static_cast<int>(*v);
    }

    static std::optional<qint64> wholeNumber(QStringView s) {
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
        static const QString mark = unusedText(0).sliced(1);
        if (value.endsWith(mark)) {
            const std::optional<qint64> v = wholeNumber(value.chopped(mark.size()));
            if (v && unusedText(static_cast<int>(*v)) == value) {
                return static_cast<int>(*v);
            }
        }
        return integer(column);
    }

    // Millimetres of mercury, kept in tens as the slider holds them.
    int pressure(int column) {
        const int mmHg = integer(column);
        if (mmHg % 10 != 0) {
            fail(column, QStringLiteral("«%1» — не кратно 10.").arg(f_[column].toString()));
        }
        return mmHg / 10;
    }

    // Up to four decimals after a decimal comma: "-3,035", "-3,0350", "12".
    std::optional<Decimal> decimal(int column) {
        const QStringView s = f_[column];
        const qsizetype comma = s.indexOf(u',');
        const QStringView whole = comma < 0 ? s : s.first(comma);
        const QStringView fraction = comma < 0 ? QStringView() : s.sliced(comma + 1);
        const std::optional<qint64> w = wholeNumber(whole);
        qint64 ten = 0;
        bool ok = w.has_value() && (comma < 0 || (!fraction.isEmpty() && fraction.size() <= 4));
        for (qsizetype k = 0; ok && k < 4; ++k) {
            const QChar c = k < fraction.size() ? fraction[k] : QChar(u'0');
            ok = c >= u'0' && c <= u'9';
            ten = ten * 10 + (c.unicode() - u'0');
        }
        if (!ok) {
            fail(column, QStringLiteral("«%1» — не число вида 37,635 (дробная часть после "
                                        "запятой, не больше четырех знаков).")
                             .arg(s.toString()));
            return std::nullopt;
        }
        const qint64 magnitude = (whole.startsWith(u'-') ? -*w : *w) * Fixed4::kScale + ten;
        return Decimal{Fixed4::fromRaw(whole.startsWith(u'-') ? -magnitude : magnitude),
                       static_cast<int>(fraction.size())};
    }

    // "UTC+03:00", "UTC-09:30", "UTC+02:30:17".
    int offsetSeconds(const QString& field) {
        const QString s = unguardedText(field);
        const auto two = [&s](qsizetype at) {
            const QStringView d = QStringView(s).sliced(at, 2);
            return d[0].isDigit() && d[1].isDigit() && d[0] <= u'9' && d[1] <= u'9'
                       ? (d[0].unicode() - u'0') * 10 + (d[1].unicode() - u'0')
                       : -1;
        };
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
        const int magnitude = hours * 3600 + minutes * 60 + seconds;
        // No place on Earth is further from UTC.
        if (magnitude > kMaxOffsetSeconds) {
            fail(kOffset, QStringLiteral("«%1» — смещение больше 14 часов.").arg(s));
            return 0;
        }
        return s[3] == u'-' ? -magnitude : magnitude;
    }

    // The latest year ending in `yy` that is not after next year.
    int fullYear(int yy) const {
        const int latest = thisYear_ + 1;
        return latest - ((latest % 100 - yy) % 100 + 100) % 100;
    }

    // "dd.MM.yyyy HH:mm:ss" in the offset it was recorded in, and its milliseconds; or as a
    // spreadsheet writes it back: "d.M.yy H:mm" and the like (see fromCsv()). Digits where
    // digits belong, nothing else: a year "19x7" is no year (QDate takes -1 for one), and four
    // digits hold the years 1 to 9999 (QDate has no year 0).
    void taken(int offset, Entry& e) {
        const QStringView s = f_[kTaken];
        // The number a part of `fewest` to `most` digits holds; -1 if it is not one.
        const auto number = [](QStringView part, qsizetype fewest, qsizetype most) {
            if (part.size() < fewest || part.size() > most) {
                return -1;
            }
            int v = 0;
            for (const QChar c : part) {
                if (c < u'0' || c > u'9') {
                    return -1;
                }
                v = v * 10 + (c.unicode() - u'0');
            }
            return v;
        };
        const qsizetype space = s.indexOf(u' ');
        const QList<QStringView> date =
            space < 0 ? QList<QStringView>() : s.first(space).split(u'.');
        const QList<QStringView> time =
            space < 0 ? QList<QStringView>() : s.sliced(space + 1).split(u':');
        QDate day;
        QTime clock;
        bool whole = false; // seconds given
        if (date.size() == 3 && (time.size() == 2 || time.size() == 3)) {
            whole = time.size() == 3;
            const int yearDigits = static_cast<int>(date[2].size());
            int year = yearDigits == 2 || yearDigits == 4 ? number(date[2], 2, 4) : -1;
            if (year >= 0 && yearDigits == 2) {
                year = fullYear(year);
            }
            const int seconds = whole ? number(time[2], 2, 2) : 0;
            day = QDate(year, number(date[1], 1, 2), number(date[0], 1, 2));
            clock = QTime(number(time[0], 1, 2), number(time[1], 2, 2), seconds);
            if (year <= 0) {
                day = QDate();
            }
        }
        if (!day.isValid() || !clock.isValid()) {
            fail(kTaken, QStringLiteral("«%1» — не дата и время вида 31.12.2026 23:59:59.").arg(s));
            return;
        }
        // The milliseconds belong to a time with seconds; a time to the minute is the minute.
        withoutSeconds_ = !whole;
        const int ms = whole && f_.size() > kMilliseconds ? milliseconds() : 0;
        constexpr qint64 kUnixEpochDay = 2440588; // 1 January 1970 as a Julian day
        const qint64 local =
            (day.toJulianDay() - kUnixEpochDay) * 86'400'000 + clock.msecsSinceStartOfDay() + ms;
        // Plain UTC, as the store gives it.
        e.takenUtc =
            QDateTime::fromMSecsSinceEpoch(local - qint64(offset) * 1000, QTimeZone::utc()).toUTC();
    }

    const Fields& f_;
    int line_;
    const QStringList& header_;
    int thisYear_;
    bool withoutSeconds_ = false;
    QString error_;
};

CsvReading failed(const QString& error) {
    CsvReading r;
    r.error = error;
    return r;
}

// The line of the first byte that is not UTF-8: a line is decoded on its own, since no
// character's bytes hold a line feed.
int lineOfBadUtf8(QByteArrayView bytes) {
    int line = 1;
    for (const QByteArray& piece : bytes.toByteArray().split('\n')) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = utf8.decode(piece);
        if (utf8.hasError()) {
            return line;
        }
        ++line;
    }
    return line;
}

// How many bytes at the end of `bytes` begin a UTF-8 character that they do not finish: a
// file cut inside a character.
qsizetype unfinishedCharacter(QByteArrayView bytes) {
    for (qsizetype k = 1; k <= 3 && k <= bytes.size(); ++k) {
        const auto c = static_cast<unsigned char>(bytes[bytes.size() - k]);
        if ((c & 0xC0) != 0x80) {
            // A lead byte: how long its character is.
            const qsizetype length = (c & 0xE0) == 0xC0   ? 2
                                     : (c & 0xF0) == 0xE0 ? 3
                                     : (c & 0xF8) == 0xF0 ? 4
                                                          : 1;
            return length > k ? k : 0;
        }
    }
    return 0;
}

// Why the first record is not this table's header, or nothing when it is: of this version,
// or of the one before the column of milliseconds.
QString headerProblem(const Fields& f, const QStringList& header) {
    const QString notOurs = QStringLiteral("это не таблица журнала результатов: в первой строке "
                                           "не те названия столбцов, что пишет «Экспорт CSV…»");
    for (qsizetype c = 0; c < f.size() && c < header.size(); ++c) {
        if (f[c] != header[c]) {
            return QStringLiteral("%1 (столбец %2 — «%3», а должен быть «%4»).")
                .arg(notOurs)
                .arg(c + 1)
                .arg(f[c].left(60), header[c]);
        }
    }
    if (f.size() != header.size() && f.size() != header.size() - 1) {
        return QStringLiteral("%1 (столбцов %2, а должно быть %3).")
            .arg(notOurs)
            .arg(f.size())
            .arg(header.size());
    }
    return QString();
}

} // namespace

CsvReading fromCsv(const QByteArray& bytes, const CsvProgress& progress, const QDate& today) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // A view: a table of 100,000 entries is some 170 MB.
    const QByteArrayView body =
        bytes.startsWith("\xEF\xBB\xBF") ? QByteArrayView(bytes).sliced(3) : QByteArrayView(bytes);
    if (body.isEmpty()) {
        return failed(QStringLiteral("Файл пуст."));
    }
    QString text = utf8.decode(body);
    if (utf8.hasError()) {
        // Cut inside a character: the last record is then incomplete, which reading says.
        const qsizetype cut = unfinishedCharacter(body);
        QStringDecoder again(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = cut > 0 ? again.decode(body.chopped(cut)) : QString();
        if (cut == 0 || again.hasError()) {
            return failed(lineError(lineOfBadUtf8(body),
                                    QStringLiteral("текст не в кодировке UTF-8 (сохраните файл "
                                                   "в кодировке UTF-8).")));
        }
    }
    const QStringList header = csvHeader();
    Records records(text, header);
    Fields fields;
    QString error;
    if (!records.next(fields, error)) {
        return failed(error);
    }
    if (const QString problem = headerProblem(fields, header); !problem.isEmpty()) {
        return failed(lineError(1, problem));
    }
    const qsizetype columns = fields.size();
    const int thisYear = (today.isValid() ? today : QDate::currentDate()).year();
    CsvReading reading;
    for (qint64 count = 1; !records.atEnd(); ++count) {
        const int line = records.line();
        if (!records.next(fields, error)) {
            return failed(error);
        }
        if (fields.size() != columns) {
            return failed(lineError(line, QStringLiteral("значений %1, а столбцов в таблице %2: "
                                                         "значение пропущено или лишнее.")
                                              .arg(fields.size())
                                              .arg(columns)));
        }
        EntryReader reader(fields, line, header, thisYear);
        std::optional<Entry> e = reader.read(error);
        if (!e) {
            return failed(error);
        }
        if (reader.withoutSeconds()) {
            reading.withoutSeconds.append(reading.entries.size());
        }
        reading.entries.append(std::move(*e));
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
    const auto problem = [&file, &path] {
        if (!QFileInfo::exists(path)) {
            return QStringLiteral("Файл не найден: его переместили, переименовали или удалили.");
        }
        if (file.error() == QFileDevice::PermissionsError) {
            return QStringLiteral("Нет прав на чтение этого файла.");
        }
        return QStringLiteral("Файл не удалось прочитать (%1).").arg(file.errorString());
    };
    if (!file.open(QIODevice::ReadOnly)) {
        return failed(problem());
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return failed(problem());
    }
    return fromCsv(bytes, progress);
}

void matchWholeMinutes(CsvReading& reading, const Journal& journal) {
    // Each person's entries in the journal, by their moments (milliseconds since the epoch).
    QHash<QString, QList<std::pair<qint64, Entry>>> held;
    for (const qsizetype k : reading.withoutSeconds) {
        Entry& e = reading.entries[k];
        const QString person = personName(e.person);
        auto it = held.find(person);
        if (it == held.end()) {
            QList<std::pair<qint64, Entry>> byMoment;
            for (Entry& h : journal.entries(person)) {
                byMoment.append({h.takenUtc.toMSecsSinceEpoch(), std::move(h)});
            }
            std::sort(byMoment.begin(), byMoment.end(),
                      [](const auto& a, const auto& b) { return a.first < b.first; });
            it = held.insert(person, std::move(byMoment));
        }
        const qint64 from = e.takenUtc.toMSecsSinceEpoch();
        auto h = std::lower_bound(it->cbegin(), it->cend(), from,
                                  [](const auto& a, qint64 t) { return a.first < t; });
        for (; h != it->cend() && h->first < from + 60'000; ++h) {
            if (h->second.inputs == e.inputs) {
                e.takenUtc = h->second.takenUtc;
                e.utcOffsetSeconds = h->second.utcOffsetSeconds;
                break;
            }
        }
    }
}

} // namespace kelvora::journal
