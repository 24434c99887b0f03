#include "platform/ScreenPatch.h"

#include <QBackingStore>
#include <QEvent>
#include <QGraphicsEffect>
#include <QGuiApplication>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <cstring>
#include <unordered_map>

namespace kelvora::platform {

namespace {

quint64 directPuts = 0;

// The window's backing-store image as it was while the widget was last painted into it.
//
// Qt promises the backing store's paint device only between beginPaint() and endPaint(). On
// X11 the image behind it is the one the server reads from at every flush (Qt flushes from
// it outside painting too, after an expose), and it lives until the store is resized; but
// at a device pixel ratio other than 1 the device handed out is a wrapper around that image
// made afresh in beginPaint(), which after a resize still points at the old image until
// the next paint. So the image is taken only as seen during one of the widget's own paints
// into the backing store, and only while nothing since can have replaced it: no resize, hide
// or new native window of the top-level since, and the same device, pixels, size and ratio.
class StoreWatch : public QObject {
public:
    explicit StoreWatch(QWidget* widget) : QObject(widget), widget_(widget) {}
    ~StoreWatch() override;
    StoreWatch(const StoreWatch&) = delete;
    StoreWatch& operator=(const StoreWatch&) = delete;

    // The image to write into, or null when it is not known to be the current one.
    QImage* image() const {
        QWidget* window = widget_->window();
        if (!fresh_ || window != window_ || window->backingStore() != store_) {
            return nullptr;
        }
        QPaintDevice* device = store_->paintDevice();
        if (device != device_ || device->paintingActive()) {
            return nullptr; // replaced, or Qt is painting into it right now
        }
        auto* image = static_cast<QImage*>(device);
        if (image->constBits() != bits_ || image->size() != size_ ||
            image->devicePixelRatio() != ratio_) {
            return nullptr;
        }
        return image;
    }

