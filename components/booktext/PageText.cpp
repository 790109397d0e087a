// readPage: a page's title, text, headings and links, from the book
// check's tokenizer.
#include "components/booktext/BookText.h"
#include "components/booktext/Words.h"

#include "components/bookcheck/Address.h"
#include "components/bookcheck/HtmlScan.h"
#include "components/bookcheck/Text.h"

#include <cstring>
#include <unordered_set>

namespace booktext {

namespace {

using bookcheck::detail::HtmlAttribute;
using bookcheck::detail::is;

// Text gathered into blocks: runs of white space as one space, none at a
// block's ends, blocks one a line (or one space apart, joined).
class TextSink {
public:
    // out is written in place and must outlive the sink. With joined set, block ends become one
    // space, so the whole text stays on one line.
    explicit TextSink(std::string& out, bool joined = false) : out_(out), joined_(joined) {}

    // Non-ASCII is decoded with charAt. Any other byte below 0x80 (space, controls, DEL) only
    // marks a pending space, so "a\t\t b" gives "a b".
    void add(std::string_view s)
    {
        const std::size_t n = s.size();
        std::size_t i = 0;
        while (i < n) {
            const auto b = static_cast<unsigned char>(s[i]);
            if (b > 0x20 && b < 0x7F) {
                // A run of visible ASCII at once.
                std::size_t j = i + 1;
                while (j<n&& static_cast<unsigned char>(s[j])> 0x20 && static_cast<unsigned char>(s[j]) < 0x7F)
                    ++j;
                put(s.substr(i, j - i));
                i = j;
                continue;
            }
            if (b < 0x80) { // white space and controls
                space_ = true;
                ++i;
                continue;
            }
            char32_t cp;
            const std::size_t length = detail::charAt(s, i, &cp);
            if (cp == 0xAD || cp == 0x200B) {
                // no text
            } else if (detail::isWhiteSpace(cp)) {
                space_ = true;
            } else if (length == 1) {
                put("\xEF\xBF\xBD"); // no UTF-8
            } else {
                put(s.substr(i, length));
            }
            i += length;
        }
    }

    // Back to an empty text.
    void clear()
    {
        out_.clear();
        open_ = space_ = false;
    }

    // In joined mode a block boundary is only a pending space, so link text split by a <br> reads
    // "a b". Otherwise the block is closed and its pending space dropped, so no block ends in a
    // space.
    void endBlock()
    {
        if (joined_) {
            space_ = true;
            return;
        }
        open_ = false;
        space_ = false;
    }

private:
    // A newline is written only when opening a block after earlier text, and a pending space only
    // inside an open block. So add("  x "), endBlock(), add("y") gives "x\ny", with nothing at
    // either end.
    void put(std::string_view chars)
    {
        if (!open_) {
            if (!out_.empty())
                out_ += '\n';
            open_ = true;
        } else if (space_) {
            out_ += ' ';
        }
        space_ = false;
        out_.append(chars.data(), chars.size());
    }

