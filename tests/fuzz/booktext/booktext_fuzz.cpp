// libFuzzer target for the book's text reader: the input's bytes are a page,
// read by readPage as d/page.html, then written as the only page of a book
// in a private scratch folder and searched for its own words. Besides a
// crash, a leak or a sanitizer's report, a broken property aborts, so
// libFuzzer keeps the input:
//  - title, text and headings are UTF-8; the title is one line and never
//    empty; the text's lines have no white space at their ends, no run of
//    two spaces, no soft hyphen, and each heading line is in the text;
//  - links lead to pages inside the book, each once;
//  - the book finds the page by a line of its text, as words and as a
//    quoted phrase; the snippet is UTF-8 and its first mark begins with
//    the phrase's words.
#include "components/bookcheck/Text.h"
#include "components/booktext/BookText.h"
#include "tests/fuzz/FuzzScratch.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const std::string& what)
{
    fuzzing::fail("booktext_fuzz", what);
}

const std::string& scratchFolder()
{
    return fuzzing::scratchFolder("booktext_fuzz");
}

bool utf8(const std::string& s)
{
    return bookcheck::detail::validUtf8(s);
}

std::vector<std::string> lines(const std::string& s)
{
    std::vector<std::string> out;
    std::size_t from = 0;
    while (from <= s.size() && !s.empty()) {
        std::size_t to = s.find('\n', from);
        if (to == std::string::npos)
            to = s.size();
        out.push_back(s.substr(from, to - from));
        from = to + 1;
    }
    return out;
}

void checkPage(const booktext::PageText& page)
{
    if (!utf8(page.title) || !utf8(page.body) || !utf8(page.headings))
        fail("text that is not UTF-8");
    if (page.title.empty() || page.title.find('\n') != std::string::npos)
        fail("a title that is not one line: \"" + page.title + "\"");
    for (const std::string& line : lines(page.body)) {
        if (line.empty() || line.front() == ' ' || line.back() == ' ' || line.find("  ") != std::string::npos ||
            line.find("\xC2\xAD") != std::string::npos)
            fail("a line of text not collapsed: \"" + line + "\"");
    }
    for (const std::string& line : lines(page.headings))
        if (page.body.find(line) == std::string::npos)
            fail("a heading not in the text: \"" + line + "\"");
    std::set<std::string> seen;
    for (const booktext::Link& link : page.links) {
        const std::string& n = link.name;
        if (n.empty() || n.front() == '/' || n.find("//") != std::string::npos || n == ".." ||
            n.compare(0, 3, "../") == 0 || n.find("/../") != std::string::npos || n.find("/./") != std::string::npos)
            fail("a link outside the book or not resolved: \"" + n + "\"");
        if (!seen.insert(n).second)
            fail("a link twice: \"" + n + "\"");
    }
}

void checkSearch(const booktext::BookText& book, const std::string& line)
{
    std::string words = line;
    for (char& c : words)
        if (c == '"')
            c = ' ';
    const std::vector<std::string> folded = booktext::words(words);
    if (folded.empty())
        return;
    for (const std::string& query : {words, "\"" + words + "\""}) {
        const booktext::Results r = book.search(query);
        if (r.total != 1 || r.hits.size() != 1)
            fail("the page not found by its own words: " + query);
        const booktext::Hit& h = r.hits[0];
        if (!utf8(h.snippet))
            fail("a snippet that is not UTF-8: " + h.snippet);
        if (!h.inBody || h.marks.empty())
            fail("words of the text not marked in the snippet: " + query);
        std::size_t last = 0;
        for (const booktext::Mark& m : h.marks) {
            if (m.from < last || m.to <= m.from || m.to > h.snippet.size())
                fail("marks out of order or outside the snippet: " + query);
            last = m.to;
        }
        if (query.front() == '"') {
            const booktext::Mark& m = h.marks[0];
            const std::vector<std::string> marked = booktext::words(h.snippet.substr(m.from, m.to - m.from));
            if (marked.size() < folded.size() || !std::equal(folded.begin(), folded.end(), marked.begin()))
                fail("the first mark is not the phrase: " + query);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const booktext::PageText page = booktext::readPage(bytes, "d/page.html");
    checkPage(page);

    const std::string root = scratchFolder() + "/book";
    fs::create_directories(root);
    {
        std::ofstream out(root + "/index.html", std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush())
            fail("cannot write the page");
    }
    std::promise<void> done;
    booktext::BookText book(
        root, {"index.html"}, "index.html", [&done] { done.set_value(); }, 1);
    done.get_future().wait();
    if (book.contents().size() != 1)
        fail("the page is not in the contents");
    const std::vector<std::string> body = lines(page.body);
    if (!body.empty()) {
        checkSearch(book, body.front());
        checkSearch(book, body.back());
    }
    return 0;
}
