#pragma once

#include <QLineF>
#include <QWidget>

#include <array>

namespace kelvora::controls {

// A rectangle drawn as a sunken edge out of four 1-pixel lines: dark along the top and the
// left, light along the right and the bottom, on the face colour of controls. Windows use
// it 30 twips thick as etched separator lines; the slider uses one 45 twips high as its
// groove and puts its fill line inside it, so the panel also holds child widgets.
class Panel3d : public QWidget {
    Q_OBJECT
public:
    explicit Panel3d(QWidget* parent = nullptr);

    // Line n (1 top, 2 bottom, 3 right, 4 left) in twips, in the panel's own coordinates.
    // Each line runs from p1 up to, not including, the pixel at p2. Any other n gives an
    // empty line.
    QLineF line(int n) const;

signals:
    // A mouse press anywhere on the panel: button 1 left, 2 right, 4 middle; x and y in
    // twips from the panel's top-left corner. Presses of other buttons are not reported.
    void MouseDown(short button, float x, float y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void layoutLines();

    // Top, bottom, right, left, as Line1..Line4.
    std::array<QLineF, 4> lines_;
};

} // namespace kelvora::controls
