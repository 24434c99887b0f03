/*
 * Positions a top-level window by its outer frame, first settling the frame's size, then the
 * screen, then the corrected corner.
 */
#include "aids/Placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace kelvora::aids {

QPoint keptInside(const QRect& frame, const QRect& area) {
    auto axis = [](int pos, int size, int start, int length) {
        if (size >= length || pos < start) {
            return start;
        }
        // A 300-wide frame at 1800 in an area from 0 to 1920 moves to 1620.
        return std::min(pos, start + length - size);
    };
    return QPoint(axis(frame.x(), frame.width(), area.x(), area.width()),
                  axis(frame.y(), frame.height(), area.y(), area.height()));
}

void placeOnScreen(QWidget* window, QPoint topLeft, const QWidget* reference) {
    QSize frameSize = window->frameGeometry().size();
    // Equal sizes mean no frame margins are known yet, as before the first show.
    if (frameSize == window->size() && reference) {
        const QRect outer = reference->frameGeometry();
        const QRect inner = reference->geometry();
        frameSize += QSize(outer.width() - inner.width(), outer.height() - inner.height());
    }
    const QRect frame(topLeft, frameSize);
    // The frame's centre picks the screen; screenAt gives null when it lies off them all.
    QScreen* screen = QGuiApplication::screenAt(frame.center());
    if (!screen && reference) {
        screen = reference->screen();
    }
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    window->move(screen ? keptInside(frame, screen->availableGeometry()) : topLeft);
}

} // namespace kelvora::aids
