/*
 * Checks a book's links before it is built. Checker::run maps every stored name to the entry that
 * holds it, with the settings file first and a later row replacing an earlier one of the same
 * name. It then reads each held page and style sheet on up to four threads; scanFile hands each
 * address, through PageReader or scanCss, to checkAddress, which writes only into that file's own
 * FileResult. Once every thread has joined, run looks up the #fragments in the pages' ids, merges
 * each file's findings by line, adds name clashes, and checks the start page and which pages it
 * reaches. inputFor builds the Input from the rows, and formatFinding and warningCount report the
 * result.
 */
#include "components/bookcheck/BookCheck.h"

#include "bookformat/bookformat.h"
#include "components/bookcheck/Address.h"
#include "components/bookcheck/CssScan.h"
#include "components/bookcheck/HtmlScan.h"
#include "components/bookcheck/Text.h"
#include "components/site/Site.h"
#include "platform/files/files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace bookcheck {

using namespace detail;

namespace {

// The size test comes first, so substr never starts before the name; the comparison ignores ASCII
// case only.
bool endsWithIgnoringCase(std::string_view name, std::string_view ending)
{
    return name.size() >= ending.size() &&
           files::equalsIgnoringAsciiCase(name.substr(name.size() - ending.size()), ending);
}

// The files whose addresses and ids the check reads, by their names' endings.
bool isPage(std::string_view name)
{
    return endsWithIgnoringCase(name, ".html") || endsWithIgnoringCase(name, ".htm") ||
           endsWithIgnoringCase(name, ".xhtml");
}
bool isSheet(std::string_view name)
{
    return endsWithIgnoringCase(name, ".css");
}

// Only A to Z change, and bytes above 127 are kept, so the folded lookup joins names that differ
// only in ASCII letter case.
std::string lowerAscii(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return out;
}

// An address or name in a message, on one line: line breaks as \n and \r.
std::string shown(std::string_view s)
{
    // A line break in an address would split a message line, so "a\nb" is shown as "a\nb" with a
    // backslash and an n; nothing else is escaped.
    std::string out = "\"";
    for (const char c : s) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out + "\"";
}

// "a/b/c.html" gives "a/b/" and "c.html" gives "", the folder form that resolve expects, ending in
// '/' or empty.
std::string folderOf(std::string_view name)
{
    const std::size_t slash = name.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(name.substr(0, slash + 1));
}

std::string systemText(int error)
{
    return std::error_code(error, std::generic_category()).message();
}

// The names the book holds, with what each link is looked up in.
struct Names {
    // The settings file maps to the row count, an index past every row, so any index taken from
    // holder is tested against that count before it is used on files or results.
    std::unordered_map<std::string, std::size_t> holder; // name -> the file stored last under it (settings: count)
    std::unordered_map<std::string, std::string> folded; // lower-case name -> the first name that has it
    std::unordered_set<std::string> folders;             // every folder of a name, "a/", "a/b/"
    // Cleared in run as soon as any held name contains a '/'.
    bool flat = true;                                    // no name has a folder
};

// A #fragment to look up once every page's ids are known: its address and
// fragment are kept in the file's FileResult::text.
struct FragmentLink {
    std::size_t target;
    int line;
    // 32-bit offsets into FileResult::text: the address starts at addressFrom, and its fragment
    // starts at addressFrom + addressSize.
    std::uint32_t addressFrom, addressSize, fragmentSize; // the fragment follows the address
};

// What reading one file found.
struct FileResult {
    bool scanned = false;                // a page or style sheet, read
    std::vector<Finding> findings;       // its broken links and case mismatches, in order
    // Lets run put each fragment finding back where it was found among the other findings before
    // the findings are sorted by line.
    std::vector<std::size_t> findingAt;  // for each finding: how many fragment links came before it
    std::vector<FragmentLink> fragments; // in order
    std::string text;                    // the fragment links' addresses and fragments
    // May include the settings file's index (the row count) when a link names the settings file;
    // the reachability walk skips that index.
    std::vector<std::size_t> targets;    // the files it leads to
    std::vector<std::string> ids;        // sorted: its ids and <a name>s
};

// names_ is filled by run before any thread starts and is only read afterwards; each thread writes
// only to the FileResult of the file it is scanning.
class Checker {
public:
    explicit Checker(const Input& input) : in_(input) {}
    std::vector<Finding> run();

private:
    // Buffers that one thread reuses from file to file.
    struct Buffers {
        std::string bytes, converted;
    };
    void scanFile(std::size_t index, FileResult& result, Buffers& buffers) const;
    void checkAddress(FileResult& r, std::size_t index, std::string_view address, int line, std::string_view folder,
                      bool fromSheet) const;
    // Unreached is the only kind made a note; every other kind counts as a warning.
    Finding finding(Kind kind, std::size_t index, int line, std::string_view address, std::string message) const
    {
        Finding f;
        f.kind = kind;
        f.severity = kind == Kind::Unreached ? Severity::Note : Severity::Warning;
        f.path = in_.files[index].path;
        f.page = in_.files[index].name;
        f.line = line;
        f.address = std::string(address);
        f.message = std::move(message);
        return f;
    }

