#include "journal/Report.h"

#include "assessment/InputCatalog.h"
#include "journal/Figures.h"
#include "journal/WriteProblem.h"
#include "platform/Identity.h"
#include "platform/Vstiles.h"

#include <QDir>
#include <QFontMetricsF>
#include <QLocale>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace kelvora::journal {

namespace {

using assessment::Input;

const QColor kGrey(96, 96, 96);
const QColor kHeading(0, 0, 192); // the group captions' dark blue

// "37 лет (37,94)": the years the result window showed, and the hundredths.
QString ageWithHundredths(double value) {
    const Fixed4 age = storedAge(value);
    return wholeYears(age) + QStringLiteral(" (") + ageHundredths(age) + QLatin1Char(')');
}

// The page's fonts: the program's own face at sizes given in pixels at 96 DPI.
QFont pageFont(qreal unit, qreal size, bool bold = false) {
    QFont f = platform::uiFont(8.25, bold);
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(size * unit))));
    return f;
}

// Lays the page out from the top; with `paint` false it only measures. Returns the height
// used.
class PageLayout {
public:
    PageLayout(QPainter& p, const QRectF& page, qreal unit, qreal scale, bool paint)
        : p_(p), page_(page), unit_(unit), scale_(scale), paint_(paint), y_(page.top()) {}

    qreal y() const { return y_; }
    void skip(qreal pixels) { y_ += pixels * unit_ * scale_; }

    // A paragraph across the page (or from `indent`), wrapped; returns its height.
    qreal text(const QString& text, qreal size, bool bold = false, const QColor& colour = Qt::black,
               qreal indent = 0, qreal width = -1, bool advance = true) {
        const QFont font = pageFont(unit_, size * scale_, bold);
        const QRectF box(page_.left() + indent, y_, width < 0 ? page_.width() - indent : width,
                         page_.height() * 4);
        const QRectF used =
            QFontMetricsF(font, p_.device()).boundingRect(box, Qt::TextWordWrap, text);
        if (paint_) {
            p_.setFont(font);
            p_.setPen(colour);
            p_.drawText(box, Qt::TextWordWrap, text);
        }
        if (advance) {
            y_ += used.height();
        }
        return used.height();
    }

    // Caption and value rows, the values lined up after the widest caption.
    void rows(const QList<QPair<QString, QString>>& rows, qreal size) {
        const QFontMetricsF fm(pageFont(unit_, size * scale_), p_.device());
        qreal captionWidth = 0;
        for (const auto& row : rows) {
            captionWidth =
                std::max(captionWidth, fm.horizontalAdvance(row.first + QLatin1Char(':')));
        }
        const qreal valueX = captionWidth + 12 * unit_ * scale_;
        for (const auto& row : rows) {
            const qreal h =
                text(row.first + QLatin1Char(':'), size, false, kGrey, 0, captionWidth + 1, false);
            const qreal v = text(row.second, size, false, Qt::black, valueX, -1, false);
            y_ += std::max(h, v);
        }
    }

    // Items in two columns, filled column by column (one column for a few).
    void columns(const QStringList& items, qreal size) {
        const int count = items.size() > 6 ? 2 : 1;
        const qreal gap = 16 * unit_ * scale_;
        const qreal width = count == 2 ? (page_.width() - gap) / 2 : page_.width();
        const qsizetype half = (items.size() + count - 1) / count;
        const qreal top = y_;
        qreal bottom = top;
        for (int column = 0; column < count; ++column) {
            y_ = top;
            for (qsizetype i = column * half; i < std::min(items.size(), (column + 1) * half);
                 ++i) {
                text(QStringLiteral("• ") + items[i], size, false, Qt::black,
                     column * (width + gap), width);
            }
            bottom = std::max(bottom, y_);
        }
        y_ = bottom;
    }

    void rule() {
        skip(4);
        if (paint_) {
            p_.setPen(QPen(QColor(190, 190, 190), unit_ * 0.75));
            p_.drawLine(QPointF(page_.left(), y_), QPointF(page_.right(), y_));
        }
        skip(6);
    }

private:
    QPainter& p_;
    QRectF page_;
    qreal unit_;
    qreal scale_;
    bool paint_;
    qreal y_;
};

