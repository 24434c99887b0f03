#pragma once

#include <QEvent>
#include <QObject>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

// Reports the first paint of a window on standard output (one line, then exit), so that a
// driver can time a start-up to the first painted window.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QWidget* window) : window_(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Paint && !reported_) {
            reported_ = true;
            const bool handled = QObject::eventFilter(watched, event);
            window_->removeEventFilter(this);
            // After the paint has been delivered, say so and leave without tearing down.
            QMetaObject::invokeMethod(
                window_,
                [] {
                    std::fputs("painted\n", stdout);
                    std::fflush(stdout);
                    _exit(0);
                },
                Qt::QueuedConnection);
            return handled;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* window_;
    bool reported_ = false;
};
