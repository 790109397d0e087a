// The book's text: what a page gives (title, blocks of text, headings,
// links), how letters fold and where words end, and the search and contents
// over small books written here.
#include "components/booktext/BookText.h"

#include "components/bookcheck/Text.h"
#include "tests/common/Scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using booktext::Entry;
using booktext::Hit;
using booktext::Results;
using testing_support::Scratch;
using Strings = std::vector<std::string>;
using Files = std::vector<std::pair<std::string, std::string>>;

// ---------------------------------------------------------------- pages

struct PageRow {
    // The row's name, shown by SCOPED_TRACE when a check fails.
    const char* label;
    std::string bytes;
    std::string title;
    std::string body;
    // The headings joined by newlines. Empty on a page without any.
    std::string headings;
};

// Writes a UTF-16 little-endian byte order mark, then each character followed by a zero byte. That
// is right for ASCII input only.
std::string utf16le(const std::string& ascii)
{
    std::string out = "\xFF\xFE";
    for (const char c : ascii)
        out += c, out += '\0';
    return out;
}

TEST(ReadPage, Table)
{
    // &notin; is a whole name, while &notit; keeps only the "not" that needs no semicolon. &#128;
    // and &#x9F; map as windows-1252 would. Zero, a surrogate, a value above 0x10FFFF and an
    // overflowing number each become U+FFFD. With no title, "page.html" comes from the path passed
    // in.
    const std::vector<PageRow> rows = {
        {"named_and_numeric_references",
         "<p>Fish &amp; chips &lt;3 caf&eacute; &notin; &notit; &copy2 &AMP &unknown; &#65;&#x42;&#X43 "
         "&#128;&#x9F; &#0;&#xD800;&#x110000;&#99999999999;</p>",
         "page.html", "Fish & chips <3 café ∉ ¬it; ©2 & &unknown; ABC €Ÿ \uFFFD\uFFFD\uFFFD\uFFFD", ""},
        {"scripts_styles_templates_skipped",
         "<head><title>T</title><style>p{color:red}</style><script>document.write('<p>no</p>')</script>"
         "<script><!-- x = '</p>'; --></script></head><body><p>yes</p><noscript>ns</noscript>"
         "<template><p>tpl<template>inner</template>still</p></template><xmp>raw</xmp><iframe>fallback</iframe>"
         "<textarea>typed &amp; shown</textarea> end</body>",
         "T", "yes\ntyped & shown end", ""},
        {"blocks",
         "<div>one<br>two<p>three</p>four<ul><li>five<li>six</ul><table><tr><td>a</td><td>b</td></tr></table>"
         "<span>x</span> <b>y</b>z</div><p>  lots \n\t of   space  </p>",
         "page.html", "one\ntwo\nthree\nfour\nfive\nsix\na\nb\nx yz\nlots of space", ""},
        {"more_blocks",
         "<section>s</section><article>a</article><header>h</header><footer>f</footer><nav>n</nav><main>m</main>"
         "<aside>x</aside><figure>i<figcaption>c</figcaption></figure><blockquote>q</blockquote><pre>p\nre</pre>"
         "<dl><dt>t<dd>d</dl>in<hr>end",
         "page.html", "s\na\nh\nf\nn\nm\nx\ni\nc\nq\np re\nt\nd\nin\nend", ""},
        {"soft_hyphen_zero_width_and_spaces",
         "<p>hy&shy;phen zero\u200Bwidth non&nbsp;breaking\u00A0space\u3000wide</p>", "page.html",
         "hyphen zerowidth non breaking space wide", ""},
        {"declared_windows_1252", "<meta charset=\"windows-1252\"><title>Caf\xE9</title><p>na\xEFve \x93q\x94</p>",
         "Café", "naïve “q”", ""},
        {"declared_latin1_by_http_equiv",
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\"><p>\xE0 la</p>", "page.html",
         "à la", ""},
        {"undeclared_not_utf8_is_windows_1252", "<p>\xE9t\xE9 \x80</p>", "page.html", "été €", ""},
        {"utf8", "<p>été 日本</p>", "page.html", "été 日本", ""},
        {"utf8_byte_order_mark_and_a_bad_byte",
         "\xEF\xBB\xBF<p>a\xFF"
         "b</p>",
         "page.html", "a\uFFFDb", ""},
        {"utf16_byte_order_mark", utf16le("<title>Sixteen</title><p>hi</p>"), "Sixteen", "hi", ""},
        {"title_blank", "<title> \n </title><p>x</p>", "page.html", "x", ""},
        {"title_collapsed_first_counts", "<title>\n A &amp;\t B </title><title>Two</title>", "A & B", "", ""},
        {"headings", "<h1>One <em>1</em></h1><p>text</p><h2>Two<br>lines</h2><h6>Six</h6><h3>Three", "page.html",
         "One 1\ntext\nTwo\nlines\nSix\nThree", "One 1\nTwo\nlines\nSix\nThree"},
    };
    for (const PageRow& row : rows) {
        SCOPED_TRACE(row.label);
        // The second argument is the page's path in the book. It gives the fallback title and the
        // folder that links resolve from.
        const booktext::PageText page = booktext::readPage(row.bytes, "dir/page.html");
        EXPECT_EQ(page.title, row.title);
        EXPECT_EQ(page.body, row.body);
        EXPECT_EQ(page.headings, row.headings);
    }
}

