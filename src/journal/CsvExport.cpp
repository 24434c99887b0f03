/*
 * Turns journal entries into a semicolon-separated table and saves it. toCsv() writes the quoted
 * titles of header(), then a line from row() for each entry, and puts the byte order mark in front
 * once the text is UTF-8. The column order is laid down twice, in header() and in row(), and
 * nothing checks one against the other, so a column must be added at the same place in both.
 * writeCsv() builds the whole table in memory before it opens the file.
 */
#include "journal/CsvExport.h"

#include "assessment/InputCatalog.h"

#include <QSaveFile>

namespace kelvora::journal {

namespace {

using assessment::Input;

// A text field, quoted (RFC 4180) and made inert for spreadsheets.
QString text(const QString& s) {
    QString value = s;
    // front() must not be called on an empty string. Only the first character decides: =1+2
    // becomes "'=1+2", and an empty text becomes a pair of quotes.
    if (!value.isEmpty()) {
        const QChar first = value.front();
        if (first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' ||
            first == u'\r') {
            value.prepend(QLatin1Char('\''));
        }
    }
    // A quote inside the field is doubled, so that a reader does not take it for the end: a"b is
    // written as "a""b".
    value.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + value + QLatin1Char('"');
}

QString number(qint64 n) {
    return QString::number(n);
}

// Four decimals after a decimal comma: the calculation's own precision.
QString decimal(Fixed4 f) {
    const qint64 raw = f.raw();
    // Unsigned, so that the lowest raw value can be negated as well. The sign is written
    // separately, or -0,5 would lose it with its whole part of 0.
    const quint64 magnitude = raw < 0 ? 0 - static_cast<quint64>(raw) : static_cast<quint64>(raw);
    const quint64 scale = static_cast<quint64>(Fixed4::kScale);
    return QStringLiteral("%1%2,%3")
        .arg(raw < 0 ? QStringLiteral("-") : QString())
        .arg(magnitude / scale)
        .arg(magnitude % scale, 4, 10, QLatin1Char('0'));
}

QStringList header() {
    QStringList h{
        QStringLiteral("Имя"),
        QStringLiteral("Дата и время (ISO 8601)"),
        QStringLiteral("Пол"),
        QStringLiteral("Возраст, лет"),
        QStringLiteral("Масса тела, кг"),
        QStringLiteral("Давление верхнее, мм рт. ст."),
        QStringLiteral("Давление нижнее, мм рт. ст."),
        QStringLiteral("Задержка дыхания после вдоха, с"),
        QStringLiteral("Стояние на левой ноге с закрытыми глазами, с"),
    };
    // One column for each statement; row() writes one for each element of `answers`, so the
    // captions and the answers must agree in number and order.
    for (const QString& statement : assessment::statementCaptions()) {
        h << statement + QStringLiteral(" (да/нет)");
    }
    h << QStringLiteral("Состояние своего здоровья") << QStringLiteral("Баллы анкеты")
      << QStringLiteral("Должный биологический возраст, лет")
      << QStringLiteral("Биологический возраст, лет")
      << QStringLiteral("Разница биологического и должного возраста, лет")
      << QStringLiteral("Степень старения (0–5)") << QStringLiteral("Заключение")
      << QStringLiteral("Версия программы");
    return h;
}

QStringList row(const Entry& e) {
    const assessment::InputValues& in = e.inputs;
    QStringList r{
        text(e.person),
        text(e.takenLocal().toString(Qt::ISODate)),
        text(in.sex == kelvora::Sex::Female ? QStringLiteral("женский")
                                            : QStringLiteral("мужской")),
        number(in[Input::Age]),
        number(in[Input::BodyMass]),
        number(static_cast<qint64>(in[Input::Systolic]) * 10),
        number(static_cast<qint64>(in[Input::Diastolic]) * 10),
        number(in[Input::BreathHold]),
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
      << text(QStringLiteral("Quelt Kelvora ") + e.version);
    return r;
}

} // namespace

QByteArray toCsv(const QList<Entry>& entries) {
    QString out;
    const QString sep = QStringLiteral(";");
    const QString eol = QStringLiteral("\r\n");
    QStringList h = header();
    for (QString& title : h) {
        title = text(title);
    }
    out += h.join(sep) + eol;
    for (const Entry& e : entries) {
        out += row(e).join(sep) + eol;
    }
    return QByteArrayLiteral("\xEF\xBB\xBF") + out.toUtf8();
}

bool writeCsv(const QString& path, const QList<Entry>& entries, QString* error) {
    QSaveFile file(path);
    const QByteArray bytes = toCsv(entries);
    // The steps run in this order and stop at the first failure. After a short write commit() is
    // not reached, QSaveFile drops its temporary file, and what stood at `path` stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error) {
            *error = file.errorString();
        }
        return false;
    }
    return true;
}

} // namespace kelvora::journal
