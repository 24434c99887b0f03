#pragma once

#include "platform/look/SystemColors.h"
#include "platform/Twips.h"
#include "platform/look/Vstiles.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include <QtMath>

#include <algorithm>
#include <cmath>
#include <utility>

namespace kelvora::aids {

// The stopwatch's display Picture1: minutes:seconds:hundredths in large digits over a light
// wash with "мин" and "сек" under their digits. A back buffer holds the last drawn picture;
// painting only copies it, and a new text redraws only the characters from the first one
// that changed.
class StopwatchDisplay : public QWidget {
public:
    explicit StopwatchDisplay(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, QColor(171, 171, 171)); // the application workspace
        setPalette(pal);
        digits_ = platform::uiFont(39.75);
        captions_ = platform::uiFont(6.75);
    }

    // The text the display shows from now on. The picture follows it in the back buffer
    // whenever the buffer is looked at: on the screen, at most about fifty times a second
    // (no screen shows more), or at once through present() and image().
    void draw(const QString& text) {
        wanted_ = text;
        if (!shownAt_.isValid() || shownAt_.elapsed() >= kScreenIntervalMs) {
            present();
        }
    }

    // Brings the buffer up to the text and asks to repaint the part that changed.
    void present() {
        bringUpToDate();
        if (!pending_.isEmpty()) {
            update(pending_);
            pending_ = QRect();
        }
        shownAt_.start();
    }

    // The display's picture for the text last given.
    QImage image() {
        bringUpToDate();
        return buffer_;
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        bringUpToDate();
        QPainter p(this);
        const QRect r = event->rect();
        const qreal dpr = buffer_.devicePixelRatio();
        p.drawImage(r, buffer_,
                    QRectF(r.x() * dpr, r.y() * dpr, r.width() * dpr, r.height() * dpr));
    }

private:
    // The text starts 255 twips from the display's left edge, at its top.
    static qreal textLeft() { return platform::twipsToPx(255); }
    // Room a glyph may take beyond its advance on either side.
    static constexpr int kGlyphMargin = 4;
    static constexpr int kScreenIntervalMs = 15;

    // Where character `index` of the text starts.
    qreal glyphLeft(int index) {
        qreal x = textLeft();
        for (int i = 0; i < index; ++i) {
            x += advance(text_[i]);
        }
        return x;
    }

    qreal advance(QChar c) {
        auto it = advances_.find(c);
        if (it == advances_.end()) {
            it = advances_.insert(c, QFontMetricsF(digits_).horizontalAdvance(c));
        }
        return *it;
    }

    // Each character drawn once per device pixel ratio, then copied: drawing the text
    // through the font engine a hundred times a second would cost far more.
    const QImage& glyph(QChar c, qreal dpr) {
        if (glyphRatio_ != dpr) {
            glyphs_.clear();
            glyphRatio_ = dpr;
        }
        auto it = glyphs_.find(c);
        if (it == glyphs_.end()) {
            const QFontMetricsF m(digits_);
            const QSizeF size(m.horizontalAdvance(c) + 2 * kGlyphMargin, height());
            QImage image(QSize(qCeil(size.width() * dpr), qCeil(size.height() * dpr)),
                         QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(dpr);
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.setRenderHint(QPainter::TextAntialiasing);
            p.setFont(digits_);
            p.setPen(platform::systemColor(platform::SystemColor::BtnText));
            p.drawText(QPointF(kGlyphMargin, m.ascent()), QString(c));
            p.end();
            it = glyphs_.insert(c, image);
        }
        return *it;
    }

    // Draws again only the part from the character before the first one that changed (its
    // right edge may reach into the next), and remembers that part for the screen.
    void bringUpToDate() {
        const qreal dpr = devicePixelRatioF();
        if (buffer_.isNull() || buffer_.devicePixelRatio() != dpr ||
            wanted_.size() != text_.size()) {
            text_.clear(); // everything anew
        }
        int same = 0;
        while (same < wanted_.size() && same < text_.size() && wanted_[same] == text_[same]) {
            ++same;
        }
        if (same == wanted_.size() && same == text_.size()) {
            return;
        }
        text_ = wanted_;
        const int from = std::max(0, same - 1);
        const qreal x = from == 0 ? 0.0 : std::floor(glyphLeft(from));
        const QRect dirty = QRectF(x, 0, width() - x, height()).toAlignedRect();
        render(dpr, dirty, from);
        pending_ |= dirty;
    }

    void render(qreal dpr, const QRect& area, int from) {
        if (background_.isNull() || background_.devicePixelRatio() != dpr) {
            background_ = makeBackground(dpr);
        }
        if (buffer_.isNull() || buffer_.devicePixelRatio() != dpr) {
            buffer_ = background_.copy();
            buffer_.setDevicePixelRatio(dpr);
        }
        QPainter p(&buffer_);
        p.setClipRect(area);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(QPointF(0, 0), background_);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        qreal x = glyphLeft(from);
        for (int i = from; i < text_.size(); ++i) {
            p.drawImage(QPointF(x - kGlyphMargin, 0), glyph(text_[i], dpr));
            x += advance(text_[i]);
        }
    }

    // A light grey-to-white wash with "мин" and "сек" centred under their digits.
    QImage makeBackground(qreal dpr) const {
        QImage pm(QSize(qCeil(width() * dpr), qCeil(height() * dpr)),
                  QImage::Format_ARGB32_Premultiplied);
        pm.setDevicePixelRatio(dpr);
        QPainter p(&pm);
        p.fillRect(QRectF(0, 0, width(), height()), palette().color(QPalette::Window));
        QLinearGradient wash(0, 0, 0, height());
        wash.setColorAt(0, QColor(214, 214, 214));
        wash.setColorAt(1, Qt::white);
        p.fillRect(QRectF(0, 0, width(), height()), wash);

        const QFontMetricsF digits(digits_);
        const qreal pair = digits.horizontalAdvance(QStringLiteral("00"));
        const qreal colon = digits.horizontalAdvance(QStringLiteral(":"));
        const qreal minutesCentre = textLeft() + pair / 2;
        const qreal secondsCentre = textLeft() + pair + colon + pair / 2;

        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(captions_);
        p.setPen(QColor(90, 90, 90));
        const QFontMetricsF small(captions_);
        const qreal baseline = height() - small.descent() - 3;
        for (const auto& [centre, word] : {std::pair{minutesCentre, QStringLiteral("мин")},
                                           std::pair{secondsCentre, QStringLiteral("сек")}}) {
            p.drawText(QPointF(centre - small.horizontalAdvance(word) / 2, baseline), word);
        }
        return pm;
    }

    QString wanted_; // as last given
    QString text_;   // as drawn in the buffer
    QRect pending_;  // drawn in the buffer, not yet asked to be repainted
    QElapsedTimer shownAt_;
    QHash<QChar, QImage> glyphs_;
    QHash<QChar, qreal> advances_;
    qreal glyphRatio_ = 0;
    QFont digits_;
    QFont captions_;
    QImage background_;
    QImage buffer_;
};

} // namespace kelvora::aids
