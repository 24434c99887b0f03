#include "JournalTestSupport.h"
#include "support/AccessibilityRecorder.h"

#include "journal/TrendChart.h"

#include <QAccessible>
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

TrendPoint point(QDate day, int hour, int calendar, double due, double biological,
                 const char* verdict = "") {
    TrendPoint t;
    t.when = QDateTime(day, QTime(hour, 0), QTimeZone(3 * 3600));
    t.calendar = calendar;
    t.due = due;
    t.biological = biological;
    t.verdict = QString::fromUtf8(verdict);
    return t;
}

// A chart in a window of its own, shown and holding the keyboard focus.
struct FocusedChart {
    explicit FocusedChart(QList<TrendPoint> points) {
        chart.setPoints(std::move(points));
        chart.resize(500, 240);
        chart.show();
        chart.activateWindow();
        chart.setFocus();
    }
    QList<int> press(std::initializer_list<Qt::Key> keys) {
        QList<int> reported;
        const auto c = QObject::connect(&chart, &TrendChart::pointClicked,
                                        [&reported](int i) { reported << i; });
        for (Qt::Key key : keys) {
            QTest::keyClick(&chart, key);
        }
        QObject::disconnect(c);
        return reported;
    }
    TrendChart chart;
};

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

// A screen reader finds the chart with each point as a child, named by its values as the
// journal's table shows them, and the trend summed up in one sentence.
TEST(TrendChart, PointsAndTrendAreReadable) {
    TrendChart chart;
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&chart);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::Chart);
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("График биологического возраста"));
    EXPECT_EQ(a->text(QAccessible::Description), QStringLiteral("Записей пока нет"));
    EXPECT_EQ(a->childCount(), 0);

    // Given out of order; two on one day are told apart by their times.
    chart.setPoints({point(QDate(2026, 11, 2), 9, 48, 43.0799, 30.5, "Замедленное старение"),
                     point(QDate(2025, 3, 12), 10, 47, 43.07, 49.5, "Ускоренное старение"),
                     point(QDate(2026, 11, 2), 18, 48, 40, 34.96)});
    ASSERT_EQ(a->childCount(), 3);
    const QStringList spoken{
        QStringLiteral("12.03.2025: календарный 47, должный 43,07, биологический 49,50, "
                       "разница +6,43, Ускоренное старение"),
        QStringLiteral("02.11.2026 09:00: календарный 48, должный 43,07, биологический 30,50, "
                       "разница −12,57, Замедленное старение"),
        QStringLiteral("02.11.2026 18:00: календарный 48, должный 40,00, биологический 34,96, "
                       "разница −5,04"),
    };
    for (int i = 0; i < 3; ++i) {
        QAccessibleInterface* child = a->child(i);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->text(QAccessible::Name), spoken[i]);
        EXPECT_EQ(a->indexOfChild(child), i);
        EXPECT_EQ(child->parent(), a);
        EXPECT_EQ(a->child(i), child); // the same child each time it is asked for
    }
    EXPECT_EQ(a->text(QAccessible::Description),
              QStringLiteral("Биологический возраст с 12.03.2025 по 02.11.2026: с 49,5 до "
                             "34,9 года"));
    EXPECT_TRUE(a->text(QAccessible::Value).isEmpty());
    chart.setCurrentPoint(1);
    EXPECT_EQ(a->text(QAccessible::Value), spoken[1]);
    EXPECT_TRUE(a->child(1)->state().selected);
    EXPECT_FALSE(a->child(0)->state().selected);

    // Fewer points: the children beyond them are gone.
    QAccessibleInterface* third = a->child(2);
    chart.setPoints({point(QDate(2025, 3, 12), 10, 47, 43.07, 34.35)});
    EXPECT_EQ(a->childCount(), 1);
    EXPECT_FALSE(third->isValid());
    EXPECT_EQ(a->text(QAccessible::Description),
              QStringLiteral("Биологический возраст 12.03.2025: 34,3 года"));
}

TEST(TrendChart, SummaryOfOneDay) {
    EXPECT_EQ(kelvora::journal::trendSummary({point(QDate(2026, 1, 5), 9, 40, 38, 41.25),
                                              point(QDate(2026, 1, 5), 17, 40, 38, 40)}),
              QStringLiteral("Биологический возраст 05.01.2026: с 41,2 до 40,0 года"));
}

// The chart takes the focus; Left, Right, Home and End move its cursor over the points and
// report each point reached; each move is announced with the point's values.
TEST(TrendChart, KeysMoveTheCursorAndAnnounceIt) {
    FocusedChart f(weeklyPoints(5));
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.chart));
    EXPECT_EQ(f.chart.focusPolicy(), Qt::StrongFocus);
    ASSERT_TRUE(f.chart.hasFocus());
    EXPECT_EQ(f.chart.currentPoint(), -1);
    announcements().clear();

    EXPECT_EQ(f.press({Qt::Key_Right, Qt::Key_Right, Qt::Key_End, Qt::Key_Right, Qt::Key_Left,
                       Qt::Key_Home, Qt::Key_Left}),
              (QList<int>{0, 1, 4, 3, 0}));
    EXPECT_EQ(f.chart.currentPoint(), 0);
    QList<int> focused;
    for (const Announcement& a : announcements()) {
        if (a.object == &f.chart && a.type == QAccessible::Focus && a.child >= 0) {
            focused << a.child;
            EXPECT_EQ(a.text, kelvora::journal::trendPointSpeech(f.chart.plot().points(), a.child));
        }
    }
    EXPECT_EQ(focused, (QList<int>{0, 1, 4, 3, 0}));

    // Up and Down are not the chart's: they go on to the window.
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(&f.chart, &up);
    EXPECT_FALSE(up.isAccepted());
}

