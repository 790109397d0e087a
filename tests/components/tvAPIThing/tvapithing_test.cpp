/*
 * Checks TtvAPIThing's pure helpers first (fitting a string to a buffer, drive letters from a bit
 * mask, version text, kilobytes), then that an instance reading the running system gives plausible
 * values.
 */
#include "components/tvAPIThing/tvAPIThing.h"
#include "tests/common/Scratch.h"

#include <climits>
#include <gtest/gtest.h>

namespace {

TEST(TtvAPIThing, BufferRule)
{
    // A string fits only when it is shorter than the size: 20 characters in 21 come back whole,
    // and 21 in 21 give an empty string, not a cut one.
    EXPECT_EQ(TtvAPIThing::fitBuffer(std::string(20, 'u'), 21), std::string(20, 'u'));
    EXPECT_EQ(TtvAPIThing::fitBuffer(std::string(21, 'u'), 21), "");
    EXPECT_EQ(TtvAPIThing::fitBuffer(std::string(15, 'h'), 16), std::string(15, 'h'));
    EXPECT_EQ(TtvAPIThing::fitBuffer(std::string(16, 'h'), 16), "");
}

TEST(TtvAPIThing, Formats)
{
    // Bit 0 is A, so 0b1101 (bits 0, 2 and 3) gives "ACD"; with all 32 bits set, only the 26
    // letters come out.
    EXPECT_EQ(TtvAPIThing::drivesFromMask(0b1101), "ACD");
    EXPECT_EQ(TtvAPIThing::drivesFromMask(0xFFFFFFFF), "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    EXPECT_EQ(TtvAPIThing::formatOSVersion("Linux", 6, 1, 55, "#1 SMP"), "Linux Version 6.1\r\n (Build 55: #1 SMP)");
    // The build text is capped at 128 characters: 200 of them add exactly 128 to the length with
    // an empty build text.
    EXPECT_EQ(TtvAPIThing::formatOSVersion("X", 1, 2, 3, std::string(200, 's')).size(),
              std::string("X Version 1.2\r\n (Build 3: )").size() + 128);
    EXPECT_EQ(TtvAPIThing::kilobytes(2048), 2);
    // 2^50 bytes is 2^40 kilobytes, more than an int holds, so the result is clamped to INT32_MAX
    // rather than wrapping.
    EXPECT_EQ(TtvAPIThing::kilobytes(1ull << 50), INT32_MAX);
}

TEST(TtvAPIThing, ReadsTheSystem)
{
    testing_support::Scratch s;
    const TtvAPIThing api;
    // The Scratch is made first because TempPath is expected to be its tmp/ folder, with the
    // trailing slash.
    EXPECT_EQ(api.TempPath(), s.path("tmp/"));
    EXPECT_EQ(api.TempPath().back(), '/');
    EXPECT_FALSE(api.CurrentDirectory().empty());
    EXPECT_GT(api.dwTotalPhys(), 0);
    EXPECT_GE(api.dwMemoryLoad(), 0);
    EXPECT_LE(api.dwMemoryLoad(), 100);
    EXPECT_GE(api.NumberOfProcessors(), 1);
    EXPECT_GT(api.PageSize(), 0);
    EXPECT_NE(api.ActiveProcessorMask(), 0);
    EXPECT_NE(api.OSVersion().find(" Version "), std::string::npos);
    EXPECT_FALSE(api.LocalTime().empty());
}

} // namespace
