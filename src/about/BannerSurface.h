#pragma once

#include "about/BannerPicture.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

class QTimer;
class QWindow;

namespace kelvora::about {

// A window header's banner: a white surface with the logo at its top-left corner, across
// which a lit band sweeps from left to right, one 60-twip (4-pixel) step every 100 ms.
//
// The surface keeps what is painted on it in a back buffer of its own, so a repaint of the
// window only copies the buffer. Each tick changes at most two narrow bands of the buffer
// and asks to repaint just those.
//
// The sweep sleeps while nobody can see it: while the surface is hidden, its window
// minimized or not exposed on the screen, the timer is stopped, so the surface wakes the
// processor not at all; once it can be seen again the timer runs on and the sweep goes on
// from the band where it stopped.
class BannerSurface : public QWidget {
    Q_OBJECT
public:
    // The band width and the advance per tick, in twips.
    static constexpr float kSweepStep = 60.0f;
    static constexpr int kTickMs = 100;

    // `design` is the picture the surface shows when it is made (its design picture). The
    // timer runs from the start.
    explicit BannerSurface(BannerPicture design, QWidget* parent = nullptr);

    const BannerPicture& designPicture() const { return design_; }

    // The image holders a tick copies from: the band is lit from `lit` and restored from
    // `plain`. Either may be empty (or null): that step is then skipped. The holders must
    // outlive the surface.
    void setSources(const BannerPicture* lit, const BannerPicture* plain);

    QTimer* Timer1() const { return timer_; }

    // Whether the surface can be seen now: shown (its window shown and not minimized) and
    // its window exposed on the screen.
    bool canBeSeen() const;

    // Handler of a change in whether the surface can be seen, called by the surface itself
    // on each one: unseen, a running timer stops; seen again, the timer it stopped runs on.
    // A timer stopped from outside stays stopped.
    void seenChanged(bool seen);

    // True while the timer is stopped because nobody can see the surface.
    bool asleep() const { return asleep_; }

    // The left edge of the next band to light, in twips.
    float sweepOffset() const { return offset_; }

    // One tick: light the band at the offset, restore the band behind it (from the second
    // band on), advance by a step, and start again at the left edge once past the right
    // edge of the lit picture.
    void Timer1_Timer();

    // Copies a rectangle (twips) of a picture 1:1 onto the same rectangle of the buffer and
    // puts the rows it changed on the screen. Whatever lies outside the picture or the surface
    // is left as it is. False when nothing changed.
    bool PaintPicture(const BannerPicture& source, const QRectF& twips);

    // The buffer as it is shown, in device pixels.
    const QImage& backBuffer();

signals:
    // The mouse moved over the surface (with or without a button down).
    void MouseMove();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ensureBuffer();
    void watchWindow();

    BannerPicture design_;
    const BannerPicture* lit_ = nullptr;
    const BannerPicture* plain_ = nullptr;
    QTimer* timer_ = nullptr;
    float offset_ = 0.0f;
    QImage buffer_;
    bool shown_ = false;        // between a show event and a hide event of the surface
    bool asleep_ = false;       // the timer stopped because nobody can see the surface
    QPointer<QWindow> watched_; // the window whose exposure is followed
};

} // namespace kelvora::about
