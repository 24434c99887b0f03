#pragma once

// What the widget tests share: a child finder that fails the test cleanly, a helper that acts
// on the next modal window, and a scoped palette.

#include <QApplication>
#include <QObject>
#include <QPalette>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace kelvora::test {

// Thrown by child() for a name that is not there: the test runner records it as the test's
// failure and goes on with the next test, where a null pointer would end the whole run.
struct MissingChild : std::runtime_error {
    explicit MissingChild(const QString& name)
        : std::runtime_error("no child named " + name.toStdString()) {}
};

// The child of `parent` with that object name and type; throws MissingChild when there is
// none.
template <typename W = QWidget> W* child(const QObject* parent, const char* name) {
    W* w = parent->findChild<W*>(QString::fromLatin1(name));
    if (!w) {
        throw MissingChild(QString::fromLatin1(name));
    }
    return w;
}

// The one child of `parent` of that type, named or not; throws MissingChild when there is none.
template <typename W> W* only(const QObject* parent) {
    W* w = parent->findChild<W*>();
    if (!w) {
        throw MissingChild(QString::fromLatin1(W::staticMetaObject.className()));
    }
    return w;
}

// Runs `act` on the next modal window as soon as it is up, inside the window's own event
// loop; posted with `context`, so the wait goes when the context goes. If `act` leaves the
// window open it is closed, so a test never hangs; if `act` fails on a missing child (or
// anything else it throws), that is recorded as a failure of the test and the window is
// closed too, since nothing may be thrown through Qt's event loop. The flag returned tells
// whether a modal window came up at all.
inline std::shared_ptr<bool> onNextModal(QObject* context, std::function<void(QWidget*)> act) {
    auto opened = std::make_shared<bool>(false);
    QTimer::singleShot(0, context, [opened, act = std::move(act)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            return;
        }
        *opened = true;
        try {
            act(modal);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "on the modal window " << modal->objectName().toStdString() << ": "
                          << e.what();
        }
        if (QApplication::activeModalWidget() == modal) {
            modal->close();
        }
    });
    return opened;
}

// Installs a palette for the application and puts the previous one back when it goes.
class TestPalette {
public:
    explicit TestPalette(const QPalette& palette) : saved_(QApplication::palette()) {
        QApplication::setPalette(palette);
    }
    ~TestPalette() { QApplication::setPalette(saved_); }
    TestPalette(const TestPalette&) = delete;
    TestPalette& operator=(const TestPalette&) = delete;

private:
    QPalette saved_;
};

} // namespace kelvora::test
