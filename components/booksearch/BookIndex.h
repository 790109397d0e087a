#pragma once
// The searchable text of a whole book: every page's title and text, read
// from the unpacking folder; a search that lists the pages holding a word or
// phrase, best first; and the order of the contents panel. No Qt.
#include "components/booksearch/BookText.h"

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace booksearch {

struct Page {
    std::string name;  // path inside the book, '/' between folders
    std::string title; // the page's title; its file name when it has none
    std::string text;  // the visible text
    std::string foldedTitle, foldedText;
};

struct Hit {
    std::size_t page = 0;      // index in the book's pages
    std::size_t titleHits = 0; // times the words appear in the title
    std::size_t bodyHits = 0;  // times they appear in the text
    std::string snippet;       // the text around the first hit in the text (or its start)
};

class BookIndex {
public:
    // Adds a page read from its HTML.
    void add(std::string name, PageText text);
    std::size_t size() const { return pages_.size(); }
    const Page& page(std::size_t i) const { return pages_[i]; }
    // The index of the page named name, or size() when there is none.
    std::size_t find(std::string_view name) const;

    // The pages whose title or text holds query (a word or phrase; case,
    // accents and runs of white space do not count): pages with hits in the
    // title first, then by the number of hits, then by title and name; at
    // most limit of them. An empty query finds nothing.
    std::vector<Hit> search(std::string_view query, std::size_t limit = 500) const;

    // The contents: the pages that startLinks (the start page's link
    // addresses) name, in their order and each once, then every other page
    // by title (case and accents not counting), then by name.
    std::vector<std::size_t> contents(const std::string& startPage, const std::vector<std::string>& startLinks) const;

private:
    std::vector<Page> pages_;
};

// The page of the book that href, a link on the page fromPage, names:
// relative addresses resolved against fromPage's folder, "#part" and "?query"
// dropped, %XX decoded. Empty for an address outside the book (with a
// scheme, absolute, or above its top folder).
std::string resolveLink(std::string_view fromPage, std::string_view href);

// Whether name is a page by its extension (.htm, .html, .xhtml in any case).
bool isPage(std::string_view name);

// A book read from its unpacking folder: its pages and the contents order.
struct Book {
    BookIndex index;
    std::vector<std::size_t> contents;
};

// Reads every page under dir (ending in '/'), following no links, and the
// contents order with startPage first asked for its links. Stops early when
// stop becomes true and returns what it has read. Files that cannot be read
// are left out.
Book loadBook(const std::string& dir, const std::string& startPage, const std::atomic<bool>& stop);

} // namespace booksearch
