/*
 * Shows the age trend as a focusable widget and speaks it to screen readers. TrendPlot holds the
 * points and does the geometry and drawing; the widget adds a cursor, `current_`, an index into
 * the plot's time-ordered points. Mouse and keys both go through setCurrentPoint(), which repaints
 * and tells accessibility clients, and then emit pointClicked(). The accessible classes keep no
 * values of their own: they ask the chart for its points, cursor and focus at each call. Hit
 * testing, painting and the accessible rectangles must use the same plot rectangle at unit 1, or
 * they drift apart.
 */
#include "journal/TrendChart.h"

#include "platform/look/Vstiles.h"

#include <QAccessible>
#include <QAccessibleValueChangeEvent>
#include <QAccessibleWidget>
#include <QEvent>
#include <QHash>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QToolTip>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace kelvora::journal {

namespace {

// One point of the chart as a screen reader finds it: an item of the chart with the point's
// values as its name. It reads the chart's points when asked, so it never holds stale values;
// a point the chart no longer has is no longer valid.
class TrendPointAccessible : public QAccessibleInterface {
public:
    TrendPointAccessible(TrendChart* chart, int index) : chart_(chart), index_(index) {}

    TrendChart* chart() const { return chart_; }
    int index() const { return index_; }

    // Only the upper end is tested because child() makes points for indices from 0 up. An
    // interface outlives a setPoints() that shortens the list, and becomes valid again if the list
    // grows back.
    bool isValid() const override { return chart_ && index_ < chart_->plot().points().size(); }
    // A point is no QObject, so no object's destruction can remove this interface from Qt's cache;
    // the chart's interface does that in its destructor.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return chart_ ? chart_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return chart_ ? QAccessible::queryAccessibleInterface(chart_) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name && isValid()
                   ? trendPointSpeech(chart_->plot().points(), index_)
                   : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}

    // A 9 by 9 pixel square in screen coordinates, centred on the biological age: 4 pixels to each
    // side of the centre pixel. It is worked out from the chart's present size, so it follows a
    // resize.
    QRect rect() const override {
        if (!isValid()) {
            return {};
        }
        const TrendPlot& plot = chart_->plot();
        const QRectF area = plot.plotRect(QRectF(chart_->rect()), 1);
        const QPoint at(qRound(plot.xOf(index_, area)),
                        qRound(plot.yOf(plot.points()[index_].biological, area)));
        return QRect(chart_->mapToGlobal(at) - QPoint(4, 4), QSize(9, 9));
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.focusable = true;
        s.selectable = true;
        const bool current = chart_->currentPoint() == index_;
        s.selected = current;
        // The cursor stays on its point when the chart loses the focus; the point is then still
        // selected but no longer focused.
        s.focused = current && chart_->hasFocus();
        s.invisible = !chart_->isVisible();
        return s;
    }

private:
    // Becomes null when the chart is destroyed, which isValid(), parent() and window() rely on.
    QPointer<TrendChart> chart_;
    int index_;
};

// The chart as a screen reader finds it: its name, the trend in one sentence as its
// description, the cursor's point as its value, and one child per point. The children are
// made when first asked for and belong to Qt's accessibility cache until the chart goes.
class TrendChartAccessible : public QAccessibleWidget {
public:
    explicit TrendChartAccessible(TrendChart* chart)
        : QAccessibleWidget(chart, QAccessible::Chart) {}
    // Takes the registered points out of Qt's cache by id. Without this they would stay there
    // after the chart, since they have no object of their own.
    ~TrendChartAccessible() override {
        for (const QAccessible::Id id : std::as_const(children_)) {
            QAccessible::deleteAccessibleInterface(id);
        }
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) {
            const int current = chart()->currentPoint();
            return current < 0 ? QString() : trendPointSpeech(chart()->plot().points(), current);
        }
        return QAccessibleWidget::text(t);
    }

    int childCount() const override { return static_cast<int>(chart()->plot().points().size()); }
    // Hands out the same interface for an index each time, so a client sees one stable child per
    // point. The range check comes before the lookup because `children_` may still hold indices
    // from a longer list. It also turns the -1 of pointAt() and currentPoint() into null, which
    // childAt() and focusChild() depend on.
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) {
            return nullptr;
        }
        const auto known = children_.constFind(index);
        if (known != children_.constEnd()) {
            return QAccessible::accessibleInterface(*known);
        }
        auto* point = new TrendPointAccessible(chart(), index);
        // Registering passes ownership to the cache; only the id is kept here, for later lookups
        // and for the destructor.
        children_.insert(index, QAccessible::registerAccessibleInterface(point));
        return point;
    }
    // Accepts a point of this very chart that still exists; another widget's interface, another
    // chart's point or an outdated one gives -1.
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* point = dynamic_cast<const TrendPointAccessible*>(child);
        return point && point->chart() == chart() && point->isValid() ? point->index() : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        return child(chart()->pointAt(chart()->mapFromGlobal(QPoint(x, y))));
    }
    QAccessibleInterface* focusChild() const override {
        return chart()->hasFocus() ? child(chart()->currentPoint()) : nullptr;
    }

