/*
 * Turns journal entries into trend points, words them for speech and tooltips, and draws them as
 * three age lines against time. setPoints() sorts by time, and the rest leans on that order: the
 * time range comes from the first and last point, nearestIndex() searches by halving, and runs()
 * compares neighbours. The geometry methods and paint() share timeRange(), bounds() and
 * plotRect(), so a position found by one matches what the other drew. All sizes are multiplied by
 * `unit`, which lets the same code serve screen and paper; a device ratio of zero or less turns
 * off pixel snapping.
 */
#include "journal/TrendPlot.h"

#include "assessment/InputCatalog.h"
#include "journal/store/Figures.h"
#include "platform/look/Vstiles.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QTimeZone>

#include <algorithm>
#include <array>
#include <cmath>

namespace kelvora::journal {

namespace {

const QColor kBiological(31, 86, 168);
const QColor kDue(214, 118, 24);
const QColor kCalendar(120, 120, 120);
const QColor kGrid(226, 226, 226);
const QColor kAxis(90, 90, 90);
const QColor kLabel(64, 64, 64);
const QColor kMark(200, 24, 24);

// Times are in milliseconds since the epoch, as QDateTime gives them.
constexpr qint64 kHour = 3600LL * 1000;
constexpr qint64 kDay = 24 * kHour;

// Margins around the plotting rectangle, in pixels at 96 DPI.
constexpr qreal kLeft = 40;
constexpr qreal kRight = 12;
constexpr qreal kTop = 26;
constexpr qreal kBottom = 22;

QLocale russian() {
    return QLocale(QLocale::Russian, QLocale::Russia);
}

QFont chartFont(qreal unit, bool bold = false) {
    QFont f = platform::uiFont(8.25, bold);
    // Pixel sizes keep the text the same size as the lines on paper too.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(11 * unit))));
    return f;
}

// The legend's three items: colour, line width at 96 DPI, text.
struct LegendItem {
    QColor colour;
    qreal width;
    QString text;
};

std::array<LegendItem, 3> legendItems() {
    return {{
        {kBiological, 2, QStringLiteral("Биологический возраст")},
        {kDue, 2, QStringLiteral("Должный биологический возраст")},
        {kCalendar, 1, QStringLiteral("Календарный возраст")},
    }};
}

// Where the legend's items start: a line sample, then its text; `advance` is the text's width.
template <typename Advance> qreal legendEnd(qreal unit, Advance advance) {
    // Returns the x just past the last item, its trailing gap of 16 included. The steps of 22 and
    // 16 are the same as those in paint(); changing them in one place alone makes the minimum
    // width wrong.
    qreal x = kLeft * unit;
    for (const LegendItem& item : legendItems()) {
        x += 22 * unit + advance(item.text) + 16 * unit;
    }
    return x;
}

// Puts a line of the given width on whole device pixels, so it is sharp at any scale.
qreal snap(qreal v, qreal width, qreal deviceRatio) {
    // No device pixels to aim at, so the value is left as it is.
    if (deviceRatio <= 0) {
        return v;
    }
    const qreal device = std::round(v * deviceRatio);
    const long deviceWidth = std::lround(width * deviceRatio);
    // A line an odd number of device pixels wide is sharp when centred on a half pixel, an even
    // one on a pixel edge. At ratio 1, 10.3 with width 1 becomes 10.5; at ratio 2 it is device
    // position 21 with width 2, which gives 10.5 again.
    return (deviceWidth % 2 == 1 ? device + 0.5 : device) / deviceRatio;
}

// A round step for about `wanted` intervals over `span`: 1, 2 or 5 times a power of ten.
double niceStep(double span, int wanted) {
    // `span` must be above zero for the logarithm. For a span of 4 and 5 intervals the raw step is
    // 0.8 and the magnitude 0.1; 0.1, 0.2 and 0.5 are too small, so the step is 1.
    const double raw = span / std::max(1, wanted);
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        if (m * magnitude >= raw) {
            return m * magnitude;
        }
    }
    // Reached only if rounding in the power leaves even ten times the magnitude just under the raw
    // step.
    return 10 * magnitude;
}

struct TimeRange {
    qint64 first = 0;
    qint64 last = 0;
};

// Needs at least one point, in time order. The result is never empty, so callers may divide by its
// length.
TimeRange timeRange(const QList<TrendPoint>& points) {
    TimeRange r;
    r.first = points.front().when.toMSecsSinceEpoch();
    r.last = points.back().when.toMSecsSinceEpoch();
    if (r.last - r.first < kHour) {
        // One moment (or nearly): a day around it, the point in the middle.
        const qint64 mid = r.first + (r.last - r.first) / 2;
        r.first = mid - kDay / 2;
        r.last = mid + kDay / 2;
    } else {
        // A thirtieth of the span is added at each end, so the outer points stand clear of the
        // plot's edges: 30 days of entries get one day on either side.
        const qint64 pad = (r.last - r.first) / 30;
        r.first -= pad;
        r.last += pad;
    }
    return r;
}

// Date ticks in the first entry's own local time: whole hours, days or months.
QList<QDateTime> dateTicks(const TimeRange& range, const QDateTime& zoneOf, int maxTicks) {
    // One of the two is set: a fixed length, or a number of calendar months, whose length varies.
    struct Step {
        qint64 ms;
        int months;
    };
    static const std::array<Step, 16> steps{{{kHour, 0},
                                             {3 * kHour, 0},
                                             {6 * kHour, 0},
                                             {12 * kHour, 0},
                                             {kDay, 0},
                                             {2 * kDay, 0},
                                             {7 * kDay, 0},
                                             {14 * kDay, 0},
                                             {0, 1},
                                             {0, 2},
                                             {0, 3},
                                             {0, 6},
                                             {0, 12},
                                             {0, 24},
                                             {0, 60},
                                             {0, 120}}};
    const qint64 span = range.last - range.first;
    // Stands if no step is coarse enough for `maxTicks`; the ticks are then closer together than
    // asked.
    Step step = steps.back();
    for (const Step& s : steps) {
        const qint64 length = s.months > 0 ? s.months * 30 * kDay : s.ms;
        // The steps run from fine to coarse, so the first that fits is the finest allowed. Over 32
        // days with at most 5 ticks, 2 days would give 17, while 7 days gives 32 / 7 + 1 = 5 and
        // is taken. Months count as 30 days for this estimate only.
        if (span / length + 1 <= maxTicks) {
            step = s;
            break;
        }
    }
    // One offset serves the whole axis, so tick spacing stays even where later entries have a
    // different offset.
    const int offset = zoneOf.offsetFromUtc();
    // The times at that fixed offset: UTC moved there with toOffsetFromUtc(), which Qt 6.4
    // and Qt 6.8 both take without the older Qt::UTC / Qt::OffsetFromUTC arguments.
    const auto midnight = [offset](QDate d) {
        // Reads the date's midnight as UTC, then moves it back by the offset to the true moment.
        // At three hours ahead of UTC, that is 21:00 UTC on the day before, shown as 00:00.
        return QDateTime(d, QTime(0, 0), QTimeZone::utc()).addSecs(-offset).toOffsetFromUtc(offset);
    };
    const QDateTime start =
        QDateTime::fromMSecsSinceEpoch(range.first, QTimeZone::utc()).toOffsetFromUtc(offset);
    QList<QDateTime> ticks;
    if (step.months > 0) {
        // Counting from 1 January keeps month ticks on regular boundaries: a step of 3 gives
        // January, April, July and October. The start lies at or before the range, so the first
        // loop only has to walk forward.
        QDateTime t = midnight(QDate(start.date().year(), 1, 1));
        while (t.toMSecsSinceEpoch() < range.first) {
            t = t.addMonths(step.months);
        }
        for (; t.toMSecsSinceEpoch() <= range.last; t = t.addMonths(step.months)) {
            ticks.append(t);
        }
    } else {
        // Counting from midnight puts hour steps on even times: with 6 hours they fall at 00, 06,
        // 12 and 18, not at the first entry's odd minute.
        QDateTime t = midnight(start.date());
        while (t.toMSecsSinceEpoch() < range.first) {
            t = t.addMSecs(step.ms);
        }
        for (; t.toMSecsSinceEpoch() <= range.last; t = t.addMSecs(step.ms)) {
            ticks.append(t);
        }
    }
    return ticks;
}

// "34,3 года": years in tenths. A number with a decimal fraction takes "года" whatever its
// digits ("30,5 года"), so the whole-year word ("30 лет") does not apply here.
QString yearsInTenths(double value) {
    return ageTenths(storedAge(value)) + QStringLiteral(" года");
}

QString dateText(const TrendPoint& point) {
    return point.when.toString(QStringLiteral("dd.MM.yyyy"));
}

} // namespace

