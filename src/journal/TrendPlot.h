#pragma once

#include "Assessment.h"
#include "journal/store/JournalEntry.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QRectF>
#include <QString>

class QPaintDevice;
class QPainter;

namespace kelvora::journal {

// One entry as the trend shows it: when it was taken (local time as recorded), its three
// ages in years and the sex it was calculated for.
struct TrendPoint {
    QDateTime when;
    double calendar = 0;
    double due = 0;
    double biological = 0;
    QString verdict; // the verdict's title as the journal's table shows it; "" when unknown
    kelvora::Sex sex = kelvora::Sex::Male;
};

// The point an entry makes on the trend, its verdict's title with it.
TrendPoint trendPointOf(const Entry& entry);

// A run of points drawn as one line: points()[first] to points()[last], both included.
struct TrendRun {
    int first = 0;
    int last = 0;
    bool operator==(const TrendRun&) const = default;
};

// The trend's drawing, shared by the window's chart and the printed report: biological and
// due biological age over the dates of the entries, the calendar age as a thin line, axes
// with dates and years, and a legend. Points are drawn in date order; many points are
// reduced to at most one vertical stroke (minimum to maximum) per column, so 10,000 entries
// cost no more than the width allows. The lines break where the sex changes: the two
// formulas' ages are not one series, and a line from one to the other would read as a
// change of the person's age.
class TrendPlot {
public:
    void setPoints(QList<TrendPoint> points); // any order; kept sorted by date; clears the mark
    const QList<TrendPoint>& points() const { return points_; }

    // The runs of consecutive points of one sex, in date order; each is drawn as a line of its
    // own.
    QList<TrendRun> runs() const;

    // Marks one point (an index in points(), -1 for none) with a ring around its biological
    // age and a dashed line down to its date: the entry a printed report is about.
    void setMarked(int index);
    int marked() const { return marked_; }
    // The mark's colour, for a legend drawn beside the plot.
    static QColor markColour();
    // The axes' colour, for what is drawn over the plot.
    static QColor axisColour();
    // How wide the legend is at a `unit` of 1 on `device`: the least a chart can be wide.
    static qreal legendWidth(const QPaintDevice* device);

    // Paints into `area` of the painter's current coordinates. `unit` is the size of one
    // screen pixel at 96 DPI in those coordinates (1 on screen, resolution / 96 on paper);
    // `deviceRatio` is how many device pixels one unit of 1 covers on screen (lines are then
    // put on whole device pixels), 0 for vector output.
    void paint(QPainter& p, const QRectF& area, qreal unit, qreal deviceRatio) const;

    // The plotting rectangle (inside the axes) that paint uses for `area`.
    QRectF plotRect(const QRectF& area, qreal unit) const;

    // The x position of a point inside the plotting rectangle, and the index of the point
    // nearest to x there (-1 when there are none).
    qreal xOf(int index, const QRectF& plot) const;
    int nearestIndex(qreal x, const QRectF& plot) const;
    qreal yOf(double years, const QRectF& plot) const;

    // The number of vertices the last paint gave each of its three lines (for tests: never
    // more than two per column).
    int lastVertexCount() const { return lastVertices_; }
    int lastColumns() const { return lastColumns_; }

private:
    void bounds(double& low, double& high) const;

    QList<TrendPoint> points_;
    int marked_ = -1;
    mutable int lastVertices_ = 0;
    mutable int lastColumns_ = 0;
};

// The values of one point, as the chart's tooltip shows them.
QString trendPointText(const TrendPoint& point);

// What a screen reader says for the point at `index` of date-ordered `points`: "12.03.2025:
// календарный 47, должный 43,07, биологический 49,50, разница +6,42, Ускоренное старение",
// the figures as the journal's table shows them. The time follows the date when another
// point has the same date.
QString trendPointSpeech(const QList<TrendPoint>& points, int index);

// The trend in one sentence: "Биологический возраст с 12.03.2025 по 02.11.2026: с 34,3 до
// 30,5 года"; for one point "Биологический возраст 12.03.2025: 34,3 года".
QString trendSummary(const QList<TrendPoint>& points);

} // namespace kelvora::journal
