#pragma once

#include "platform/Twips.h"

#include <QColor>
#include <QLabel>
#include <QString>

class QWidget;

namespace kelvora::platform {

// Names a widget and puts it at a place given in twips of its parent's client area.
template <typename W> W* place(W* widget, const char* name, int x, int y, int w, int h) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(twipsRect(x, y, w, h));
    return widget;
}

// A caption as classic windows show it: text from the top-left corner of its box.
QLabel* caption(QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h);

// A form's caption for `buddy` (whose objectName is unchanged): its marked letter (Alt and the
// letter) goes to `buddy`, and its text, without the mark and the closing colon, names `buddy`
// to a screen reader.
QLabel* formCaption(QWidget* parent, const QString& text, QWidget* buddy);

// Gives a widget (and the children that inherit its palette) its own text colour.
void setTextColour(QWidget* widget, const QColor& colour);

// The kinds of window the program has; none can be resized.
enum class FixedWindow {
    Main,   // caption bar with minimise and close boxes
    Dialog, // caption bar with a close box; modal
    Tool,   // small caption bar with a close box, not in the task bar; modal
};

// The set-up every window of the program shares: its object name and caption, the border of
// its kind, a client area fixed at widthTwips × heightTwips, and the interface font.
void setUpFixedWindow(QWidget* window, const char* name, const QString& title, FixedWindow kind,
                      int widthTwips, int heightTwips);

// Centres a top-level window on its screen's available area.
void centreOnScreen(QWidget* window);

// Centres a top-level window when it is first shown; later shows keep the place the user
// left it at.
void centreWhenFirstShown(QWidget* window);

} // namespace kelvora::platform