TEST(ReadPage, LinksResolvedAndFiltered)
{
    // Links out of the book, absolute, with a scheme or host, to a mail address, to a picture or
    // to a folder are all dropped. a.html is kept once, from its first link. "#here" points at the
    // page itself. Link text is collapsed and can be empty. A link inside a template is inert.
    const std::string html = "<a href='a.html'>First <b>link</b></a>"
                             "<a href='../top.html'>Top</a>"
                             "<a href='./b.html#part'>B</a>"
                             "<a href='c.html?q=1&amp;r=2'>C</a>"
                             "<a href='sub/two%20words.html'>Two</a>"
                             "<a href='../../out.html'>above the book</a>"
                             "<a href='/abs.html'>absolute</a>"
                             "<a href='http://example.com/x.html'>web</a>"
                             "<a href='//host/y.html'>host</a>"
                             "<a href='mailto:me@example.com'>mail</a>"
                             "<a href='pic.png'>picture</a>"
                             "<a href='sub/'>folder</a>"
                             "<a href='a.html#again'>again</a>"
                             "<a href='#here'>self</a>"
                             "<a href='D.HTM'></a>"
                             "<a name='anchor'>no href</a>"
                             "<template><a href='hidden.html'>inert</a></template>";
    const booktext::PageText page = booktext::readPage(html, "dir/page.html");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"dir/a.html", "First link"},      {"top.html", "Top"},       {"dir/b.html", "B"}, {"dir/c.html", "C"},
        {"dir/sub/two words.html", "Two"}, {"dir/page.html", "self"}, {"dir/D.HTM", ""},
    };
    ASSERT_EQ(page.links.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(page.links[k].name, expected[k].first);
        EXPECT_EQ(page.links[k].text, expected[k].second);
    }
    // With the third argument false, no links are gathered at all.
    EXPECT_TRUE(booktext::readPage(html, "dir/page.html", false).links.empty());
}

// ---------------------------------------------------------------- folding and words