private:
    // The cast holds because the constructor takes nothing but a TrendChart.
    TrendChart* chart() const { return static_cast<TrendChart*>(widget()); }

    // Mutable because child() is const in Qt's interface yet fills this on demand.
    mutable QHash<int, QAccessible::Id> children_;
};

// Qt offers an object to the installed factories under its class name and then its base classes'
// names. Null means the object is not a chart and leaves it to the other factories.
QAccessibleInterface* trendChartAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String(TrendChart::staticMetaObject.className())) {
        if (auto* chart = qobject_cast<TrendChart*>(object)) {
            return new TrendChartAccessible(chart);
        }
    }
    return nullptr;
}

} // namespace

TrendChart::TrendChart(QWidget* parent) : QWidget(parent) {
    // Before the first chart is made, so no screen reader has seen one as a bare widget.
    static const bool accessibleFactoryInstalled = [] {
        // Inside a static initialiser, so the factory is installed once however many charts are
        // made.
        QAccessible::installFactory(&trendChartAccessible);
        return true;
    }();
    (void)accessibleFactoryInstalled;

    setObjectName(QStringLiteral("TrendChart"));
    setAccessibleName(QStringLiteral("График биологического возраста"));
    setAccessibleDescription(trendSummary({}));
    // Promises Qt that each paint covers the whole widget, so no background is erased first.
    // TrendPlot::paint() keeps the promise by filling the area with white.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setFont(platform::uiFont());
}

// The old cursor index would name a different point in the new list, so it is dropped. The
// description is built from plot_.points(), which is sorted by then; the parameter has been moved
// from.
void TrendChart::setPoints(QList<TrendPoint> points) {
    plot_.setPoints(std::move(points));
    current_ = -1;
    setAccessibleDescription(trendSummary(plot_.points()));
    update();
}

// An index out of range counts as none. Setting the present point again does nothing, so nothing
// is repainted or spoken twice. pointClicked() is left to the mouse and key handlers, so a caller
// can follow a selection made elsewhere without hearing it back.
void TrendChart::setCurrentPoint(int index) {
    if (index < -1 || index >= plot_.points().size()) {
        index = -1;
    }
    if (index == current_) {
        return;
    }
    // Set before the events go out, because a client answering them reads currentPoint() for the
    // value, state and focused child.
    current_ = index;
    update();
    if (current_ < 0) {
        return;
    }
    // The point reached is said: as the focus within the chart when the chart has the
    // focus, and as the chart's new value in any case.
    if (hasFocus()) {
        QAccessibleEvent focus(this, QAccessible::Focus);
        focus.setChild(current_);
        QAccessible::updateAccessibility(&focus);
    }
    QAccessibleValueChangeEvent value(this, trendPointSpeech(plot_.points(), current_));
    QAccessible::updateAccessibility(&value);
}

