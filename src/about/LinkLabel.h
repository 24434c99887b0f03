#pragma once

#include <QColor>
#include <QLabel>
#include <QObject>
#include <QVector>

#include <functional>

namespace kelvora::about {

// A text label that looks and acts like a link in a web page: blue and underlined, with the
// pointing hand over it. It reports the mouse to its window's Links with its index; what
// the link looks like from moment to moment is the Links' business. It can also be reached
// with Tab, where Enter or Space act as a mouse press and their release as the mouse
// release.
class LinkLabel : public QLabel {
    Q_OBJECT
public:
    LinkLabel(const QString& text, int index, QWidget* parent = nullptr);

    int index() const { return index_; }

    // A press and a release, as an assistive tool asks for.
    void click();

signals:
    void MouseMove(int index);
    void MouseDown(int index);
    void MouseUp(int index);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int index_;
};

// The link labels of one window, `Mail(0)`, `Mail(1)`, …: their three looks (blue at rest,
// red under the mouse, the selection colour while pressed) and what a press does. The two
// windows treat the underline differently: the main window's link is always underlined,
// while on the About window only the link under the mouse is (all are as the window opens).
class Links : public QObject {
    Q_OBJECT
public:
    enum class Style { MainWindow, AboutWindow };

    static QColor restColour() { return QColor(0, 0, 255); }
    static QColor hoverColour() { return QColor(255, 0, 0); }
    static QColor pressedColour(); // the system highlight colour

    explicit Links(Style style, QObject* parent = nullptr);

    // Makes the next link, Mail(count()), with its text at rest and its action on a press.
    LinkLabel* add(QWidget* parent, const QString& text, std::function<void()> action);

    LinkLabel* Mail(int index) const { return labels_.value(index); }
    int count() const { return static_cast<int>(labels_.size()); }

    // Returns the links to their rest look.
    void DisLink();

    // The links' mouse handlers.
    void Mail_MouseMove(int index);
    void Mail_MouseDown(int index);
    void Mail_MouseUp(int index);

private:
    Style style_;
    QVector<LinkLabel*> labels_;
    QVector<std::function<void()>> actions_;
};

} // namespace kelvora::about