TEST(Fold, CaseAndAccentsAndTheLettersThatStandForTwo)
{
    // Each pair: two spellings of the same words.
    const std::vector<std::pair<std::string, std::string>> same = {
        {"Straße STRASSE ẞ", "strasse strasse ss"},
        {"Æsir Œuvre Øresund", "aesir oeuvre oresund"},
        {"Łódź Đorđe Ħamrun", "lodz dorde hamrun"},
        {"DİYARBAKIR dıyarbakır", "diyarbakir diyarbakir"},
        {"ΟΔΥΣΣΕΥΣ Οδυσσεύς", "οδυσσευσ οδυσσευσ"},
        {"Άλφα ΐ", "αλφα ι"},
        {"МОСКВА Ёлка", "москва елка"},
        {"café cafe\u0301 CAFÉ", "cafe cafe cafe"},
        {"ﬁle Ｐｙｔｈｏｎ x²", "file python x2"},
    };
    // Both words and fold must treat each pair alike: dotted and dotless i, a final sigma,
    // ligatures, full-width letters and superscripts included.
    for (const auto& [text, plain] : same) {
        SCOPED_TRACE(text);
        EXPECT_EQ(booktext::words(text), booktext::words(plain));
        EXPECT_EQ(booktext::fold(text), booktext::fold(plain));
    }
    // Scripts without case stay as they are; a letter whose decomposition
    // holds a non-letter too.
    for (const std::string text : {"한국어", "日本語", "العربية", "½", "עברית"})
        EXPECT_EQ(booktext::fold(text), text);
    // Not everything is the same letter.
    EXPECT_NE(booktext::words("ð þ"), booktext::words("d t"));
}

TEST(Words, WholeRunsOfLettersAndDigits)
{
    // An apostrophe, a dot, an underscore or a hyphen ends a word, while a run of capitals stays
    // one word. Lone combining marks are no words. Each ideograph or kana is a word of its own,
    // while Latin letters next to them stay together. A combining voiced mark stays with its kana,
    // and Devanagari signs stay inside their word.
    const std::vector<std::pair<std::string, Strings>> rows = {
        {"don't Python’s", {"don", "t", "python", "s"}},
        {"JSONDecoder json", {"jsondecoder", "json"}},
        {"os.path.join() -> 3.11", {"os", "path", "join", "3", "11"}},
        {"snake_case hy-phen", {"snake", "case", "hy", "phen"}},
        {"\u0301 lone accents \u0301\u0302 go", {"lone", "accents", "go"}},
        {"日本語テキスト abc漢", {"日", "本", "語", "テ", "キ", "ス", "ト", "abc", "漢"}},
        {"か\u3099か", {"か\u3099", "か"}},
        {"हिन्दी भाषा", {"हिन्दी", "भाषा"}},
    };
    for (const auto& [text, expected] : rows) {
        SCOPED_TRACE(text);
        EXPECT_EQ(booktext::words(text), expected);
    }
}

// ---------------------------------------------------------------- books

// A book below scratch "book/", read at once; pages are found by
// pageNamesUnder unless given.
struct Book {
    // Owns the files for the life of the Book, so the pages stay on disk while BookText reads
    // them.
    Scratch scratch;
    std::string root;
    std::unique_ptr<booktext::BookText> text;
    // Counts how often the ready callback ran. Contents expects exactly once.
    int calls = 0;

    explicit Book(const Files& files, const std::string& start = "index.html", Strings pages = {})
    {
        for (const auto& [name, bytes] : files)
            scratch.write("book/" + name, bytes);
        root = scratch.path("book");
        if (pages.empty())
            pages = booktext::pageNamesUnder(root);
        // The constructor blocks on this promise until BookText calls back. The callback captures
        // it by reference, and the wait ensures that call has happened before the constructor
        // returns. A second call would throw std::future_error from set_value.
        std::promise<void> done;
        text = std::make_unique<booktext::BookText>(root, pages, start, [this, &done] {
            ++calls;
            done.set_value();
        });
        done.get_future().wait();
        EXPECT_TRUE(text->ready());
    }

    // Names in the order search ranks them.
    Strings namesFound(const std::string& query) const
    {
        Strings names;
        for (const Hit& h : text->search(query).hits)
            names.push_back(h.name);
        return names;
    }
};

// No html or head tags, unlike the older tests' helper: the reader must find title and body
// without them.
std::string page(const std::string& title, const std::string& body)
{
    return "<title>" + title + "</title><body>" + body + "</body>";
}

