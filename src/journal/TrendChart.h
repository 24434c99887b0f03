#pragma once

#include "journal/TrendPlot.h"

#include <QWidget>

namespace kelvora::journal {

// The chart under the journal's table: TrendPlot in a widget. Hovering near a point shows its
// date and ages; a click on a point reports it. It takes the keyboard focus: a cursor marks
// one point, Left and Right (Home, End) move it and report the point reached. A screen reader
// finds each point as a child of the chart with its values, the cursor's point as the chart's
// value and the trend in one sentence as its description; it hears each move of the cursor.
class TrendChart : public QWidget {
    Q_OBJECT
public:
    explicit TrendChart(QWidget* parent = nullptr);

    // New points leave the cursor on none.
    void setPoints(QList<TrendPoint> points);
    const TrendPlot& plot() const { return plot_; }

    // The point the cursor is on (an index in plot().points()), -1 for none.
    int currentPoint() const { return current_; }
    // Moves the cursor there (-1: none) without reporting it.
    void setCurrentPoint(int index);

    // The point nearest to a position in the widget, within a few pixels; -1 for none.
    int pointAt(const QPoint& pos) const;
    // The tooltip text for a position ("" when no point is near).
    QString toolTipAt(const QPoint& pos) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // A point was clicked, or reached with the keys: its index in plot().points().
    void pointClicked(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

private:
    TrendPlot plot_;
    int current_ = -1;
};

} // namespace kelvora::journal
