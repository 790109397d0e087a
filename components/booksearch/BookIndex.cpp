#include "components/booksearch/BookIndex.h"

#include "platform/files/files.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <ftw.h>
#include <unistd.h>

namespace booksearch {

namespace {

// The query as the folded text holds it: folded, runs of white space as one
// space, none at either end.
std::string foldQuery(std::string_view query)
{
    const std::string folded = fold(query);
    std::string out;
    bool space = false;
    for (char c : folded) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
            space = true;
            continue;
        }
        if (space && !out.empty())
            out += ' ';
        space = false;
        out += c;
    }
    return out;
}

std::size_t count(std::string_view text, std::string_view word, std::size_t& first)
{
    std::size_t n = 0;
    first = std::string_view::npos;
    for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + word.size())) {
        if (n++ == 0)
            first = at;
    }
    return n;
}

bool isContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// About 40 bytes of text before the first hit and 120 after, cut at spaces
// (never inside a character), with "…" where text was cut off.
std::string snippet(const Page& page, std::size_t foldedAt, std::size_t foldedLength)
{
    const std::string& text = page.text;
    std::size_t from = 0, to = std::min<std::size_t>(text.size(), 160);
    if (foldedAt != std::string::npos) {
        const std::size_t at = originOf(text, foldedAt);
        const std::size_t end = originOf(text, foldedAt + foldedLength);
        from = at > 40 ? at - 40 : 0;
        to = std::min(text.size(), std::max(end, at + 120));
    }
    if (from > 0) {
        const std::size_t space = text.find(' ', from);
        from = space != std::string::npos && space < text.size() ? space + 1 : from;
        while (from < text.size() && isContinuation(text[from]))
            ++from;
    }
    if (to < text.size()) {
        const std::size_t space = text.rfind(' ', to);
        if (space != std::string::npos && space > from)
            to = space;
        while (to > from && isContinuation(text[to]))
            --to;
    }
    std::string out = from > 0 ? "\xE2\x80\xA6" : "";
    out.append(text, from, to - from);
    if (to < text.size())
        out += "\xE2\x80\xA6";
    return out;
}

// The one order of the index: pages with title hits first, then by number of
// hits (when hits are given), then by title (case and accents not counting),
// then by name. Sorts positions in hits, or page indices when hits is null.
struct Order {
    const std::vector<Page>& pages;
    const std::vector<Hit>* hits;

    bool operator()(std::size_t a, std::size_t b) const
    {
        if (hits) {
            const Hit &x = (*hits)[a], &y = (*hits)[b];
            if ((x.titleHits > 0) != (y.titleHits > 0))
                return x.titleHits > 0;
            if (x.titleHits + x.bodyHits != y.titleHits + y.bodyHits)
                return x.titleHits + x.bodyHits > y.titleHits + y.bodyHits;
            a = x.page;
            b = y.page;
        }
        const Page &p = pages[a], &q = pages[b];
        return p.foldedTitle != q.foldedTitle ? p.foldedTitle < q.foldedTitle : p.name < q.name;
    }
};

int hexDigit(char c)
{
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

} // namespace

void BookIndex::add(std::string name, PageText text)
{
    Page p;
    p.title = text.title.empty() ? name.substr(name.rfind('/') + 1) : std::move(text.title);
    p.name = std::move(name);
    p.text = std::move(text.text);
    p.text.shrink_to_fit();
    p.foldedTitle = fold(p.title);
    p.foldedText = fold(p.text);
    pages_.push_back(std::move(p));
}

std::size_t BookIndex::find(std::string_view name) const
{
    for (std::size_t i = 0; i < pages_.size(); ++i)
        if (pages_[i].name == name)
            return i;
    return pages_.size();
}

std::vector<Hit> BookIndex::search(std::string_view query, std::size_t limit) const
{
    const std::string word = foldQuery(query);
    std::vector<Hit> hits;
    if (word.empty())
        return hits;
    std::vector<std::size_t> firstAt;
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        std::size_t titleAt = 0, bodyAt = 0;
        const std::size_t inTitle = count(pages_[i].foldedTitle, word, titleAt);
        const std::size_t inBody = count(pages_[i].foldedText, word, bodyAt);
        if (inTitle + inBody == 0)
            continue;
        Hit h;
        h.page = i;
        h.titleHits = inTitle;
        h.bodyHits = inBody;
        hits.push_back(std::move(h));
        firstAt.push_back(bodyAt);
    }
    std::vector<std::size_t> order(hits.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), Order{pages_, &hits});
    std::vector<Hit> best;
    for (std::size_t i = 0; i < order.size() && best.size() < limit; ++i) {
        Hit& h = hits[order[i]];
        h.snippet = snippet(pages_[h.page], firstAt[order[i]], word.size());
        best.push_back(std::move(h));
    }
    return best;
}