TEST(Search, WordsAndPhrases)
{
    const Book book({
        {"index.html", page("Start", "<p>Nothing here.</p>")},
        {"threads.html", page("Threads", "<p>Reading threads, they are here. Further on.</p><p>JSONDecoder</p>")},
        {"re.html", page("Regex", "<p>The re module. Für alle.</p>")},
        {"json.html", page("Data", "<p>Use json here.</p>")},
        {"cm.html", page("One", "<p>A context manager is here.</p>")},
        {"mc.html", page("Two", "<p>The manager of a context.</p>")},
        {"split.html", page("Three", "<p>In this context</p><p>manager stands apart</p>")},
        {"path.html", page("Four", "<p>Call os.path.join() now.</p>")},
        {"ospath.html", page("Five", "<p>os, and then path</p>")},
    });
    // "re" matches only the word re, not Reading, here or Further. The bare word json does not
    // match inside JSONDecoder. A quoted phrase needs its words in order and side by side.
    // Unquoted words may come in any order and any block. An unclosed quote still searches. Words
    // joined by a dot act as a phrase, which leaves out ospath.html. Every word must be found.
    const std::vector<std::pair<std::string, Strings>> rows = {
        {"re", {"re.html"}},
        {"für", {"re.html"}},
        {"FUR", {"re.html"}},
        {"json", {"json.html"}},
        {"\"context manager\"", {"cm.html"}},
        {"\"manager context\"", {}},
        {"manager context", {"cm.html", "mc.html", "split.html"}},
        {"\"context", {"cm.html", "mc.html", "split.html"}},
        {"os.path", {"path.html"}},
        {"here nothing", {"index.html"}},
        {"here missing", {}},
        {" ...  \"\" ", {}},
    };
    for (const auto& [query, expected] : rows) {
        SCOPED_TRACE(query);
        Strings names = book.namesFound(query);
        // Sorted because these rows test which pages match, not their rank.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, expected);
        // total counts every matching page, so here it equals the number of names.
        EXPECT_EQ(book.text->search(query).total, expected.size());
    }
}

TEST(Search, RankingTitleThenHeadingsThenPlacesThenContents)
{
    const std::string many = "<p>alpha beta alpha beta alpha beta alpha beta</p>";
    const Book book({
        {"index.html", page("Start", "<p>nothing</p>")},
        {"count2.html", page("Y", "<p>alpha beta</p>")},
        {"count2b.html", page("X", "<p>beta alpha</p>")},
        {"count3.html", page("Z", "<p>alpha beta alpha</p>")},
        {"heading.html", page("Other", "<h2>Alpha</h2><p>beta</p>")},
        {"title1.html", page("Alpha", many + many)},
        {"title2.html", page("Beta and Alpha", "<p>nothing else</p>")},
    });
    const Results r = book.text->search("alpha beta");
    EXPECT_EQ(r.total, 6u);
    // Both words in the title beat one word in the title, however many body places. A heading
    // beats body text. Then more places rank higher: count3 has three. The tie between count2b and
    // count2 follows their titles, X before Y, since the names alone would order them the other
    // way.
    EXPECT_EQ(book.namesFound("alpha beta"),
              (Strings{"title2.html", "title1.html", "heading.html", "count3.html", "count2b.html", "count2.html"}));
    // The first three only get snippets; the total stays.
    const Results first = book.text->search("alpha beta", 3);
    EXPECT_EQ(first.hits.size(), 3u);
    EXPECT_EQ(first.total, 6u);
}

// Marks are byte ranges in the snippet. Inserting from the last mark back keeps the offsets of
// earlier marks valid.
std::string marked(const Hit& h)
{
    std::string s = h.snippet;
    for (auto m = h.marks.rbegin(); m != h.marks.rend(); ++m) {
        EXPECT_LE(m->from, m->to);
        EXPECT_LE(m->to, s.size());
        s.insert(m->to, "]").insert(m->from, "[");
    }
    return s;
}

