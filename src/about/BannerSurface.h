#pragma once

#include <QPixmap>
#include <QWidget>

namespace kelvora::about {

// The white header surface with the program's logo at its top-left corner.
class BannerSurface : public QWidget {
    Q_OBJECT
public:
    explicit BannerSurface(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap picture_; // the logo at the last device pixel ratio painted
};

} // namespace kelvora::about
