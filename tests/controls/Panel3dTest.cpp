#include "ControlsTestSupport.h"

#include "controls/Panel3d.h"
#include "platform/look/SystemColors.h"
#include "platform/Twips.h"

#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <tuple>
#include <vector>

using kelvora::controls::Panel3d;
using kelvora::controls::test::edgePalette;
using kelvora::controls::test::imageOf;
using kelvora::controls::test::repeat;
using kelvora::platform::SystemColor;
using kelvora::platform::systemColor;
using kelvora::platform::twipsRect;
using kelvora::test::TestPalette;

namespace {

// A shown window holding one panel at (0, 0).
struct PanelHost {
    explicit PanelHost(double widthTwips, double heightTwips) {
        window.resize(800, 600);
        panel = new Panel3d(&window);
        panel->setGeometry(twipsRect(0, 0, widthTwips, heightTwips));
        window.show();
    }
    QWidget window;
    Panel3d* panel = nullptr;
};

// D for the shadow colour, L for the highlight, F for the face, ? for anything else.
std::vector<std::string> rowsOf(const QImage& image) {
    const QRgb dark = systemColor(SystemColor::BtnShadow).rgb();
    const QRgb light = systemColor(SystemColor::BtnHighlight).rgb();
    const QRgb face = systemColor(SystemColor::BtnFace).rgb();
    std::vector<std::string> rows;
    for (int y = 0; y < image.height(); ++y) {
        std::string row;
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            row += p == dark ? 'D' : p == light ? 'L' : p == face ? 'F' : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

std::vector<std::string> rowsRepeated(const std::string& row, int count) {
    return std::vector<std::string>(static_cast<size_t>(count), row);
}

} // namespace

TEST(Panel3dLayout, LinesFollowEverySizeAndKeepTheirFixedStarts) {
    struct Case {
        double w, h;
        QLineF top, bottom, right, left;
    };
    // One panel resized through all sizes in turn, wider and narrower.
    const Case cases[] = {
        {11115, 30, {15, 0, 11100, 0}, {0, 15, 11115, 15}, {11100, 0, 11100, 15}, {0, 0, 0, 0}},
        {30, 510, {15, 0, 15, 0}, {0, 495, 30, 495}, {15, 0, 15, 495}, {0, 0, 0, 480}},
        {2460, 45, {15, 0, 2445, 0}, {0, 30, 2460, 30}, {2445, 0, 2445, 30}, {0, 0, 0, 15}},
        {4995, 45, {15, 0, 4980, 0}, {0, 30, 4995, 30}, {4980, 0, 4980, 30}, {0, 0, 0, 15}},
    };
    PanelHost host(600, 600);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        host.panel->setGeometry(twipsRect(0, 0, c.w, c.h));
        EXPECT_EQ(host.panel->line(1), c.top);
        EXPECT_EQ(host.panel->line(2), c.bottom);
        EXPECT_EQ(host.panel->line(3), c.right);
        EXPECT_EQ(host.panel->line(4), c.left);
    }
}

TEST(Panel3dPixels, DarkAndLightLinesLieWhereTheLayoutPutsThem) {
    TestPalette palette(edgePalette());
    struct Case {
        double w, h;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        // Horizontal separator: dark row from x = 1 to 739 over a light row across the whole
        // width; the light right line is one pixel tall; the left line has zero length.
        {11115, 30, {"F" + repeat('D', 739) + "L", repeat('L', 741)}},
        // Vertical separator: dark column for 32 rows beside a light column for 33, closed by
        // a light bottom row; the top line has zero length.
        {30, 510,
         [] {
             auto rows = rowsRepeated("DL", 32);
             rows.push_back("FL");
             rows.push_back("LL");
             return rows;
         }()},
        // Slider groove: dark top with a one-pixel dark left end, the middle row free, a
        // light right end and bottom.
        {150, 45, {repeat('D', 9) + "L", repeat('F', 9) + "L", repeat('L', 10)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        PanelHost host(c.w, c.h);
        EXPECT_EQ(rowsOf(imageOf(*host.panel)), c.rows);
    }
}

TEST(Panel3dPixels, FollowAPaletteChange) {
    PanelHost host(150, 45);
    TestPalette palette(edgePalette());
    QPalette changed = QApplication::palette();
    changed.setColor(QPalette::Dark, QColor(0, 0, 160));
    QApplication::setPalette(changed);
    EXPECT_EQ(imageOf(*host.panel).pixel(3, 0), QColor(0, 0, 160).rgb());
}

TEST(Panel3dMouseDown, ReportsButtonCodeAndTwipsForEachPress) {
    using Press = std::tuple<short, float, float>;
    struct Case {
        Qt::MouseButton button;
        QPoint at; // pixels
        std::optional<Press> reported;
    };
    const Case cases[] = {
        {Qt::LeftButton, {1, 0}, Press{1, 15, 0}}, // (0, 0) would mean the centre to QTest
        {Qt::RightButton, {20, 1}, Press{2, 300, 15}},
        {Qt::MiddleButton, {740, 1}, Press{4, 11100, 15}}, // on the light lines
        {Qt::BackButton, {5, 1}, std::nullopt},
    };
    PanelHost host(11115, 30);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "button " << c.button);
        std::vector<Press> seen;
        const auto connection = QObject::connect(
            host.panel, &Panel3d::MouseDown,
            [&seen](short button, float x, float y) { seen.emplace_back(button, x, y); });
        QTest::mousePress(host.panel, c.button, {}, c.at);
        QTest::mouseRelease(host.panel, c.button, {}, c.at);
        QObject::disconnect(connection);
        if (c.reported) {
            EXPECT_EQ(seen, std::vector<Press>{*c.reported});
        } else {
            EXPECT_TRUE(seen.empty());
        }
    }
}

TEST(Panel3dMouseDown, KeepsAPositionBetweenPixels) {
    PanelHost host(11115, 30);
    std::vector<std::tuple<short, float, float>> seen;
    QObject::connect(host.panel, &Panel3d::MouseDown,
                     [&seen](short button, float x, float y) { seen.emplace_back(button, x, y); });
    const QPointF at(100.0 / 15.0, 20.0 / 15.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, host.panel->mapToGlobal(at), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(host.panel, &press);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(std::get<0>(seen[0]), 2);
    EXPECT_FLOAT_EQ(std::get<1>(seen[0]), 100.0f);
    EXPECT_FLOAT_EQ(std::get<2>(seen[0]), 20.0f);
}
