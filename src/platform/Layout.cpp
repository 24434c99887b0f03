/*
 * Builds labels, recolours widget text and centres windows; centring can be put off until a
 * window's first show through a one-shot event filter.
 */
#include "platform/Layout.h"

#include <QEvent>
#include <QPalette>
#include <QScreen>
#include <QWidget>

namespace kelvora::platform {

QLabel* caption(QWidget* parent, const char* name, const QString& text, int x, int y, int w,
                int h) {
    auto* l = place(new QLabel(text, parent), name, x, y, w, h);
    // QLabel would otherwise centre the text vertically in its rectangle.
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

void setTextColour(QWidget* widget, const QColor& colour) {
    // Changes a copy of the current palette, so the other colour roles keep their values.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

void centreOnScreen(QWidget* window) {
    if (QScreen* screen = window->screen()) {
        // The frame includes the title bar and borders, and move() also places the frame's corner,
        // so the two agree.
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
}

namespace {

// Centres its window when it is first shown, then leaves.
class CentreOnFirstShow : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            centreOnScreen(static_cast<QWidget*>(watched));
            watched->removeEventFilter(this);
            // Deletion waits for the event loop because this object's own method is still running.
            deleteLater();
        }
        return false;
    }
};

} // namespace

void centreWhenFirstShown(QWidget* window) {
    // The window is the filter's parent, so a window never shown still frees it.
    window->installEventFilter(new CentreOnFirstShow(window));
}

} // namespace kelvora::platform
