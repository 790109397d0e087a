#pragma once
// The text of a book's pages, read without a browser, for the reader's
// contents panel and its whole-book search.
//
// Words. A word is a run of letters, marks and digits (Unicode's, by the
// table make_fold.py writes); everything else separates words, the
// apostrophe too: "don't" is the words "don" and "t", so that "Python's"
// holds the word "python". A Han ideograph or kana is a word by itself (those
// scripts put no spaces between words). Words match whole: "re" does not
// match "threads", "für" does not match "further", "json" does not match
// "JSONDecoder".
//
// Folding. Words are compared with case and accents not counting: each
// letter as its compatibility decomposition ("ﬁ" is "fi", fullwidth and
// mathematical letters are plain ones), case-folded, without combining
// diacritical marks, and ß, æ, œ, ø, ł, đ, ħ, ı, İ and final ς as ss, ae,
// oe, o, l, d, h, i, i and σ. Scripts without case are left as they are.
//
// A query is words and "quoted phrases". Words written together with
// punctuation between them and no space ("os.path", "don't", "3.11") are a
// phrase of their own. A phrase's words must stand in that order, one after
// the other, within one block of a page (a paragraph, a list item, a cell,
// ...). A page is found when it holds every word and phrase of the query in
// its title or text.
#include <atomic>
#include <cstddef>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace booktext {

// text with every letter folded as the search compares them; everything
// else as it is.
std::string fold(std::string_view text);

// The folded words of text, in order.
std::vector<std::string> words(std::string_view text);

// A link of a page: the name of the page it leads to, and the text of its
// first <a> (white space collapsed).
struct Link {
    std::string name;
    std::string text;
};

// What a page holds for the search.
struct PageText {
    // The <title>'s text, white space collapsed; the file name part of the
    // page's name when there is none or it is blank.
    std::string title;
    // The visible text (what is not in <script>, <style>, <template>,
    // <noscript>, <iframe>, <noembed>, <noframes>, <xmp> or <title>): its
    // blocks one a line, each with its runs of white space as one space.
    // A block ends at br, p, div, li, dt, dd, td, th, h1-h6, pre,
    // blockquote, tr, hr, section, article, table, ul, ol, dl, figure,
    // figcaption, header, footer, nav, main and aside (their start and end
    // tags). Character references are decoded; soft hyphens (U+00AD) and
    // zero-width spaces (U+200B) are no text; controls are white space; a
    // byte that is no UTF-8 is U+FFFD.
    std::string body;
    // The text of h1-h6, one a line (it is in body too).
    std::string headings;
    // The pages <a href> leads to (isPageName), resolved
    // against the page's name as its browser would (fragment and query
    // dropped, percent-decoded): by first appearance, each once. A link
    // with a scheme ("https:", "mailto:") or a host, one above the book's
    // top folder or to an absolute path is left out; "#part" alone is the
    // page itself.
    std::vector<Link> links;
};

// Reads a page: its bytes (decoded as the book check decodes them: byte
// order mark, <meta charset>, else UTF-8 when valid, else windows-1252) and
// its name in the book ("library/re.html"). links: whether to collect them.
PageText readPage(std::string_view bytes, std::string_view name, bool links = true);

// Whether a file of this name is a page: .htm, .html or .xhtml, in any case.
bool isPageName(std::string_view name);

// The names of the pages below root (.htm, .html and .xhtml files, the
// extension in any case), relative to it with '/' between folders, sorted
// byte for byte. Symbolic links are not followed, and a link to a file is
// no page.
std::vector<std::string> pageNamesUnder(const std::string& root);

// A line of the contents: the page's name and title.
struct Entry {
    std::string name;
    std::string title;
};

// The start page's links to pages that are in the folder, from the start
// page alone (the contents begin with these, in this order): each with its
// link's text as title (the file name part when blank), since the pages
// are not read. Empty when the start page cannot be read.
std::vector<Entry> startLinks(const std::string& root, const std::string& startPage);

// Where a found word stands in a snippet: the bytes [from, to).
struct Mark {
    std::size_t from;
    std::size_t to;
};

// A page found.
struct Hit {
    std::string name;
    std::string title;
    // About 40 characters of the text before the first place the text
    // holds a word of the query, and about 120 after it, cut at spaces
    // (never inside a character), "…" where cut; the text's beginning when
    // it holds none. Blocks are joined by a space.
    std::string snippet;
    // The words and phrases of the query in the snippet, in order. When
    // inBody, the first is the first place in the text.
    std::vector<Mark> marks;
    // Whether the text (not only the title) holds a word or phrase of the
    // query: a page whose words are in its title only has nothing to find.
    bool inBody = false;
};

struct Results {
    std::vector<Hit> hits; // the first of the pages found, as many as asked
    std::size_t total = 0; // how many pages were found
};

// The text of a book's pages. Reading starts at once on a thread of its own
// (and a second one, when the machine has more than two processors); the
// search and the contents are there once ready() says so, and onReady is
// then called on the reading thread. A page that cannot be read is passed
// over. Destroying the object, or stop(), ends reading after the page being
// read, without calling onReady.
class BookText {
public:
    // root: the folder the pages are in; pages: their names below it (see
    // pageNamesUnder); startPage: the start page's name. onReady must not
    // destroy the object. threads: how many read; 0 for two when the
    // machine has more than two processors, else one.
    BookText(std::string root, std::vector<std::string> pages, std::string startPage,
             std::function<void()> onReady = {}, int threads = 0);
    ~BookText();
    BookText(const BookText&) = delete;
    BookText& operator=(const BookText&) = delete;

    bool ready() const { return ready_.load(std::memory_order_acquire); }
    // Ends reading and waits for the reading thread (at most for the page it
    // reads). Stopped before the end, the object never gets ready.
    void stop();

    // The pages read, in the contents' order: the pages the start page links
    // to first, in the order of their first link, then every other page by
    // title (case and accents not counting), then by name. Empty until ready.
    std::vector<Entry> contents() const;

    // The pages holding every word and phrase of query: those with more of
    // the query's words and phrases in the title first, then more in the
    // headings, then more places in title and text together, then as in the
    // contents. Snippets are made for the first `limit` only. Nothing
    // until ready, or for a query without words.
    Results search(std::string_view query, std::size_t limit = std::numeric_limits<std::size_t>::max()) const;

private:
    struct Page;
    void run();
    void work();
    void readOne(std::size_t k, std::string& bytes, std::string& stream, std::string& scratch);
    void order();

    std::string root_;
    std::vector<std::string> names_;
    std::string startPage_;
    std::size_t start_; // the start page's index in names_, or names_.size()
    std::function<void()> onReady_;
    int threads_;
    std::vector<Page> pages_; // as names_
    std::vector<std::string> startLinks_;
    std::vector<std::size_t> contents_; // indexes of pages_, in the contents' order
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> stop_{false};
    std::atomic<bool> ready_{false};
    std::thread thread_;
};

} // namespace booktext
