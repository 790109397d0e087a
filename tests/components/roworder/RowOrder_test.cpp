// The row order shared by the workbench's list and pagora-build: ICU
// collation of the user's locale, case breaking ties, then the code units.
#include "components/roworder/RowOrder.h"
#include "tests/common/EnvSetting.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

TEST(RowOrderTest, SortsLikeTheWorkbenchList)
{
    book::RowOrder order("en_US");
    std::vector<std::string> rows = {
        "/p/b.htm",
        "/p/B.htm",
        "/p/pics/a.gif",
        "/p/a.htm",
        "/p/b.htm",
        "/p/_x.htm",
        "/p/10.htm",
        "/p/9.htm",
        "/p/\xc3\xa9t\xc3\xa9.htm", // "été.htm"
        "/p/ete.htm",
        "/p/z.htm",
    };
    order.sort(rows);
    // Punctuation before digits before letters; digits one by one; lower case
    // before upper; an accent counts after the letters; duplicates stay.
    const std::vector<std::string> expected = {
        "/p/_x.htm",     "/p/10.htm",  "/p/9.htm",
        "/p/a.htm",      "/p/b.htm",   "/p/b.htm",
        "/p/B.htm",      "/p/ete.htm", "/p/\xc3\xa9t\xc3\xa9.htm",
        "/p/pics/a.gif", "/p/z.htm",
    };
    EXPECT_EQ(rows, expected);
}

// The one-pass sort (collation keys) and the pairwise comparison the list
// uses for a single row must agree, through either text form.
TEST(RowOrderTest, SortKeysAgreeWithTheComparison)
{
    const std::vector<std::u16string> texts = {
        u"/p/b.htm", u"/p/B.htm",       u"/p/a-b.htm", u"/p/ab.htm",     u"/p/a b.htm", u"/p/\u00e9.htm", u"/p/e.htm",
        u"/p/E.htm", u"/p/e\u0301.htm", u"/p/b.htm",   u"/p/\u00c5.htm", u"/p/z.htm",   u"/p/1.htm",      u"/p/",
    };
    for (const char* locale : {"en_US", "sv_SE", "de_DE", "C"}) {
        SCOPED_TRACE(locale);
        book::RowOrder order(locale);
        const std::vector<std::u16string_view> views(texts.begin(), texts.end());
        const std::vector<std::size_t> indexes = order.order(views);
        ASSERT_EQ(indexes.size(), texts.size());
        for (std::size_t i = 1; i < indexes.size(); ++i) {
            const int r = order.compare(views[indexes[i - 1]], views[indexes[i]]);
            EXPECT_LE(r, 0) << i;
            if (r == 0) { // duplicates keep their order
                EXPECT_LT(indexes[i - 1], indexes[i]);
            }
        }
    }
    // "é" precomposed and as "e" + combining accent collate equal; the code
    // units break the tie, the same way in UTF-8 and UTF-16.
    book::RowOrder order("en_US");
    EXPECT_EQ(order.compare(std::u16string_view(u"\u00e9"), std::u16string_view(u"e\u0301")), 1);
    EXPECT_EQ(order.compare(std::string("\xc3\xa9"), std::string("e\xcc\x81")), 1);
    EXPECT_EQ(order.compare(std::string("/p/a"), std::string("/p/a")), 0);
}

TEST(RowOrderTest, CAndPosixUseTheLanguageNeutralCollation)
{
    // Swedish puts "ö" after "z"; en_US (and so C) puts it with "o".
    const std::string oe = "/p/\xc3\xb6.htm";
    for (const char* locale : {"C", "POSIX", ""})
        EXPECT_TRUE(book::RowOrder(locale).less(oe, "/p/z.htm")) << locale;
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
    const std::string bad1 = "/p/\xff"
                             "a",
                      bad2 = "/p/\xfe"
                             "a";
    EXPECT_FALSE(order.less(bad1, bad1));
    EXPECT_TRUE(order.less("/p/a", "/p/b"));
    EXPECT_NE(order.less(bad1, "/p/b"), order.less("/p/b", bad1));
}

} // namespace

namespace {

using testing_support::EnvSetting;

// pagora-build's order: the user's collation (Danish puts "aa" as "\u00e5"
// after "z" and "\u00e6"; English puts "\u00e6" as "ae"), and with
// SOURCE_DATE_EPOCH set the bytes of the paths, whatever the locale says.
TEST(RowOrderTest, SortRowPathsIgnoresTheLocaleForAReproducibleBook)
{
    const std::string aa = "/s/aa.html", b = "/s/b.html", zebra = "/s/Zebra.html",
                      aeble = "/s/\xc3\xa6"
                              "ble.html",
                      sub = "/s/sub/a.html", under = "/s/_x.html";
    const std::vector<std::string> given = {b, sub, aeble, zebra, under, aa};
    const std::vector<std::string> bytewise = {zebra, under, aa, b, sub, aeble};
    struct Case {
        const char* locale;
        const char* sourceDate;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"da_DK.UTF-8", nullptr, {under, b, sub, zebra, aeble, aa}},
        {"en_US.UTF-8", nullptr, {under, aa, aeble, b, sub, zebra}},
        {"da_DK.UTF-8", "1700000000", bytewise},
        {"en_US.UTF-8", "1700000000", bytewise},
        {"C.UTF-8", "0", bytewise},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + (c.sourceDate ? " with SOURCE_DATE_EPOCH" : ""));
        const EnvSetting lcAll("LC_ALL", c.locale), lang("LANG", c.locale);
        const EnvSetting sourceDate("SOURCE_DATE_EPOCH", c.sourceDate);
        std::vector<std::string> rows = given;
        book::sortRowPaths(rows);
        EXPECT_EQ(rows, c.expected);
    }
}

} // namespace
