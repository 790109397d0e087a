#include "components/booktext/BookText.h"
#include "components/booktext/Words.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <system_error>
#include <tuple>
#include <unistd.h>
#include <unordered_map>

namespace booktext {

namespace {

constexpr std::size_t kNpos = std::string_view::npos;
constexpr std::size_t kBefore = 40; // characters of a snippet before the first place found
constexpr std::size_t kAfter = 120; // and after it
constexpr std::size_t kStart = 160; // of a snippet that is the text's beginning
const char kCut[] = "\xE2\x80\xA6"; // "…"

std::string fileNamePart(const std::string& name)
{
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string joinPath(const std::string& root, const std::string& name)
{
    if (!root.empty() && root.back() == '/')
        return root + name;
    return root + '/' + name;
}

// Reads a regular file whole into bytes; false when it cannot (a folder, a
// FIFO, a file that is gone).
bool readFile(const std::string& path, std::string& bytes)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        // A byte more than the file's size, to see its end at once.
        bytes.resize(static_cast<std::size_t>(st.st_size) + 1);
        std::size_t got = 0;
        while (ok) {
            if (got == bytes.size())
                bytes.resize(2 * got); // the file grew
            const ssize_t n = ::read(fd, &bytes[got], bytes.size() - got);
            if (n < 0)
                ok = errno == EINTR;
            else if (n == 0)
                break;
            else
                got += static_cast<std::size_t>(n);
        }
        bytes.resize(got);
    }
    ::close(fd);
    return ok;
}

// A word or phrase of a query: its folded words, and " w1 w2" as the word
// streams hold it.
struct Term {
    std::vector<std::string> words;
    std::string needle;
};

std::vector<Term> parseQuery(std::string_view query)
{
    // Soft hyphens and zero-width spaces are no text, as in pages.
    std::string q;
    for (std::size_t i = 0; i < query.size();) {
        char32_t cp;
        const std::size_t length = detail::charAt(query, i, &cp);
        if (cp != 0xAD && cp != 0x200B)
            q.append(query.data() + i, length);
        i += length;
    }
    std::vector<Term> terms;
    std::string scratch;
    const auto add = [&](std::string_view text) {
        Term t;
        detail::scanWords(
            text, scratch,
            [&t](std::size_t, std::size_t, std::string_view folded) {
                t.words.emplace_back(folded);
                t.needle += ' ';
                t.needle.append(folded.data(), folded.size());
                return true;
            },
            [] {});
        if (t.words.empty())
            return;
        for (const Term& other : terms)
            if (other.needle == t.needle)
                return;
        terms.push_back(std::move(t));
    };
    bool quoted = false;
    std::size_t i = 0;
    while (i <= q.size()) {
        std::size_t j = q.find('"', i);
        if (j == std::string::npos)
            j = q.size();
        const std::string_view part = std::string_view(q).substr(i, j - i);
        if (quoted) {
            add(part);
        } else {
            // Each run without white space: a word, or a phrase when
            // punctuation joins words ("os.path").
            std::size_t k = 0, from = kNpos;
            while (k <= part.size()) {
                char32_t cp = ' ';
                std::size_t length = 1;
                if (k < part.size())
                    length = detail::charAt(part, k, &cp);
                if (detail::isWhiteSpace(cp)) {
                    if (from != kNpos)
                        add(part.substr(from, k - from));
                    from = kNpos;
                } else if (from == kNpos) {
                    from = k;
                }
                k += length;
            }
        }
        quoted = !quoted;
        i = j + 1;
    }
    return terms;
}

// A word or phrase of a query as the word streams hold it, ended: " w1 w2 "
// within a block, " w1 w2\n" at a block's end.
struct Needles {
    std::string inBlock, atEnd;
    explicit Needles(const std::string& needle) : inBlock(needle + ' '), atEnd(needle + '\n') {}
};

std::size_t find(std::string_view stream, const std::string& needle, std::size_t from)
{
    if (from >= stream.size())
        return kNpos;
    const void* p = ::memmem(stream.data() + from, stream.size() - from, needle.data(), needle.size());
    return p ? static_cast<std::size_t>(static_cast<const char*>(p) - stream.data()) : kNpos;
}

// Where a term first stands in a word stream, or kNpos.
std::size_t findTerm(std::string_view stream, const Needles& n)
{
    const std::size_t a = find(stream, n.inBlock, 0);
    // The block's end is looked for only before the first place inside one.
    const std::size_t b = find(a == kNpos ? stream : stream.substr(0, a + n.atEnd.size() - 1), n.atEnd, 0);
    return std::min(a, b);
}

// How many times a term stands in a word stream.
std::size_t countTerm(std::string_view stream, const Needles& n)
{
    std::size_t count = 0;
    for (const std::string* needle : {&n.inBlock, &n.atEnd})
        // A place ends in the separator the next one begins with.
        for (std::size_t at = find(stream, *needle, 0); at != kNpos;
             at = find(stream, *needle, at + needle->size() - 1))
            ++count;
    return count;
}

// The bytes of text that the word stream's words from streamAt on (words of
// them) stand for: [*from, *to). False when the stream has no word there.
bool locate(std::string_view text, std::size_t streamAt, std::size_t words, std::size_t* from, std::size_t* to,
            std::string& scratch)
{
    std::size_t pos = 0, left = 0;
    bool found = false, done = false;
    detail::scanWords(
        text, scratch,
        [&](std::size_t f, std::size_t t, std::string_view folded) {
            if (!found && pos == streamAt) {
                found = true;
                *from = f;
                left = words;
            }
            pos += 1 + folded.size();
            if (!found)
                return pos <= streamAt;
            *to = t;
            done = --left == 0;
            return !done;
        },
        [&pos] { ++pos; });
    return done;
}

// Moving by characters in UTF-8 text.
std::size_t charsBack(std::string_view s, std::size_t i, std::size_t chars)
{
    while (i > 0 && chars > 0) {
        --i;
        while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
            --i;
        --chars;
    }
    return i;
}

std::size_t charsForward(std::string_view s, std::size_t i, std::size_t chars)
{
    while (i < s.size() && chars > 0) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
            ++i;
        --chars;
    }
    return i;
}