// Picks the nearest point by time alone, then asks whether the position is close to it: at most 6
// pixels sideways and 8 up or down from one of its three ages. With a point at x 100 and an age at
// y 50, (106, 58) hits and (107, 50) misses.
int TrendChart::pointAt(const QPoint& pos) const {
    const QRectF plot = plot_.plotRect(QRectF(rect()), 1);
    const int index = plot_.nearestIndex(pos.x(), plot);
    // nearestIndex() answers with the first or last point for positions beyond the data, so the
    // distance has to be checked here.
    if (index < 0 || std::abs(plot_.xOf(index, plot) - pos.x()) > 6) {
        return -1;
    }
    const TrendPoint& t = plot_.points()[index];
    for (double v : {t.biological, t.due, t.calendar}) {
        if (std::abs(plot_.yOf(v, plot) - pos.y()) <= 8) {
            return index;
        }
    }
    return -1;
}

QString TrendChart::toolTipAt(const QPoint& pos) const {
    const int index = pointAt(pos);
    return index < 0 ? QString() : trendPointText(plot_.points()[index]);
}

QSize TrendChart::sizeHint() const {
    return {560, 220};
}

QSize TrendChart::minimumSizeHint() const {
    // The legend whole, the axes and a plot a few grid lines high: small enough for the
    // journal window to fit a small screen at twice the scale.
    return {static_cast<int>(std::ceil(TrendPlot::legendWidth(this))), 90};
}

// The cursor moves before the signal, so a slot already finds it on the new point. Clicking the
// point under the cursor reports it again, unlike a key that leaves the cursor where it is.
void TrendChart::mousePressEvent(QMouseEvent* event) {
    const int index = event->button() == Qt::LeftButton ? pointAt(event->position().toPoint()) : -1;
    if (index >= 0) {
        setCurrentPoint(index);
        emit pointClicked(index);
    }
    QWidget::mousePressEvent(event);
}

void TrendChart::keyPressEvent(QKeyEvent* event) {
    const int last = static_cast<int>(plot_.points().size()) - 1;
    // A value below zero after the switch means the key was not for the chart, and it goes on to
    // QWidget.
    int to = -2;
    // Keypad arrows carry KeypadModifier and count as plain keys; with Ctrl, Shift or Alt the key
    // is passed on. An empty chart passes on every key.
    if (last >= 0 && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Left:
            // With five points and no cursor, Left starts at index 4 and Right at 0. At either end
            // the cursor stops and does not wrap round.
            to = current_ < 0 ? last : std::max(0, current_ - 1);
            break;
        case Qt::Key_Right:
            to = current_ < 0 ? 0 : std::min(last, current_ + 1);
            break;
        case Qt::Key_Home:
            to = 0;
            break;
        case Qt::Key_End:
            to = last;
            break;
        default:
            break;
        }
    }
    if (to < 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (to != current_) {
        setCurrentPoint(to);
        emit pointClicked(to);
    }
    // A move key at the end of the line is still consumed, so the parent does not act on it.
    event->accept();
}

void TrendChart::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // The cursor's colour and the focus frame depend on the focus, so both focus handlers repaint.
    update();
}

void TrendChart::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void TrendChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Comes first because it fills the background; the cursor and the focus frame are drawn over
    // it.
    plot_.paint(p, QRectF(rect()), 1, devicePixelRatioF());
    if (current_ >= 0) {
        // The cursor: a dashed upright line through the point and rings around its two
        // ages, in the selection's colour while the chart has the focus.
        const QRectF plot = plot_.plotRect(QRectF(rect()), 1);
        // The index needs no check here: setCurrentPoint() keeps it in range and setPoints()
        // clears it.
        const TrendPoint& t = plot_.points()[current_];
        const qreal x = plot_.xOf(current_, plot);
        const QColor colour =
            hasFocus() ? palette().color(QPalette::Highlight) : TrendPlot::axisColour();
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(colour, 1, Qt::DashLine));
        p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(colour, 2));
        p.setBrush(Qt::NoBrush);
        for (double v : {t.biological, t.due}) {
            p.drawEllipse(QPointF(x, plot_.yOf(v, plot)), 6, 6);
        }
    }
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(1, 1, -1, -1);
        focus.backgroundColor = Qt::white;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }
}

bool TrendChart::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = toolTipAt(help->pos());
        // With no point near, a tooltip still showing is hidden and the event ignored. True is
        // returned in both cases, so QWidget does not handle the event again.
        if (text.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), text, this);
        }
        return true;
    }
    return QWidget::event(event);
}

} // namespace kelvora::journal
