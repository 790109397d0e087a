#include "platform/widgets/TAnimatedImage.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(TAnimatedImage, InactiveShowsFrameZero)
{
    TAnimatedImage image;
    EXPECT_FALSE(image.Active());
    EXPECT_EQ(image.frameIndex(), 0);
    EXPECT_EQ(image.size(), QSize(48, 46));
}

TEST(TAnimatedImage, ActivePlaysAndStoppingReturnsToFrameZero)
{
    TAnimatedImage image;
    image.setActive(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return image.frameIndex() >= 2; }));
    image.setActive(false);
    EXPECT_EQ(image.frameIndex(), 0);
    const int before = image.frameIndex();
    QTest::qWait(3 * TAnimatedImage::kIntervalMs);
    EXPECT_EQ(image.frameIndex(), before);
}

TEST(TAnimatedImage, FramesAreDrawnAndDiffer)
{
    const QSize size(48, 46);
    const QImage first = TAnimatedImage::drawFrame(0, size).toImage();
    EXPECT_EQ(first.size(), size);
    EXPECT_NE(first, TAnimatedImage::drawFrame(TAnimatedImage::kFrameCount / 4, size).toImage());
    // The strip is a loop: the last frame is one step before the first.
    EXPECT_NE(first, TAnimatedImage::drawFrame(TAnimatedImage::kFrameCount - 1, size).toImage());
}

} // namespace