bool isBreak(char c)
{
    return c == ' ' || c == '\n';
}

// The snippet of a page's text: around [at, end), the first place found, or
// the text's beginning when at is kNpos; with the places of the query's
// words and phrases in it.
std::string snippetOf(std::string_view body, std::size_t at, std::size_t end, const std::vector<Term>& terms,
                      std::vector<Mark>& marks)
{
    const std::size_t n = body.size();
    std::size_t from = 0, to = 0;
    if (at == kNpos) {
        to = charsForward(body, 0, kStart);
        if (to < n) {
            std::size_t k = to;
            while (k > 0 && !isBreak(body[k]))
                --k;
            if (k > 0)
                to = k;
        }
    } else {
        from = charsBack(body, at, kBefore);
        for (std::size_t k = from; from > 0 && k < at; ++k)
            if (isBreak(body[k])) {
                from = k + 1;
                break;
            }
        to = charsForward(body, end, kAfter);
        if (to < n) {
            std::size_t k = to;
            while (k > end && !isBreak(body[k]))
                --k;
            if (k > end || (k == end && isBreak(body[k])))
                to = k;
        }
    }

    std::string out;
    if (from > 0)
        out += kCut;
    const std::size_t shift = out.size();
    out.append(body.data() + from, to - from);
    std::replace(out.begin() + static_cast<std::ptrdiff_t>(shift), out.end(), '\n', ' ');
    if (to < n)
        out += kCut;

    // The words of the snippet, from the start of the run of text it begins
    // in to the end of the one it ends in, so that they are the words the
    // whole text has there; only those whole inside count.
    std::size_t s0 = from, e0 = to;
    while (s0 > 0 && !isBreak(body[s0 - 1]))
        --s0;
    while (e0 < n && !isBreak(body[e0]))
        ++e0;
    struct Word {
        std::size_t from, to, block;
        std::string folded;
    };
    std::vector<Word> words;
    std::size_t block = 0;
    std::string scratch;
    detail::scanWords(
        body.substr(s0, e0 - s0), scratch,
        [&](std::size_t f, std::size_t t, std::string_view folded) {
            if (s0 + f >= from && s0 + t <= to)
                words.push_back({s0 + f, s0 + t, block, std::string(folded)});
            return true;
        },
        [&block] { ++block; });
    for (std::size_t w = 0; w < words.size(); ++w)
        for (const Term& term : terms) {
            const std::size_t m = term.words.size();
            if (w + m > words.size() || words[w + m - 1].block != words[w].block)
                continue;
            bool same = true;
            for (std::size_t j = 0; j < m && same; ++j)
                same = words[w + j].folded == term.words[j];
            if (same)
                marks.push_back({words[w].from - from + shift, words[w + m - 1].to - from + shift});
        }
    std::sort(marks.begin(), marks.end(),
              [](const Mark& a, const Mark& b) { return std::tie(a.from, a.to) < std::tie(b.from, b.to); });
    // Overlapping places (a word of two phrases) are one mark.
    std::vector<Mark> merged;
    for (const Mark& m : marks) {
        if (!merged.empty() && m.from < merged.back().to)
            merged.back().to = std::max(merged.back().to, m.to);
        else
            merged.push_back(m);
    }
    marks = std::move(merged);
    return out;
}

} // namespace