    std::string& out_;
    bool joined_;
    bool open_ = false;
    bool space_ = false;
};

// Switching on the length first means each name is compared only with the block names of its own
// length.
bool isBlock(std::string_view n)
{
    switch (n.size()) {
    case 1:
        return n[0] == 'p';
    case 2:
        if (n[0] == 'h' && n[1] >= '1' && n[1] <= '6')
            return true;
        return is(n, "br") || is(n, "li") || is(n, "dt") || is(n, "dd") || is(n, "td") || is(n, "th") || is(n, "tr") ||
               is(n, "hr") || is(n, "ul") || is(n, "ol") || is(n, "dl");
    case 3:
        return is(n, "div") || is(n, "pre") || is(n, "nav");
    case 4:
        return is(n, "main");
    case 5:
        return is(n, "table") || is(n, "aside");
    case 6:
        return is(n, "header") || is(n, "footer") || is(n, "figure");
    case 7:
        return is(n, "section") || is(n, "article");
    case 10:
        return is(n, "blockquote") || is(n, "figcaption");
    default:
        return false;
    }
}

bool isHeading(std::string_view n)
{
    return n.size() == 2 && n[0] == 'h' && n[1] >= '1' && n[1] <= '6';
}

// "library/re.html" gives "re.html"; a name with no '/' is returned whole.
std::string_view fileNamePart(std::string_view name)
{
    const std::size_t slash = name.rfind('/');
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

class PageReader : public bookcheck::detail::HtmlHandler {
public:
    // folder_ keeps the name through its last '/': "library/re.html" gives "library/", and
    // "index.html" gives "" since npos + 1 is 0. linkTextStorage_ is declared before linkText_, so
    // it is constructed before the sink that binds to it.
    PageReader(std::string_view name, bool links, PageText& page)
        : name_(name), folder_(name.substr(0, name.rfind('/') + 1)), wantLinks_(links), page_(page), body_(page.body),
          headings_(page.headings), linkText_(linkTextStorage_, true)
    {
    }

    // Inside <template>, at any depth, tags are ignored. A block tag closes the current block in
    // every sink before a heading starts. A new <a> closes any link still open, and only its first
    // href is resolved.
    bool startTag(std::string_view name, const HtmlAttribute* a, std::size_t count) override
    {
        if (is(name, "template")) {
            ++template_;
            return true;
        }
        if (template_ > 0)
            return true;
        if (isBlock(name)) {
            endBlock();
            if (isHeading(name))
                heading_ = true;
        } else if (is(name, "a")) {
            endLink();
            if (wantLinks_)
                for (std::size_t k = 0; k < count; ++k)
                    if (is(a[k].name, "href")) {
                        link(a[k].value);
                        break;
                    }
        }
        return true;
    }

    // A stray </template> never takes the depth below zero. A block end tag closes the block as a
    // start tag does, and leaves the heading.
    void endTag(std::string_view name) override
    {
        if (is(name, "template")) {
            if (template_ > 0)
                --template_;
            return;
        }
        if (template_ > 0)
            return;
        if (isBlock(name)) {
            endBlock();
            if (isHeading(name))
                heading_ = false;
        } else if (is(name, "a")) {
            endLink();
        }
    }

    // Text is copied for decoding only when references may occur and an '&' is present; otherwise
    // the tokenizer's text is added as it stands.
    void text(std::string_view text, std::size_t, bool references) override
    {
        if (template_ > 0)
            return;
        if (references && std::memchr(text.data(), '&', text.size())) {
            decoded_.clear();
            bookcheck::detail::decodeText(text, decoded_);
            add(decoded_);
        } else {
            add(text);
        }
    }

    // Only the first <title> counts, its white space collapsed by a sink of its own. The title
    // goes neither into body nor into headings.
    void rcdataText(std::string_view name, std::string_view text, std::size_t) override
    {
        if (template_ > 0)
            return;
        decoded_.clear();
        bookcheck::detail::decodeText(text, decoded_);
        if (is(name, "title")) {
            if (!titleSeen_) {
                titleSeen_ = true;
                TextSink(page_.title).add(decoded_);
            }
        } else {
            add(decoded_); // a <textarea>'s text shows
        }
    }

    // A link still open at the end of the page gets its text here. A title that was blank
    // collapses to empty and so falls back to the file name part.
    void finish()
    {
        endLink();
        if (page_.title.empty())
            page_.title = std::string(fileNamePart(name_));
    }

private:
    // Body gets all visible text, headings only text inside h1-h6, and the link text only while a
    // collected link is open.
    void add(std::string_view text)
    {
        body_.add(text);
        if (heading_)
            headings_.add(text);
        if (linkOpen_)
            linkText_.add(text);
    }

    void endBlock()
    {
        body_.endBlock();
        headings_.endBlock();
        if (linkOpen_)
            linkText_.endBlock();
    }

    // "#part" resolves as Self, the page's own name. Targets of any kind other than Self or File,
    // and names that are no page, are dropped. A name already in seen_ keeps its first entry and
    // opens no link text.
    void link(std::string_view href)
    {
        namespace bc = bookcheck::detail;
        bc::resolve(href, folder_, target_);
        std::string name;
        if (target_.kind == bc::Target::Kind::Self)
            name = std::string(name_);
        else if (target_.kind == bc::Target::Kind::File)
            name = target_.name;
        else
            return;
        if (!isPageName(name))
            return;
        if (!seen_.insert(name).second)
            return;
        page_.links.push_back({std::move(name), std::string()});
        linkOpen_ = true;
        linkText_.clear();
    }

    // back() is valid here: linkOpen_ is only set right after a push_back.
    void endLink()
    {
        if (!linkOpen_)
            return;
        page_.links.back().text = linkTextStorage_;
        linkOpen_ = false;
    }

    std::string_view name_;
    std::string_view folder_;
    bool wantLinks_;
    PageText& page_;
    TextSink body_, headings_;
    std::string linkTextStorage_;
    TextSink linkText_;
    bool linkOpen_ = false;
    bool heading_ = false;
    bool titleSeen_ = false;
    int template_ = 0;
    std::string decoded_;
    bookcheck::detail::Target target_;
    std::unordered_set<std::string> seen_;
};

} // namespace

// Only the name's tail is compared, lowered in ASCII, so "A/B.HTML" and "x.xhtml" are pages and
// "x.html5" is not.
bool isPageName(std::string_view name)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    for (const std::string_view ext : {".html", ".htm", ".xhtml"}) {
        bool same = name.size() >= ext.size();
        for (std::size_t k = 0; k < ext.size() && same; ++k)
            same = lower(name[name.size() - ext.size() + k]) == ext[k];
        if (same)
            return true;
    }
    return false;
}

// The decoded text may point into converted, so converted must live until the scan ends. finish()
// has to follow scanHtml, or the last open link keeps empty text and a page without a title stays
// untitled.
PageText readPage(std::string_view bytes, std::string_view name, bool links)
{
    PageText page;
    std::string converted;
    const std::string_view text = bookcheck::detail::pageText(bytes, converted);
    page.body.reserve(text.size() / 3);
    PageReader reader(name, links, page);
    bookcheck::detail::scanHtml(text, reader);
    reader.finish();
    return page;
}

} // namespace booktext
