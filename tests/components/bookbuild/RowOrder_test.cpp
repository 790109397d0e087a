#include "components/bookbuild/RowOrder.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

namespace {

// In the C locale the collation is the bytes' order; what matters here is
// that sorting is by the whole path, deterministic, and keeps duplicates.
TEST(RowOrderTest, SortsWholePathsAndKeepsDuplicates)
{
    std::setlocale(LC_COLLATE, "C");
    std::vector<std::string> rows = {"/p/b.htm", "/p/pics/a.gif", "/p/B.htm", "/p/a.htm", "/p/b.htm", "/o/z.htm"};
    book::sortRowPaths(rows);
    const std::vector<std::string> expected = {"/o/z.htm", "/p/B.htm", "/p/a.htm", "/p/b.htm", "/p/b.htm", "/p/pics/a.gif"};
    EXPECT_EQ(rows, expected);
}

TEST(RowOrderTest, IsAStrictOrder)
{
    std::setlocale(LC_COLLATE, "C");
    for (const auto& [a, b] : std::vector<std::pair<std::string, std::string>>{{"A", "a"}, {"a", "ab"}, {"/x/1", "/x/2"}}) {
        EXPECT_TRUE(book::rowPathLess(a, b)) << a << " < " << b;
        EXPECT_FALSE(book::rowPathLess(b, a)) << b << " < " << a;
        EXPECT_FALSE(book::rowPathLess(a, a)) << a;
    }
}

} // namespace