// `index` must be valid. The time of day is added when a neighbour has the same date, since the
// date alone would not tell the two apart; looking one step each way is enough because the points
// are in time order.
QString trendPointSpeech(const QList<TrendPoint>& points, int index) {
    const TrendPoint& point = points[index];
    const QDate day = point.when.date();
    const bool sharedDay = (index > 0 && points[index - 1].when.date() == day) ||
                           (index + 1 < points.size() && points[index + 1].when.date() == day);
    // The difference is taken between these Fixed4 values, biological minus due, and not between
    // the doubles or the printed texts. It is positive when the biological age is the higher one.
    const Fixed4 due = storedAge(point.due);
    const Fixed4 biological = storedAge(point.biological);
    QString text = point.when.toString(sharedDay ? QStringLiteral("dd.MM.yyyy HH:mm")
                                                 : QStringLiteral("dd.MM.yyyy")) +
                   QStringLiteral(": календарный ") + QString::number(std::lround(point.calendar)) +
                   QStringLiteral(", должный ") + ageHundredths(due) +
                   QStringLiteral(", биологический ") + ageHundredths(biological) +
                   QStringLiteral(", разница ") + differenceHundredths(biological - due);
    if (!point.verdict.isEmpty()) {
        text += QStringLiteral(", ") + point.verdict;
    }
    return text;
}

