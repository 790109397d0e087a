#include "platform/widgets/TAnimatedImage.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

TEST(TAnimatedImage, InactiveShowsFrameZero)
{
    TAnimatedImage image;
    EXPECT_FALSE(image.Active());
    EXPECT_FALSE(image.timer().isActive());
    EXPECT_EQ(image.frameIndex(), 0);
    EXPECT_EQ(image.size(), QSize(48, 46));
    EXPECT_EQ(image.timer().interval(), 50);
    EXPECT_EQ(image.frame(0).size(), QSize(48, 46));
}

// The loop as each program uses it: the workbench's goes round through frame
// 0, the reader's passes over it.
struct LoopCase {
    const char* label;
    bool skipFrameZero;
    int afterLast;
};

class AnimationLoop : public testing::TestWithParam<LoopCase> {};

TEST_P(AnimationLoop, PlaysWhileActiveAndStopsAtFrameZero)
{
    TAnimatedImage image(nullptr, 25, QSize(32, 32), QSize(48, 37), GetParam().skipFrameZero);
    EXPECT_EQ(image.size(), QSize(48, 37));
    EXPECT_EQ(image.timer().interval(), 25);
    EXPECT_EQ(image.frame(TAnimatedImage::kFrameCount - 1).size(), QSize(32, 32));

    image.setActive(true);
    EXPECT_TRUE(image.timer().isActive());
    image.advance();
    image.advance();
    image.setActive(true); // no change: the frame stays, the timer runs on
    EXPECT_EQ(image.frameIndex(), 2);
    EXPECT_TRUE(image.timer().isActive());
    for (int i = 2; i < TAnimatedImage::kFrameCount - 1; ++i)
        image.advance();
    EXPECT_EQ(image.frameIndex(), TAnimatedImage::kFrameCount - 1);
    image.advance();
    EXPECT_EQ(image.frameIndex(), GetParam().afterLast);

    image.setActive(false);
    EXPECT_FALSE(image.timer().isActive());
    EXPECT_EQ(image.frameIndex(), 0);
    image.setActive(false); // no change
    EXPECT_FALSE(image.timer().isActive());
    EXPECT_EQ(image.frameIndex(), 0);
}

INSTANTIATE_TEST_SUITE_P(Frames, AnimationLoop,
                         testing::Values(LoopCase{"ThroughFrameZero", false, 0}, LoopCase{"OverFrameZero", true, 1}),
                         [](const auto& info) { return std::string(info.param.label); });

// The timer really drives advance: one tick moves one frame.
TEST(TAnimatedImage, TimerTickAdvances)
{
    TAnimatedImage image;
    image.setActive(true);
    QMetaObject::invokeMethod(const_cast<QTimer*>(&image.timer()), "timeout", Qt::DirectConnection);
    EXPECT_EQ(image.frameIndex(), 1);
}

TEST(TAnimatedImage, FramesAreDrawnAndDiffer)
{
    const QSize size(48, 46);
    const QImage first = TAnimatedImage::drawFrame(0, size).toImage();
    EXPECT_EQ(first.size(), size);
    EXPECT_NE(first, TAnimatedImage::drawFrame(TAnimatedImage::kFrameCount / 4, size).toImage());
    // The frames are a loop: the last frame is one step before the first.
    EXPECT_NE(first, TAnimatedImage::drawFrame(TAnimatedImage::kFrameCount - 1, size).toImage());
    // The indicator shows the frames in order.
    TAnimatedImage image;
    EXPECT_EQ(image.frame(40).toImage(), TAnimatedImage::drawFrame(40, size).toImage());
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// The frames are drawn into the embedded window, centred in the widget, also
// after it was hidden, and the widget (so the window around it) is not
// repainted for them.
TEST(TAnimatedImage, FramesAreDrawnIntoTheEmbeddedWindowOnly)
{
    QWidget panel;
    auto* layout = new QHBoxLayout(&panel);
    auto* image =
        new TAnimatedImage(&panel, 25, QSize(32, 32), QSize(48, 37), true, TAnimatedImage::Surface::OwnWindow);
    layout->addWidget(image);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    auto* window = const_cast<QWindow*>(image->frameWindow());
    QTRY_VERIFY(window->isExposed());
    EXPECT_EQ(window->geometry(), QRect(image->mapTo(&panel, QPoint(8, 2)), QSize(32, 32)));

    const auto shown = [window] {
        return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    };
    const auto frame = [](int index) {
        return TAnimatedImage::drawFrame(index, QSize(32, 32)).toImage().convertToFormat(QImage::Format_RGB32);
    };
    EXPECT_EQ(shown(), frame(0));

    PaintCounter counter;
    image->installEventFilter(&counter);
    image->setActive(true);
    for (int i = 0; i < 3; ++i)
        image->advance();
    QCoreApplication::processEvents();
    EXPECT_EQ(shown(), frame(3));
    image->setActive(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(shown(), frame(0));
    EXPECT_EQ(counter.paints, 0);

    // A frame that comes while the window is hidden shows when it is shown again.
    panel.hide();
    QTRY_VERIFY(!window->isExposed());
    image->setActive(true);
    image->advance();
    panel.show();
    QTRY_VERIFY(window->isExposed());
    QCoreApplication::processEvents();
    EXPECT_EQ(shown(), frame(1));
}

// Drawn as a widget (the workbench's indicator, in a window whose web view
// shows only later), there is no embedded window, and the widget itself
// shows the frame, centred.
TEST(TAnimatedImage, WidgetSurfaceDrawsIntoTheWidget)
{
    QWidget panel;
    auto* layout = new QHBoxLayout(&panel);
    auto* image = new TAnimatedImage(&panel, 50, QSize(32, 32), QSize(48, 40));
    layout->addWidget(image);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    EXPECT_EQ(image->frameWindow(), nullptr);
    image->setActive(true);
    image->advance();
    image->advance();
    const QImage shown = image->grab().toImage().convertToFormat(QImage::Format_RGB32).copy(8, 4, 32, 32);
    EXPECT_EQ(shown, TAnimatedImage::drawFrame(2, QSize(32, 32)).toImage().convertToFormat(QImage::Format_RGB32));
}

// The embedded window never takes the keyboard focus from the window around
// it, also where showing a window makes it the focus window (offscreen).
TEST(TAnimatedImage, TheFocusStaysWithTheWindowAroundIt)
{
    QWidget panel;
    auto* layout = new QHBoxLayout(&panel);
    auto* field = new QLineEdit(&panel);
    layout->addWidget(field);
    auto* image =
        new TAnimatedImage(&panel, 50, QSize(48, 46), QSize(48, 46), false, TAnimatedImage::Surface::OwnWindow);
    layout->addWidget(image);
    field->setFocus();
    panel.show();
    QApplication::setActiveWindow(&panel);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    QTRY_VERIFY(image->frameWindow()->isExposed());
    image->setActive(true);
    image->advance();
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), field);
}

} // namespace
