#include "about/BannerSurface.h"

#include "platform/Twips.h"

#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kelvora::about {

namespace {

// Device pixels of a twip coordinate. Every edge is rounded the same way, so bands that
// meet in twips meet in device pixels too, at any ratio.
int device(double twips, qreal dpr) {
    return static_cast<int>(std::lround(platform::twipsToPx(twips) * dpr));
}

// Copies the device-pixel rectangle `r` of `from` onto the same place of `to`, clipped to
// both. Returns the rows that changed, within the part copied (empty when the copy changed
// nothing, as over the white space of the logo, where both pictures agree).
QRect copyRect(const QImage& from, QImage& to, QRect r) {
    r = r.intersected(from.rect()).intersected(to.rect());
    if (r.isEmpty()) {
        return {};
    }
    const auto bytes = static_cast<size_t>(r.width()) * 4;
    uchar* const targetBits = to.bits(); // detached once, not at every row
    const qsizetype targetStride = to.bytesPerLine();
    int first = -1;
    int last = -1;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const uchar* source = from.constScanLine(y) + r.left() * 4;
        uchar* target = targetBits + y * targetStride + r.left() * 4;
        if (std::memcmp(target, source, bytes) != 0) {
            std::memcpy(target, source, bytes);
            first = first < 0 ? y : first;
            last = y;
        }
    }
    return first < 0 ? QRect() : QRect(r.left(), first, r.width(), last - first + 1);
}

} // namespace

BannerSurface::BannerSurface(BannerPicture design, QWidget* parent)
    : QWidget(parent), design_(std::move(design)), timer_(new QTimer(this)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    timer_->setObjectName(QStringLiteral("Timer1"));
    timer_->setInterval(kTickMs);
    connect(timer_, &QTimer::timeout, this, &BannerSurface::Timer1_Timer);
    timer_->start();
}

void BannerSurface::setSources(const BannerPicture* lit, const BannerPicture* plain) {
    lit_ = lit;
    plain_ = plain;
}

void BannerSurface::Timer1_Timer() {
    // 1. Light the band.
    if (lit_ != nullptr) {
        PaintPicture(*lit_, QRectF(offset_, 0, kSweepStep, lit_->twipsSize().height()));
    }
    // 2. Restore the band behind it, from the second band on.
    if (offset_ >= kSweepStep && plain_ != nullptr) {
        PaintPicture(*plain_,
                     QRectF(offset_ - kSweepStep, 0, kSweepStep, plain_->twipsSize().height()));
    }
    // 3. Advance.
    offset_ = offset_ + kSweepStep;
    // 4. Start again once past the right edge; without a lit picture there is no edge.
    if (lit_ == nullptr || lit_->isNull()) {
        offset_ = 0.0f;
    } else if (offset_ > static_cast<float>(lit_->twipsSize().width())) {
        offset_ = 0.0f;
    }
}

bool BannerSurface::PaintPicture(const BannerPicture& source, const QRectF& twips) {
    if (source.isNull()) {
        return false;
    }
    ensureBuffer();
    const qreal dpr = buffer_.devicePixelRatio();
    const QImage from = source.at(dpr);
    const QRect r(QPoint(device(twips.left(), dpr), device(twips.top(), dpr)),
                  QPoint(device(twips.left() + twips.width(), dpr) - 1,
                         device(twips.top() + twips.height(), dpr) - 1));
    const QRect copied = copyRect(from, buffer_, r);
    if (copied.isEmpty()) {
        return false; // nothing changed, nothing to repaint
    }
    // The repaint in logical pixels: the smallest whole-pixel rectangle around the copy.
    update(QRect(QPoint(static_cast<int>(std::floor(copied.left() / dpr)),
                        static_cast<int>(std::floor(copied.top() / dpr))),
                 QPoint(static_cast<int>(std::ceil((copied.right() + 1) / dpr)) - 1,
                        static_cast<int>(std::ceil((copied.bottom() + 1) / dpr)) - 1)));
    return true;
}

const QImage& BannerSurface::backBuffer() {
    ensureBuffer();
    return buffer_;
}

// The buffer matches the surface's size and device pixel ratio. Made afresh (when the
// surface is first shown, resized or moved to a screen of another ratio, each of which
// repaints the whole surface anyway) it holds the design picture on white, and the band lit
// last is lit again.
void BannerSurface::ensureBuffer() {
    const qreal dpr = devicePixelRatioF();
    const QSize size(platform::coveringPixels(width(), dpr),
                     platform::coveringPixels(height(), dpr));
    if (!buffer_.isNull() && buffer_.size() == size && buffer_.devicePixelRatio() == dpr) {
        return;
    }
    buffer_ = QImage(size.isEmpty() ? QSize(1, 1) : size, QImage::Format_RGB32);
    buffer_.setDevicePixelRatio(dpr);
    buffer_.fill(Qt::white);
    if (!design_.isNull()) {
        copyRect(design_.at(dpr), buffer_, buffer_.rect());
    }
    if (offset_ >= kSweepStep && lit_ != nullptr && !lit_->isNull()) {
        copyRect(lit_->at(dpr), buffer_,
                 QRect(QPoint(device(offset_ - kSweepStep, dpr), 0),
                       QPoint(device(offset_, dpr) - 1, buffer_.height() - 1)));
    }
}

void BannerSurface::paintEvent(QPaintEvent* event) {
    ensureBuffer();
    QPainter p(this);
    const qreal dpr = buffer_.devicePixelRatio();
    for (const QRect& r : event->region()) {
        p.drawImage(QRectF(r), buffer_,
                    QRectF(r.x() * dpr, r.y() * dpr, r.width() * dpr, r.height() * dpr));
    }
}

void BannerSurface::mouseMoveEvent(QMouseEvent*) {
    emit MouseMove();
}

bool BannerSurface::canBeSeen() const {
    const QWindow* handle = window()->windowHandle();
    return shown_ && handle != nullptr && handle->isExposed();
}

void BannerSurface::seenChanged(bool seen) {
    if (!seen && timer_->isActive()) {
        timer_->stop();
        asleep_ = true;
    } else if (seen && asleep_) {
        asleep_ = false;
        timer_->start();
    }
}

// A minimized window hides its widgets (spontaneous hide events) and shows them again when
// restored; exposure is followed on the window itself.
void BannerSurface::showEvent(QShowEvent*) {
    shown_ = true;
    watchWindow();
    seenChanged(canBeSeen());
}

void BannerSurface::hideEvent(QHideEvent*) {
    shown_ = false;
    seenChanged(false);
}

bool BannerSurface::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watched_ && event->type() == QEvent::Expose) {
        seenChanged(canBeSeen());
    }
    return false;
}

void BannerSurface::watchWindow() {
    QWindow* handle = window()->windowHandle();
    if (handle == watched_) {
        return;
    }
    if (watched_ != nullptr) {
        watched_->removeEventFilter(this);
    }
    watched_ = handle;
    if (handle != nullptr) {
        handle->installEventFilter(this);
    }
}

} // namespace kelvora::about