TEST(Search, Snippets)
{
    std::string filler;
    for (int k = 0; k < 30; ++k)
        filler += "word" + std::to_string(k) + " ";
    const Book book({
        {"index.html", page("Start", "<p>" + filler + "the Target is here " + filler + "</p>")},
        {"straße.html", page("Street", "<p>" + filler + "Die Straße, die STRASSE.</p><p>strasse</p>")},
        {"title.html", page("Unique Title", "<p>Some body text that comes first.</p>")},
        {"phrase.html", page("P", "<p>a Context  Manager b context</p><p>manager</p>")},
    });
    // Each query must find exactly one page. A default Hit on none lets the later checks fail
    // instead of reading past the end.
    const auto hit = [&](const std::string& query) {
        const Results r = book.text->search(query);
        EXPECT_EQ(r.hits.size(), 1u) << query;
        return r.hits.empty() ? Hit() : r.hits[0];
    };

    // Cut at spaces on both sides: about 40 characters before, 120 after.
    const Hit t = hit("target");
    EXPECT_TRUE(t.inBody);
    EXPECT_EQ(marked(t), "…word25 word26 word27 word28 word29 the [Target] is here word0 word1 word2 word3 word4 "
                         "word5 word6 word7 word8 word9 word10 word11 word12 word13 word14 word15 word16…");

    // Marks on the text as written, every place in the snippet.
    EXPECT_EQ(marked(hit("strasse")), "…word25 word26 word27 word28 word29 Die [Straße], die [STRASSE]. [strasse]");

    // Words in the title only: the text's beginning, nothing marked.
    const Hit title = hit("unique");
    EXPECT_FALSE(title.inBody);
    EXPECT_EQ(title.snippet, "Some body text that comes first.");
    EXPECT_TRUE(title.marks.empty());

    // A phrase is marked whole, and only where it is one.
    EXPECT_EQ(marked(hit("\"context manager\"")), "a [Context Manager] b context manager");
}

TEST(Search, SnippetCutBetweenCharactersWhereThereIsNoSpace)
{
    // Each € is three bytes with no space anywhere. The cut falls between characters: exactly 40
    // before the hit and 120 after it, counted in characters, so no character is split.
    std::string euros;
    for (int k = 0; k < 100; ++k)
        euros += "€";
    const Book book({{"index.html", page("Money", "<p>" + euros + "target" + euros + euros + "</p>")}});
    const Results r = book.text->search("target");
    ASSERT_EQ(r.hits.size(), 1u);
    const Hit& h = r.hits[0];
    std::string before, after;
    for (int k = 0; k < 40; ++k)
        before += "€";
    for (int k = 0; k < 120; ++k)
        after += "€";
    EXPECT_EQ(marked(h), "…" + before + "[target]" + after + "…");
    EXPECT_TRUE(bookcheck::detail::validUtf8(h.snippet));
}

TEST(Contents, StartPageLinksFirstThenByTitleThenByName)
{
    // The start page links b.html twice, sub/a.html with a fragment, a missing page, a web page
    // and a folder.
    const Book book({
        {"index.html", page("Home", "<a href='b.html'>Bee</a> <a href='sub/a.html#x'><i>The</i> A</a> "
                                    "<a href='b.html'>again</a> <a href='missing.html'>gone</a> "
                                    "<a href='http://example.com/c.html'>web</a> <a href='sub/'>folder</a>")},
        {"b.html", page("Second", "")},
        {"sub/a.html", page("First", "")},
        {"z.html", page("Élan", "")},
        {"y.html", page("alpha", "")},
        {"x.html", page("Beta", "")},
        {"w.html", page("beta", "")},
        {"v.html", "<p>no title</p>"},
        {"notes.txt", "not a page"},
    });
    EXPECT_EQ(book.calls, 1);
    const std::vector<Entry> contents = book.text->contents();
    // Linked pages first, in link order, each once. The rest follow by title with case ignored and
    // accents folded, so Élan sorts as "elan". "beta" and "Beta" tie and go by name, w before x.
    // The untitled page takes its name as title, and notes.txt is no page.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"b.html", "Second"}, {"sub/a.html", "First"}, {"y.html", "alpha"},    {"w.html", "beta"},
        {"x.html", "Beta"},   {"z.html", "Élan"},      {"index.html", "Home"}, {"v.html", "v.html"},
    };
    ASSERT_EQ(contents.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(contents[k].name, expected[k].first);
        EXPECT_EQ(contents[k].title, expected[k].second);
    }

    // From the start page alone, the same first names, titled by the links.
    const std::vector<Entry> links = booktext::startLinks(book.root, "index.html");
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].name, "b.html");
    EXPECT_EQ(links[0].title, "Bee");
    EXPECT_EQ(links[1].name, "sub/a.html");
    EXPECT_EQ(links[1].title, "The A");
    EXPECT_TRUE(booktext::startLinks(book.root, "missing.html").empty());
}

