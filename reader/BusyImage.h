#pragma once
// The reader's busy animation (ActiveImage): a strip of 160 frames of 32 x 32
// pixels drawn at run time. Switched on, it shows the next frame every 25 ms,
// going round from the last frame to frame 1 (frame 0 is the still picture);
// switched off, it shows frame 0. Setting the state it already has changes
// nothing.
#include <QPixmap>
#include <QTimer>
#include <QWidget>

class TBusyImage : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool Active READ Active WRITE setActive)
public:
    static constexpr int kFrameCount = 160;
    static constexpr int kFrameSize = 32;
    static constexpr int kIntervalMs = 25;

    explicit TBusyImage(QWidget* parent = nullptr);

    bool Active() const { return active_; }
    void setActive(bool active);
    int frameIndex() const { return frame_; }
    int interval() const { return timer_.interval(); }
    // The whole strip, kFrameCount frames side by side.
    const QPixmap& strip() const { return strip_; }
    // One tick of the timer: the next frame, after the last one frame 1.
    void advance();

protected:
    void paintEvent(QPaintEvent* event) override;

private:

    QPixmap strip_;
    QTimer timer_;
    bool active_ = false;
    int frame_ = 0;
};