// Compares the first point with the last and says nothing of those between, so the list must be in
// time order. An empty list and a single point have wordings of their own.
QString trendSummary(const QList<TrendPoint>& points) {
    if (points.isEmpty()) {
        return QStringLiteral("Записей пока нет");
    }
    const TrendPoint& first = points.front();
    const TrendPoint& last = points.back();
    if (points.size() == 1) {
        return QStringLiteral("Биологический возраст ") + dateText(first) + QStringLiteral(": ") +
               yearsInTenths(first.biological);
    }
    const QString span =
        first.when.date() == last.when.date()
            ? dateText(first)
            : QStringLiteral("с ") + dateText(first) + QStringLiteral(" по ") + dateText(last);
    // The word for years follows the second number only, hence ageTenths() for the first and
    // yearsInTenths() for the last.
    return QStringLiteral("Биологический возраст ") + span + QStringLiteral(": с ") +
           ageTenths(storedAge(first.biological)) + QStringLiteral(" до ") +
           yearsInTenths(last.biological);
}

// The ages become doubles for drawing; the texts turn them back into Fixed4 with storedAge()
// before formatting.
TrendPoint trendPointOf(const Entry& entry) {
    TrendPoint t;
    t.when = entry.takenLocal();
    t.calendar = entry.calendarAge;
    t.due = entry.dueAge.toDouble();
    t.biological = entry.biologicalAge.toDouble();
    t.verdict = verdictTitle(entry.conclusion);
    t.sex = entry.inputs.sex;
    return t;
}

// Gives the time of day whether or not another entry shares the date, unlike the spoken text. The
// calendar age is rounded to whole years.
QString trendPointText(const TrendPoint& point) {
    return point.when.toString(QStringLiteral("dd.MM.yyyy HH:mm")) +
           QStringLiteral("\nБиологический возраст: ") +
           yearsWithHundredths(storedAge(point.biological)) +
           QStringLiteral("\nДолжный биологический возраст: ") +
           yearsWithHundredths(storedAge(point.due)) + QStringLiteral("\nКалендарный возраст: ") +
           assessment::ageText(static_cast<int>(std::lround(point.calendar)));
}

// Indices used elsewhere refer to this sorted list, not to the caller's order. The sort is stable,
// so entries of the same moment keep the order they came in. The mark is cleared because its index
// belonged to the old list.
void TrendPlot::setPoints(QList<TrendPoint> points) {
    std::stable_sort(points.begin(), points.end(), [](const TrendPoint& a, const TrendPoint& b) {
        return a.when.toMSecsSinceEpoch() < b.when.toMSecsSinceEpoch();
    });
    points_ = std::move(points);
    marked_ = -1;
}

// Has to be called after setPoints(), which clears the mark. An index out of range means no mark,
// so paint() can use `marked_` without a check.
void TrendPlot::setMarked(int index) {
    marked_ = index >= 0 && index < points_.size() ? index : -1;
}

