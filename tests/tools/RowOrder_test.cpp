// The row order of pagora-build: it must list a project's files as the
// workbench's list does (ICU collation of the user's locale, case breaking
// ties, then the code units).
#include "tools/RowOrder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

TEST(RowOrderTest, SortsLikeTheWorkbenchList)
{
    book::RowOrder order("en_US");
    std::vector<std::string> rows = {
        "/p/b.htm", "/p/B.htm", "/p/pics/a.gif", "/p/a.htm", "/p/b.htm", "/p/_x.htm", "/p/10.htm", "/p/9.htm",
        "/p/\xc3\xa9t\xc3\xa9.htm",  // "été.htm"
        "/p/ete.htm", "/p/z.htm",
    };
    order.sort(rows);
    // Punctuation before digits before letters; digits one by one; lower case
    // before upper; an accent counts after the letters; duplicates stay.
    const std::vector<std::string> expected = {
        "/p/_x.htm", "/p/10.htm", "/p/9.htm", "/p/a.htm", "/p/b.htm", "/p/b.htm", "/p/B.htm",
        "/p/ete.htm", "/p/\xc3\xa9t\xc3\xa9.htm", "/p/pics/a.gif", "/p/z.htm",
    };
    EXPECT_EQ(rows, expected);
}

TEST(RowOrderTest, FollowsTheLocaleCollation)
{
    // Swedish sorts "ö" after "z"; English with "o".
    const std::string oe = "/p/\xc3\xb6.htm";
    EXPECT_TRUE(book::RowOrder("en_US").less(oe, "/p/z.htm"));
    EXPECT_TRUE(book::RowOrder("sv_SE").less("/p/z.htm", oe));
}

TEST(RowOrderTest, LocaleComesFromTheEnvironmentLikeQtsDefault)
{
    struct Case {
        const char* lcAll;
        const char* lcNumeric;
        const char* lang;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {nullptr, nullptr, "de_DE.UTF-8", "de_DE"},
        {nullptr, nullptr, "C.UTF-8", "en_US"},
        {nullptr, nullptr, "POSIX", "en_US"},
        {nullptr, nullptr, nullptr, "en_US"},
        {nullptr, "sv_SE.UTF-8", "de_DE.UTF-8", "sv_SE"},
        {"fr_FR@euro", "sv_SE.UTF-8", "de_DE.UTF-8", "fr_FR"},
    };
    for (const Case& c : cases) {
        auto set = [](const char* name, const char* value) {
            if (value)
                setenv(name, value, 1);
            else
                unsetenv(name);
        };
        set("LC_ALL", c.lcAll);
        set("LC_NUMERIC", c.lcNumeric);
        set("LANG", c.lang);
        EXPECT_EQ(book::rowCollationLocale(), c.expected) << (c.lang ? c.lang : "(no LANG)");
    }
}

TEST(RowOrderTest, InvalidUtf8StillGivesAStrictOrder)
{
    book::RowOrder order("en_US");
    const std::string bad1 = "/p/\xff" "a", bad2 = "/p/\xfe" "a";
    EXPECT_FALSE(order.less(bad1, bad1));
    EXPECT_TRUE(order.less("/p/a", "/p/b"));
    EXPECT_NE(order.less(bad1, "/p/b"), order.less("/p/b", bad1));
}

} // namespace
