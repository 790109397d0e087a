#include "components/bookcheck/CssScan.h"

#include "components/bookcheck/Text.h"
#include "platform/files/Utf8.h"

#include <algorithm>
#include <cstdint>

namespace bookcheck::detail {

namespace {

inline bool isNewline(char c)
{
    return c == '\n' || c == '\r' || c == '\f';
}
inline bool isSpace(char c)
{
    return c == ' ' || c == '\t' || isNewline(c);
}
inline bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
inline bool isHex(char c)
{
    return isDigit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}
inline bool isNameStart(char c)
{
    return ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}
inline bool isNameChar(char c)
{
    return isNameStart(c) || isDigit(c) || c == '-';
}
inline char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

class Scanner {
public:
    Scanner(std::string_view text, std::vector<CssAddress>& out) : s_(text), n_(text.size()), out_(out) {}
    void run();

private:
    // A backslash at i begins an escape: not before a line break or the end.
    bool validEscape(std::size_t i) const { return i < n_ && s_[i] == '\\' && i + 1 < n_ && !isNewline(s_[i + 1]); }
    bool startsName(std::size_t i) const
    {
        if (i >= n_)
            return false;
        if (s_[i] == '-')
            return (i + 1 < n_ && (isNameStart(s_[i + 1]) || s_[i + 1] == '-')) || validEscape(i + 1);
        return isNameStart(s_[i]) || validEscape(i);
    }
    // A number begins: a digit, '.' and a digit, or a sign before either.
    bool startsNumber(std::size_t i) const
    {
        if (i < n_ && (s_[i] == '+' || s_[i] == '-'))
            ++i;
        return i < n_ && (isDigit(s_[i]) || (s_[i] == '.' && i + 1 < n_ && isDigit(s_[i + 1])));
    }
    std::size_t escape(std::size_t i, std::string& out) const;
    std::size_t name(std::size_t i, std::string& out) const;
    std::size_t string(std::size_t i, std::string& out, bool& good) const;
    std::size_t url(std::size_t i, std::string& out, bool& good) const;
    std::size_t number(std::size_t i) const;