std::vector<std::size_t> BookIndex::contents(const std::string& startPage,
                                             const std::vector<std::string>& startLinks) const
{
    std::vector<std::size_t> order, rest;
    for (const std::string& href : startLinks) {
        const std::size_t i = find(resolveLink(startPage, href));
        if (i < pages_.size() && std::find(order.begin(), order.end(), i) == order.end())
            order.push_back(i);
    }
    for (std::size_t i = 0; i < pages_.size(); ++i)
        if (std::find(order.begin(), order.end(), i) == order.end())
            rest.push_back(i);
    std::sort(rest.begin(), rest.end(), Order{pages_, nullptr});
    order.insert(order.end(), rest.begin(), rest.end());
    return order;
}

std::string resolveLink(std::string_view fromPage, std::string_view href)
{
    href = href.substr(0, std::min(href.find('#'), href.find('?')));
    // A scheme ("http:", "mailto:") or an absolute path leads out of the book.
    const std::size_t colon = href.find(':');
    if (href.empty() || href[0] == '/' || href[0] == '\\' ||
        (colon != std::string_view::npos && href.find('/') > colon))
        return std::string();
    std::string path(fromPage.substr(0, fromPage.rfind('/') + 1));
    for (std::size_t i = 0; i < href.size(); ++i) {
        if (href[i] == '%' && i + 2 < href.size() && hexDigit(href[i + 1]) >= 0 && hexDigit(href[i + 2]) >= 0) {
            path += static_cast<char>(hexDigit(href[i + 1]) * 16 + hexDigit(href[i + 2]));
            i += 2;
        } else {
            path += href[i] == '\\' ? '/' : href[i];
        }
    }
    // "." and ".." parts.
    std::string name;
    path += '/';
    for (std::size_t from = 0, slash; (slash = path.find('/', from)) != std::string::npos; from = slash + 1) {
        const std::string_view part = std::string_view(path).substr(from, slash - from);
        if (part == "..") {
            if (name.empty())
                return std::string();
            const std::size_t cut = name.rfind('/');
            name.resize(cut == std::string::npos ? 0 : cut);
        } else if (!part.empty() && part != ".") {
            if (!name.empty())
                name += '/';
            name += part;
        }
    }
    return name;
}

bool isPage(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || name.find('/', dot) != std::string_view::npos)
        return false;
    std::string ext(name.substr(dot + 1));
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == "htm" || ext == "html" || ext == "xhtml";
}

namespace {

// The pages nftw finds under the folder it walks (one walk at a time per thread).
thread_local std::vector<std::string>* walkNames;
thread_local std::size_t walkRoot;
thread_local const std::atomic<bool>* walkStop;

int collectPage(const char* path, const struct stat* st, int type, struct FTW*)
{
    if (*walkStop)
        return 1;
    const std::string_view whole(path);
    // Only regular files are pages: a FIFO or device named like one is never opened.
    if (type == FTW_F && S_ISREG(st->st_mode) && whole.size() > walkRoot && isPage(whole.substr(walkRoot)))
        walkNames->emplace_back(whole.substr(walkRoot));
    return 0;
}

// The whole file at path, never through a link; false when it cannot be read.
bool readWhole(const std::string& path, std::string& bytes)
{
    // Never waits on a FIFO put in a page's place, and reads only a regular file.
    const int fd = files::openRegular(path, O_RDONLY | O_NOFOLLOW);
    if (fd < 0)
        return false;
    bytes.clear();
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            bytes.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return n == 0;
}

} // namespace

Book loadBook(const std::string& dir, const std::string& startPage, const std::atomic<bool>& stop)
{
    Book book;
    std::vector<std::string> names;
    walkNames = &names;
    walkRoot = dir.size();
    walkStop = &stop;
    // FTW_PHYS: links are not followed (a link is no page of the book).
    nftw(dir.c_str(), collectPage, 16, FTW_PHYS);
    std::vector<std::string> startLinks;
    std::string html;
    for (std::string& name : names) {
        if (stop)
            return book;
        if (!readWhole(dir + name, html))
            continue;
        PageText text = extractText(html);
        if (name == startPage)
            startLinks = std::move(text.links);
        text.links = {};
        book.index.add(std::move(name), std::move(text));
    }
    book.contents = book.index.contents(startPage, startLinks);
    return book;
}

} // namespace booksearch
