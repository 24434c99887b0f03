#include "journal/store/CsvExport.h"

#include "assessment/InputCatalog.h"
#include "journal/store/AttributionText.h"
#include "journal/store/WholeFile.h"

namespace kelvora::journal {

namespace {

using assessment::Input;

// What a spreadsheet skips before it looks for a formula: spaces, tabs, no-break spaces,
// line breaks and byte order marks.
bool leadingBlank(QChar c) {
    switch (c.unicode()) {
    case u' ':
    case u'\t':
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
    case 0x00A0: // no-break space
    case 0x2007: // figure space
    case 0x202F: // narrow no-break space
    case 0x2028: // line separator
    case 0x2029: // paragraph separator
    case 0x0085: // next line
    case 0xFEFF: // byte order mark (zero width no-break space)
        return true;
    default:
        return false;
    }
}

// The characters a formula may begin with, in their plain and full-width forms.
bool formulaStart(QChar c) {
    switch (c.unicode()) {
    case u'=':
    case u'+':
    case u'-':
    case u'@':
    case 0xFF1D: // full-width equals sign
    case 0xFF0B: // full-width plus sign
    case 0xFF0D: // full-width hyphen-minus
    case 0xFF20: // full-width commercial at
    case 0x2212: // minus sign
        return true;
    default:
        return false;
    }
}

bool formulaLike(QStringView s) {
    if (s.startsWith(u'\t') || s.startsWith(u'\r')) {
        return true;
    }
    for (const QChar c : s) {
        if (!leadingBlank(c)) {
            return formulaStart(c);
        }
    }
    return false;
}

// Text that gets an apostrophe in front: text a spreadsheet would run as a formula, and text
// that would read as guarded ("'=1"), so that taking the apostrophe off gives back the text
// exactly.
bool guarded(QStringView s) {
    while (!formulaLike(s)) {
        if (!s.startsWith(u'\'')) {
            return false;
        }
        s = s.sliced(1);
    }
    return true;
}

// A text field, quoted (RFC 4180) and made inert for spreadsheets.
QString text(const QString& s) {
    QString value = guardedText(s);
    value.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + value + QLatin1Char('"');
}

QString number(qint64 n) {
    return QString::number(n);
}

// Four decimals after a decimal comma: the calculation's own precision.
QString decimal(Fixed4 f) {
    const qint64 raw = f.raw();
    const quint64 magnitude = raw < 0 ? 0 - static_cast<quint64>(raw) : static_cast<quint64>(raw);
    const quint64 scale = static_cast<quint64>(Fixed4::kScale);
    return QStringLiteral("%1%2,%3")
        .arg(raw < 0 ? QStringLiteral("-") : QString())
        .arg(magnitude / scale)
        .arg(magnitude % scale, 4, 10, QLatin1Char('0'));
}

// An input the calculation did not use, marked as the report marks it: a text "68 (не
// учитывается)". An empty cell would lose the value the person typed; a bare number would
// look used. As text the cell keeps both, and the column stays numeric-friendly: every used
// value is still a bare number, and SUM, AVERAGE and the like skip text cells, so they count
// only the values the calculation used.
QString markedUnused(int value) {
    return text(unusedText(value));
}

// The offset as "UTC+03:00". A bare "+03:00" would read as a time of day, or as a formula
// to be guarded; with "UTC" in front it is plain text. An offset with seconds (a zone's old
// local mean time) gets them too: "UTC+02:30:17".
QString offsetText(int seconds) {
    const int magnitude = seconds < 0 ? -seconds : seconds;
    QString offset = QStringLiteral("UTC%1%2:%3")
                         .arg(seconds < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                         .arg(magnitude / 3600, 2, 10, QLatin1Char('0'))
                         .arg(magnitude % 3600 / 60, 2, 10, QLatin1Char('0'));
    if (magnitude % 60 != 0) {
        offset += QStringLiteral(":%1").arg(magnitude % 60, 2, 10, QLatin1Char('0'));
    }
    return text(offset);
}

} // namespace

QStringList csvHeader() {
    QStringList h{
        QStringLiteral("Имя"),
        QStringLiteral("Дата и время (местное)"),
        QStringLiteral("Смещение от UTC"),
        QStringLiteral("Пол"),
        QStringLiteral("Возраст, лет"),
        QStringLiteral("Масса тела, кг"),
        QStringLiteral("Давление верхнее, мм рт. ст."),
        QStringLiteral("Давление нижнее, мм рт. ст."),
        QStringLiteral("Задержка дыхания после вдоха, с"),
        QStringLiteral("Стояние на левой ноге с закрытыми глазами, с"),
    };
    for (const QString& statement : assessment::statementCaptions()) {
        h << statement + QStringLiteral(" (да/нет)");
    }
    h << QStringLiteral("Состояние своего здоровья") << QStringLiteral("Баллы анкеты")
      << QStringLiteral("Должный биологический возраст, лет")
      << QStringLiteral("Биологический возраст, лет")
      << QStringLiteral("Разница биологического и должного возраста, лет")
      << QStringLiteral("Степень старения (0–5)") << QStringLiteral("Заключение")
      << QStringLiteral("Версия программы")
      << QStringLiteral("Изменение биологического возраста с прошлой записи, лет")
      << QStringLiteral("Изменение должного возраста с прошлой записи, лет")
      << QStringLiteral("Изменение разницы с прошлой записи, лет")
      << QStringLiteral("Что изменилось с прошлой записи")
      << QStringLiteral("Миллисекунды времени записи");
    return h;
}

QString guardedText(const QString& s) {
    return guarded(s) ? QLatin1Char('\'') + s : s;
}

QString unguardedText(const QString& field) {
    return field.startsWith(QLatin1Char('\'')) && guarded(QStringView(field).sliced(1))
               ? field.sliced(1)
               : field;
}

QString versionText(const QString& version) {
    return QStringLiteral("Quelt Kelvora ") + version;
}

QString unusedText(int value) {
    return QString::number(value) + QStringLiteral(" (не учитывается)");
}

namespace {

// The change since the person's previous entry: the three results' exact changes and the
// parts in words; four empty fields for a person's first entry.
QStringList changeSince(const Entry* previous, const Entry& e) {
    if (!previous) {
        return {QString(), QString(), QString(), QString()};
    }
    const ShownAttribution a = attributionOf(*previous, e);
    return {decimal(a.exact.BiologicalAge), decimal(a.exact.DueAge), decimal(a.exact.Difference),
            text(attributionSummary(a))};
}

QStringList row(const Entry& e) {
    const assessment::InputValues& in = e.inputs;
    const bool male = in.sex == kelvora::Sex::Male;
    QStringList r{
        text(e.person),
        // Bare, so that "detect special numbers" makes it a date and time.
        e.takenLocal().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")),
        offsetText(e.utcOffsetSeconds),
        text(male ? QStringLiteral("мужской") : QStringLiteral("женский")),
        number(in[Input::Age]),
        male ? markedUnused(in[Input::BodyMass]) : number(in[Input::BodyMass]),
        number(static_cast<qint64>(in[Input::Systolic]) * 10),
        number(static_cast<qint64>(in[Input::Diastolic]) * 10),
        male ? number(in[Input::BreathHold]) : markedUnused(in[Input::BreathHold]),
        number(in[Input::Balance]),
    };
    for (bool yes : in.answers) {
        r << text(yes ? QStringLiteral("да") : QStringLiteral("нет"));
    }
    // No level chosen: an empty field.
    r << text(assessment::healthLevels().value(in.health)) << number(e.score) << decimal(e.dueAge)
      << decimal(e.biologicalAge) << decimal(e.difference) << number(e.grade)
      << text(e.conclusion)
      // The version with the program's name: a bare "2.2.80" reads as a date in Russian.
      << text(versionText(e.version));
    return r;
}

} // namespace

QByteArray toCsv(const QList<Entry>& entries) {
    QString out;
    const QString sep = QStringLiteral(";");
    const QString eol = QStringLiteral("\r\n");
    QStringList h = csvHeader();
    for (QString& title : h) {
        title = text(title);
    }
    out += h.join(sep) + eol;
    const QList<qsizetype> previous = previousEntries(entries);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        const Entry* before = previous[i] < 0 ? nullptr : &entries[previous[i]];
        // The milliseconds last: a column added after the others, so that a table of an
        // older version reads as it did, and the time is whole when it is read back.
        out += (row(e) + changeSince(before, e)).join(sep) + sep +
               number(e.takenLocal().time().msec()) + eol;
    }
    return QByteArrayLiteral("\xEF\xBB\xBF") + out.toUtf8();
}

QList<Entry> everyonesEntries(const Journal& journal) {
    QList<Entry> all;
    for (const QString& person : journal.people()) {
        all += journal.entries(person);
    }
    return all;
}

bool writeCsv(const QString& path, const QList<Entry>& entries, QString* error) {
    return writeWholeFile(path, toCsv(entries), error);
}

} // namespace kelvora::journal