// The page's text; the chart takes what is left below it (at least a fixed height).
qreal layOut(QPainter& p, const QRectF& page, qreal unit, qreal scale, bool paint,
             const ReportContent& c, QRectF* chartArea) {
    PageLayout l(p, page, unit, scale, paint);
    QString program = QStringLiteral("Quelt Kelvora ") + platform::VersionString();
    if (!c.version.isEmpty() && c.version != platform::VersionString()) {
        program +=
            QStringLiteral(" (результат рассчитан версией ") + c.version + QStringLiteral(")");
    }
    l.text(program, 10, false, kGrey);
    l.skip(6);
    l.text(QStringLiteral("Отчет о биологическом возрасте"), 20, true, kHeading);
    l.skip(6);
    l.rows({{QStringLiteral("Человек"), c.person},
            {QStringLiteral("Дата"), c.taken.toString(QStringLiteral("dd.MM.yyyy HH:mm"))}},
           12);
    l.rule();

    l.text(QStringLiteral("Исходные данные"), 13, true, kHeading);
    l.skip(3);
    l.rows(reportInputRows(c.inputs), 11);
    l.skip(5);
    const QStringList statements = reportStatements(c.inputs);
    l.text(QStringLiteral("Верные утверждения:"), 11, false, kGrey);
    l.skip(2);
    if (statements.isEmpty()) {
        l.text(QStringLiteral("нет"), 11);
    } else {
        l.columns(statements, 10);
    }
    l.rule();

    l.text(QStringLiteral("Результат"), 13, true, kHeading);
    l.skip(3);
    l.rows({{QStringLiteral("Календарный возраст, лет"), QString::number(c.calendarAge)},
            {QStringLiteral("Должный биологический возраст"), ageWithHundredths(c.dueAge)},
            {QStringLiteral("Биологический возраст"), ageWithHundredths(c.biologicalAge)},
            {QStringLiteral("Разница, лет"), differenceHundredths(storedAge(c.difference))}},
           12);
    l.skip(5);
    QString conclusion = c.conclusion;
    conclusion.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const qsizetype cut = conclusion.indexOf(QLatin1Char('\n'));
    l.text(QStringLiteral("Вывод: ") + (cut < 0 ? conclusion : conclusion.left(cut)), 12, true);
    if (cut >= 0) {
        l.skip(2);
        l.text(conclusion.mid(cut + 1), 11);
    }

    if (c.trend.size() >= 2) {
        l.rule();
        l.text(QStringLiteral("Динамика (записей: ") + QString::number(c.trend.size()) +
                   QStringLiteral(")"),
               13, true, kHeading);
        l.skip(4);
        const qreal minimum = 200 * unit;
        const qreal height = std::max(minimum, std::min(page.bottom() - l.y(), 400 * unit));
        if (chartArea) {
            *chartArea = QRectF(page.left(), l.y(), page.width(), height);
        }
        return l.y() + height - page.top();
    }
    return l.y() - page.top();
}

} // namespace

QList<QPair<QString, QString>> reportInputRows(const assessment::InputValues& v) {
    const bool male = v.sex == kelvora::Sex::Male;
    const QString unused = QStringLiteral(" (не учитывается)");
    const QStringList& levels = assessment::healthLevels();
    return {
        {QStringLiteral("Пол"), male ? QStringLiteral("мужской") : QStringLiteral("женский")},
        {QStringLiteral("Возраст"), assessment::ageText(v[Input::Age])},
        {QStringLiteral("Масса тела"),
         assessment::massText(v[Input::BodyMass]) + (male ? unused : QString())},
        {QStringLiteral("Артериальное давление"),
         assessment::pressureText(v[Input::Systolic] * 10, v[Input::Diastolic] * 10) +
             QStringLiteral(" мм рт. ст.")},
        {QStringLiteral("Задержка дыхания"),
         assessment::secondsText(v[Input::BreathHold]) + (male ? QString() : unused)},
        {QStringLiteral("Стояние на одной ноге"), assessment::secondsText(v[Input::Balance])},
        {QStringLiteral("Самооценка здоровья"), v.health >= 0 && v.health < levels.size()
                                                    ? levels[v.health]
                                                    : QStringLiteral("не указана")},
    };
}

QStringList reportStatements(const assessment::InputValues& v) {
    QStringList yes;
    const QStringList& captions = assessment::statementCaptions();
    for (std::size_t i = 0; i < v.answers.size(); ++i) {
        if (v.answers[i]) {
            yes.append(captions[static_cast<qsizetype>(i)]);
        }
    }
    return yes;
}

void paintReport(QPainter& painter, QPagedPaintDevice& device, const ReportContent& content) {
    const qreal unit = device.logicalDpiX() / 96.0;
    // 18 mm margins within the paintable area.
    const qreal margin = 18.0 / 25.4 * device.logicalDpiX();
    const QRectF page = QRectF(0, 0, device.width(), device.height())
                            .adjusted(margin, margin * 0.8, -margin, -margin * 0.8);
    // Shrink the text until everything fits on the one page (27 statements and a long name
    // included).
    qreal scale = 1.0;
    while (scale > 0.55 &&
           layOut(painter, page, unit, scale, false, content, nullptr) > page.height()) {
        scale -= 0.05;
    }
    QRectF chartArea;
    painter.save();
    painter.setClipRect(page);
    layOut(painter, page, unit, scale, true, content, &chartArea);
    if (content.trend.size() >= 2 && chartArea.isValid()) {
        TrendPlot plot;
        plot.setPoints(content.trend);
        plot.paint(painter, chartArea, unit, 0);
    }
    painter.restore();
}

bool writeReportPdf(const QString& path, const ReportContent& content, QString* error) {
    QSaveFile file(path);
    const auto fail = [&] {
        if (error) {
            *error = QStringLiteral("Не удалось сохранить отчет в файл \"%1\".\n%2")
                         .arg(QDir::toNativeSeparators(path), writeProblem(path, file));
        }
        return false;
    };
    if (!file.open(QIODevice::WriteOnly)) {
        return fail();
    }
    {
        QPdfWriter writer(&file);
        writer.setPageLayout(
            QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        writer.setResolution(1200);
        writer.setTitle(QStringLiteral("Отчет о биологическом возрасте: ") + content.person);
        writer.setCreator(QStringLiteral("Quelt Kelvora ") + platform::VersionString());
        QPainter painter;
        if (!painter.begin(&writer)) {
            file.cancelWriting();
            return fail();
        }
        paintReport(painter, writer, content);
        painter.end();
    }
    if (!file.commit()) {
        return fail();
    }
    return true;
}

bool printReport(QPrinter& printer, const ReportContent& content) {
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setDocName(QStringLiteral("Отчет о биологическом возрасте"));
    QPainter painter;
    if (!painter.begin(&printer)) {
        return false;
    }
    paintReport(painter, printer, content);
    return painter.end();
}

} // namespace kelvora::journal