TEST(Contents, PagesThatCannotBeReadArePassedOver)
{
    // dir.html is a folder.
    const Book book({{"index.html", page("Home", "<p>here</p>")}, {"dir.html/a.txt", ""}}, "index.html",
                    {"index.html", "missing.html", "dir.html"});
    const std::vector<Entry> contents = book.text->contents();
    ASSERT_EQ(contents.size(), 1u);
    EXPECT_EQ(contents[0].name, "index.html");
    EXPECT_EQ(book.namesFound("here"), Strings{"index.html"});
}

TEST(PageNames, BelowTheRootWithoutFollowingLinks)
{
    Scratch scratch;
    // .html, .htm and .xhtml count in any case. .txt does not.
    for (const char* name : {"a.html", "B.HTM", "c.xhtml", "d.txt", "sub/e.html", "sub/deeper/f.htm"})
        scratch.write("book/" + std::string(name), "x");
    namespace fs = std::filesystem;
    fs::create_symlink(scratch.path("book/a.html"), scratch.path("book/link.html"));
    fs::create_directory_symlink(scratch.path("book/sub"), scratch.path("book/linked"));
    // Names are relative, sorted by bytes (so "B.HTM" comes before "a.html") and include
    // subfolders. A linked file and a linked folder are not followed.
    EXPECT_EQ(booktext::pageNamesUnder(scratch.path("book")),
              (Strings{"B.HTM", "a.html", "c.xhtml", "sub/deeper/f.htm", "sub/e.html"}));
    // A trailing slash on the root changes nothing.
    EXPECT_EQ(booktext::pageNamesUnder(scratch.path("book/")), booktext::pageNamesUnder(scratch.path("book")));
}

TEST(BookText, StopsEarlyWithoutCallingBack)
{
    // One large page named many times: reading them all would take a good
    // part of a second, stopping at most one page.
    Scratch scratch;
    std::string body;
    for (int k = 0; k < 2000; ++k)
        body += "<p>word " + std::to_string(k) + "</p>";
    scratch.write("book/index.html", page("Big", body));
    // The same large page named 1000 times. Reading it all would take long enough for stop to land
    // in the middle.
    const Strings pages(1000, "index.html");
    std::atomic<int> calls{0};
    {
        booktext::BookText text(scratch.path("book"), pages, "index.html", [&calls] { ++calls; });
        // Stopped right after it starts: it is not ready, with no contents and no search results.
        text.stop();
        EXPECT_FALSE(text.ready());
        EXPECT_TRUE(text.contents().empty());
        EXPECT_EQ(text.search("word").total, 0u);
    }
    {
        // Destroying it without stopping must stop it too. Neither instance may call back, which
        // the atomic count checks after both are gone.
        booktext::BookText text(scratch.path("book"), pages, "index.html", [&calls] { ++calls; });
    } // the destructor stops it
    EXPECT_EQ(calls.load(), 0);
}

} // namespace