    const Input& in_;
    Names names_;
};

// Receives tags and style text from scanHtml for one page and passes each address to checkAddress
// through the member pointer check_.
class PageReader : public HtmlHandler {
public:
    PageReader(const Checker& checker, std::string_view text, std::size_t index, std::string_view folder,
               FileResult& result,
               void (Checker::*check)(FileResult&, std::size_t, std::string_view, int, std::string_view, bool) const)
        : checker_(checker), lines_(text), index_(index), folder_(folder), result_(result), check_(check)
    {
    }

    // Picks, by tag, which attributes hold addresses: for example <video> has src and poster
    // checked, and <img> has src and srcset checked. It also collects the ids along the way.
    bool startTag(std::string_view tag, const HtmlAttribute* a, std::size_t count) override
    {
        std::string_view urlAttribute; // the tag's one address attribute besides src/srcset
        bool src = false, srcset = false;
        if (is(tag, "a") || is(tag, "area") || is(tag, "link")) {
            urlAttribute = "href";
        } else if (is(tag, "img") || is(tag, "source")) {
            src = srcset = true;
        } else if (is(tag, "script") || is(tag, "iframe") || is(tag, "frame") || is(tag, "embed") || is(tag, "audio") ||
                   is(tag, "track") || is(tag, "input")) {
            src = true;
        } else if (is(tag, "video")) {
            src = true;
            urlAttribute = "poster";
        } else if (is(tag, "object")) {
            urlAttribute = "data";
        } else if (is(tag, "form")) {
            urlAttribute = "action";
        }
        for (std::size_t k = 0; k < count; ++k) {
            const HtmlAttribute& at = a[k];
            const std::string_view name = at.name;
            // name counts as an id only on <a>; an empty id or name is not kept.
            if (is(name, "id") || (is(name, "name") && is(tag, "a"))) {
                if (!at.value.empty())
                    result_.ids.emplace_back(at.value);
            } else if ((!urlAttribute.empty() && name == urlAttribute) || (src && is(name, "src"))) {
                // The line reported is the line where the address starts, after the blanks in
                // front of it.
                ValueLines lines(lines_, at);
                (checker_.*check_)(result_, index_, at.value, lines.at(addressStart(at.value)), folder_, false);
            } else if (srcset && is(name, "srcset")) {
                ValueLines lines(lines_, at);
                for (const SrcsetCandidate& c : srcsetCandidates(at.value))
                    (checker_.*check_)(result_, index_, c.address, lines.at(c.offset), folder_, false);
            } else if (is(name, "style") && !at.value.empty()) {
                sheetAddresses_.clear();
                scanCss(at.value, sheetAddresses_);
                ValueLines lines(lines_, at);
                for (const CssAddress& c : sheetAddresses_)
                    (checker_.*check_)(result_, index_, c.address, lines.at(c.offset), folder_, true);
            }
        }
        return true;
    }

