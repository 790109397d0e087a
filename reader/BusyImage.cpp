/*
 * Draws a horizontal strip of kFrameCount square frames once, at construction. While the widget is
 * active, a QTimer steps through the strip, and paintEvent copies out only the current frame's
 * square. setActive starts or stops the timer, advance moves to the next frame, and frame 0 is
 * shown whenever the animation is off.
 */
#include "reader/BusyImage.h"

#include <QPainter>
#include <cmath>

namespace {
// A ring of twelve dots whose bright spot turns once over the strip.
QPixmap drawStrip()
{
    const int n = TBusyImage::kFrameCount, s = TBusyImage::kFrameSize;
    QPixmap strip(n * s, s);
    strip.fill(Qt::black);
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    constexpr int dots = 12;
    for (int f = 0; f < n; ++f) {
        // head runs from 0 to just under 12 across the strip. Frame 40 gives 40 / 160 * 12 = 3, so
        // dot 3 is at 255. Dot 0, three behind, is at 50 + int(205 * 0.5) = 152. Dot 4, which
        // wraps to eleven behind, stays at the floor of 50.
        const double head = double(f) / n * dots;
        for (int i = 0; i < dots; ++i) {
            // Subtracting a quarter turn puts dot 0 at the top of the ring.
            const double angle = 2 * M_PI * i / dots - M_PI / 2;
            double behind = head - i;
            while (behind < 0)
                behind += dots;
            const int level = 50 + int(205 * std::max(0.0, 1.0 - behind / 6.0));
            p.setBrush(QColor(level, level, level));
            p.drawEllipse(QPointF(f * s + s / 2.0 + std::cos(angle) * 11, s / 2.0 + std::sin(angle) * 11), 2.5, 2.5);
        }
    }
    return strip;
}
} // namespace

TBusyImage::TBusyImage(QWidget* parent) : QWidget(parent), strip_(drawStrip())
{
    timer_.setInterval(kIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &TBusyImage::advance);
}

void TBusyImage::setActive(bool active)
{
    if (active == active_)
        return;
    active_ = active;
    if (active) {
        timer_.start();
    } else {
        timer_.stop();
        frame_ = 0;
        update();
    }
}

void TBusyImage::advance()
{
    frame_ = frame_ + 1 < kFrameCount ? frame_ + 1 : 1;
    update();
}

void TBusyImage::paintEvent(QPaintEvent*)
{
    // Centred, neither stretched nor sized to the frame.
    QPainter p(this);
    const int s = kFrameSize;
    p.drawPixmap((width() - s) / 2, (height() - s) / 2, strip_, frame_ * s, 0, s, s);
}
