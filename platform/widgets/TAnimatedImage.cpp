#include "platform/widgets/TAnimatedImage.h"

#include <QBackingStore>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QWindow>
#include <QtMath>
#include <algorithm>

TAnimatedImage::TAnimatedImage(QWidget* parent, int intervalMs, QSize frameSize, QSize widgetSize, bool skipFrameZero,
                               Surface surface)
    : QWidget(parent), frameSize_(frameSize), frames_(kFrameCount), skipFrameZero_(skipFrameZero)
{
    setFixedSize(widgetSize);
    timer_.setInterval(intervalMs);
    connect(&timer_, &QTimer::timeout, this, &TAnimatedImage::advance);
    if (surface == Surface::Widget)
        return;
    // Qt's Wayland plugins (6.4: "wayland", "wayland-egl", ...) never count
    // a window embedded this way as exposed, so it would never show a frame:
    // there the frames are drawn into the widget itself.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return;
    surface_ = new QWindow;
    store_.reset(new QBackingStore(surface_));
    // Only a picture: the keyboard and the mouse stay with the window around it.
    surface_->setFlags(Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput);
    surface_->installEventFilter(this);
    // The window is the size of a frame, centred in the widget, which shows
    // the panel's background around it.
    QWidget* container = QWidget::createWindowContainer(surface_, this);
    container->setGeometry(
        QRect(QPoint((widgetSize.width() - frameSize.width()) / 2, (widgetSize.height() - frameSize.height()) / 2),
              frameSize));
    // A container clears the keyboard focus of the window around it whenever
    // its window becomes the focus window, which some platforms make every
    // window they show (the offscreen one does). The picture never wants the
    // focus, so the focus stays where the user put it.
    QObject::disconnect(qApp, SIGNAL(focusWindowChanged(QWindow*)), container, nullptr);
}

TAnimatedImage::~TAnimatedImage() = default;

TAnimatedImage* TAnimatedImage::inBlackPanel(QWidget* panel, QMargins margins, int intervalMs, QSize frameSize,
                                             QSize widgetSize, bool skipFrameZero, Surface surface)
{
    panel->setAutoFillBackground(true);
    QPalette black = panel->palette();
    black.setColor(QPalette::Window, Qt::black);
    panel->setPalette(black);
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(margins);
    auto* image = new TAnimatedImage(panel, intervalMs, frameSize, widgetSize, skipFrameZero, surface);
    layout->addWidget(image, 0, Qt::AlignCenter);
    return image;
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
        paintFrame();
    }
}

void TAnimatedImage::advance()
{
    const int first = skipFrameZero_ ? 1 : 0;
    frame_ = frame_ + 1 < kFrameCount ? frame_ + 1 : first;
    paintFrame();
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
    // Dots as large as the ring leaves room for, up to 3 pixels.
    const double dot = std::min(3.0, radius * M_PI / dots * 0.9);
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
        p.drawEllipse(at, dot, dot);
    }
    return pixmap;
}

const QPixmap& TAnimatedImage::frame(int index)
{
    QPixmap& f = frames_[static_cast<std::size_t>(index)];
    if (f.isNull())
        f = drawFrame(index, frameSize_);
    return f;
}

bool TAnimatedImage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Expose)
        paintFrame();
    return QWidget::eventFilter(watched, event);
}

void TAnimatedImage::paintFrame()
{
    if (!surface_) {
        update();
        return;
    }
    if (!surface_->isExposed())
        return;
    const QRect all(QPoint(), frameSize_);
    // Sized at the first frame, once the window is on screen under its
    // parent: sizing it earlier would make it a native window of its own.
    if (store_->size() != frameSize_)
        store_->resize(frameSize_);
    store_->beginPaint(all);
    QPainter(store_->paintDevice()).drawPixmap(0, 0, frame(frame_));
    store_->endPaint();
    store_->flush(all);
}

void TAnimatedImage::paintEvent(QPaintEvent*)
{
    if (surface_)
        return;
    // Centred, neither stretched nor sized to the frame.
    QPainter p(this);
    p.drawPixmap((width() - frameSize_.width()) / 2, (height() - frameSize_.height()) / 2, frame(frame_));
}
