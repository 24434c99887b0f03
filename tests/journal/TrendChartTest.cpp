#include "JournalTestSupport.h"

#include "journal/TrendChart.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

using kelvora::journal::TrendChart;
using kelvora::journal::TrendPlot;
using kelvora::journal::TrendPoint;

namespace {

QImage render(const TrendPlot& plot, QSize size, qreal ratio) {
    QImage image(size * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter p(&image);
    plot.paint(p, QRectF(QPointF(0, 0), QSizeF(size)), 1, ratio);
    return image;
}

int countColour(const QImage& image, const QColor& colour, int tolerance = 40) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) <=
                tolerance) {
                ++n;
            }
        }
    }
    return n;
}

const QColor kBiological(31, 86, 168);
const QColor kDue(214, 118, 24);

} // namespace

// Thousands of entries: at most two vertices per device column, and every line still drawn.
TEST(TrendChart, ManyEntriesAreReducedToTheColumns) {
    TrendPlot plot;
    plot.setPoints(weeklyPoints(10000));
    for (qreal ratio : {1.0, 2.0}) {
        const QImage image = render(plot, QSize(400, 200), ratio);
        EXPECT_GT(plot.lastColumns(), 0);
        EXPECT_LE(plot.lastColumns(), 400 * ratio);
        EXPECT_LE(plot.lastVertexCount(), 2 * plot.lastColumns()) << ratio;
        EXPECT_GT(plot.lastVertexCount(), plot.lastColumns() / 2) << ratio;
        EXPECT_GT(countColour(image, kBiological), 200 * ratio);
        EXPECT_GT(countColour(image, kDue), 200 * ratio);
    }
}

// One entry is a visible marker in the middle; none is a note instead of an empty frame.
TEST(TrendChart, OneEntryAndNone) {
    TrendPlot plot;
    plot.setPoints(weeklyPoints(1));
    const QImage one = render(plot, QSize(300, 160), 1);
    const QRectF area = plot.plotRect(QRectF(0, 0, 300, 160), 1);
    const QPoint centre(qRound(plot.xOf(0, area)),
                        qRound(plot.yOf(plot.points()[0].biological, area)));
    EXPECT_NEAR(centre.x(), area.center().x(), 1);
    int near = 0;
    for (int dy = -4; dy <= 4; ++dy) {
        for (int dx = -4; dx <= 4; ++dx) {
            const QColor c = one.pixelColor(centre + QPoint(dx, dy));
            near += c.blue() > c.red() + 60 ? 1 : 0;
        }
    }
    EXPECT_GT(near, 8);
    // The calendar age, a thin line elsewhere, shows its one value too.
    const QPoint calendar(qRound(plot.xOf(0, area)),
                          qRound(plot.yOf(plot.points()[0].calendar, area)));
    // A one-pixel stroke may fall between two rows: the darker of the two is looked at.
    int grey = 0;
    for (int dx = -12; dx <= 12; ++dx) {
        int darkest = 255;
        for (int dy : {-1, 0, 1}) {
            const QColor c = one.pixelColor(calendar + QPoint(dx, dy));
            if (c.red() == c.green() && c.green() == c.blue()) {
                darkest = std::min(darkest, c.red());
            }
        }
        grey += darkest < 200 ? 1 : 0;
    }
    EXPECT_GT(grey, 10);

    plot.setPoints({});
    const QImage none = render(plot, QSize(300, 160), 1);
    EXPECT_GT(countColour(none, QColor(64, 64, 64), 200), 20); // the note's text
    EXPECT_EQ(plot.lastVertexCount(), 0);
}

// Grid and axis lines lie on whole device pixels at 1x, 2x and 3x: the x axis is a run of
// exactly `ratio` rows of its own grey, with no blurred half-tone rows beside it.
TEST(TrendChart, AxisIsSharpAtEveryScale) {
    TrendPlot plot;
    plot.setPoints(weeklyPoints(20));
    for (qreal ratio : {1.0, 2.0, 3.0}) {
        const QImage image = render(plot, QSize(360, 200), ratio);
        const QRectF area = plot.plotRect(QRectF(0, 0, 360, 200), 1);
        // A column inside the plot, away from the date grid lines and the data.
        int x = 0;
        for (x = int((area.left() + 3) * ratio); x < int(area.right() * ratio); ++x) {
            bool clear = true;
            for (int y = int(area.bottom() * ratio) - 8; y < int(area.bottom() * ratio) - 2; ++y) {
                clear = clear && image.pixelColor(x, y) == QColor(Qt::white);
            }
            if (clear) {
                break;
            }
        }
        int axisRows = 0;
        int blurred = 0;
        for (int y = int((area.bottom() - 4) * ratio); y < int((area.bottom() + 4) * ratio); ++y) {
            const QColor c = image.pixelColor(x, y);
            if (c == QColor(90, 90, 90)) {
                ++axisRows;
            } else if (c != QColor(Qt::white)) {
                ++blurred;
            }
        }
        EXPECT_EQ(axisRows, int(ratio)) << "ratio " << ratio << " column " << x;
        EXPECT_EQ(blurred, 0) << "ratio " << ratio;
    }
}