    // offset is the style text's position in the page, so the CSS offsets are turned into page
    // lines.
    void styleText(std::string_view text, std::size_t offset) override
    {
        sheetAddresses_.clear();
        scanCss(text, sheetAddresses_);
        for (const CssAddress& c : sheetAddresses_)
            (checker_.*check_)(result_, index_, c.address, lines_.lineAt(offset + c.offset), folder_, true);
    }

private:
    // The lines of positions in an attribute's value, asked in order: the
    // value's line and the line breaks inside it before the position.
    // References that stand for line breaks ("&#10;") count too, but never
    // past the value's own last line.
    class ValueLines {
    public:
        ValueLines(LineCounter& page, const HtmlAttribute& a)
            : first_(page.lineAt(a.valueOffset)), last_(page.lineAt(a.valueTo)), inside_(a.value, 0)
        {
        }
        int at(std::size_t inValue) { return std::min(first_ + inside_.lineAt(inValue), last_); }

    private:
        int first_, last_;
        LineCounter inside_;
    };

    const Checker& checker_;
    LineCounter lines_;
    std::size_t index_;
    std::string_view folder_;
    FileResult& result_;
    void (Checker::*check_)(FileResult&, std::size_t, std::string_view, int, std::string_view, bool) const;
    std::vector<CssAddress> sheetAddresses_;
};

void Checker::checkAddress(FileResult& r, std::size_t index, std::string_view address, int line,
                           std::string_view folder, bool fromSheet) const
{
    // One Target per thread, so concurrent workers never share it, and its strings keep their room
    // from one address to the next.
    thread_local Target t;
    resolve(address, folder, t);
    const auto broken = [&](const std::string& why) {
        r.findings.push_back(
            finding(Kind::BrokenLink, index, line, address, "broken link " + shown(address) + ": " + why));
        // Records how many fragment links came before this finding, so run can restore the order.
        r.findingAt.push_back(r.fragments.size());
    };
    // A #fragment is looked up in pages only; in a style sheet url(#id)
    // names an element of the page, not a file.
    const auto fragmentOf = [&](std::size_t target) {
        if (t.hasFragment && !fromSheet && target < in_.files.size() && isPage(in_.files[target].name)) {
            r.fragments.push_back({target, line, static_cast<std::uint32_t>(r.text.size()),
                                   static_cast<std::uint32_t>(address.size()),
                                   static_cast<std::uint32_t>(t.fragment.size())});
            r.text.append(address.data(), address.size());
            r.text += t.fragment;
        }
    };
    switch (t.kind) {
    case Target::Kind::Elsewhere:
        return;
    // "#part" alone, or an empty address: the fragment is looked up in this page itself.
    case Target::Kind::Self:
        fragmentOf(index);
        return;
    case Target::Kind::Root: {
        std::string why = "an absolute path leads to the file system's root, outside the book";
        // resolve stores the path below the root without its leading '/', so "/x.html" gets this
        // hint when the book holds "x.html".
        if (names_.holder.count(t.name) != 0)
            why += " (a relative address reaches " + shown(t.name) + ", which the book holds)";
        broken(why);
        return;
    }
    case Target::Kind::Above:
        broken("it leads out of the book, above its top folder");
        return;
    case Target::Kind::File:
        break;
    }
    // An exact byte match; the target is the entry stored last under that name.
    const auto held = names_.holder.find(t.name);
    if (held != names_.holder.end()) {
        r.targets.push_back(held->second);
        fragmentOf(held->second);
        return;
    }
    // For example ".." from a page in "a/": resolve removes "a/" and leaves an empty name.
    if (t.name.empty()) {
        broken("it names the book's top folder, not a file");
        return;
    }
    // Covers both "a/", written as a folder, and "a" when the book holds names below "a/".
    if (t.name.back() == '/' || names_.folders.count(t.name + '/') != 0) {
        std::string folderName = t.name;
        if (folderName.back() != '/')
            folderName += '/';
        broken(shown(folderName) + " is a folder of the book, not a file");
        return;
    }
    const auto folded = names_.folded.find(lowerAscii(t.name));
    if (folded != names_.folded.end()) {
        // The page is meant; it is counted as reached so that the warning
        // here is not repeated as a note there.
        r.targets.push_back(names_.holder.at(folded->second));
        r.findings.push_back(finding(Kind::CaseMismatch, index, line, address,
                                     "link " + shown(address) + " matches " + shown(folded->second) +
                                         " only when letter case is ignored"));
        r.findingAt.push_back(r.fragments.size());
        return;
    }
    std::string why = "the book holds no file " + shown(t.name);
    const std::string fileName = files::fileNamePart(t.name);
    // For example "img/x.png" in a book without folders that holds "x.png".
    if (names_.flat && fileName != t.name && names_.holder.count(fileName) != 0)
        why += " (a flat book keeps no folders: it holds " + shown(fileName) + ")";
    broken(why);
}

void Checker::scanFile(std::size_t index, FileResult& r, Buffers& buffers) const
{
    const BookFile& file = in_.files[index];
    const bool page = isPage(file.name);
    if (!page && !isSheet(file.name))
        return;
    std::string& bytes = buffers.bytes;
    if (!files::readRegularFile(file.path, &bytes)) {
        // errno is saved at once, before building the message can change it.
        const int error = errno;
        r.findings.push_back(finding(Kind::BrokenLink, index, 0, {}, "the file cannot be read: " + systemText(error)));
        r.findingAt.push_back(0);
        return;
    }
    r.scanned = true;
    const std::string folder = folderOf(file.name);
    if (page) {
        const std::string_view text = pageText(bytes, buffers.converted);
        PageReader reader(*this, text, index, folder, r, &Checker::checkAddress);
        scanHtml(text, reader);
        // Sorted and without duplicates, so that hasId can use binary_search.
        std::sort(r.ids.begin(), r.ids.end());
        r.ids.erase(std::unique(r.ids.begin(), r.ids.end()), r.ids.end());
    } else {
        const std::string_view text = sheetText(bytes, buffers.converted);
        std::vector<CssAddress> addresses;
        scanCss(text, addresses);
        LineCounter lines(text);
        for (const CssAddress& c : addresses)
            checkAddress(r, index, c.address, lines.lineAt(c.offset), folder, true);
    }
    // Without duplicates, so the reachability walk looks at each target once.
    std::sort(r.targets.begin(), r.targets.end());
    r.targets.erase(std::unique(r.targets.begin(), r.targets.end()), r.targets.end());
}

bool hasId(const std::vector<std::string>& ids, const std::string& id)
{
    return std::binary_search(ids.begin(), ids.end(), id);
}

// "%41" becomes 'A'; a '%' that is not followed by two hex digits stays as it is.
std::string percentDecoded(std::string_view s)
{
    std::string out;
    for (std::size_t k = 0; k < s.size(); ++k) {
        const auto hex = [](char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); };
        const auto value = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
        if (s[k] == '%' && k + 2 < s.size() && hex(s[k + 1]) && hex(s[k + 2])) {
            out += static_cast<char>(value(s[k + 1]) * 16 + value(s[k + 2]));
            k += 2;
        } else {
            out += s[k];
        }
    }
    return out;
}