    std::string_view s_;
    std::size_t n_;
    std::vector<CssAddress>& out_;
};

// i: after the backslash of a valid escape. Appends the character.
std::size_t Scanner::escape(std::size_t i, std::string& out) const
{
    if (i >= n_) {
        utf8::append(out, 0xFFFD);
        return i;
    }
    if (isHex(s_[i])) {
        std::uint32_t cp = 0;
        std::size_t k = 0;
        for (; k < 6 && i < n_ && isHex(s_[i]); ++k, ++i)
            cp = cp * 16 + static_cast<std::uint32_t>(isDigit(s_[i]) ? s_[i] - '0' : (s_[i] | 0x20) - 'a' + 10);
        if (i < n_ && isSpace(s_[i]))
            i += (s_[i] == '\r' && i + 1 < n_ && s_[i + 1] == '\n') ? 2 : 1;
        if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            cp = 0xFFFD;
        utf8::append(out, cp);
        return i;
    }
    out += s_[i];
    return i + 1;
}

std::size_t Scanner::name(std::size_t i, std::string& out) const
{
    out.clear();
    while (i < n_) {
        if (isNameChar(s_[i]))
            out += s_[i++];
        else if (validEscape(i))
            i = escape(i + 1, out);
        else
            break;
    }
    return i;
}

// i: at the opening quote. good is false for a bad string (a line break
// ended it).
std::size_t Scanner::string(std::size_t i, std::string& out, bool& good) const
{
    const char quote = s_[i++];
    out.clear();
    good = true;
    while (i < n_) {
        const char c = s_[i];
        if (c == quote)
            return i + 1;
        if (isNewline(c)) {
            good = false;
            return i; // the line break is not part of it
        }
        if (c == '\\') {
            if (i + 1 >= n_)
                return n_;
            if (isNewline(s_[i + 1])) {
                i += (s_[i + 1] == '\r' && i + 2 < n_ && s_[i + 2] == '\n') ? 3 : 2;
                continue;
            }
            i = escape(i + 1, out);
            continue;
        }
        out += c;
        ++i;
    }
    return n_;
}

// i: after "url(" and its blanks, at the first character of an unquoted url.
std::size_t Scanner::url(std::size_t i, std::string& out, bool& good) const
{
    out.clear();
    good = true;
    while (i < n_) {
        const char c = s_[i];
        if (c == ')')
            return i + 1;
        if (isSpace(c)) {
            while (i < n_ && isSpace(s_[i]))
                ++i;
            if (i >= n_)
                return n_;
            if (s_[i] == ')')
                return i + 1;
            good = false;
            break;
        }
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\'' || c == '(' || u <= 0x08 || u == 0x0B || (u >= 0x0E && u <= 0x1F) || u == 0x7F) {
            good = false;
            break;
        }
        if (c == '\\') {
            if (!validEscape(i)) {
                good = false;
                break;
            }
            i = escape(i + 1, out);
            continue;
        }
        out += c;
        ++i;
    }
    if (good)
        return n_;
    // The rest of a bad url: up to its ')', escapes skipped.
    while (i < n_ && s_[i] != ')') {
        if (validEscape(i))
            i += 2;
        else
            ++i;
    }
    return i < n_ ? i + 1 : n_;
}

// A number from i: digits, a fraction, an exponent; returns its end.
std::size_t Scanner::number(std::size_t i) const
{
    if (i < n_ && (s_[i] == '+' || s_[i] == '-'))
        ++i;
    while (i < n_ && isDigit(s_[i]))
        ++i;
    if (i + 1 < n_ && s_[i] == '.' && isDigit(s_[i + 1])) {
        i += 2;
        while (i < n_ && isDigit(s_[i]))
            ++i;
    }
    if (i + 1 < n_ && (s_[i] == 'e' || s_[i] == 'E')) {
        std::size_t k = i + 1;
        if (k < n_ && (s_[k] == '+' || s_[k] == '-'))
            ++k;
        if (k < n_ && isDigit(s_[k])) {
            i = k;
            while (i < n_ && isDigit(s_[i]))
                ++i;
        }
    }
    return i;
}

void Scanner::run()
{
    std::string text;
    bool good = true;
    // What the tokens just before made of a string or url that comes next:
    // an address after "url(" (the function with a quoted argument), or
    // after "@import".
    enum class Expect { Nothing, UrlArgument, Import } expect = Expect::Nothing;
    std::size_t expectOffset = 0;
    std::size_t i = 0;
    while (i < n_) {
        const char c = s_[i];
        if (c == '/' && i + 1 < n_ && s_[i + 1] == '*') {
            const std::size_t end = s_.find("*/", i + 2);
            i = end == std::string_view::npos ? n_ : end + 2;
            continue; // a comment is no token
        }
        if (isSpace(c)) {
            ++i;
            continue; // blanks keep what is expected
        }
        const std::size_t start = i;
        const Expect was = expect;
        expect = Expect::Nothing;
        if (c == '"' || c == '\'') {
            i = string(i, text, good);
            if (good && was != Expect::Nothing)
                out_.push_back({text, was == Expect::UrlArgument ? expectOffset : start});
            continue;
        }
        if (startsNumber(i)) {
            // Always past at least one character, whatever number() makes of it.
            i = std::max(number(i), i + 1);
            if (startsName(i))
                i = name(i, text); // a dimension's unit
            continue;
        }
        if (startsName(i)) {
            i = name(i, text);
            if (i < n_ && s_[i] == '(') {
                ++i;
                if (text.size() == 3 && lower(text[0]) == 'u' && lower(text[1]) == 'r' && lower(text[2]) == 'l') {
                    std::size_t k = i;
                    while (k < n_ && isSpace(s_[k]))
                        ++k;
                    if (k < n_ && (s_[k] == '"' || s_[k] == '\'')) {
                        expect = Expect::UrlArgument;
                        expectOffset = start;
                        i = k;
                    } else {
                        i = url(k, text, good);
                        if (good)
                            out_.push_back({text, start});
                    }
                }
            }
            continue;
        }
        if (c == '@' && startsName(i + 1)) {
            i = name(i + 1, text);
            if (text.size() == 6 && lower(text[0]) == 'i' && lower(text[1]) == 'm' && lower(text[2]) == 'p' &&
                lower(text[3]) == 'o' && lower(text[4]) == 'r' && lower(text[5]) == 't')
                expect = Expect::Import;
            continue;
        }
        if (c == '#' && i + 1 < n_ && (isNameChar(s_[i + 1]) || validEscape(i + 1))) {
            i = name(i + 1, text); // a hash token ("#url(" is no url)
            continue;
        }
        if (c == '\\') {
            ++i; // a backslash that begins no escape: a delimiter
            continue;
        }
        ++i;
    }
}

} // namespace

void scanCss(std::string_view text, std::vector<CssAddress>& out)
{
    Scanner(text, out).run();
}

} // namespace bookcheck::detail