// Hovering a point names its date and ages; the real tooltip event shows that text.
TEST(TrendChart, HoverShowsThePointsValues) {
    TrendChart chart;
    QList<TrendPoint> points = weeklyPoints(5);
    points[2].biological = 51.234;
    points[2].due = 34.06;
    points[2].calendar = 25;
    chart.setPoints(points);
    chart.resize(500, 240);
    chart.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));

    const QRectF area = chart.plot().plotRect(QRectF(chart.rect()), 1);
    const QPoint at(qRound(chart.plot().xOf(2, area)),
                    qRound(chart.plot().yOf(points[2].biological, area)) + 2);
    EXPECT_EQ(chart.pointAt(at), 2);
    const QString expected = points[2].when.toString(QStringLiteral("dd.MM.yyyy HH:mm")) +
                             QStringLiteral("\nБиологический возраст: 51 год (51,23)"
                                            "\nДолжный биологический возраст: 34 года (34,06)"
                                            "\nКалендарный возраст: 25 лет");
    EXPECT_EQ(chart.toolTipAt(at), expected);
    EXPECT_EQ(chart.pointAt(at + QPoint(30, 0)), -1);
    EXPECT_EQ(chart.pointAt(QPoint(at.x(), int(area.top()) + 1)), -1);

    // The pointer resting on the point, through the real event loop: Qt's tooltip timer
    // asks the chart, which shows the values.
    QTest::mouseMove(&chart, at + QPoint(20, 0));
    QTest::mouseMove(&chart, at);
    EXPECT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 5000));
    EXPECT_EQ(QToolTip::text(), expected);
    QToolTip::hideText();
}

// The marked point (the reported entry) wears a ring of its own colour around its biological
// age; other points and an unmarked plot have none, and new points clear the mark.
TEST(TrendChart, MarkedPointHasARing) {
    const QColor mark = TrendPlot::markColour();
    TrendPlot plot;
    plot.setPoints(weeklyPoints(6));
    const QSize size(420, 220);
    const QRectF area = plot.plotRect(QRectF(QPointF(0, 0), QSizeF(size)), 1);
    EXPECT_EQ(countColour(render(plot, size, 1), mark), 0);

    // Mark-coloured pixels on a ring of radius 5 to 9 around a point, in four quarters.
    const auto ringAround = [&](const QImage& image, int index) {
        const QPointF centre(plot.xOf(index, area),
                             plot.yOf(plot.points()[index].biological, area));
        std::array<int, 4> quarters{};
        for (int dy = -10; dy <= 10; ++dy) {
            for (int dx = -10; dx <= 10; ++dx) {
                const double r = std::hypot(dx, dy);
                const QPoint at = (centre + QPointF(dx, dy)).toPoint();
                const QColor c = image.pixelColor(at);
                if (r >= 5 && r <= 9 &&
                    std::abs(c.red() - mark.red()) + std::abs(c.green() - mark.green()) +
                            std::abs(c.blue() - mark.blue()) <=
                        60) {
                    ++quarters[(dx >= 0 ? 1 : 0) + (dy >= 0 ? 2 : 0)];
                }
            }
        }
        return *std::min_element(quarters.begin(), quarters.end());
    };
    for (int marked : {2, 5}) {
        plot.setMarked(marked);
        const QImage image = render(plot, size, 1);
        EXPECT_GT(ringAround(image, marked), 3) << marked;
        EXPECT_EQ(ringAround(image, marked == 2 ? 4 : 1), 0) << marked;
    }
    plot.setPoints(weeklyPoints(6));
    EXPECT_EQ(plot.marked(), -1);
    plot.setMarked(6); // past the end: nothing
    EXPECT_EQ(plot.marked(), -1);
}