// The cursor is drawn at its point: the pixels around the point change when it is there.
TEST(TrendChart, CursorIsDrawnAtItsPoint) {
    FocusedChart f(weeklyPoints(5));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.chart));
    const QRectF area = f.chart.plot().plotRect(QRectF(f.chart.rect()), 1);
    const QPoint at(qRound(f.chart.plot().xOf(3, area)),
                    qRound(f.chart.plot().yOf(f.chart.plot().points()[3].biological, area)));
    const QRect around(at - QPoint(8, 8), QSize(17, 17));
    const QImage before = f.chart.grab(around).toImage();
    f.chart.setCurrentPoint(3);
    const QImage after = f.chart.grab(around).toImage();
    f.chart.setCurrentPoint(1);
    const QImage elsewhere = f.chart.grab(around).toImage();
    int changed = 0;
    for (int y = 0; y < before.height(); ++y) {
        for (int x = 0; x < before.width(); ++x) {
            changed += before.pixel(x, y) != after.pixel(x, y) ? 1 : 0;
            EXPECT_EQ(before.pixel(x, y), elsewhere.pixel(x, y));
        }
    }
    EXPECT_GT(changed, 20);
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

// The lines break where the sex changes: nothing of the biological line lies between the last
// point of one sex and the first of the other, while it joins the points within each run;
// sparse and dense alike. A lone point between two breaks still shows.
TEST(TrendChart, TheLinesBreakWhereTheSexChanges) {
    using kelvora::Sex;
    const auto near = [](const QImage& image, QPointF at, const QColor& colour) {
        int n = 0;
        for (int dy = -2; dy <= 2; ++dy) {
            for (int dx = -2; dx <= 2; ++dx) {
                const QColor c = image.pixelColor((at + QPointF(dx, dy)).toPoint());
                n += std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                                 std::abs(c.blue() - colour.blue()) <=
                             60
                         ? 1
                         : 0;
            }
        }
        return n;
    };
    struct Case {
        const char* name;
        int count;            // weekly points
        QList<int> womenFrom; // where each run of women begins and ends: [from, to)
    };
    for (const Case& c : {Case{"sparse", 9, {3, 6}}, Case{"dense", 4000, {1500, 2500}}}) {
        SCOPED_TRACE(c.name);
        QList<TrendPoint> points = weeklyPoints(c.count);
        for (int i = c.womenFrom[0]; i < c.womenFrom[1]; ++i) {
            points[i].sex = Sex::Female;
            // The other formula's ages: a jump the line must not bridge, well clear of the
            // line's own swing.
            points[i].biological += 40;
        }
        TrendPlot plot;
        plot.setPoints(points);
        using kelvora::journal::TrendRun;
        EXPECT_EQ(plot.runs(), (QList<TrendRun>{TrendRun{0, c.womenFrom[0] - 1},
                                                TrendRun{c.womenFrom[0], c.womenFrom[1] - 1},
                                                TrendRun{c.womenFrom[1], c.count - 1}}));
        const QSize size(600, 300);
        const QImage image = render(plot, size, 1);
        const QRectF area = plot.plotRect(QRectF(QPointF(0, 0), QSizeF(size)), 1);
        const auto at = [&](int i) {
            return QPointF(plot.xOf(i, area), plot.yOf(plot.points()[i].biological, area));
        };
        for (int edge : {c.womenFrom[0], c.womenFrom[1]}) {
            const QPointF before = at(edge - 1);
            const QPointF after = at(edge);
            // Halfway between the two: no line.
            EXPECT_EQ(near(image, (before + after) / 2, kBiological), 0) << edge;
        }
        // Within a run the line is there, halfway between two neighbours.
        const int inside = (c.womenFrom[0] + c.womenFrom[1]) / 2;
        EXPECT_GT(near(image, (at(inside) + at(inside + 1)) / 2, kBiological), 0);
    }

    // One woman's entry among men's, the points too close together for rings: a dot.
    QList<TrendPoint> points = weeklyPoints(200);
    points[100].sex = Sex::Female;
    points[100].biological += 12;
    TrendPlot plot;
    plot.setPoints(points);
    const QImage image = render(plot, QSize(600, 300), 1);
    const QRectF area = plot.plotRect(QRectF(0, 0, 600, 300), 1);
    EXPECT_GT(near(image,
                   QPointF(plot.xOf(100, area), plot.yOf(plot.points()[100].biological, area)),
                   kBiological),
              3);
}
