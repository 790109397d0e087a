/*
 * Turns the bytes of a page or style sheet into UTF-8 text and finds the line of a position.
 * pageText and sheetText take off a byte order mark first, else read a declared charset: for
 * pages, MetaFinder runs over the first 1024 bytes through scanHtml; for sheets, a leading
 * @charset is read. declaredText maps that label through encodingOf to a built-in decoder or
 * iconv, and falls back to UTF-8 when the bytes are valid UTF-8, else windows-1252. Each result is
 * a view of the input, or of the caller's converted string, which must outlive it. LineCounter
 * keeps its last position and line between calls and moves either way from them.
 */
#include "components/bookcheck/Text.h"

#include "components/bookcheck/HtmlScan.h"
#include "platform/files/Utf8.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iconv.h>

namespace bookcheck::detail {

namespace {

inline bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}
inline char lower(char c)
{
    // ASCII letters only; bytes of multi-byte UTF-8 characters pass unchanged.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

std::string lowerTrimmed(std::string_view s)
{
    // Trims the same five whitespace bytes that isSpace accepts, then lowers, so " UTF-8\t"
    // becomes "utf-8".
    std::size_t b = 0, e = s.size();
    while (b < e && isSpace(s[b]))
        ++b;
    while (e > b && isSpace(s[e - 1]))
        --e;
    std::string out;
    for (std::size_t k = b; k < e; ++k)
        out += lower(s[k]);
    return out;
}

// windows-1252's 0x80..0x9F; the bytes it leaves undefined stand for
// themselves, as in browsers.
constexpr char16_t kCp1252High[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                      0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

std::string fromWindows1252(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (const char ch : bytes) {
        const unsigned char b = static_cast<unsigned char>(ch);
        if (b < 0x80)
            out += ch;
        else
            utf8::append(out, b < 0xA0 ? kCp1252High[b - 0x80] : b);
    }
    return out;
}

std::string fromUtf16(std::string_view bytes, bool bigEndian)
{
    std::string out;
    out.reserve(bytes.size());
    const auto unit = [&](std::size_t k) -> char32_t {
        const unsigned char a = static_cast<unsigned char>(bytes[k]), b = static_cast<unsigned char>(bytes[k + 1]);
        // Two bytes make one 16-bit unit in the byte order asked for: 0x41 0x00 is 0x0041 when
        // little endian.
        return bigEndian ? static_cast<char32_t>(a << 8 | b) : static_cast<char32_t>(b << 8 | a);
    };
    std::size_t k = 0;
    for (; k + 1 < bytes.size(); k += 2) {
        const char32_t u = unit(k);
        // A high surrogate joins a following low one, which k + 3 < size guarantees is there:
        // 0xD83D then 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and both units are
        // consumed.
        if (u >= 0xD800 && u <= 0xDBFF && k + 3 < bytes.size()) {
            const char32_t v = unit(k + 2);
            if (v >= 0xDC00 && v <= 0xDFFF) {
                utf8::append(out, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
                k += 2;
                continue;
            }
        }
        // A surrogate without its partner becomes U+FFFD.
        utf8::append(out, u >= 0xD800 && u <= 0xDFFF ? 0xFFFD : u);
    }
    if (k < bytes.size())
        utf8::append(out, 0xFFFD); // an odd last byte
    return out;
}

std::string_view decoded(std::string_view bytes, Encoding encoding, std::string& converted)
{
    // Every branch except UTF-8 builds its text in converted and returns a view of it, so the
    // result stays valid only while converted is not changed.
    switch (encoding) {
    case Encoding::Utf16LE:
        return converted = fromUtf16(bytes, false);
    case Encoding::Utf16BE:
        return converted = fromUtf16(bytes, true);
    case Encoding::Windows1252:
        return converted = fromWindows1252(bytes);
    case Encoding::Utf8:
        return bytes;
    case Encoding::Unknown:
        break;
    }
    // No encoding known: valid UTF-8 is taken as is, anything else is read as windows-1252.
    if (validUtf8(bytes))
        return bytes;
    return converted = fromWindows1252(bytes);
}

// bytes in a character set that none of the encodings above is, through
// the C library's converter (which knows windows-1251, koi8-r, shift_jis,
// gb18030 and most others by their usual names): true with out filled, or
// false when it does not know label. A byte sequence that is no character
// of the set becomes U+FFFD.
bool fromOtherCharset(std::string_view bytes, const std::string& label, std::string& out)
{
    const iconv_t cd = iconv_open("UTF-8", label.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    // A first guess of twice the input plus 16; E2BIG doubles it and conversion resumes at
    // written.
    out.assign(bytes.size() * 2 + 16, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    std::size_t written = 0;
    while (inLeft > 0) {
        char* to = out.data() + written;
        std::size_t room = out.size() - written;
        // The result is not -1 only when all input has been converted, which ends the loop.
        const std::size_t rc = iconv(cd, &in, &inLeft, &to, &room);
        written = out.size() - room;
        if (rc != static_cast<std::size_t>(-1))
            break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
        } else {
            // EILSEQ: no character here; EINVAL: the text ends inside one.
            if (out.size() - written < 3)
                out.resize(out.size() * 2);
            std::string replacement;
            utf8::append(replacement, 0xFFFD);
            out.replace(written, replacement.size(), replacement);
            written += replacement.size();
            // Skips one byte of input and resets the converter's state, so conversion goes on at
            // the next byte.
            ++in;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    // Cuts off the unused tail of the buffer.
    out.resize(written);
    return true;
}

// A byte order mark: its encoding, and it is taken off.
Encoding takeByteOrderMark(std::string_view& bytes)
{
    Encoding e = Encoding::Unknown;
    // compare on a text shorter than the mark only reports a difference, so short or empty input
    // yields Unknown.
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        e = Encoding::Utf8;
    else if (bytes.compare(0, 2, "\xFF\xFE") == 0)
        e = Encoding::Utf16LE;
    else if (bytes.compare(0, 2, "\xFE\xFF") == 0)
        e = Encoding::Utf16BE;
    if (e != Encoding::Unknown)
        bytes.remove_prefix(e == Encoding::Utf8 ? 3 : 2);
    return e;
}

// The charset a content="text/html; charset=..." names, by the standard's
// "extracting a character encoding from a meta element".
std::string charsetOfContent(std::string_view content)
{
    std::size_t k = 0;
    for (;;) {
        std::size_t found = std::string_view::npos;
        // A case-insensitive search for "charset" from k; when no '=' follows it after spaces, the
        // search goes on past it. In "text/html; charset=utf-8" it is found at 11, '=' stands at
        // 18, and the result is "utf-8".
        for (std::size_t j = k; j + 7 <= content.size(); ++j) {
            bool same = true;
            for (std::size_t m = 0; m < 7 && same; ++m)
                same = lower(content[j + m]) == "charset"[m];
            if (same) {
                found = j;
                break;
            }
        }
        if (found == std::string_view::npos)
            return std::string();
        k = found + 7;
        while (k < content.size() && isSpace(content[k]))
            ++k;
        if (k < content.size() && content[k] == '=')
            break;
    }
    ++k;
    while (k < content.size() && isSpace(content[k]))
        ++k;
    if (k >= content.size())
        return std::string();
    // A quoted value needs its closing quote, else there is no charset; an unquoted one ends at a
    // space or ';'.
    if (content[k] == '"' || content[k] == '\'') {
        const std::size_t close = content.find(content[k], k + 1);
        if (close == std::string_view::npos)
            return std::string();
        return std::string(content.substr(k + 1, close - k - 1));
    }
    std::size_t e = k;
    while (e < content.size() && !isSpace(content[e]) && content[e] != ';')
        ++e;
    return std::string(content.substr(k, e - k));
}

class MetaFinder : public HtmlHandler {
public:
    std::string charset;
    bool startTag(std::string_view name, const HtmlAttribute* a, std::size_t count) override
    {
        // Returning false ends the scan, so the first meta that yields a charset decides.
        if (!is(name, "meta"))
            return true;
        const HtmlAttribute* httpEquiv = nullptr;
        const HtmlAttribute* content = nullptr;
        for (std::size_t k = 0; k < count; ++k) {
            // A non-empty charset attribute wins at once, whatever attributes come after it.
            if (is(a[k].name, "charset") && !a[k].value.empty()) {
                charset = std::string(a[k].value);
                return false;
            }
            if (is(a[k].name, "http-equiv"))
                httpEquiv = &a[k];
            else if (is(a[k].name, "content"))
                content = &a[k];
        }
        // Only http-equiv="content-type" (any case, trimmed) makes content count; a content naming
        // no charset lets the scan go on.
        if (httpEquiv && content && lowerTrimmed(httpEquiv->value) == "content-type") {
            charset = charsetOfContent(content->value);
            if (!charset.empty())
                return false;
        }
        return true;
    }
};

} // namespace

Encoding encodingOf(std::string_view label)
{
    const std::string l = lowerTrimmed(label);
    if (l == "utf-8" || l == "utf8" || l == "unicode-1-1-utf-8" || l == "unicode11utf8" || l == "unicode20utf8" ||
        l == "x-unicode20utf8")
        return Encoding::Utf8;
    // The ASCII and Latin-1 labels all map to windows-1252, which covers them.
    for (const char* name : {"windows-1252", "ansi_x3.4-1968", "ascii", "cp1252", "cp819", "csisolatin1", "ibm819",
                             "iso-8859-1", "iso-ir-100", "iso8859-1", "iso88591", "iso_8859-1", "iso_8859-1:1987", "l1",
                             "latin1", "us-ascii", "x-cp1252"})
        if (l == name)
            return Encoding::Windows1252;
    // A bare "utf-16" and its aliases mean little endian.
    if (l == "utf-16" || l == "utf-16le" || l == "csunicode" || l == "iso-10646-ucs-2" || l == "ucs-2" ||
        l == "unicode" || l == "unicodefeff")
        return Encoding::Utf16LE;
    if (l == "utf-16be" || l == "unicodefffe")
        return Encoding::Utf16BE;
    return Encoding::Unknown;
}

std::string declaredCharset(std::string_view head)
{
    MetaFinder finder;
    // Only the first 1024 bytes are scanned, so a meta that starts beyond them is never seen.
    scanHtml(head.substr(0, 1024), finder);
    return finder.charset;
}

namespace {

// The text of bytes with no byte order mark that name charset (empty when
// they name none).
std::string_view declaredText(std::string_view bytes, const std::string& charset, std::string& converted)
{
    Encoding declared = charset.empty() ? Encoding::Unknown : encodingOf(charset);
    // A label outside encodingOf's list is tried with iconv; one that iconv does not know is
    // decoded as if none was declared.
    if (declared == Encoding::Unknown && !charset.empty() && fromOtherCharset(bytes, charset, converted))
        return converted;
    // Bytes that say they are UTF-16 are read as UTF-8: they could not have
    // said so otherwise.
    if (declared == Encoding::Utf16LE || declared == Encoding::Utf16BE)
        declared = Encoding::Utf8;
    return decoded(bytes, declared, converted);
}

} // namespace

std::string_view pageText(std::string_view bytes, std::string& converted)
{
    const Encoding bom = takeByteOrderMark(bytes);
    // A byte order mark overrides any declared charset.
    if (bom != Encoding::Unknown)
        return decoded(bytes, bom, converted);
    std::string charset;
    // The meta scan is skipped unless a '<' appears in the first 1024 bytes.
    if (std::memchr(bytes.data(), '<', std::min<std::size_t>(bytes.size(), 1024)))
        charset = declaredCharset(bytes);
    return declaredText(bytes, charset, converted);
}

std::string_view sheetText(std::string_view bytes, std::string& converted)
{
    const Encoding bom = takeByteOrderMark(bytes);
    if (bom != Encoding::Unknown)
        return decoded(bytes, bom, converted);
    // @charset "name"; at the very start.
    std::string charset;
    // Only the exact lower-case prefix with one space counts: @charset "koi8-r"; gives koi8-r,
    // while @CHARSET or two spaces gives nothing.
    if (bytes.compare(0, 10, "@charset \"") == 0) {
        const std::size_t close = bytes.find('"', 10);
        // The closing quote must be directly followed by ';'.
        if (close != std::string_view::npos && close + 1 < bytes.size() && bytes[close + 1] == ';')
            charset = std::string(bytes.substr(10, close - 10));
    }
    return declaredText(bytes, charset, converted);
}

bool validUtf8(std::string_view bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        // Eight ASCII bytes at a time.
        if (bytes.size() - i >= 8) {
            std::uint64_t word;
            std::memcpy(&word, bytes.data() + i, 8);
            // No byte of the eight has its high bit set, so all eight are ASCII.
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        char32_t code;
        const std::size_t length = utf8::sequenceAt(bytes, i, &code);
        // A sequence length of 0 is treated as an invalid sequence.
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

int LineCounter::lineAt(std::size_t pos)
{
    // Positions past the end count as the end.
    pos = std::min(pos, text_.size());
    if (pos_ < pos) {
        // Moving forward: without a CR in the range, the lines are just the LF count, found with
        // memchr.
        if (!std::memchr(text_.data() + pos_, '\r', pos - pos_)) {
            // No CR: the lines are the LFs, found quickly.
            const char* p = text_.data() + pos_;
            const char* const end = text_.data() + pos;
            while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p))))) {
                ++line_;
                ++p;
            }
        } else {
            for (std::size_t k = pos_; k < pos; ++k)
                if (breakAt(k))
                    ++line_;
        }
        pos_ = pos;
    }
    // Moving back undoes the breaks between the new and old positions, so pos_ and line_ stay
    // consistent for the next call.
    while (pos_ > pos) {
        --pos_;
        if (breakAt(pos_))
            --line_;
    }
    return line_;
}

} // namespace bookcheck::detail
