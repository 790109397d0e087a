#include "components/bookcheck/HtmlScan.h"

#include "components/bookcheck/Text.h"
#include "platform/files/Utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <unordered_set>

namespace bookcheck::detail {

namespace {

#include "components/bookcheck/Entities.inc"

constexpr std::size_t kNpos = std::string_view::npos;
constexpr std::size_t kLongestLegacyName = 6; // "frac12", "middot", ...
constexpr std::size_t kLongestName = 32;      // "CounterClockwiseContourIntegral;"
constexpr std::size_t kFewAttributes = 16;    // compared one by one below this many

inline bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}
inline bool isAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
inline bool isAlnum(char c)
{
    return isAlpha(c) || isDigit(c);
}
inline bool isHex(char c)
{
    return isDigit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}
inline char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// The text of the named reference name (with its ';' when it has one), or
// null when there is none of that name.
const char* findEntity(std::string_view name)
{
    const auto nameAt = [](std::uint16_t at) { return std::string_view(kEntityText + at); };
    const std::uint16_t* end = std::end(kEntityAt);
    const std::uint16_t* it = std::lower_bound(std::begin(kEntityAt), end, name,
                                               [&](std::uint16_t at, std::string_view n) { return nameAt(at) < n; });
    if (it == end || nameAt(*it) != name)
        return nullptr;
    return kEntityText + *it + name.size() + 1;
}

// What a numeric reference to 0x80..0x9F stands for (windows-1252); 0 keeps it.
constexpr char16_t kC1[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                              0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                              0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

bool equalsLower(std::string_view text, std::size_t at, std::string_view lowerName)
{
    if (at + lowerName.size() > text.size())
        return false;
    for (std::size_t k = 0; k < lowerName.size(); ++k)
        if (lower(text[at + k]) != lowerName[k])
            return false;
    return true;
}

bool isOneOf(std::string_view name, std::initializer_list<std::string_view> names)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A character reference in s (an attribute value or a run of text), i just
// after its '&': appends what it stands for (or the '&' alone, when it is
// none) and returns where s goes on.
std::size_t reference(std::string_view s, std::size_t i, bool inValue, std::string& out)
{
    const std::size_t end = s.size();
    if (i < end && s[i] == '#') {
        std::size_t j = i + 1;
        const bool hex = j < end && (s[j] == 'x' || s[j] == 'X');
        if (hex)
            ++j;
        const std::size_t digits = j;
        std::uint32_t cp = 0;
        while (j < end && (hex ? isHex(s[j]) : isDigit(s[j]))) {
            const char d = s[j++];
            const std::uint32_t v =
                isDigit(d) ? static_cast<std::uint32_t>(d - '0') : static_cast<std::uint32_t>((d | 0x20) - 'a' + 10);
            cp = std::min<std::uint32_t>(cp * (hex ? 16 : 10) + v, 0x110000);
        }
        if (j == digits) {
            out += '&';
            return i;
        }
        if (j < end && s[j] == ';')
            ++j;
        if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            cp = 0xFFFD;
        else if (cp >= 0x80 && cp <= 0x9F && kC1[cp - 0x80] != 0)
            cp = kC1[cp - 0x80];
        utf8::append(out, cp);
        return j;
    }
    std::string_view replacement;
    const std::size_t length = namedReference(s.substr(i), &replacement);
    if (length == 0) {
        out += '&';
        return i;
    }
    const std::size_t next = i + length;
    // A legacy name without its ';' before '=' or a letter or digit stays as
    // written in a value ("?a=1&copy=2").
    if (inValue && s[next - 1] != ';' && next < end && (s[next] == '=' || isAlnum(s[next]))) {
        out += '&';
        return i;
    }
    out.append(replacement.data(), replacement.size());
    return next;
}

void decode(std::string_view s, bool inValue, std::string& out)
{
    std::size_t from = 0;
    while (from < s.size()) {
        const void* p = std::memchr(s.data() + from, '&', s.size() - from);
        if (!p) {
            out.append(s.data() + from, s.size() - from);
            return;
        }
        const std::size_t amp = static_cast<std::size_t>(static_cast<const char*>(p) - s.data());
        out.append(s.data() + from, amp - from);
        from = reference(s, amp + 1, inValue, out);
    }
}

class Scanner {
public:
    Scanner(std::string_view text, HtmlHandler& handler) : s_(text), n_(text.size()), handler_(handler) {}
    void run();

private:
    std::size_t tag(std::size_t i);
    std::size_t finishTag(std::size_t end);
    void setValue(HtmlAttribute& a, std::size_t from, std::size_t to);
    std::string_view nameOf(const HtmlAttribute& a) const
    {
        return a.nameStored ? std::string_view(a.nameStorage) : s_.substr(a.nameFrom, a.nameTo - a.nameFrom);
    }
    // The text from textFrom_ to to, when there is any, to the handler.
    void flushText(std::size_t to)
    {
        if (to > textFrom_)
            handler_.text(s_.substr(textFrom_, to - textFrom_), textFrom_, true);
    }
    std::size_t find(char c, std::size_t from) const
    {
        if (from >= n_)
            return kNpos;
        const void* p = std::memchr(s_.data() + from, c, n_ - from);
        return p ? static_cast<std::size_t>(static_cast<const char*>(p) - s_.data()) : kNpos;
    }
    std::size_t afterBogusComment(std::size_t i) const
    {
        const std::size_t gt = find('>', i);
        return gt == kNpos ? n_ : gt + 1;
    }
    std::size_t afterComment(std::size_t i) const;
    std::size_t rawTextEnd(std::size_t i, std::string_view name) const;
    std::size_t scriptEnd(std::size_t i) const;
    bool endTagAt(std::size_t i, std::string_view name) const
    {
        // "</name" and then a blank, '/' or '>': the element's end tag.
        return i + 2 + name.size() < n_ && s_[i] == '<' && s_[i + 1] == '/' && equalsLower(s_, i + 2, name) &&
               (isSpace(s_[i + 2 + name.size()]) || s_[i + 2 + name.size()] == '/' || s_[i + 2 + name.size()] == '>');
    }

    std::string_view s_;
    std::size_t n_;
    HtmlHandler& handler_;
    std::string tagName_;
    std::vector<HtmlAttribute> attributes_;
    std::size_t count_ = 0;
    std::unordered_set<std::string> manyNames_; // the names, in a tag of many attributes
    bool selfClosing_ = false;
    int foreign_ = 0;          // depth of <svg> and <math> elements
    std::size_t textFrom_ = 0; // where the text not yet handed on starts
};

void Scanner::run()
{
    std::size_t i = 0;
    textFrom_ = 0;
    while (i < n_) {
        i = find('<', i);
        if (i == kNpos || i + 1 >= n_)
            break;
        const char c = s_[i + 1];
        if (isAlpha(c)) {
            flushText(i);
            const std::size_t end = tag(i + 1);
            if (end == kNpos)
                return; // the text ends inside a tag: no tag, and no text after it
            if (!handler_.startTag(tagName_, attributes_.data(), count_))
                return;
            i = textFrom_ = end;
            const std::string_view name = tagName_;
            if (foreign_ > 0) {
                if (isOneOf(name,
                            {"b",      "big",  "blockquote", "body",  "br",   "center", "code",    "dd",   "div",
                             "dl",     "dt",   "em",         "embed", "h1",   "h2",     "h3",      "h4",   "h5",
                             "h6",     "head", "hr",         "i",     "img",  "li",     "listing", "menu", "meta",
                             "nobr",   "ol",   "p",          "pre",   "ruby", "s",      "small",   "span", "strong",
                             "strike", "sub",  "sup",        "table", "tt",   "u",      "ul",      "var"}))
                    foreign_ = 0;
                else if (is(name, "font") &&
                         std::any_of(attributes_.begin(), attributes_.begin() + static_cast<std::ptrdiff_t>(count_),
                                     [](const HtmlAttribute& a) {
                                         return is(a.name, "color") || is(a.name, "face") || is(a.name, "size");
                                     }))
                    foreign_ = 0;
            }
            if (foreign_ > 0) {
                if ((is(name, "svg") || is(name, "math")) && !selfClosing_)
                    ++foreign_;
                continue;
            }
            if (is(name, "svg") || is(name, "math")) {
                if (!selfClosing_)
                    foreign_ = 1;
            } else if (is(name, "style") || is(name, "title") || is(name, "textarea") || is(name, "iframe") ||
                       is(name, "noscript") || is(name, "noembed") || is(name, "noframes") || is(name, "xmp")) {
                const std::size_t end = rawTextEnd(i, name);
                if (is(name, "style"))
                    handler_.styleText(s_.substr(i, end - i), i);
                else if (is(name, "title") || is(name, "textarea"))
                    handler_.rcdataText(name, s_.substr(i, end - i), i);
                i = textFrom_ = end;
            } else if (is(name, "script")) {
                i = textFrom_ = scriptEnd(i);
            } else if (is(name, "plaintext")) {
                if (i < n_)
                    handler_.text(s_.substr(i), i, false);
                return;
            }
        } else if (c == '/') {
            if (i + 2 >= n_)
                break;
            if (isAlpha(s_[i + 2])) {
                flushText(i);
                const std::size_t end = tag(i + 2);
                if (end == kNpos)
                    return;
                if (foreign_ > 0 && (is(tagName_, "svg") || is(tagName_, "math")))
                    --foreign_;
                handler_.endTag(tagName_);
                i = textFrom_ = end;
            } else if (s_[i + 2] == '>') {
                flushText(i);
                i = textFrom_ = i + 3;
            } else {
                flushText(i);
                i = textFrom_ = afterBogusComment(i + 2);
            }
        } else if (c == '!') {
            flushText(i);
            if (i + 3 < n_ && s_[i + 2] == '-' && s_[i + 3] == '-') {
                i = afterComment(i + 4);
            } else if (foreign_ > 0 && s_.compare(i + 2, 7, "[CDATA[") == 0) {
                const std::size_t end = s_.find("]]>", i + 9);
                const std::size_t close = end == kNpos ? n_ : end;
                if (close > i + 9)
                    handler_.text(s_.substr(i + 9, close - (i + 9)), i + 9, false);
                i = end == kNpos ? n_ : end + 3;
            } else {
                i = afterBogusComment(i + 2);
            }
            textFrom_ = i;
        } else if (c == '?') {
            flushText(i);
            i = textFrom_ = afterBogusComment(i + 1);
        } else {
            i += 1;
        }
    }
    flushText(n_); // the text after the last tag, or a '<' that starts none
}

// i: after "<!--". A comment ends at "-->" or "--!>" (more dashes before
// them count too), and "<!-->" and "<!--->" are whole comments.
std::size_t Scanner::afterComment(std::size_t i) const
{
    if (i < n_ && s_[i] == '>')
        return i + 1;
    if (i + 1 < n_ && s_[i] == '-' && s_[i + 1] == '>')
        return i + 2;
    std::size_t k = i;
    for (;;) {
        k = s_.find("--", k);
        if (k == kNpos)
            return n_;
        std::size_t m = k + 2;
        while (m < n_ && s_[m] == '-')
            ++m;
        if (m < n_ && s_[m] == '>')
            return m + 1;
        if (m + 1 < n_ && s_[m] == '!' && s_[m + 1] == '>')
            return m + 2;
        k = m;
    }
}

// Where the raw text (or RCDATA) of the element name that starts at i ends:
// at its end tag, else at the end of the text.
std::size_t Scanner::rawTextEnd(std::size_t i, std::string_view name) const
{
    for (;;) {
        i = find('<', i);
        if (i == kNpos)
            return n_;
        if (endTagAt(i, name))
            return i;
        ++i;
    }
}

// Where the text of a <script> that starts at i ends, by the script data
// states of the standard: "</script" ends it, except inside a "<!--" part
// that has opened a "<script" of its own (double escaped).
std::size_t Scanner::scriptEnd(std::size_t i) const
{
    enum class State { Data, Escaped, DoubleEscaped } state = State::Data;
    int dashes = 0; // dashes just before, in the escaped states
    const auto nameAfter = [&](std::size_t at) -> std::size_t {
        // at: a letter; the end of the letters from there, when "script" and
        // then a blank, '/' or '>' follow; else kNpos.
        std::size_t end = at;
        while (end < n_ && isAlpha(s_[end]))
            ++end;
        if (end - at == 6 && equalsLower(s_, at, "script") && end < n_ &&
            (isSpace(s_[end]) || s_[end] == '/' || s_[end] == '>'))
            return end;
        return kNpos;
    };
    while (i < n_) {
        const char c = s_[i];
        if (state == State::Data) {
            i = find('<', i);
            if (i == kNpos)
                return n_;
            if (endTagAt(i, "script"))
                return i;
            if (s_.compare(i, 4, "<!--") == 0) {
                state = State::Escaped;
                dashes = 2;
                i += 4;
            } else {
                ++i;
            }
            continue;
        }
        if (c == '-') {
            ++dashes;
            ++i;
            continue;
        }
        if (c == '>' && dashes >= 2) {
            state = State::Data;
            dashes = 0;
            ++i;
            continue;
        }
        dashes = 0;
        if (c != '<') {
            ++i;
            continue;
        }
        if (state == State::Escaped) {
            if (endTagAt(i, "script"))
                return i;
            if (i + 1 < n_ && isAlpha(s_[i + 1])) {
                const std::size_t end = nameAfter(i + 1);
                if (end != kNpos) {
                    state = State::DoubleEscaped;
                    i = end;
                    continue;
                }
            }
            ++i;
        } else {
            if (i + 2 < n_ && s_[i + 1] == '/' && isAlpha(s_[i + 2])) {
                const std::size_t end = nameAfter(i + 2);
                if (end != kNpos) {
                    state = State::Escaped;
                    i = end;
                    continue;
                }
            }
            ++i;
        }
    }
    return n_;
}

// A tag from i, the first character of its name, to its '>': name, attributes
// and whether it closes itself. Returns the position after the '>', or kNpos
// when the text ends inside the tag (which is then no tag).
std::size_t Scanner::tag(std::size_t i)
{
    tagName_.clear();
    count_ = 0;
    if (!manyNames_.empty())
        std::unordered_set<std::string>().swap(manyNames_);
    selfClosing_ = false;
    while (i < n_ && !isSpace(s_[i]) && s_[i] != '/' && s_[i] != '>')
        tagName_ += lower(s_[i++]);
    for (;;) {
        while (i < n_ && isSpace(s_[i]))
            ++i;
        if (i >= n_)
            return kNpos;
        if (s_[i] == '>')
            return finishTag(i + 1);
        if (s_[i] == '/') {
            ++i;
            if (i < n_ && s_[i] == '>') {
                selfClosing_ = true;
                return finishTag(i + 1);
            }
            continue;
        }
        if (count_ == attributes_.size())
            attributes_.emplace_back();
        HtmlAttribute& a = attributes_[count_];
        a.valueOffset = a.nameFrom = i;
        a.valueFrom = a.valueTo = i;
        a.valueStored = false;
        bool upper = false;
        ++i; // the first character may be '=': a name can begin with one
        while (i < n_ && !isSpace(s_[i]) && s_[i] != '/' && s_[i] != '>' && s_[i] != '=')
            ++i;
        a.nameTo = i;
        for (std::size_t k = a.nameFrom; k < i && !upper; ++k)
            upper = s_[k] >= 'A' && s_[k] <= 'Z';
        a.nameStored = upper;
        if (upper) {
            a.nameStorage.clear();
            for (std::size_t k = a.nameFrom; k < i; ++k)
                a.nameStorage += lower(s_[k]);
        }
        while (i < n_ && isSpace(s_[i]))
            ++i;
        bool end = false;
        if (i < n_ && s_[i] == '=') {
            ++i;
            while (i < n_ && isSpace(s_[i]))
                ++i;
            if (i >= n_)
                return kNpos;
            a.valueOffset = i;
            if (s_[i] == '"' || s_[i] == '\'') {
                const char quote = s_[i];
                std::size_t close = i + 1;
                while (close < n_ && s_[close] != quote)
                    ++close;
                if (close >= n_)
                    return kNpos;
                a.valueOffset = i + 1;
                setValue(a, i + 1, close);
                i = close + 1;
            } else if (s_[i] == '>') {
                end = true;
            } else {
                const std::size_t from = i;
                while (i < n_ && !isSpace(s_[i]) && s_[i] != '>')
                    ++i;
                if (i >= n_)
                    return kNpos;
                setValue(a, from, i);
            }
        }
        // Of two attributes of one name the first counts. A tag with many
        // keeps their names in a set, so that a page of one huge tag is not
        // read in quadratic time.
        bool duplicate = false;
        const std::string_view name = nameOf(a);
        if (count_ < kFewAttributes) {
            for (std::size_t k = 0; k < count_ && !duplicate; ++k)
                duplicate = nameOf(attributes_[k]) == name;
        } else {
            if (count_ == kFewAttributes && manyNames_.empty())
                for (std::size_t k = 0; k < count_; ++k)
                    manyNames_.emplace(nameOf(attributes_[k]));
            duplicate = !manyNames_.emplace(name).second;
        }
        if (!duplicate)
            ++count_;
        if (end)
            return finishTag(i + 1);
    }
}

void Scanner::setValue(HtmlAttribute& a, std::size_t from, std::size_t to)
{
    a.valueFrom = from;
    a.valueTo = to;
    a.valueStored = false;
    for (std::size_t k = from; k < to && !a.valueStored; ++k)
        a.valueStored = s_[k] == '&';
    if (a.valueStored) {
        a.valueStorage.clear();
        decode(s_.substr(from, to - from), true, a.valueStorage);
    }
}

// The attributes' views, now that none of them moves any more.
std::size_t Scanner::finishTag(std::size_t end)
{
    for (std::size_t k = 0; k < count_; ++k) {
        HtmlAttribute& a = attributes_[k];
        a.name = nameOf(a);
        a.value = a.valueStored ? std::string_view(a.valueStorage) : s_.substr(a.valueFrom, a.valueTo - a.valueFrom);
    }
    return end;
}

} // namespace

std::size_t namedReference(std::string_view text, std::string_view* replacement)
{
    std::size_t run = 0;
    while (run < text.size() && run < kLongestName && isAlnum(text[run]))
        ++run;
    if (run == 0)
        return 0;
    if (run < text.size() && text[run] == ';') {
        if (const char* entity = findEntity(text.substr(0, run + 1))) {
            *replacement = entity;
            return run + 1;
        }
    }
    for (std::size_t length = std::min(run, kLongestLegacyName); length >= 2; --length) {
        if (const char* entity = findEntity(text.substr(0, length))) {
            *replacement = entity;
            return length;
        }
    }
    return 0;
}

void scanHtml(std::string_view text, HtmlHandler& handler)
{
    Scanner(text, handler).run();
}

void decodeText(std::string_view text, std::string& out)
{
    decode(text, false, out);
}

} // namespace bookcheck::detail
