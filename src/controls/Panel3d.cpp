#include "controls/Panel3d.h"

#include "platform/look/SystemColors.h"
#include "platform/Twips.h"

#include <QMouseEvent>
#include <QPainter>

#include <utility>

namespace kelvora::controls {

using platform::SystemColor;
using platform::systemColor;

namespace {

enum LineIndex { Top = 0, Bottom = 1, Right = 2, Left = 3 };

// 1 left, 2 right, 4 middle; 0 for a button the panel does not report.
short buttonCode(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton:
        return 1;
    case Qt::RightButton:
        return 2;
    case Qt::MiddleButton:
        return 4;
    default:
        return 0;
    }
}

// The pixels a 1-pixel line covers, in twips: from its start pixel up to, not including, its
// end pixel (so a line of zero length covers nothing), whichever way it runs.
QRectF lineCover(const QLineF& twips) {
    const double one = platform::kTwipsPerPixel;
    auto span = [one](double from, double to) {
        return to >= from ? std::pair(from, to - from) : std::pair(to + one, from - to);
    };
    if (twips.x1() == twips.x2()) {
        const auto [top, length] = span(twips.y1(), twips.y2());
        return platform::twipsRectF(twips.x1(), top, one, length);
    }
    const auto [left, length] = span(twips.x1(), twips.x2());
    return platform::twipsRectF(left, twips.y1(), length, one);
}

} // namespace

Panel3d::Panel3d(QWidget* parent) : QWidget(parent) {
    // The fixed ends; layoutLines() sets the ones that follow the size.
    lines_[Top] = QLineF(15, 0, 15, 0);
    lines_[Right] = QLineF(0, 0, 0, 0);
    lines_[Bottom] = QLineF(0, 0, 0, 0);
    lines_[Left] = QLineF(0, 0, 0, 0);
    layoutLines();
}

QLineF Panel3d::line(int n) const {
    switch (n) {
    case 1:
        return lines_[Top];
    case 2:
        return lines_[Bottom];
    case 3:
        return lines_[Right];
    case 4:
        return lines_[Left];
    default:
        return {};
    }
}

void Panel3d::layoutLines() {
    const double w = platform::pxToTwips(width());
    const double h = platform::pxToTwips(height());

    lines_[Top].setP2(QPointF(w - 15, lines_[Top].y2()));
    lines_[Right].setLine(lines_[Top].x2(), lines_[Right].y1(), lines_[Top].x2(), h - 15);
    lines_[Bottom].setLine(lines_[Bottom].x1(), lines_[Right].y2(), lines_[Top].x2() + 15,
                           lines_[Right].y2());
    lines_[Left].setP2(QPointF(lines_[Left].x2(), lines_[Bottom].y1() - 15));
}

void Panel3d::resizeEvent(QResizeEvent* event) {
    layoutLines();
    QWidget::resizeEvent(event);
}

void Panel3d::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), systemColor(SystemColor::BtnFace));

    // As each line stops short of its end pixel, the four never share a pixel at the sizes
    // in use; on panels thinner than two pixels the later lines (light bottom, dark left) win.
    const QColor dark = systemColor(SystemColor::BtnShadow);
    const QColor light = systemColor(SystemColor::BtnHighlight);
    painter.fillRect(lineCover(lines_[Top]), dark);
    painter.fillRect(lineCover(lines_[Right]), light);
    painter.fillRect(lineCover(lines_[Bottom]), light);
    painter.fillRect(lineCover(lines_[Left]), dark);
}

void Panel3d::mousePressEvent(QMouseEvent* event) {
    event->accept();
    const short button = buttonCode(event->button());
    if (button == 0) {
        return;
    }
    const QPointF at = platform::pxToTwips(event->position());
    emit MouseDown(button, static_cast<float>(at.x()), static_cast<float>(at.y()));
}

// The second press of a double click has already been reported as a press.
void Panel3d::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
}

} // namespace kelvora::controls