struct BookText::Page {
    bool read = false;
    std::string title;
    std::string body;
    // The folded word streams (appendWordStream) of the title, the headings
    // and the text.
    std::string titleWords, headingWords, bodyWords;
};

std::vector<std::string> pageNamesUnder(const std::string& root)
{
    namespace fs = std::filesystem;
    std::vector<std::string> out;
    std::string top = root;
    while (top.size() > 1 && top.back() == '/')
        top.pop_back();
    std::error_code ec;
    fs::recursive_directory_iterator it(top, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code e;
        // A link is never followed: a folder through it is not entered
        // (the iterator's default), a file through it is no page.
        if (it->is_symlink(e) || !it->is_regular_file(e))
            continue;
        const std::string path = it->path().string();
        if (path.size() <= top.size() + 1 || !isPageName(path))
            continue;
        out.push_back(path.substr(top == "/" ? 1 : top.size() + 1));
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<Entry> startLinks(const std::string& root, const std::string& startPage)
{
    std::vector<Entry> out;
    std::string bytes;
    if (!readFile(joinPath(root, startPage), bytes))
        return out;
    PageText page = readPage(bytes, startPage, true);
    for (Link& link : page.links) {
        struct stat st {};
        if (::lstat(joinPath(root, link.name).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        std::string title = link.text.empty() ? fileNamePart(link.name) : std::move(link.text);
        out.push_back({std::move(link.name), std::move(title)});
    }
    return out;
}

BookText::BookText(std::string root, std::vector<std::string> pages, std::string startPage,
                   std::function<void()> onReady, int threads)
    : root_(std::move(root)), names_(std::move(pages)), startPage_(std::move(startPage)), onReady_(std::move(onReady)),
      pages_(names_.size())
{
    start_ = static_cast<std::size_t>(std::find(names_.begin(), names_.end(), startPage_) - names_.begin());
    threads_ = threads > 0 ? threads : std::thread::hardware_concurrency() > 2 ? 2 : 1;
    thread_ = std::thread(&BookText::run, this);
}

BookText::~BookText()
{
    stop();
}

void BookText::stop()
{
    stop_.store(true, std::memory_order_relaxed);
    if (thread_.joinable())
        thread_.join();
}

void BookText::run()
{
    // The text is read while the window is in use: at a lower priority
    // (nice 10, inherited by the helpers below), so that on a machine with
    // few processors the window and its pages come first and the reading
    // takes what they leave.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads_; ++t) {
        try {
            helpers.emplace_back(&BookText::work, this);
        } catch (const std::system_error&) {
            break; // no more threads: fewer read
        }
    }
    work();
    for (std::thread& h : helpers)
        h.join();
    if (stop_.load(std::memory_order_relaxed))
        return;
    order();
    ready_.store(true, std::memory_order_release);
    if (onReady_)
        onReady_();
}

void BookText::work()
{
    std::string bytes, stream, scratch;
    while (!stop_.load(std::memory_order_relaxed)) {
        const std::size_t k = next_.fetch_add(1, std::memory_order_relaxed);
        if (k >= names_.size())
            return;
        try {
            readOne(k, bytes, stream, scratch);
        } catch (const std::exception&) {
            pages_[k] = Page(); // passed over
        }
    }
}

void BookText::readOne(std::size_t k, std::string& bytes, std::string& stream, std::string& scratch)
{
    if (!readFile(joinPath(root_, names_[k]), bytes))
        return;
    PageText text = readPage(bytes, names_[k], k == start_);
    Page& page = pages_[k];
    // Each string at its own size: the text of a large book stays in memory.
    const auto streamOf = [&](std::string_view s, std::string& out) {
        stream.clear();
        detail::appendWordStream(s, stream, scratch);
        out.assign(stream);
    };
    streamOf(text.title, page.titleWords);
    streamOf(text.headings, page.headingWords);
    streamOf(text.body, page.bodyWords);
    page.title = std::move(text.title);
    page.title.shrink_to_fit();
    page.body = std::move(text.body);
    page.body.shrink_to_fit();
    if (k == start_)
        for (Link& link : text.links)
            startLinks_.push_back(std::move(link.name));
    page.read = true;
}

void BookText::order()
{
    std::unordered_map<std::string_view, std::size_t> index;
    for (std::size_t k = 0; k < names_.size(); ++k)
        if (pages_[k].read)
            index.emplace(names_[k], k);
    std::vector<bool> placed(names_.size());
    contents_.clear();
    for (const std::string& name : startLinks_) {
        const auto it = index.find(name);
        if (it != index.end() && !placed[it->second]) {
            placed[it->second] = true;
            contents_.push_back(it->second);
        }
    }
    std::vector<std::pair<std::string, std::size_t>> rest;
    for (std::size_t k = 0; k < names_.size(); ++k)
        if (pages_[k].read && !placed[k])
            rest.emplace_back(fold(pages_[k].title), k);
    std::sort(rest.begin(), rest.end(), [this](const auto& a, const auto& b) {
        if (a.first != b.first)
            return a.first < b.first;
        return names_[a.second] < names_[b.second];
    });
    for (const auto& r : rest)
        contents_.push_back(r.second);
    std::vector<std::string>().swap(startLinks_);
}

std::vector<Entry> BookText::contents() const
{
    std::vector<Entry> out;
    if (!ready())
        return out;
    out.reserve(contents_.size());
    for (const std::size_t k : contents_)
        out.push_back({names_[k], pages_[k].title});
    return out;
}

Results BookText::search(std::string_view query, std::size_t limit) const
{
    Results results;
    if (!ready())
        return results;
    const std::vector<Term> terms = parseQuery(query);
    if (terms.empty())
        return results;

    struct Found {
        std::size_t page;
        std::size_t titleTerms = 0, headingTerms = 0, count = 0;
        std::size_t first = kNpos;  // the first place in the text's word stream
        std::size_t firstWords = 0; // the words of the term found there
    };
    std::vector<Needles> needles;
    for (const Term& t : terms)
        needles.emplace_back(t.needle);
    std::vector<Found> found;
    std::vector<std::size_t> inTitle(terms.size()), inBody(terms.size());
    for (const std::size_t k : contents_) {
        const Page& p = pages_[k];
        bool all = true;
        for (std::size_t t = 0; t < terms.size() && all; ++t) {
            inTitle[t] = findTerm(p.titleWords, needles[t]);
            inBody[t] = findTerm(p.bodyWords, needles[t]);
            all = inTitle[t] != kNpos || inBody[t] != kNpos;
        }
        if (!all)
            continue;
        Found f;
        f.page = k;
        for (std::size_t t = 0; t < terms.size(); ++t) {
            if (inTitle[t] != kNpos) {
                ++f.titleTerms;
                f.count += countTerm(p.titleWords, needles[t]);
            }
            if (findTerm(p.headingWords, needles[t]) != kNpos)
                ++f.headingTerms;
            if (inBody[t] != kNpos)
                f.count += countTerm(p.bodyWords, needles[t]);
            if (inBody[t] < f.first) {
                f.first = inBody[t];
                f.firstWords = terms[t].words.size();
            }
        }
        found.push_back(f);
    }
    // contents_ gave the contents' order; a stable sort keeps it among equals.
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return std::tie(b.titleTerms, b.headingTerms, b.count) < std::tie(a.titleTerms, a.headingTerms, a.count);
    });
    results.total = found.size();
    std::string scratch;
    for (std::size_t r = 0; r < found.size() && r < limit; ++r) {
        const Found& f = found[r];
        const Page& p = pages_[f.page];
        Hit hit;
        hit.name = names_[f.page];
        hit.title = p.title;
        std::size_t at = kNpos, end = kNpos;
        if (f.first != kNpos && locate(p.body, f.first, f.firstWords, &at, &end, scratch))
            hit.inBody = true;
        else
            at = end = kNpos;
        hit.snippet = snippetOf(p.body, at, end, terms, hit.marks);
        results.hits.push_back(std::move(hit));
    }
    return results;
}

} // namespace booktext
