/*
 * Labels turn mouse, key and assistive-tool input into signals carrying their index, and Links
 * answers with colours, underlines and actions. A press colours the link and runs its action at
 * once, without waiting for the release; the release then resets the whole group. The index alone
 * ties a label to its action, as Links keeps both in lists of the same order.
 */
#include "about/LinkLabel.h"

#include "platform/look/Cursors.h"
#include "platform/look/Layout.h"
#include "platform/look/SystemColors.h"
#include "platform/look/Vstiles.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace kelvora::about {

namespace {

void setUnderline(QLabel* label, bool on) {
    QFont f = label->font();
    // Setting a font makes the label lay itself out again, so an unchanged underline is left
    // alone.
    if (f.underline() != on) {
        f.setUnderline(on);
        label->setFont(f);
    }
}

// Repaints only when the colour really changes: the mouse handlers run on every move.
void setColour(QLabel* label, const QColor& colour) {
    if (label->palette().color(QPalette::WindowText) != colour) {
        platform::setTextColour(label, colour);
    }
}

bool isActivationKey(const QKeyEvent* event) {
    switch (event->key()) {
    // Qt reports the main Return key and the keypad's Enter as different keys.
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        return true;
    default:
        return false;
    }
}

// Screen readers see a link they can press, not plain text.
class LinkAccessible : public QAccessibleWidget {
public:
    explicit LinkAccessible(LinkLabel* link) : QAccessibleWidget(link, QAccessible::Link) {}

    QString text(QAccessible::Text t) const override {
        // The constructor sets the accessible name to the text, so this fallback serves a name
        // cleared later.
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            return static_cast<const LinkLabel*>(widget())->text();
        }
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction()) {
            static_cast<LinkLabel*>(widget())->click();
        }
    }
};

QAccessibleInterface* linkAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String(LinkLabel::staticMetaObject.className())) {
        return new LinkAccessible(static_cast<LinkLabel*>(object));
    }
    // Null lets Qt go on looking for an interface elsewhere.
    return nullptr;
}

// Before the first link is made, so no screen reader has seen one as plain text.
void installLinkAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(linkAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

LinkLabel::LinkLabel(const QString& text, int index, QWidget* parent)
    : QLabel(text, parent), index_(index) {
    installLinkAccessibility();
    setObjectName(QStringLiteral("Mail(%1)").arg(index));
    QFont f = platform::uiFont();
    f.setUnderline(true);
    setFont(f);
    platform::setTextColour(this, Links::restColour());
    setCursor(platform::handCursor());
    // Without tracking, moves arrive only while a button is held and hovering would go unnoticed.
    setMouseTracking(true);
    // Tab alone gives focus, so a mouse press draws no focus frame.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(text);
}

void LinkLabel::click() {
    emit MouseDown(index_);
    emit MouseUp(index_);
}

void LinkLabel::mouseMoveEvent(QMouseEvent*) {
    emit MouseMove(index_);
}

// Any button presses the link; which one is not looked at.
void LinkLabel::mousePressEvent(QMouseEvent*) {
    emit MouseDown(index_);
}

// The second press of a double click has already come as a press: one opening is enough.
void LinkLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
}

void LinkLabel::mouseReleaseEvent(QMouseEvent*) {
    emit MouseUp(index_);
}

void LinkLabel::keyPressEvent(QKeyEvent* event) {
    if (isActivationKey(event)) {
        // A held key repeats, but only its first press opens the link. Repeats are still swallowed
        // here, as passing them to QLabel would let them reach the parent window.
        if (!event->isAutoRepeat()) {
            emit MouseDown(index_);
        }
        return;
    }
    QLabel::keyPressEvent(event);
}

void LinkLabel::keyReleaseEvent(QKeyEvent* event) {
    if (isActivationKey(event)) {
        if (!event->isAutoRepeat()) {
            emit MouseUp(index_);
        }
        return;
    }
    QLabel::keyReleaseEvent(event);
}

// The focus is shown as a dotted frame around the text.
void LinkLabel::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    if (!hasFocus()) {
        return;
    }
    QPainter p(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    // Measured with the label's own alignment so the frame follows the text, not the wider box.
    // Text starting at x = 0 gives a left edge of -1, which the clip brings back to 0.
    option.rect = fontMetrics()
                      .boundingRect(contentsRect(), static_cast<int>(alignment()), text())
                      .adjusted(-1, 0, 1, 0)
                      .intersected(rect());
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
}

QColor Links::pressedColour() {
    return platform::systemColor(platform::SystemColor::Highlight);
}

Links::Links(Style style, QObject* parent) : QObject(parent), style_(style) {
    installLinkAccessibility();
}

LinkLabel* Links::add(QWidget* parent, const QString& text, std::function<void()> action) {
    // count() is read before the append, so the index equals the slot in both lists: with two
    // links present, the third gets 2. The lists must grow together.
    auto* label = new LinkLabel(text, count(), parent);
    labels_.append(label);
    actions_.append(std::move(action));
    connect(label, &LinkLabel::MouseMove, this, &Links::Mail_MouseMove);
    connect(label, &LinkLabel::MouseDown, this, &Links::Mail_MouseDown);
    connect(label, &LinkLabel::MouseUp, this, &Links::Mail_MouseUp);
    return label;
}

void Links::DisLink() {
    for (LinkLabel* label : labels_) {
        setColour(label, restColour());
        if (style_ == Style::AboutWindow) {
            setUnderline(label, false);
        }
    }
}

void Links::Mail_MouseMove(int index) {
    LinkLabel* hovered = Mail(index);
    // Mail() gives null for an index outside the list.
    if (hovered == nullptr) {
        return;
    }
    if (style_ == Style::AboutWindow) {
        // The pointer can pass from one link to another without crossing the window's background,
        // so the link it left is reset here.
        for (LinkLabel* other : labels_) {
            if (other != hovered) {
                setColour(other, restColour());
                setUnderline(other, false);
            }
        }
        setUnderline(hovered, true);
    }
    setColour(hovered, hoverColour());
}

void Links::Mail_MouseDown(int index) {
    if (LinkLabel* pressed = Mail(index)) {
        setColour(pressed, pressedColour());
        // A link may have an empty action; its press then only changes the colour.
        if (const auto& action = actions_.at(index)) {
            action();
        }
    }
}

void Links::Mail_MouseUp(int) {
    // Every link is reset, whichever was released. One still under the pointer stays blue until
    // the next move.
    DisLink();
}

} // namespace kelvora::about