// Splits the points wherever `sex` changes from one to the next, and paint() breaks its lines
// there. Four points with the values A, A, B, A give the runs 0 to 1, 2 to 2 and 3 to 3; together
// the runs cover each point once.
QList<TrendRun> TrendPlot::runs() const {
    QList<TrendRun> found;
    for (int i = 0; i < points_.size(); ++i) {
        if (i == 0 || points_[i].sex != points_[i - 1].sex) {
            found.append({i, i});
        } else {
            found.back().last = i;
        }
    }
    return found;
}

QColor TrendPlot::markColour() {
    return kMark;
}

QColor TrendPlot::axisColour() {
    return kAxis;
}

// Measured with the device's own font metrics at unit 1, the left margin included.
qreal TrendPlot::legendWidth(const QPaintDevice* device) {
    const QFontMetricsF fm(chartFont(1), device);
    return legendEnd(1, [&fm](const QString& text) { return fm.horizontalAdvance(text); });
}

void TrendPlot::bounds(double& low, double& high) const {
    low = points_.front().biological;
    high = low;
    for (const TrendPoint& t : points_) {
        for (double v : {t.calendar, t.due, t.biological}) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
    }
    // A spread below 4 years is treated as 4, which keeps the step at 1 or more and small
    // differences from filling the whole height.
    const double step = niceStep(std::max(high - low, 4.0), 5);
    low = std::floor(low / step) * step;
    high = std::ceil(high / step) * step;
    // Equal ages on a whole step leave both limits the same: if all are 50, low and high are both
    // 50, and high becomes 51. Without this yOf() would divide by zero.
    if (high - low < step) {
        high = low + step;
    }
}

// At unit 1 an area of 560 by 220 leaves 508 by 172. A small area can give a negative width or
// height, which nearestIndex() and paint() test for.
QRectF TrendPlot::plotRect(const QRectF& area, qreal unit) const {
    return area.adjusted(kLeft * unit, kTop * unit, -kRight * unit, -kBottom * unit);
}

// Needs a valid index. A lone point lands in the middle, as timeRange() puts a day around it.
qreal TrendPlot::xOf(int index, const QRectF& plot) const {
    const TimeRange r = timeRange(points_);
    const qint64 t = points_[index].when.toMSecsSinceEpoch();
    return plot.left() +
           plot.width() * static_cast<double>(t - r.first) / static_cast<double>(r.last - r.first);
}

// Counted up from the bottom, since y grows downward. Each call walks all points through bounds().
qreal TrendPlot::yOf(double value, const QRectF& plot) const {
    double low = 0;
    double high = 0;
    bounds(low, high);
    return plot.bottom() - plot.height() * (value - low) / (high - low);
}

// Reverses xOf(): turns the x into a time and looks for the closest point. Positions left or right
// of the data give the first or last point; -1 means there are no points or no width.
int TrendPlot::nearestIndex(qreal x, const QRectF& plot) const {
    if (points_.isEmpty() || plot.width() <= 0) {
        return -1;
    }
    const TimeRange r = timeRange(points_);
    const double t = static_cast<double>(r.first) +
                     (x - plot.left()) / plot.width() * static_cast<double>(r.last - r.first);
    // Finds the first point at or after the time; the nearest is either that one or the one before
    // it.
    auto it =
        std::lower_bound(points_.begin(), points_.end(), t, [](const TrendPoint& p, double value) {
            return static_cast<double>(p.when.toMSecsSinceEpoch()) < value;
        });
    int index = static_cast<int>(it - points_.begin());
    if (index == points_.size()) {
        return index - 1;
    }
    if (index > 0) {
        const double before = t - static_cast<double>(points_[index - 1].when.toMSecsSinceEpoch());
        const double after = static_cast<double>(points_[index].when.toMSecsSinceEpoch()) - t;
        // A position exactly halfway goes to the earlier point.
        if (before <= after) {
            --index;
        }
    }
    return index;
}