    // The painter of a paint event of the widget: it paints into the backing store's image
    // while the window is repainted, into another device while the widget is grabbed or
    // rendered elsewhere (which says nothing about the store).
    void notePaint(QPainter& painter) {
        QWidget* window = widget_->window();
        if (window != window_) {
            fresh_ = false;
            if (window_ != nullptr) {
                window_->removeEventFilter(this);
            }
            window_ = window;
            window_->installEventFilter(this);
        }
        QBackingStore* store = window->backingStore();
        QPaintDevice* target =
            painter.paintEngine() != nullptr ? painter.paintEngine()->paintDevice() : nullptr;
        if (store == nullptr || target == nullptr || target != store->paintDevice()) {
            return;
        }
        auto* image = dynamic_cast<QImage*>(target);
        if (image == nullptr) {
            return;
        }
        store_ = store;
        device_ = target;
        bits_ = image->constBits();
        size_ = image->size();
        ratio_ = image->devicePixelRatio();
        fresh_ = true;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_) {
            switch (event->type()) {
            case QEvent::Resize:
            case QEvent::Hide:
            case QEvent::WinIdChange:
            case QEvent::ScreenChangeInternal:
                fresh_ = false;
                break;
            default:
                break;
            }
        }
        return false;
    }

private:
    QWidget* widget_;
    QPointer<QWidget> window_;
    QBackingStore* store_ = nullptr;
    QPaintDevice* device_ = nullptr;
    const uchar* bits_ = nullptr;
    QSize size_;
    qreal ratio_ = 0;
    bool fresh_ = false;
};

std::unordered_map<const QWidget*, StoreWatch*> watches;

StoreWatch::~StoreWatch() {
    watches.erase(widget_);
}

StoreWatch* watchOf(QWidget* widget) {
    const auto it = watches.find(widget);
    return it == watches.end() ? nullptr : it->second;
}

bool opaqueFormat(QImage::Format format) {
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied;
}

QRect scaled(const QRect& r, int ratio) {
    return {r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio};
}

QRect inWindow(const QWidget* widget, const QWidget* window) {
    return {widget->mapTo(window, QPoint()), widget->size()};
}

// What of `region` (the window's coordinates, inside the widget) no other widget covers:
// what lies inside every parent, outside the widget's children and outside every widget
// stacked above it or above one of its parents, whether that one is opaque or not. False
// when a widget on the way draws outside or only inside parts of its rectangle (a mask, a
// graphics effect).
bool uncovered(QWidget* widget, QWidget* window, QRegion& region) {
    const QRect bounds = region.boundingRect();
    const auto cut = [&](const QWidget* other) {
        const QRect r = inWindow(other, window);
        if (r.intersects(bounds)) {
            region -= r;
        }
    };
    for (QObject* object : widget->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (child != nullptr && !child->isWindow() && child->isVisible()) {
            cut(child);
        }
    }
    for (QWidget* w = widget; w != window; w = w->parentWidget()) {
        if (w->graphicsEffect() != nullptr || !w->mask().isEmpty() || w->internalWinId() != 0) {
            return false;
        }
        QWidget* parent = w->parentWidget();
        region &= inWindow(parent, window);
        const QObjectList& siblings = parent->children();
        for (qsizetype i = siblings.indexOf(w) + 1; i < siblings.size(); ++i) {
            auto* above = qobject_cast<QWidget*>(siblings[i]);
            if (above == nullptr || above->isWindow() || !above->isVisible()) {
                continue;
            }
            if (above->graphicsEffect() != nullptr) {
                return false;
            }
            cut(above);
        }
    }
    return window->graphicsEffect() == nullptr && window->mask().isEmpty();
}

// Copies what it can of `area` (widget coordinates) straight to the screen; returns that
// part, in widget coordinates.
QRegion putDirectly(QWidget* widget, const QImage& picture, const QRegion& area) {
    // Only X11 is known to keep the backing store in an image of the window's native pixels
    // that the server reads at every flush.
    static const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
    if (!x11 || !widget->isVisible() || !widget->updatesEnabled()) {
        return {};
    }
    QWidget* window = widget->window();
    QWindow* handle = window->windowHandle();
    if (handle == nullptr || !handle->isExposed() ||
        handle->surfaceType() != QSurface::RasterSurface || handle->format().hasAlpha() ||
        window->testAttribute(Qt::WA_TranslucentBackground) ||
        window->testAttribute(Qt::WA_DontShowOnScreen) || window->backingStore() == nullptr ||
        window->backingStore()->size() != window->size()) {
        return {};
    }
    const StoreWatch* watch = watchOf(widget);
    QImage* image = watch != nullptr ? watch->image() : nullptr;
    if (image == nullptr) {
        return {}; // the next plain repaint shows the image again
    }
    // Whole device pixels per logical pixel, alike in the store, the picture and the window,
    // so that a logical rectangle is the same device pixels everywhere.
    const qreal ratio = image->devicePixelRatio();
    const int whole = static_cast<int>(ratio);
    if (whole < 1 || whole != ratio || picture.devicePixelRatio() != ratio ||
        handle->devicePixelRatio() != ratio || image->size() != window->size() * whole ||
        !opaqueFormat(image->format()) || !opaqueFormat(picture.format()) ||
        !picture.rect().contains(scaled(area.boundingRect(), whole))) {
        return {};
    }
    const QPoint offset = widget->mapTo(window, QPoint());
    QRegion region = area.translated(offset);
    if (!uncovered(widget, window, region) || region.isEmpty()) {
        return {};
    }
    // The copy is what the widget's paint event would draw only where the picture is opaque.
    if (picture.format() == QImage::Format_ARGB32_Premultiplied) {
        for (const QRect& r : region) {
            const QRect from = scaled(r.translated(-offset), whole);
            for (int y = from.top(); y <= from.bottom(); ++y) {
                const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
                for (int x = from.left(); x <= from.right(); ++x) {
                    if (qAlpha(line[x]) != 255) {
                        return {};
                    }
                }
            }
        }
    }
    // The server may still be reading an earlier flush of these pixels (a plain repaint
    // waits for it with a round trip first). It then shows some of the new pixels a moment
    // early, never stale ones for good: every pixel written here is flushed again just
    // below, and the server carries out the flushes in order. Qt's own repaints still wait
    // for the server where a flush from here may be pending, as they wait for their own.
    // Written through constBits(), which never detaches the image from the store's memory.
    auto* bits = const_cast<uchar*>(image->constBits());
    const qsizetype stride = image->bytesPerLine();
    for (const QRect& r : region) {
        const QRect to = scaled(r, whole);
        const QRect from = scaled(r.translated(-offset), whole);
        const auto bytes = static_cast<size_t>(to.width()) * 4;
        for (int row = 0; row < to.height(); ++row) {
            std::memcpy(bits + (to.top() + row) * stride + to.left() * 4,
                        picture.constScanLine(from.top() + row) + from.left() * 4, bytes);
        }
    }
    window->backingStore()->flush(region, handle);
    ++directPuts;
    return region.translated(-offset);
}

} // namespace

void ScreenPatch::show(QWidget* widget, const QImage& picture, const QRegion& area) {
    const QRegion changed = area & widget->rect();
    if (changed.isEmpty()) {
        return;
    }
    const QRegion rest = changed - putDirectly(widget, picture, changed);
    if (!rest.isEmpty()) {
        widget->update(rest);
    }
}

void ScreenPatch::notePaint(QWidget* widget, QPainter& painter) {
    StoreWatch* watch = watchOf(widget);
    if (watch == nullptr) {
        watch = watches.emplace(widget, new StoreWatch(widget)).first->second;
    }
    watch->notePaint(painter);
}

quint64 ScreenPatch::directCount() {
    return directPuts;
}

} // namespace kelvora::platform
