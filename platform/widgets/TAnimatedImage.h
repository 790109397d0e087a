#pragma once
// TAnimatedImage: the busy indicator of both programs. It shows a loop of
// kFrameCount frames drawn at run time (a ring of dots whose bright spot turns
// once per loop), each drawn the first time it is shown and kept: a program
// starting with an indicator pays for the still frame only. Active, it shows
// the next frame every interval, going round from the last frame to frame 0 (or,
// when frame 0 is skipped, to frame 1: frame 0 is then the still picture
// only); inactive, it shows frame 0. Setting the state it already has changes
// nothing. The frame is drawn centred in the widget, never stretched.
//
// Where the frames are drawn is the owner's choice (Surface). With
// Surface::OwnWindow they go into a small window of their own, the size of a
// frame, embedded in the widget, rather than into the widget itself. A window
// that holds a web view is composed through OpenGL as a whole whenever any
// part of it changes: a frame every 25 ms drawn into that window would have it
// composed 40 times a second, which with a software renderer takes more than
// a core away from the pages being loaded. The embedded window is flushed on
// its own, and the widget itself is never repainted for a frame. On Wayland
// the frames are drawn into the widget (see the constructor).
//
// An embedded window must exist before its top-level window first shows a
// web view: when a window already on screen switches to OpenGL composition,
// Qt makes its native window anew and a container made before that is left
// pointing at a window that is gone (a crash at the next layout). A window
// that shows a web view only later (the workbench's preview tab) therefore
// draws its indicator with Surface::Widget, as an ordinary widget.
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <vector>

class QBackingStore;
class QWindow;

class TAnimatedImage : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool Active READ Active WRITE setActive)
public:
    static constexpr int kFrameCount = 160;

    enum class Surface { OwnWindow, Widget };

    // The defaults are the workbench's indicator: a frame every 50 ms, 48 x 46
    // frames filling a widget of that fixed size, frame 0 part of the loop,
    // drawn into the widget.
    explicit TAnimatedImage(QWidget* parent = nullptr, int intervalMs = 50, QSize frameSize = QSize(48, 46),
                            QSize widgetSize = QSize(48, 46), bool skipFrameZero = false,
                            Surface surface = Surface::Widget);
    ~TAnimatedImage() override;

    bool Active() const { return active_; }
    // True starts the animation from the frame shown; false stops it at frame 0.
    void setActive(bool active);
    int frameIndex() const { return frame_; }
    // The timer that drives advance while active.
    const QTimer& timer() const { return timer_; }
    QSize frameSize() const { return frameSize_; }
    // The embedded window the frames are drawn into; none with
    // Surface::Widget and on Wayland.
    const QWindow* frameWindow() const { return surface_; }
    // Frame index (0 .. kFrameCount-1) at the indicator's frame size, drawn
    // on first use.
    const QPixmap& frame(int index);
    // One tick of the timer: the next frame.
    void advance();
    // Draws frame index (0 .. kFrameCount-1) at size.
    static QPixmap drawFrame(int index, QSize size);
    // A window's busy panel: makes panel black (its background filled) and
    // puts a new indicator in the middle of it, within margins, made with
    // the constructor's arguments (and its defaults). The panel keeps its own
    // kind, name and size.
    static TAnimatedImage* inBlackPanel(QWidget* panel, QMargins margins, int intervalMs = 50,
                                        QSize frameSize = QSize(48, 46), QSize widgetSize = QSize(48, 46),
                                        bool skipFrameZero = false, Surface surface = Surface::Widget);

    QSize sizeHint() const override { return minimumSize(); }

protected:
    // Draws the frame when the embedded window is exposed.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Draws the frame where there is no embedded window.
    void paintEvent(QPaintEvent* event) override;

private:
    // Draws the frame shown into the embedded window when it is on screen,
    // or has the widget repainted where there is none.
    void paintFrame();

    // The embedded window belongs to its container, a child of this widget;
    // its backing store goes first.
    QWindow* surface_ = nullptr;
    std::unique_ptr<QBackingStore> store_;
    QSize frameSize_;
    std::vector<QPixmap> frames_; // null until drawn
    QTimer timer_;
    bool skipFrameZero_;
    bool active_ = false;
    int frame_ = 0;
};

// Runs an indicator for as long as the guard lives: on when it is made, off
// when it goes out of scope, also when an exception ends the command early.
class ActiveScope {
public:
    explicit ActiveScope(TAnimatedImage* image) : image_(image) { image_->setActive(true); }
    ~ActiveScope() { image_->setActive(false); }
    ActiveScope(const ActiveScope&) = delete;
    ActiveScope& operator=(const ActiveScope&) = delete;

private:
    TAnimatedImage* image_;
};
