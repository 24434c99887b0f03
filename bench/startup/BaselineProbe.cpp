// A plain Qt window with as many standard widgets as the main window, for comparison.
#include "FirstPaint.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStatusBar>
#include <QStyleFactory>
#include <QToolButton>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    QWidget window;
    window.setWindowTitle(QStringLiteral("Baseline"));
    window.setFixedSize(728, 562);
    int y = 4;
    auto next = [&y](QWidget* w, int x, int width) {
        w->setGeometry(x, y, width, 18);
        y = (y + 20) % 520;
    };
    for (int i = 0; i < 3; ++i) {
        next(new QGroupBox(QStringLiteral("Group %1").arg(i), &window), 5, 700);
    }
    for (int i = 0; i < 26; ++i) {
        next(new QLabel(QStringLiteral("Label %1").arg(i), &window), 10, 200);
    }
    for (int i = 0; i < 6; ++i) {
        auto* s = new QSlider(Qt::Horizontal, &window);
        s->setRange(1, 300);
        next(s, 220, 300);
    }
    for (int i = 0; i < 27; ++i) {
        next(new QCheckBox(QStringLiteral("Statement %1").arg(i), &window), 380, 340);
    }
    for (int i = 0; i < 2; ++i) {
        next(new QRadioButton(QStringLiteral("Option %1").arg(i), &window), 10, 100);
    }
    for (int i = 0; i < 2; ++i) {
        auto* c = new QComboBox(&window);
        c->addItems({QStringLiteral("one"), QStringLiteral("two")});
        next(c, 540, 180);
    }
    for (int i = 0; i < 4; ++i) {
        next(new QToolButton(&window), 600, 24);
    }
    for (int i = 0; i < 2; ++i) {
        next(new QPushButton(QStringLiteral("Button %1").arg(i), &window), 620, 100);
    }
    (new QStatusBar(&window))->setGeometry(0, 523, 728, 39);

    FirstPaint report(&window);
    window.show();
    return QApplication::exec();
}
