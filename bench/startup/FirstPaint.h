#pragma once

#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QScreen>
#include <QWidget>

#include <cstdio>
#include <functional>
#include <unistd.h>

// Watches a window for its first frame on the screen, then runs `then` (if any), writes one
// line "painted" on standard output and leaves at once, without tearing down.
//
// The frame is on the screen, not merely painted: the first paint event of the window is
// handled, its back buffer is then handed to the window system, and a grab of one pixel from
// the screen afterwards waits until the server has drawn everything sent before it.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QWidget* window, std::function<void()> then = {})
        : QObject(window), window_(window), then_(std::move(then)) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Paint) {
            window_->removeEventFilter(this);
            // Queued: runs once the paint is done and the frame has been flushed.
            QMetaObject::invokeMethod(this, &FirstPaint::frameFlushed, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void frameFlushed() {
        QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
        (void)screen->grabWindow(window_->winId(), 0, 0, 1, 1);
        if (then_) {
            then_();
        }
        std::fputs("painted\n", stdout);
        std::fflush(stdout);
        _exit(0);
    }

    QWidget* window_;
    std::function<void()> then_;
};
