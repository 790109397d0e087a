#include "platform/widgets/PathText.h"

#include <gtest/gtest.h>

namespace {

// Every byte string comes back as it was; valid UTF-8 reads as its text and
// only the bytes outside a valid sequence become stand-ins.
TEST(PathText, KeepsEveryByte)
{
    struct Case {
        const char* label;
        std::string bytes;
        bool raw; // holds bytes that are not valid UTF-8
    };
    const std::vector<Case> cases = {
        {"ASCII", "/home/a/Garden.hbp", false},
        {"UTF-8", "/home/a/caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80.hbp", false},
        {"Latin-1", "/home/a/caf\xE9.hbp", true},
        {"cut sequence at the end", "/a/\xE2\x82", true},
        {"overlong slash", "/a/\xC0\xAF", true},
        {"encoded surrogate", "/a/\xED\xA0\x80", true},
        {"past U+10FFFF", "/a/\xF4\x90\x80\x80", true},
        {"every byte",
         [] {
             std::string b;
             for (int i = 1; i < 256; ++i)
                 b += static_cast<char>(i);
             return b;
         }(),
         true},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString text = pathText(c.bytes);
        EXPECT_EQ(pathBytes(text), c.bytes);
        EXPECT_EQ(holdsRawBytes(text), c.raw);
        if (!c.raw) {
            EXPECT_EQ(text, QString::fromUtf8(c.bytes.data(), static_cast<qsizetype>(c.bytes.size())));
        }
    }
    EXPECT_EQ(pathText("caf\xE9").left(3), QStringLiteral("caf"));
}

} // namespace
