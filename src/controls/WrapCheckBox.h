#pragma once

#include <QCheckBox>

namespace kelvora::controls {

// A check box whose caption wraps onto further lines when it is wider than the box, top
// aligned beside the indicator like a classic multi-line check box. The whole caption
// area toggles it.
class WrapCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit WrapCheckBox(const QString& text, QWidget* parent = nullptr);

    // Where the caption is drawn, in widget coordinates.
    QRect textRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
};

} // namespace kelvora::controls
