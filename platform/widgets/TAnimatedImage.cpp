#include "platform/widgets/TAnimatedImage.h"

#include <QPainter>
#include <QtMath>

TAnimatedImage::TAnimatedImage(QWidget* parent) : QWidget(parent)
{
    setFixedSize(48, 46);
    timer_.setInterval(kIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &TAnimatedImage::nextFrame);
}

void TAnimatedImage::setActive(bool active)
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

void TAnimatedImage::nextFrame()
{
    frame_ = (frame_ + 1) % kFrameCount;
    update();
}

QPixmap TAnimatedImage::drawFrame(int index, QSize size)
{
    QPixmap pixmap(size);
    pixmap.fill(Qt::black);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QPointF centre(size.width() / 2.0, size.height() / 2.0);
    const double radius = std::min(size.width(), size.height()) / 2.0 - 6;
    constexpr int dots = 16;
    // The bright spot turns once around the ring over the whole strip; the
    // dots behind it fade, so frame 0 is a still, recognisable picture.
    const double head = double(index) / kFrameCount * dots;
    for (int i = 0; i < dots; ++i) {
        const double angle = 2 * M_PI * i / dots - M_PI / 2;
        double behind = head - i;
        while (behind < 0)
            behind += dots;
        const int level = 60 + int(195 * std::max(0.0, 1.0 - behind / 8.0));
        p.setBrush(QColor(level, level, 0));
        const QPointF at = centre + QPointF(std::cos(angle), std::sin(angle)) * radius;
        p.drawEllipse(at, 3.0, 3.0);
    }
    return pixmap;
}

void TAnimatedImage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawPixmap(0, 0, drawFrame(frame_, size()));
}
