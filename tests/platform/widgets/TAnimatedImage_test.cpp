#include "platform/widgets/TAnimatedImage.h"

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
    EXPECT_EQ(image.strip().size(), QSize(48 * TAnimatedImage::kFrameCount, 46));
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
    EXPECT_EQ(image.strip().size(), QSize(32 * TAnimatedImage::kFrameCount, 32));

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
    // The strip is a loop: the last frame is one step before the first.
    EXPECT_NE(first, TAnimatedImage::drawFrame(TAnimatedImage::kFrameCount - 1, size).toImage());
    // The strip holds the frames in order.
    TAnimatedImage image;
    EXPECT_EQ(image.strip().copy(48 * 40, 0, 48, 46).toImage(), TAnimatedImage::drawFrame(40, size).toImage());
}

} // namespace
