#include "journal/Report.h"

#include "Assessment.h"

#include "assessment/InputCatalog.h"
#include "journal/store/Figures.h"
#include "journal/store/WholeFile.h"
#include "platform/Identity.h"
#include "platform/look/Vstiles.h"

#include <QBuffer>
#include <QDir>
#include <QFontMetricsF>
#include <QLocale>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace kelvora::journal {

namespace {

using assessment::Input;

const QColor kGrey(96, 96, 96);
const QColor kHeading(0, 0, 192); // the group captions' dark blue
// A name longer than this many lines ends in "…" (four lines hold some 300 letters).
constexpr int kNameLines = 4;

// The page's fonts: the program's own face at sizes given in pixels at 96 DPI.
QFont pageFont(qreal unit, qreal size, bool bold = false) {
    QFont f = platform::uiFont(8.25, bold);
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(size * unit))));
    return f;
}

// Breaks `layout` into lines of `width`; returns how many, and their height in `height`.
int breakLines(QTextLayout& layout, qreal width, qreal& height) {
    height = 0;
    int count = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
        ++count;
    }
    layout.endLayout();
    return count;
}

// Lays `text` out in lines of `width` from `topLeft` (painted when `painter` is given) and
// returns its height. Lines break between words, or inside a word too long for a line (a name
// without spaces), so nothing runs off the page. With `maxLines`, a longer text ends in "…"
// on its last line.
qreal paragraph(QPainter* painter, QPaintDevice* device, const QString& text, const QFont& font,
                const QPointF& topLeft, qreal width, const QColor& colour,
                Qt::Alignment alignment = Qt::AlignLeft, int maxLines = 0) {
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(lines, font, device);
    QTextOption option(alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    qreal height = 0;
    if (breakLines(layout, width, height) > maxLines && maxLines > 0) {
        // The text up to the end of the last line allowed, shortened until "…" fits there.
        const QTextLine last = layout.lineAt(maxLines - 1);
        QString kept = lines.left(last.textStart() + last.textLength());
        do {
            kept.chop(kept.size() >= 2 && kept.back().isLowSurrogate() ? 2 : 1);
            while (!kept.isEmpty() && kept.back().isSpace()) {
                kept.chop(1);
            }
            layout.setText(kept + QChar(0x2026));
        } while (breakLines(layout, width, height) > maxLines && !kept.isEmpty());
    }
    if (painter) {
        painter->setPen(colour);
        layout.draw(painter, topLeft);
    }
    return height;
}

// Lays the page out from the top; with `paint` false it only measures.
class PageLayout {
public:
    PageLayout(QPainter& p, const QRectF& page, qreal unit, qreal scale, bool paint)
        : p_(p), page_(page), unit_(unit), scale_(scale), paint_(paint), y_(page.top()) {}

    qreal y() const { return y_; }
    void moveTo(qreal y) { y_ = y; }
    void skip(qreal pixels) { y_ += pixels * unit_ * scale_; }
    qreal pixels(qreal size) const { return size * unit_ * scale_; }
    QFont font(qreal size, bool bold = false) const { return pageFont(unit_, size * scale_, bold); }

    // A paragraph across the page (or from `indent`), wrapped (into `maxLines` at most when
    // given); returns its height.
    qreal text(const QString& text, qreal size, bool bold = false, const QColor& colour = Qt::black,
               qreal indent = 0, qreal width = -1, bool advance = true, int maxLines = 0) {
        const qreal height =
            paragraph(paint_ ? &p_ : nullptr, p_.device(), text, font(size, bold),
                      QPointF(page_.left() + indent, y_),
                      width < 0 ? page_.width() - indent : width, colour, Qt::AlignLeft, maxLines);
        if (advance) {
            y_ += height;
        }
        return height;
    }

    // Caption and value rows, the values lined up after the widest caption (each value in
    // `maxLines` at most when given).
    void rows(const QList<QPair<QString, QString>>& rows, qreal size, int maxLines = 0) {
        const QFontMetricsF fm(font(size), p_.device());
        qreal captionWidth = 0;
        for (const auto& row : rows) {
            captionWidth =
                std::max(captionWidth, fm.horizontalAdvance(row.first + QLatin1Char(':')));
        }
        const qreal valueX = captionWidth + pixels(12);
        for (const auto& row : rows) {
            const qreal h =
                text(row.first + QLatin1Char(':'), size, false, kGrey, 0, captionWidth + 1, false);
            const qreal v = text(row.second, size, false, Qt::black, valueX, -1, false, maxLines);
            y_ += std::max(h, v);
        }
    }

    // Items in two columns, filled column by column (one column for a few).
    void columns(const QStringList& items, qreal size) {
        const int count = items.size() > 6 ? 2 : 1;
        const qreal gap = pixels(16);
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

    // A table across the page: a header row, then the rows, the first in bold. Every column
    // but the last is as wide as its widest cell (a header wraps between its words to keep
    // it narrow); the last takes the rest and wraps. `right` says which columns line up on
    // the right.
    void table(const QStringList& header, const QList<QStringList>& rows, const QList<bool>& right,
               qreal size) {
        const qsizetype count = header.size();
        const QFontMetricsF fm(font(size), p_.device());
        const QFontMetricsF bold(font(size, true), p_.device());
        const qreal gap = pixels(10);
        QList<qreal> widths(count, 0);
        for (qsizetype c = 0; c + 1 < count; ++c) {
            for (const QString& word : header[c].split(QLatin1Char(' '))) {
                widths[c] = std::max(widths[c], fm.horizontalAdvance(word));
            }
            for (const QStringList& row : rows) {
                widths[c] = std::max(widths[c], bold.horizontalAdvance(row.value(c)));
            }
            widths[c] += 1;
        }
        const qreal used = std::accumulate(widths.begin(), widths.end() - 1, 0.0);
        widths[count - 1] = std::max(page_.width() - used - gap * qreal(count - 1), pixels(60));
        const auto line = [&](const QStringList& cells, bool strong, const QColor& colour) {
            qreal x = page_.left();
            qreal height = 0;
            for (qsizetype c = 0; c < count; ++c) {
                height = std::max(height,
                                  paragraph(paint_ ? &p_ : nullptr, p_.device(), cells.value(c),
                                            font(size, strong), QPointF(x, y_), widths[c], colour,
                                            right.value(c) ? Qt::AlignRight : Qt::AlignLeft));
                x += widths[c] + gap;
            }
            y_ += height;
        };
        line(header, false, kGrey);
        rule(1, 2);
        for (qsizetype r = 0; r < rows.size(); ++r) {
            line(rows[r], r == 0, Qt::black);
            skip(1);
        }
    }

    void rule(qreal before = 4, qreal after = 6) {
        skip(before);
        if (paint_) {
            p_.setPen(QPen(QColor(190, 190, 190), unit_ * 0.75));
            p_.drawLine(QPointF(page_.left(), y_), QPointF(page_.right(), y_));
        }
        skip(after);
    }

private:
    QPainter& p_;
    QRectF page_;
    qreal unit_;
    qreal scale_;
    bool paint_;
    qreal y_;
};

// The foot of the page: the clinic (when given) and the print date, then room for a hand,
// then the doctor's name (or a line to write it on) on the left and a line for the signature
// on the right. Returns its height.
qreal footer(QPainter& p, const QRectF& page, qreal unit, qreal scale, bool paint,
             const ReportText& t) {
    const QFont font = pageFont(unit, 11 * scale);
    const QFontMetricsF fm(font, p.device());
    const qreal gap = 4 * unit * scale;
    const QString caption = QStringLiteral("Подпись:");
    const qreal line = 60.0 / 25.4 * p.device()->logicalDpiX();
    const qreal captionX = page.right() - line - 6 * unit - fm.horizontalAdvance(caption);
    // The doctor's name wraps, if it must, upward from the signature's line.
    const QString& doctor = t.doctor;
    const qreal doctorWidth = captionX - page.left() - 12 * unit * scale;
    const qreal doctorHeight =
        paragraph(nullptr, p.device(), doctor, font, QPointF(), doctorWidth, Qt::black);
    const QString& printed = t.printed;
    const QString& clinic = t.clinic;
    const qreal clinicHeight = clinic.isEmpty() ? 0
                                                : paragraph(nullptr, p.device(), clinic, font,
                                                            QPointF(), page.width(), Qt::black) +
                                                      gap;
    // Room for a hand above the signature's line, as much as the doctor's name does not take.
    const qreal hand =
        std::max(12.0 / 25.4 * p.device()->logicalDpiY() - fm.height(), doctorHeight - fm.height());
    const qreal height = clinicHeight + fm.height() + hand + fm.height();
    if (paint) {
        qreal y = page.bottom() - height;
        if (!clinic.isEmpty()) {
            paragraph(&p, p.device(), clinic, font, QPointF(page.left(), y), page.width(),
                      Qt::black);
            y += clinicHeight;
        }
        paragraph(&p, p.device(), printed, font, QPointF(page.left(), y), page.width(), Qt::black);
        const qreal baseline = page.bottom() - fm.descent();
        paragraph(&p, p.device(), doctor, font, QPointF(page.left(), page.bottom() - doctorHeight),
                  doctorWidth, Qt::black);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(QPointF(captionX, baseline), caption);
        p.setPen(QPen(Qt::black, 0.75 * unit));
        p.drawLine(QPointF(page.right() - line, baseline), QPointF(page.right(), baseline));
    }
    return height;
}

// What the figures mean: the due age, and the band of each verdict.
void explanations(PageLayout& l, const ReportText& t) {
    l.rule();
    l.text(QStringLiteral("Как читать результат"), 13, true, kHeading);
    l.skip(3);
    l.text(t.dueLine, 10);
    l.skip(2);
    l.text(QStringLiteral("Вывод делается по разнице биологического и должного возраста, лет:"),
           10);
    for (const QString& band : t.bands) {
        l.text(QStringLiteral("• ") + band, 10, false, Qt::black, l.pixels(8));
    }
}

// The page; the chart takes what is left between the text above it and the table below it
// (at least a fixed height). Returns the height the page needs.
qreal layOut(QPainter& p, const QRectF& page, qreal unit, qreal scale, bool paint,
             const ReportText& t) {
    PageLayout l(p, page, unit, scale, paint);
    l.text(t.program, 10, false, kGrey);
    l.skip(6);
    l.text(t.title, 20, true, kHeading);
    l.skip(2);
    l.text(t.method, 11, false, kGrey);
    l.skip(6);
    l.rows(t.head, 12, kNameLines);
    l.rule();

    l.text(QStringLiteral("Исходные данные"), 13, true, kHeading);
    l.skip(3);
    l.rows(t.inputs, 11);
    l.skip(5);
    l.text(QStringLiteral("Верные утверждения:"), 11, false, kGrey);
    l.skip(2);
    if (t.statements.isEmpty()) {
        l.text(QStringLiteral("нет"), 11);
    } else {
        l.columns(t.statements, 10);
    }
    l.rule();

    l.text(QStringLiteral("Результат"), 13, true, kHeading);
    l.skip(3);
    l.rows(t.result, 12);
    l.skip(5);
    l.text(t.verdict, 12, true);
    if (!t.explanation.isEmpty()) {
        l.skip(2);
        l.text(t.explanation, 11);
    }

    if (!t.changes.isEmpty()) {
        l.rule();
        l.text(t.changesTitle, 13, true, kHeading);
        l.skip(3);
        for (const QString& line : t.changes) {
            l.text(line, 10);
        }
    }

    const qreal foot = footer(p, page, unit, scale, false, t);
    const qreal footGap = l.pixels(10);
    const auto recentSection = [&t](PageLayout& layout) {
        if (!t.recentRows.isEmpty()) {
            layout.rule();
            layout.text(QStringLiteral("Последние записи"), 13, true, kHeading);
            layout.skip(4);
            layout.table(t.recentHeader, t.recentRows, {false, true, true, true, true, false}, 10);
        }
        explanations(layout, t);
    };
    PageLayout measure(p, page, unit, scale, false);
    recentSection(measure);
    const qreal tableHeight = measure.y() - page.top();

    const TrendPlot& plot = t.plot;
    if (!t.trendTitle.isEmpty()) {
        l.rule();
        l.text(t.trendTitle, 13, true, kHeading);
        l.skip(4);
        const bool marked = !t.markLegend.isEmpty();
        const QString& legend = t.markLegend;
        const qreal legendHeight = marked ? l.pixels(4) + measure.text(legend, 10) : 0;
        const qreal left = page.bottom() - foot - footGap - tableHeight - legendHeight - l.y();
        const qreal height = std::max(l.pixels(200), std::min(left, 330 * unit));
        // The chart's text and lines shrink with the page's text.
        const QRectF area(page.left(), l.y(), page.width(), height);
        if (paint) {
            plot.paint(p, area, unit * scale, 0);
        }
        l.moveTo(l.y() + height);
        if (marked) {
            // The mark's legend under the plot's left edge: a ring like the chart's, and the
            // entry's date.
            l.skip(4);
            const qreal indent = plot.plotRect(area, unit * scale).left() - page.left();
            const qreal ring = l.pixels(5);
            const qreal h = l.text(legend, 10, false, kGrey, indent + 3 * ring, -1, false);
            if (paint) {
                p.setRenderHint(QPainter::Antialiasing, true);
                p.setPen(QPen(TrendPlot::markColour(), 1.5 * unit * scale));
                p.setBrush(Qt::NoBrush);
                p.drawEllipse(QPointF(page.left() + indent + ring, l.y() + h / 2), ring, ring);
            }
            l.moveTo(l.y() + h);
        }
    }

    recentSection(l);
    if (paint) {
        footer(p, page, unit, scale, true, t);
    }
    return l.y() + footGap + foot - page.top();
}

} // namespace

void paintReport(QPainter& painter, QPagedPaintDevice& device, const ReportContent& content) {
    const qreal unit = device.logicalDpiX() / 96.0;
    // 18 mm margins within the paintable area.
    const qreal margin = 18.0 / 25.4 * device.logicalDpiX();
    const QRectF page = QRectF(0, 0, device.width(), device.height())
                            .adjusted(margin, margin * 0.8, -margin, -margin * 0.8);
    const ReportText text = reportText(content);
    const auto fits = [&](qreal scale) {
        return layOut(painter, page, unit, scale, false, text) <= page.height();
    };
    // Shrink the text until everything fits on the one page (27 statements, a long name, a
    // long trend and ten rows included).
    qreal scale = 1.0;
    for (int step = 1; step <= 10 && !fits(scale); ++step) {
        scale = 1.0 - 0.05 * step;
    }
    painter.save();
    painter.setClipRect(page);
    layOut(painter, page, unit, scale, true, text);
    painter.restore();
}

bool writeReportPdf(const QString& path, const ReportContent& content, QString* error) {
    // The document is made in memory, and written as a whole file of its own: a write that
    // fails is then a write of bytes that can be checked, not one deep in the PDF writer.
    QByteArray pdf;
    bool painted = false;
    {
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPageLayout(
            QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        writer.setResolution(1200);
        writer.setTitle(QStringLiteral("Отчет о биологическом возрасте: ") + content.person);
        writer.setCreator(QStringLiteral("Quelt Kelvora ") + platform::VersionString());
        QPainter painter;
        if (painter.begin(&writer)) {
            paintReport(painter, writer, content);
            painted = painter.end();
        }
    }
    QString problem;
    if (!painted) {
        problem = QStringLiteral("Не удалось составить документ PDF.");
    } else if (writeWholeFile(path, pdf, &problem)) {
        return true;
    }
    if (error) {
        *error = QStringLiteral("Не удалось сохранить отчет в файл \"%1\".\n%2")
                     .arg(QDir::toNativeSeparators(path), problem);
    }
    return false;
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