// `unit` scales margins, fonts and line widths; `deviceRatio` is the number of device pixels per
// painter unit, or zero or less where there is no pixel grid to snap to. The painter's state is
// saved here and restored on both ways out, the clip included.
void TrendPlot::paint(QPainter& p, const QRectF& area, qreal unit, qreal deviceRatio) const {
    p.save();
    p.setClipRect(area);
    p.fillRect(area, Qt::white);
    p.setFont(chartFont(unit));
    const QFontMetricsF fm(p.font(), p.device());
    // Reset before the early return, so an empty chart does not keep the counts of the previous
    // paint.
    lastVertices_ = 0;
    lastColumns_ = 0;

    // The legend, top left.
    {
        qreal x = area.left() + kLeft * unit;
        const qreal y = area.top() + 13 * unit;
        p.setRenderHint(QPainter::Antialiasing, false);
        for (const LegendItem& item : legendItems()) {
            const qreal lineY = snap(y - fm.ascent() / 3, item.width * unit, deviceRatio);
            // Flat caps end the sample at exactly 18 units, leaving 4 before the text.
            p.setPen(QPen(item.colour, item.width * unit, Qt::SolidLine, Qt::FlatCap));
            p.drawLine(QPointF(x, lineY), QPointF(x + 18 * unit, lineY));
            x += 22 * unit;
            p.setPen(kLabel);
            p.drawText(QPointF(x, y), item.text);
            x += fm.horizontalAdvance(item.text) + 16 * unit;
        }
    }

    const QRectF plot = plotRect(area, unit);
    // Must come before bounds() and timeRange(), which read the first point, and before the
    // divisions by the plot's size.
    if (points_.isEmpty() || plot.width() <= 0 || plot.height() <= 0) {
        p.setPen(kLabel);
        p.drawText(area, Qt::AlignCenter, QStringLiteral("Записей пока нет"));
        p.restore();
        return;
    }

    double low = 0;
    double high = 0;
    bounds(low, high);
    // One interval for about every 28 units of height, but no fewer than two: a height of 172 asks
    // for 6, and a range of 40 to 48 then gets a step of 2. This step may differ from the one
    // bounds() used.
    const double yStep =
        niceStep(high - low, std::max(2, static_cast<int>(plot.height() / (28 * unit))));
    const TimeRange range = timeRange(points_);
    // The same formulas as xOf() and yOf(), with the range and limits worked out once, as yOf()
    // would walk the whole list for each vertex. Change them together, or the cursor and hit
    // testing no longer meet the drawn lines.
    const auto xAt = [&](qint64 t) {
        return plot.left() + plot.width() * static_cast<double>(t - range.first) /
                                 static_cast<double>(range.last - range.first);
    };
    const auto yAt = [&](double v) {
        return plot.bottom() - plot.height() * (v - low) / (high - low);
    };

    // Grid and labels.
    p.setRenderHint(QPainter::Antialiasing, false);
    const qreal thin = 1 * unit;
    // The small allowance keeps the bottom line when rounding puts the quotient just above a whole
    // number.
    const double firstTick = std::ceil(low / yStep - 1e-9) * yStep;
    // Each value is multiplied out from `k`, so errors do not add up from line to line; the
    // allowance on the right keeps the top line.
    for (int k = 0; firstTick + k * yStep <= high + yStep * 1e-6; ++k) {
        const double v = firstTick + k * yStep;
        const qreal y = snap(yAt(v), thin, deviceRatio);
        p.setPen(QPen(kGrid, thin));
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        p.setPen(kLabel);
        // A step under 1 needs a decimal: with limits 50 and 51 and a step of 0.2, whole numbers
        // would repeat the same label.
        const QString text = russian().toString(v, 'f', yStep < 1 ? 1 : 0);
        // The box ends 6 units left of the plot and reaches 8 above and below the line, so the
        // label sits level with it.
        p.drawText(QRectF(area.left(), y - 8 * unit, kLeft * unit - 6 * unit, 16 * unit),
                   Qt::AlignRight | Qt::AlignVCenter, text);
    }
    // Allows about 84 units per date label, at least two: a width of 508 gives 6.
    const int maxTicks = std::max(2, static_cast<int>(plot.width() / (84 * unit)));
    const QList<QDateTime> ticks = dateTicks(range, points_.front().when, maxTicks);
    // The time is shown when ticks are less than a day apart, as their dates would repeat. A
    // single tick shows its date.
    const bool withTime =
        ticks.size() >= 2 && ticks[1].toMSecsSinceEpoch() - ticks[0].toMSecsSinceEpoch() < kDay;
    for (const QDateTime& t : ticks) {
        const qreal x = snap(xAt(t.toMSecsSinceEpoch()), thin, deviceRatio);
        p.setPen(QPen(kGrid, thin));
        p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        p.setPen(kLabel);
        const QString text =
            t.toString(withTime ? QStringLiteral("dd.MM HH:mm") : QStringLiteral("dd.MM.yyyy"));
        const qreal w = fm.horizontalAdvance(text);
        // Centred on the tick, but pushed inward at the ends so the outer labels are not clipped.
        const qreal left = std::clamp(x - w / 2, area.left(), area.right() - w);
        p.drawText(QPointF(left, plot.bottom() + 4 * unit + fm.ascent()), text);
    }
    p.setPen(QPen(kAxis, thin));
    const qreal axisX = snap(plot.left(), thin, deviceRatio);
    const qreal axisY = snap(plot.bottom(), thin, deviceRatio);
    p.drawLine(QPointF(axisX, plot.top()), QPointF(axisX, axisY));
    p.drawLine(QPointF(axisX, axisY), QPointF(plot.right(), axisY));

    // The three lines, each reduced to at most two vertices (its lowest and highest value)
    // per column: a device pixel on screen, half a pixel's width at 96 DPI on paper.
    const qreal columnsPerUnit = deviceRatio > 0 ? deviceRatio : 2.0 / unit;
    // On screen a width of 508 at ratio 2 gives 1016 columns. On paper at unit 4 there is one
    // column for every 2 painter units.
    const int columns = std::max(1, static_cast<int>(plot.width() * columnsPerUnit));
    lastColumns_ = columns;
    const auto columnOf = [&](qreal x) {
        // A point on the right edge works out as `columns`, one past the last, and is brought
        // back.
        return std::clamp(static_cast<int>((x - plot.left()) / plot.width() * columns), 0,
                          columns - 1);
    };
    // Rings need at least 8 columns per point. With 508 columns they appear up to 63 points; from
    // 128 points on the data counts as dense and is drawn as bars.
    const bool markers = points_.size() * 8 <= columns;
    p.setRenderHint(QPainter::Antialiasing, true);
    struct Series {
        double TrendPoint::*value;
        QColor colour;
        qreal width;
        bool marked;
    };
    const std::array<Series, 3> series{{{&TrendPoint::calendar, kCalendar, 1, false},
                                        {&TrendPoint::due, kDue, 2, true},
                                        {&TrendPoint::biological, kBiological, 2, true}}};
    // The x positions are the same for all three series and for the mark, so they are worked out
    // once.
    QList<QPointF> xs(points_.size());
    for (int i = 0; i < points_.size(); ++i) {
        xs[i].setX(xAt(points_[i].when.toMSecsSinceEpoch()));
    }
    // Dense data (more than one point per four columns) is drawn as one bar per column from
    // the column's lowest to its highest value, joined to the previous column's last value:
    // plain rectangles, cheap however many points there are. Sparse data is a smooth line.
    const bool dense = points_.size() * 4 > columns;
    const qreal columnWidth = plot.width() / columns;
    const QList<TrendRun> lineRuns = runs();
    for (const Series& s : series) {
        QList<QPolygonF> lines; // one per run
        QList<QRectF> bars;
        QList<QLineF> joins;
        const qreal width = s.width * unit;
        for (const TrendRun& run : lineRuns) {
            QPolygonF line;
            int i = run.first;
            // Below zero means no column yet. It starts afresh in each run, so neither a bar nor a
            // join reaches across the break between runs.
            int previousColumn = -2;
            double previousLast = 0;
            // Each pass gathers the points `i` to `j` that fall into one column and notes their
            // lowest, highest, first and last value. It then goes on at `j + 1`, so every point is
            // taken once.
            while (i <= run.last) {
                const int column = columnOf(xs[i].x());
                int j = i;
                double lo = points_[i].*s.value;
                double hi = lo;
                while (j + 1 <= run.last && columnOf(xs[j + 1].x()) == column) {
                    ++j;
                    lo = std::min(lo, points_[j].*s.value);
                    hi = std::max(hi, points_[j].*s.value);
                }
                const double first = points_[i].*s.value;
                const double last = points_[j].*s.value;
                // A point alone in its column keeps its exact place; a group is drawn at the
                // column's middle.
                const qreal x = i == j ? xs[i].x() : plot.left() + (column + 0.5) * columnWidth;
                if (dense) {
                    // A gap of a few columns is bridged by the bar itself.
                    const bool near = previousColumn >= 0 && previousColumn >= column - 4;
                    if (near) {
                        // Stretched to the previous column's last value, so that neighbouring bars
                        // touch even where the value jumps.
                        lo = std::min(lo, previousLast);
                        hi = std::max(hi, previousLast);
                    } else if (previousColumn >= 0) {
                        // Farther than 4 columns back, a straight line joins the two: from column
                        // 10 to 13 the bar itself fills 11 to 13, while from 10 to 15 a line is
                        // drawn.
                        joins.append(QLineF(plot.left() + (previousColumn + 0.5) * columnWidth,
                                            yAt(previousLast), x, yAt(first)));
                    }
                    const qreal top = yAt(hi) - width / 2;
                    const qreal left =
                        plot.left() + (near ? previousColumn + 1 : column) * columnWidth;
                    const qreal right = plot.left() + (column + 1) * columnWidth;
                    // Half the line width is added above and below, so a column with one value is
                    // still a visible stroke; the bar is at least a line width wide for the same
                    // reason.
                    bars.append(QRectF(left, top, std::max(right - left, width),
                                       yAt(lo) - yAt(hi) + width));
                } else if (i == j || hi == lo) {
                    line.append(QPointF(x, yAt(lo)));
                } else {
                    // Enter at the side the column's first value is nearer to, leave at the
                    // other.
                    const bool rising = first <= last;
                    // With first 50, lowest 48, highest 53 and last 52 the column rises, so the
                    // line goes to 48 and then 53. The extremes survive the reduction, and the
                    // line stays short.
                    line.append(QPointF(x, yAt(rising ? lo : hi)));
                    line.append(QPointF(x, yAt(rising ? hi : lo)));
                }
                previousColumn = column;
                previousLast = last;
                i = j + 1;
            }
            if (!dense) {
                lines.append(line);
            }
        }
        int vertices = 0;
        for (const QPolygonF& line : lines) {
            vertices += static_cast<int>(line.size());
        }
        // Keeps the largest count of the three series, with a bar counted as two vertices.
        lastVertices_ =
            std::max(lastVertices_, dense ? static_cast<int>(2 * bars.size()) : vertices);
        if (dense) {
            // Bars are filled without smoothing to keep their edges sharp; the slanting joins need
            // it, so it is switched back on before them.
            p.setRenderHint(QPainter::Antialiasing, false);
            for (const QRectF& bar : bars) {
                p.fillRect(bar, s.colour);
            }
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(QPen(s.colour, width, Qt::SolidLine, Qt::FlatCap));
            p.drawLines(joins);
            continue;
        }
        for (const QPolygonF& line : lines) {
            p.setPen(QPen(s.colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPolyline(line);
            if (line.size() == 1 && !s.marked) {
                // A line of one point is no line at all: an unmarked series shows its one
                // value as a short level stroke across the point.
                p.drawLine(line.front() - QPointF(10 * unit, 0),
                           line.front() + QPointF(10 * unit, 0));
            } else if (line.size() == 1 && !markers) {
                // A marked series' lone point between two breaks, too close to its
                // neighbours for the rings: a dot.
                p.setPen(Qt::NoPen);
                p.setBrush(s.colour);
                p.drawEllipse(line.front(), width * 1.5, width * 1.5);
            }
            // Drawn after the line, so the white filling covers it inside the ring. The rings sit
            // on the line's vertices: points sharing a column are ringed at their lowest and
            // highest value.
            if (s.marked && markers) {
                p.setBrush(Qt::white);
                p.setPen(QPen(s.colour, 1.5 * unit));
                for (const QPointF& pt : line) {
                    p.drawEllipse(pt, 3 * unit, 3 * unit);
                }
            }
        }
    }

    if (marked_ >= 0) {
        // The marked entry: a dashed line from the top of the plot down to its date, and a
        // ring around its biological age, drawn over the lines.
        const TrendPoint& m = points_[marked_];
        // Uses the unsnapped x for the ring, so it centres on the point, while the dashed line is
        // snapped to stay sharp.
        const qreal x = xs[marked_].x();
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(kMark, thin, Qt::DashLine, Qt::FlatCap));
        p.drawLine(QPointF(snap(x, thin, deviceRatio), plot.top()),
                   QPointF(snap(x, thin, deviceRatio), plot.bottom()));
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(kMark, 2 * unit));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(x, yAt(m.biological)), 7 * unit, 7 * unit);
    }
    p.restore();
}

} // namespace kelvora::journal
