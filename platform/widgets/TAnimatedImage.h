#pragma once
// TAnimatedImage: the busy indicator. Plays a strip of frames, one every
// interval, while Active; shows frame 0 while inactive. The frames are drawn
// at run time (a ring of dots whose bright spot turns once per strip).
#include <QTimer>
#include <QWidget>

class TAnimatedImage : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool Active READ Active WRITE setActive)
public:
    static constexpr int kFrameCount = 160;
    static constexpr int kIntervalMs = 50;

    explicit TAnimatedImage(QWidget* parent = nullptr);

    bool Active() const { return active_; }
    // True starts the animation from the frame shown; false stops it at frame 0.
    void setActive(bool active);
    int frameIndex() const { return frame_; }
    // Draws frame index (0 .. kFrameCount-1) at size.
    static QPixmap drawFrame(int index, QSize size);

    QSize sizeHint() const override { return {48, 46}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void nextFrame();

    QTimer timer_;
    bool active_ = false;
    int frame_ = 0;
};
