/*
 * Tests the search over a book's pages. Each page is added by name with its extracted text. A
 * search returns hits with title hits first, then by number of body hits, each with a snippet
 * around its first hit. resolveLink turns an href on a page into a page name inside the book, or
 * empty. contents orders pages as the start page links them, then by title. loadBook reads the
 * pages under a folder, skipping what is not a page and stopping when asked.
 */
#include "components/booksearch/BookIndex.h"
#include "tests/common/Scratch.h"

#include <filesystem>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace booksearch;
using testing_support::Scratch;

namespace {

std::string page(const std::string& title, const std::string& body)
{
    return "<html><head><title>" + title + "</title></head><body>" + body + "</body></html>";
}

// Pages are added in the vector's order, so page i is the i-th pair. The check at 491 relies on
// that for page 5.
BookIndex indexOf(const std::vector<std::pair<std::string, std::string>>& pages)
{
    BookIndex index;
    for (const auto& [name, html] : pages)
        index.add(name, extractText(html));
    return index;
}

// A hit holds a page index, not a name, so names are looked up through the index.
std::vector<std::string> names(const BookIndex& index, const std::vector<Hit>& hits)
{
    std::vector<std::string> out;
    for (const Hit& h : hits)
        out.push_back(index.page(h.page).name);
    return out;
}

TEST(BookIndex, TitleHitsFirstThenByNumberOfHits)
{
    // title.html has "roses" only in its title yet comes first. The rest go by body hits: 3, 2, 1.
    // "ros\xC3\xA9s" counts because accents are folded. "rose<b>s</b>" counts once because an
    // inline tag does not split the word. none.html gives no hit.
    const BookIndex index = indexOf({{"once.html", page("Soil", "<p>Roses like sun.</p>")},
                                     {"none.html", page("Ponds", "<p>Frogs and fish.</p>")},
                                     {"thrice.html", page("Beds", "<p>ROSES, ros\xC3\xA9s and roses again.</p>")},
                                     {"title.html", page("Old roses", "<p>Nothing more here.</p>")},
                                     {"twice.html", page("Hedges", "<p>rose<b>s</b> and Roses</p>")}});
    const std::vector<Hit> hits = index.search("Roses");
    EXPECT_EQ(names(index, hits), (std::vector<std::string>{"title.html", "thrice.html", "twice.html", "once.html"}));
    EXPECT_EQ(hits[0].titleHits, 1u);
    EXPECT_EQ(hits[0].bodyHits, 0u);
    EXPECT_EQ(hits[1].bodyHits, 3u);
    EXPECT_EQ(hits[1].snippet, "ROSES, ros\xC3\xA9s and roses again.");
    // A title-only hit takes its snippet from the start of the body.
    EXPECT_EQ(hits[0].snippet, "Nothing more here.");
}

TEST(BookIndex, PhrasesAccentsAndWhiteSpace)
{
    const BookIndex index = indexOf({{"a.html", page("A", "<p>cr\xC3\xA8me   br\xC3\xBBl\xC3\xA9\x65</p>")},
                                     {"b.html", page("B", "<p>creme</p><p>brulee</p>")},
                                     {"c.html", page("C", "<p>brulee creme</p>")}});
    // Surrounding spaces and a tab in the query are ignored. b.html matches the phrase across a
    // paragraph break. c.html has both words in the other order and does not match.
    EXPECT_EQ(names(index, index.search("  CREME\tBRULEE ")), (std::vector<std::string>{"a.html", "b.html"}));
    EXPECT_EQ(names(index, index.search("Cr\xC3\xA9me")), (std::vector<std::string>{"a.html", "b.html", "c.html"}));
    EXPECT_TRUE(index.search("   ").empty());
    EXPECT_TRUE(index.search("tulip").empty());
    // The second argument caps the number of hits. "e" occurs on all three pages, so the cap of 2
    // is what limits the result.
    EXPECT_EQ(index.search("e", 2).size(), 2u);
}

TEST(BookIndex, SnippetIsCutAtSpacesAroundTheFirstHit)
{
    std::string before, after;
    for (int i = 0; i < 30; ++i)
        before += "w\xC3\xB6rd" + std::to_string(i) + " ";
    for (int i = 0; i < 40; ++i)
        after += " tail" + std::to_string(i);
    // Thirty words before "Needle" and forty after it are more than a snippet holds, so it must be
    // cut on both sides.
    const BookIndex index = indexOf({{"long.html", page("Long", "<p>" + before + "Needle" + after + "</p>")}});
    const std::vector<Hit> hits = index.search("needle");
    ASSERT_EQ(hits.size(), 1u);
    const std::string& s = hits[0].snippet;
    const std::string ellipsis = "\xE2\x80\xA6";
    EXPECT_EQ(s.compare(0, ellipsis.size(), ellipsis), 0) << s;
    EXPECT_EQ(s.compare(s.size() - ellipsis.size(), ellipsis.size(), ellipsis), 0) << s;
    EXPECT_NE(s.find("Needle"), std::string::npos) << s;
    EXPECT_LT(s.size(), 200u);
    // Whole words only: the cut falls on a space.
    EXPECT_EQ(s[ellipsis.size()], 'w') << s;
    EXPECT_NE(s.find(" tail"), std::string::npos) << s;
    // The last character before the closing ellipsis is a digit, the end of a whole "tailN" word.
    EXPECT_EQ(s[s.size() - ellipsis.size() - 1] >= '0' && s[s.size() - ellipsis.size() - 1] <= '9', true) << s;
}

TEST(BookIndex, ResolveLink)
{
    struct Case {
        const char* from;
        const char* href;
        const char* page;
    };
    // Links resolve from the linking page's folder. Fragments and queries are dropped, %20 is
    // decoded, and a backslash counts as a separator. A way above the root, an absolute path, a
    // scheme, a mailto or a bare fragment gives empty. A colon after a slash is part of the name.
    const Case cases[] = {
        {"index.html", "a.html", "a.html"},
        {"index.html", "./docs/b.html#part", "docs/b.html"},
        {"docs/index.html", "../a.html?x=1", "a.html"},
        {"docs/index.html", "c%20d.html", "docs/c d.html"},
        {"docs/index.html", "sub\\e.html", "docs/sub/e.html"},
        {"index.html", "../outside.html", ""},
        {"index.html", "/etc/passwd", ""},
        {"index.html", "http://example.com/a.html", ""},
        {"index.html", "mailto:someone@example.com", ""},
        {"index.html", "#top", ""},
        {"index.html", "dir/a:b.html", "dir/a:b.html"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolveLink(c.from, c.href), c.page) << c.from << " -> " << c.href;
}

TEST(BookIndex, ContentsListLinkedPagesInLinkOrderThenTheRestByTitle)
{
    const BookIndex index = indexOf({{"index.html", page("Start", "")},
                                     {"a.html", page("Zebra", "")},
                                     {"b.html", page("apple", "")},
                                     {"c.html", page("\xC3\x89tang", "")}, // Étang
                                     {"d.html", page("Daisy", "")},
                                     {"e.html", "<p>no title</p>"}});
    // d.html is linked twice. A web link, a fragment on a.html and a missing page are also in the
    // list. Only the first d.html and a.html count. The rest, the start page included, follow by
    // title with case ignored and accents folded: "e.html" sorts before "\xC3\x89tang" because '.'
    // comes before 't'.
    const std::vector<std::size_t> order =
        index.contents("index.html", {"d.html", "http://x/", "a.html#x", "d.html", "missing.html"});
    std::vector<std::string> got;
    for (std::size_t i : order)
        got.push_back(index.page(i).name);
    EXPECT_EQ(got, (std::vector<std::string>{"d.html", "a.html", "b.html", "e.html", "c.html", "index.html"}));
    // A page without a title gets its own name as title.
    EXPECT_EQ(index.page(5).title, "e.html");
}

TEST(BookIndex, LoadBookReadsThePagesUnderTheFolder)
{
    Scratch scratch;
    const std::string dir = scratch.path("book/");
    scratch.write("book/index.html", page("Start", "<a href='sub/deep.HTM'>deep</a> <a href=top.html>top</a>"));
    scratch.write("book/top.html", page("Top", "<p>top page</p>"));
    scratch.write("book/sub/deep.HTM", page("Deep", "<p>a hidden w\xC3\xB6rd</p>"));
    // Not pages: the stylesheet, the page outside the folder, the symbolic link pointing to it and
    // the FIFO. Only three pages are read.
    scratch.write("book/style.css", "p { color: red } /* word */");
    scratch.write("outside.html", page("Outside", "<p>hidden word</p>"));
    std::filesystem::create_symlink(scratch.path("outside.html"), dir + "link.html");
    // A FIFO named like a page is no page: opening it would wait for ever.
    ASSERT_EQ(mkfifo((dir + "pipe.html").c_str(), 0600), 0);

    std::atomic<bool> stop{false};
    const Book book = loadBook(dir, "index.html", stop);
    ASSERT_EQ(book.index.size(), 3u);
    std::vector<std::string> contents;
    for (std::size_t i : book.contents)
        contents.push_back(book.index.page(i).name);
    // The start page's links in link order, then the start page. "sub/deep.HTM" shows that an
    // upper-case extension counts.
    EXPECT_EQ(contents, (std::vector<std::string>{"sub/deep.HTM", "top.html", "index.html"}));
    // "w\xC3\xB6rd" folds to "word". outside.html holds the same words but was never read.
    EXPECT_EQ(names(book.index, book.index.search("hidden word")), std::vector<std::string>{"sub/deep.HTM"});

    stop = true;
    // A stop flag set beforehand gives an empty book, as does a folder that does not exist.
    EXPECT_EQ(loadBook(dir, "index.html", stop).index.size(), 0u);
    EXPECT_EQ(loadBook(scratch.path("missing/"), "index.html", std::atomic<bool>{false}).index.size(), 0u);
}

} // namespace