// Whether a page scrolls somewhere for the fragment: an id or <a name> of
// it as written or percent-decoded, an empty fragment or "top" (the page's
// top), or a text fragment (":~:text=").
bool fragmentFound(const std::vector<std::string>& ids, const std::string& fragment)
{
    // Everything from ":~:" on is a directive, so "sec:~:text=x" is looked up as "sec", and
    // ":~:text=x" alone leaves an empty fragment, which counts as found.
    std::string f = fragment;
    const std::size_t directive = f.find(":~:");
    if (directive != std::string::npos)
        f.resize(directive);
    if (f.empty() || files::equalsIgnoringAsciiCase(f, "top"))
        return true;
    if (hasId(ids, f))
        return true;
    const std::string decoded = percentDecoded(f);
    // The decoded form is tried only when decoding changed something, which avoids a second
    // identical lookup.
    return decoded != f && (hasId(ids, decoded) || files::equalsIgnoringAsciiCase(decoded, "top"));
}

// A start page as the reader opens it: a path below the book's folder, "."
// and empty parts dropped, ".." taken back; empty when it leads above.
std::string normalStartPage(const std::string& page, bool* above)
{
    // "./a//b/../c.html" gives "a/c.html". "../x" sets *above and still returns "x"; the caller
    // ignores the result whenever *above is set.
    std::vector<std::string> parts;
    *above = false;
    std::size_t k = 0;
    while (k <= page.size()) {
        std::size_t end = page.find('/', k);
        if (end == std::string::npos)
            end = page.size();
        const std::string part = page.substr(k, end - k);
        if (part == "..") {
            if (parts.empty())
                *above = true;
            else
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        k = end + 1;
    }
    std::string out;
    for (const std::string& p : parts)
        out += (out.empty() ? "" : "/") + p;
    return out;
}

std::vector<Finding> Checker::run()
{
    const std::size_t count = in_.files.size();
    // An index past every row, so it never collides with a row's index.
    const std::size_t settings = count; // the settings file's index in names_.holder

    // The names: the settings file first, then the rows; a later entry
    // under a taken name is unpacked over the earlier one.
    std::vector<std::vector<std::size_t>> sameName; // for each name stored more than once: its entries
    std::unordered_map<std::string, std::size_t> clashIndex;
    names_.holder.reserve(count + 1);
    names_.holder.emplace(in_.settingsName, settings);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& name = in_.files[i].name;
        // On a duplicate name, sameName gets the earlier holder (which may be the settings file)
        // and then each later entry, and holder moves to the newest entry. For example, with
        // settings "b.ini" and rows 0 "a.html", 1 "b.ini", 2 "a.html": a.html maps to 2, b.ini
        // maps to 1, and sameName holds [0,2] and [count,1].
        const auto [it, fresh] = names_.holder.emplace(name, i);
        if (!fresh) {
            const auto [c, first] = clashIndex.emplace(name, sameName.size());
            if (first)
                sameName.push_back({it->second});
            sameName[c->second].push_back(i);
            it->second = i;
        }
    }
    for (const auto& [name, index] : names_.holder) {
        // "a/b/c.html" adds "a/" and "a/b/".
        for (std::size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
            names_.flat = false;
            names_.folders.insert(name.substr(0, slash + 1));
        }
    }
    // A name that matches only without case is shown as the first of its
    // spellings in the book's order.
    names_.folded.emplace(lowerAscii(in_.settingsName), in_.settingsName);
    for (const BookFile& f : in_.files)
        names_.folded.emplace(lowerAscii(f.name), f.name);

    // Read every page and style sheet the book holds, on a few threads.
    std::vector<FileResult> results(count);
    // Only the entry that holds a name is scanned; entries replaced by a later one of the same
    // name keep an empty result.
    std::vector<std::size_t> toScan;
    for (std::size_t i = 0; i < count; ++i)
        if (names_.holder.at(in_.files[i].name) == i && (isPage(in_.files[i].name) || isSheet(in_.files[i].name)))
            toScan.push_back(i);
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::mutex failureLock;
    // The atomic next hands out one file at a time. On an exception the first one is kept and next
    // is moved to the end, so the other threads stop after their current file.
    const auto work = [&] {
        try {
            Buffers buffers;
            for (std::size_t k = next++; k < toScan.size(); k = next++)
                scanFile(toScan[k], results[toScan[k]], buffers);
        } catch (...) {
            const std::lock_guard<std::mutex> lock(failureLock);
            if (!failure)
                failure = std::current_exception();
            next = toScan.size();
        }
    };
    // With fewer than 16 files the calling thread works alone; otherwise up to four threads run,
    // with a hardware_concurrency of 0 taken as 1. For example, 100 files on 8 cores use the
    // caller plus 3 workers.
    const std::size_t threads =
        toScan.size() < 16 ? 1 : std::min<std::size_t>(std::max(1U, std::thread::hardware_concurrency()), 4);
    std::vector<std::thread> workers;
    for (std::size_t t = 1; t < threads; ++t)
        workers.emplace_back(work);
    work();
    for (std::thread& w : workers)
        w.join();
    // Rethrown only after every worker has joined, so no thread is still writing into results when
    // the exception leaves.
    if (failure)
        std::rethrow_exception(failure);

    // Each file's findings, #fragments looked up in their pages, by line.
    std::vector<Finding> out;
    for (std::size_t i = 0; i < count; ++i) {
        FileResult& r = results[i];
        std::vector<Finding> mine;
        std::size_t f = 0;
        // Adds the missing-fragment findings of the fragment links up to end, in the order they
        // were found.
        const auto fragmentsUpTo = [&](std::size_t end) {
            for (; f < end; ++f) {
                const FragmentLink& link = r.fragments[f];
                const FileResult& target = results[link.target];
                const std::string_view address(r.text.data() + link.addressFrom, link.addressSize);
                const std::string fragment(r.text.data() + link.addressFrom + link.addressSize, link.fragmentSize);
                // A target that could not be read has no ids to compare against, so its fragments
                // are not reported.
                if (!target.scanned || fragmentFound(target.ids, fragment))
                    continue;
                mine.push_back(finding(Kind::MissingFragment, i, link.line, address,
                                       "link " + shown(address) + ": " + shown(in_.files[link.target].name) +
                                           " has no id or <a name> " + shown(fragment)));
            }
        };
        for (std::size_t k = 0; k < r.findings.size(); ++k) {
            fragmentsUpTo(r.findingAt[k]);
            mine.push_back(std::move(r.findings[k]));
        }
        fragmentsUpTo(r.fragments.size());
        // A stable sort keeps the order in which the findings were found among findings on the
        // same line.
        std::stable_sort(mine.begin(), mine.end(), [](const Finding& a, const Finding& b) { return a.line < b.line; });
        std::move(mine.begin(), mine.end(), std::back_inserter(out));
        // Swapping with empty containers releases this file's memory as soon as it is merged.
        std::vector<Finding>().swap(r.findings);
        std::vector<FragmentLink>().swap(r.fragments);
        std::string().swap(r.text);
    }

    // Names stored more than once: each later entry, and which one the book holds.
    std::vector<std::pair<std::size_t, Finding>> clashes; // by the row's place in the book
    for (const std::vector<std::size_t>& entries : sameName) {
        // The last entry under a name is the one the book holds; the first entry is never
        // reported, only each entry after it.
        const std::size_t holder = entries.back();
        const std::string& name = in_.files[holder].name;
        for (std::size_t k = 1; k < entries.size(); ++k) {
            const std::size_t row = entries[k];
            std::string message;
            if (entries.front() == settings) {
                message = "stored as " + shown(name) + ", the name of the settings file " + shown(in_.settingsPath) +
                          ", which it replaces: the reader takes its options from " +
                          (row == holder ? std::string("this file") : shown(in_.files[holder].path));
            } else {
                const std::string& first = in_.files[entries.front()].path;
                message = "stored as " + shown(name) + " like " + shown(first) + ": the book holds only " +
                          (row == holder ? std::string("this file") : shown(in_.files[holder].path)) +
                          (row == holder ? ", the last of them" : "");
                // The same path appears twice, so the text about which entry the book holds is
                // replaced by a plain note.
                if (in_.files[row].path == first)
                    message = "listed twice, stored as " + shown(name) + " each time";
            }
            clashes.emplace_back(row, finding(Kind::NameClash, row, 0, {}, message));
        }
    }
    // Clashes are ordered by row index, so they follow the order of the rows in the book.
    std::stable_sort(clashes.begin(), clashes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& c : clashes)
        out.push_back(std::move(c.second));

    // The start page.
    bool above = false;
    std::string start = normalStartPage(in_.mainPage, &above);
    auto startHolder = above ? names_.holder.end() : names_.holder.find(start);
    if (startHolder == names_.holder.end() && in_.mainPage.find('#') != std::string::npos) {
        // The reader opens "page.html#part" as that part of page.html.
        start = normalStartPage(in_.mainPage.substr(0, in_.mainPage.rfind('#')), &above);
        if (!above)
            startHolder = names_.holder.find(start);
    }
    if (startHolder == names_.holder.end()) {
        Finding f;
        f.kind = Kind::MissingStartPage;
        f.path = in_.settingsPath;
        f.address = in_.mainPage;
        // A spelling that differs only in letter case is suggested only when the page stays inside
        // the book and its name is not empty.
        const auto folded = above || start.empty() ? names_.folded.end() : names_.folded.find(lowerAscii(start));
        f.message =
            "the start page " + shown(in_.mainPage) +
            (folded != names_.folded.end() ? " matches " + shown(folded->second) + " only when letter case is ignored"
                                           : " is not in the book");
        out.push_back(std::move(f));
    } else if (startHolder->second < count) {
        // Pages no link reaches from the start page.
        std::vector<bool> reached(count, false);
        // A depth-first walk that uses the vector as a stack; the t < count test skips the
        // settings file's index.
        std::vector<std::size_t> queue{startHolder->second};
        reached[startHolder->second] = true;
        while (!queue.empty()) {
            const std::size_t at = queue.back();
            queue.pop_back();
            for (const std::size_t t : results[at].targets) {
                if (t < count && !reached[t]) {
                    reached[t] = true;
                    queue.push_back(t);
                }
            }
        }
        for (std::size_t i = 0; i < count; ++i) {
            // Only pages that were read are reported; an unreadable page already has its own
            // finding.
            if (!reached[i] && results[i].scanned && isPage(in_.files[i].name))
                out.push_back(
                    finding(Kind::Unreached, i, 0, {}, "no link leads here from the start page " + shown(start)));
        }
    }
    return out;
}

} // namespace

Input inputFor(const std::vector<std::string>& rowPaths, const std::string& siteFolder, const std::string& settingsPath)
{
    Input input;
    input.files.reserve(rowPaths.size());
    for (const std::string& path : rowPaths)
        input.files.push_back({path, site::pageName(path, siteFolder)});
    input.settingsPath = settingsPath;
    input.settingsName = files::fileNamePart(settingsPath);
    input.mainPage = book::readReaderSettings(settingsPath).MainPage;
    return input;
}

std::vector<Finding> checkBook(const Input& input)
{
    return Checker(input).run();
}

std::string formatFinding(const Finding& finding)
{
    std::string out = finding.path;
    if (finding.line > 0)
        out += ":" + std::to_string(finding.line);
    out += finding.severity == Severity::Note ? ": note: " : ": warning: ";
    return out + finding.message;
}

std::size_t warningCount(const std::vector<Finding>& findings)
{
    // Notes, which only unreached pages produce, are not counted.
    return static_cast<std::size_t>(std::count_if(findings.begin(), findings.end(),
                                                  [](const Finding& f) { return f.severity == Severity::Warning; }));
}

} // namespace bookcheck
