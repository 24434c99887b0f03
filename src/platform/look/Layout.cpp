/*
 * Builds labels and fixed-size windows from measures in twips, and centres windows on their
 * screen. Centring is separate from the set-up: it happens at once, or through an event filter
 * that waits for the first show and then removes itself.
 */
#include "platform/look/Layout.h"

#include "platform/look/Vstiles.h"

#include <QDialog>
#include <QEvent>
#include <QPalette>
#include <QScreen>
#include <QWidget>

namespace kelvora::platform {

QLabel* caption(QWidget* parent, const char* name, const QString& text, int x, int y, int w,
                int h) {
    auto* l = place(new QLabel(text, parent), name, x, y, w, h);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

void setUpFixedWindow(QWidget* window, const char* name, const QString& title, FixedWindow kind,
                      int widthTwips, int heightTwips) {
    window->setObjectName(QString::fromLatin1(name));
    window->setWindowTitle(title);
    // CustomizeWindowHint turns off the default caption hints, so each box the caption is to have
    // must be named here or in the cases below.
    Qt::WindowFlags flags = Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;
    switch (kind) {
    case FixedWindow::Main:
        flags |= Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint;
        break;
    case FixedWindow::Dialog:
        flags |= Qt::Dialog | Qt::WindowSystemMenuHint;
        break;
    case FixedWindow::Tool:
        flags |= Qt::Tool;
        break;
    }
    // Changing the flags hides a window that is already visible, so this belongs before the first
    // show.
    window->setWindowFlags(flags);
    window->setFixedSize(twipsRect(0, 0, widthTwips, heightTwips).size());
    window->setFont(uiFont());
    // Modality goes by the widget's class, not by its kind.
    if (auto* dialog = qobject_cast<QDialog*>(window)) {
        dialog->setModal(true);
    }
}

QLabel* formCaption(QWidget* parent, const QString& text, QWidget* buddy) {
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    // "&Name:" gives the accessible name "Name"; the label itself keeps the mark, which its buddy
    // shortcut needs.
    QString name = text;
    name.remove(QLatin1Char('&'));
    if (name.endsWith(QLatin1Char(':'))) {
        name.chop(1);
    }
    buddy->setAccessibleName(name);
    return label;
}

void setTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    // Set without a colour group, so it holds for the active, inactive and disabled states alike.
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

void centreOnScreen(QWidget* window) {
    if (QScreen* screen = window->screen()) {
        // The frame, which move() also positions, takes in the caption bar and borders, not just
        // the client area.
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
            // Deleted later because the filter is still inside its own method here.
            deleteLater();
        }
        return false;
    }
};

} // namespace

void centreWhenFirstShown(QWidget* window) {
    window->installEventFilter(new CentreOnFirstShow(window));
}

} // namespace kelvora::platform
