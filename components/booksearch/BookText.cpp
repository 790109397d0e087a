/*
 * Turns a page's HTML into plain text and folds text for searching. extractText walks the HTML
 * once and passes each run of text to TextOut, which decodes UTF-8 (a byte that starts no valid
 * sequence is read as Latin-1) and character references and collapses white space. Tags only set
 * word breaks, except anchors, whose href goes to the links, and raw text elements, whose content
 * is skipped or kept whole. fold maps each character through foldChar, and originOf repeats the
 * same folding character by character, so that a byte offset in folded text can be traced back to
 * the character it came from.
 */
#include "components/booksearch/BookText.h"

#include "platform/files/Utf8.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace booksearch {

namespace {

// One character of text at i: its code point and its length in bytes. A byte
// that does not start valid UTF-8 stands for the Latin-1 character of its value.
char32_t decode(std::string_view s, std::size_t i, std::size_t& length)
{
    char32_t cp = 0;
    length = utf8::sequenceAt(s, i, &cp);
    // A length of 0 means no valid sequence starts at i; one byte is then consumed, so callers
    // always advance.
    if (length == 0) {
        length = 1;
        return static_cast<unsigned char>(s[i]);
    }
    return cp;
}

void encode(char32_t cp, std::string& out)
{
    utf8::append(out, cp);
}

// Base letters of U+00C0..U+00FF and U+0100..U+017F; '*' marks a character
// kept as it is, '2' one that folds to two letters (see twoLetters).
constexpr char kLatin1[] = "aaaaaa2ceeeeiiiidnooooo*ouuuuy22aaaaaa2ceeeeiiiidnooooo*ouuuuy2y";
constexpr char kLatinA[] = "aaaaaaccccccccddddeeeeeeeeeegggggggghhhhiiiiiiiiii22jjkkkllllllllllnnnnnnnnnoooooo22rrrrrrsssssssstttttt"
                           "uuuuuuuuuuuuwwyyyzzzzzzs";

const char* twoLetters(char32_t cp)
{
    switch (cp) {
    case 0xC6: case 0xE6: return "ae";
    case 0xDE: case 0xFE: return "th";
    case 0xDF: return "ss";
    case 0x132: case 0x133: return "ij";
    default: return "oe"; // U+0152, U+0153
    }
}

// The folded form of one character, appended to out.
void foldChar(char32_t cp, std::string& out)
{
    // Only A–Z change, by adding 32: 'Q' (0x51) becomes 'q' (0x71). Every other ASCII byte passes
    // unchanged.
    if (cp < 0x80) {
        out += static_cast<char>(cp >= 'A' && cp <= 'Z' ? cp + 32 : cp);
        return;
    }
    if (cp >= 0xC0 && cp < 0x180) {
        // A code point below 0x100 indexes kLatin1 counted from 0xC0; the rest index kLatinA
        // counted from 0x100.
        const char c = cp < 0x100 ? kLatin1[cp - 0xC0] : kLatinA[cp - 0x100];
        if (c == '2')
            out += twoLetters(cp);
        else if (c != '*')
            out += c;
        else
            encode(cp, out);
        return;
    }
    // Combining marks add no bytes to the output, so an accent written as a separate mark simply
    // disappears.
    if (cp >= 0x300 && cp < 0x370)
        return; // combining accents
    // Greek: capitals, letters with tonos or dialytika, final sigma.
    if (cp >= 0x391 && cp <= 0x3A9 && cp != 0x3A2)
        cp += 0x20;
    else if (cp >= 0x386 && cp <= 0x3CE) {
        // Each pair is a Greek letter with tonos, dialytika or final form, and the plain
        // lower-case letter it becomes; for example 0x3AC becomes 0x3B1. This table is reached
        // only for code points that the capital range above did not take; that range adds 0x20, so
        // 0x391 becomes 0x3B1.
        static constexpr char16_t greek[][2] = {{0x386, 0x3B1}, {0x388, 0x3B5}, {0x389, 0x3B7}, {0x38A, 0x3B9},
                                                {0x38C, 0x3BF}, {0x38E, 0x3C5}, {0x38F, 0x3C9}, {0x390, 0x3B9},
                                                {0x3AA, 0x3B9}, {0x3AB, 0x3C5}, {0x3AC, 0x3B1}, {0x3AD, 0x3B5},
                                                {0x3AE, 0x3B7}, {0x3AF, 0x3B9}, {0x3B0, 0x3C5}, {0x3C2, 0x3C3},
                                                {0x3CA, 0x3B9}, {0x3CB, 0x3C5}, {0x3CC, 0x3BF}, {0x3CD, 0x3C5},
                                                {0x3CE, 0x3C9}};
        for (const auto& g : greek)
            if (g[0] == cp)
                cp = g[1];
    }
    // Cyrillic capitals; ё and Ё read as е.
    else if (cp >= 0x410 && cp <= 0x42F)
        cp += 0x20;
    else if (cp == 0x401 || cp == 0x451)
        cp = 0x435;
    else if (cp >= 0x400 && cp <= 0x40F)
        cp += 0x50;
    // Code points no branch changed, and those changed above, are written back as UTF-8. For
    // example, a Cyrillic capital 0x410 arrives here as 0x430, and 0x40E as 0x45E.
    encode(cp, out);
}

bool isSpace(char32_t cp)
{
    // 0xA0 (no-break space) counts as white space, so &nbsp; also collapses into the single space
    // between words.
    return cp == ' ' || cp == '\t' || cp == '\n' || cp == '\r' || cp == '\f' || cp == 0xA0;
}

bool startsWithNoCase(std::string_view s, std::size_t i, std::string_view word)
{
    // word must already be lower case: only the bytes of s are lowered, and only A–Z.
    if (i + word.size() > s.size())
        return false;
    for (std::size_t k = 0; k < word.size(); ++k) {
        char c = s[i + k];
        if (c >= 'A' && c <= 'Z')
            c += 32;
        if (c != word[k])
            return false;
    }
    return true;
}

// Named character references that pages use, as one text (no table of
// pointers): each name is followed by a NUL. The first 96 are the Latin-1
// block in order from U+00A0; the rest have their code points in kOtherCodes.
constexpr char kNames[] =
    "nbsp\0iexcl\0cent\0pound\0curren\0yen\0brvbar\0sect\0uml\0copy\0ordf\0laquo\0not\0shy\0reg\0macr\0deg\0"
    "plusmn\0sup2\0sup3\0acute\0micro\0para\0middot\0cedil\0sup1\0ordm\0raquo\0frac14\0frac12\0frac34\0iquest\0"
    "Agrave\0Aacute\0Acirc\0Atilde\0Auml\0Aring\0AElig\0Ccedil\0Egrave\0Eacute\0Ecirc\0Euml\0Igrave\0Iacute\0"
    "Icirc\0Iuml\0ETH\0Ntilde\0Ograve\0Oacute\0Ocirc\0Otilde\0Ouml\0times\0Oslash\0Ugrave\0Uacute\0Ucirc\0Uuml\0"
    "Yacute\0THORN\0szlig\0agrave\0aacute\0acirc\0atilde\0auml\0aring\0aelig\0ccedil\0egrave\0eacute\0ecirc\0"
    "euml\0igrave\0iacute\0icirc\0iuml\0eth\0ntilde\0ograve\0oacute\0ocirc\0otilde\0ouml\0divide\0oslash\0"
    "ugrave\0uacute\0ucirc\0uuml\0yacute\0thorn\0yuml\0"
    "amp\0lt\0gt\0quot\0apos\0ndash\0mdash\0lsquo\0rsquo\0sbquo\0ldquo\0rdquo\0bdquo\0dagger\0bull\0hellip\0"
    "euro\0trade\0larr\0rarr\0OElig\0oelig\0Scaron\0scaron\0Yuml\0ensp\0emsp\0thinsp\0";
// The k-th name from 96 on maps to kOtherCodes[k - 96], so this order must match the names after
// "yuml". For example, "amp" is k 96 and gives '&'.
constexpr char16_t kOtherCodes[] = {'&',    '<',    '>',    '"',    '\'',   0x2013, 0x2014, 0x2018, 0x2019, 0x201A,
                                    0x201C, 0x201D, 0x201E, 0x2020, 0x2022, 0x2026, 0x20AC, 0x2122, 0x2190, 0x2192,
                                    0x152,  0x153,  0x160,  0x161,  0x178,  0x2002, 0x2003, 0x2009};

// The character reference at s[i] == '&': its code point and length, or 0.
char32_t entity(std::string_view s, std::size_t i, std::size_t& length)
{
    const std::size_t semi = s.find(';', i + 1);
    // Rejected cases are: no ';', more than 10 bytes from '&' to ';', or nothing between them
    // ("&;"). The cap keeps the body at 9 bytes at most, so a numeric reference has at most 7 hex
    // or 8 decimal digits, and cp cannot overflow.
    if (semi == std::string_view::npos || semi - i > 10 || semi == i + 1)
        return 0;
    const std::string_view body = s.substr(i + 1, semi - i - 1);
    // length is set before the body is checked. Callers use it only when a nonzero code point
    // comes back.
    length = semi - i + 1;
    if (body[0] == '#') {
        const bool hex = body.size() > 1 && (body[1] == 'x' || body[1] == 'X');
        const std::string_view digits = body.substr(hex ? 2 : 1);
        if (digits.empty())
            return 0;
        char32_t cp = 0;
        for (char c : digits) {
            int d = c >= '0' && c <= '9' ? c - '0' : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                     : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0)
                return 0;
            // For example, "&#x41;" gives 4*16+1 = 0x41, and "&#65;" gives 6*10+5 = 65.
            cp = cp * (hex ? 16 : 10) + static_cast<char32_t>(d);
        }
        // Zero, values past U+10FFFF and surrogates become U+FFFD instead of failing, so the
        // reference is still consumed.
        return cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000) ? 0xFFFD : cp;
    }
    std::size_t k = 0;
    // The literal's own terminator after the last "\0" makes an empty name, which ends the loop.
    // Matching is case-sensitive, so "Eacute" and "eacute" are different. "nbsp" is k 0 and gives
    // 0xA0.
    for (const char* name = kNames; *name; name += std::strlen(name) + 1, ++k)
        if (body == name)
            return k < 96 ? static_cast<char32_t>(0xA0 + k) : kOtherCodes[k - 96];
    return 0;
}

// Tags that do not break a word: text on both sides runs together.
bool isInline(std::string_view tag)
{
    static constexpr std::string_view inlineTags =
        " a abbr b bdi bdo cite code data dfn em font i kbd mark q s samp small span strong sub sup time tt u var wbr ";
    // The spaces around the name stop it from matching inside a longer one, so "b" matches neither
    // "abbr" nor "sub".
    return !tag.empty() && inlineTags.find(" " + std::string(tag) + " ") != std::string_view::npos;
}

// Collects text with runs of white space made one space, none at either end.
struct TextOut {
    std::string text;
    bool space = false;

    // White space only sets space. One ' ' is written before the next visible character, and only
    // when text is not empty, so "  a \n b  " becomes "a b".
    void put(char32_t cp)
    {
        if (isSpace(cp)) {
            space = true;
            return;
        }
        if (space && !text.empty())
            text += ' ';
        space = false;
        encode(cp, text);
    }
    // Decodes characters and references in s into the text.
    void putText(std::string_view s)
    {
        for (std::size_t i = 0; i < s.size();) {
            std::size_t n = 1;
            char32_t cp = 0;
            // A '&' that starts no known reference, as in "AT&T", falls through to decode and
            // stays literal.
            if (s[i] == '&' && (cp = entity(s, i, n)) != 0) {
                put(cp);
            } else {
                cp = decode(s, i, n);
                put(cp);
            }
            i += n;
        }
    }
};

// The value of attribute name (lower case) in a start tag's attribute text.
bool attribute(std::string_view attrs, std::string_view name, std::string& value)
{
    std::size_t i = 0;
    while (i < attrs.size()) {
        while (i < attrs.size() && (isSpace(static_cast<unsigned char>(attrs[i])) || attrs[i] == '/'))
            ++i;
        const std::size_t start = i;
        while (i < attrs.size() && attrs[i] != '=' && !isSpace(static_cast<unsigned char>(attrs[i])) && attrs[i] != '/')
            ++i;
        const std::size_t nameEnd = i;
        while (i < attrs.size() && isSpace(static_cast<unsigned char>(attrs[i])))
            ++i;
        std::string_view v;
        if (i < attrs.size() && attrs[i] == '=') {
            ++i;
            while (i < attrs.size() && isSpace(static_cast<unsigned char>(attrs[i])))
                ++i;
            if (i < attrs.size() && (attrs[i] == '"' || attrs[i] == '\'')) {
                const char q = attrs[i++];
                // An unclosed quote runs to the end of attrs; end + 1 then passes attrs.size(),
                // which ends the loop.
                const std::size_t end = std::min(attrs.find(q, i), attrs.size());
                v = attrs.substr(i, end - i);
                i = end + 1;
            } else {
                const std::size_t vs = i;
                while (i < attrs.size() && !isSpace(static_cast<unsigned char>(attrs[i])))
                    ++i;
                v = attrs.substr(vs, i - vs);
            }
        }
        // Names compare without regard to ASCII case, so HREF matches "href". The first match
        // wins, and its value is decoded like page text, with references resolved and white space
        // collapsed. An attribute without '=' gives an empty value.
        if (nameEnd > start && nameEnd - start == name.size() && startsWithNoCase(attrs, start, name)) {
            TextOut decoded;
            decoded.putText(v);
            value = decoded.text;
            return true;
        }
        // Makes sure each round consumes at least one byte, so the loop cannot stall.
        if (nameEnd == start && i == start)
            ++i;
    }
    return false;
}

} // namespace

PageText extractText(std::string_view html)
{
    PageText page;
    TextOut body, title;
    std::size_t i = 0;
    while (i < html.size()) {
        const std::size_t lt = html.find('<', i);
        // The text before the next '<', or up to the end when there is none, goes to the body.
        body.putText(html.substr(i, (lt == std::string_view::npos ? html.size() : lt) - i));
        if (lt == std::string_view::npos)
            break;
        i = lt + 1;
        if (html.compare(i, 3, "!--") == 0) {
            const std::size_t end = html.find("-->", i + 3);
            // An unclosed comment hides the rest of the page.
            i = end == std::string_view::npos ? html.size() : end + 3;
            continue;
        }
        const bool closing = i < html.size() && html[i] == '/';
        const std::size_t nameStart = i + (closing ? 1 : 0);
        // A tag name starts with a letter: "3<4" is text.
        std::size_t nameEnd = nameStart;
        while (nameEnd < html.size() && (nameEnd > nameStart ? std::isalnum(static_cast<unsigned char>(html[nameEnd]))
                                                             : std::isalpha(static_cast<unsigned char>(html[nameEnd]))))
            ++nameEnd;
        // "<!" and "<?" pass as tags with an empty name. Any other '<' not followed by a letter,
        // as in "3<4" or "< b", is text; i stays just past it, so the following text is read
        // normally.
        if (nameEnd == nameStart && html.compare(nameStart, 1, "!") != 0 && html.compare(nameStart, 1, "?") != 0) {
            body.put('<'); // a "<" that starts no tag is text
            continue;
        }
        // The end of the tag: the first '>' outside quotes.
        std::size_t end = nameEnd;
        char quote = 0;
        // Tracking quotes keeps a '>' inside an attribute value, as in title="a>b", from ending
        // the tag. With no closing '>', the tag runs to the end of the page.
        for (; end < html.size(); ++end) {
            const char c = html[end];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            }
        }
        std::string tag(html.substr(nameStart, nameEnd - nameStart));
        for (char& c : tag)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const std::string_view attrs = html.substr(nameEnd, std::min(end, html.size()) - nameEnd);
        i = end == html.size() ? end : end + 1;
        // Block tags, opening or closing, set a pending space, so "<p>a</p><p>b</p>" gives "a b".
        // Inline tags do not, so "<b>x</b>y" gives "xy".
        if (closing) {
            if (!isInline(tag))
                body.space = true;
            continue;
        }
        // Raw text elements: their content is no markup, and for scripts
        // and style sheets no visible text either.
        if (tag == "script" || tag == "style" || tag == "title" || tag == "textarea") {
            std::size_t close = i;
            // The content ends at the first "</" followed by the tag name in any ASCII case, or at
            // the page's end. i is left at that "</", so the closing tag is read as an ordinary
            // closing tag in the next round.
            while ((close = html.find("</", close)) != std::string_view::npos &&
                   !startsWithNoCase(html, close + 2, tag))
                close += 2;
            if (close == std::string_view::npos)
                close = html.size();
            const std::string_view content = html.substr(i, close - i);
            // Only the first title element that yields any text fills the title. Script and style
            // content is dropped, while textarea content goes into the body.
            if (tag == "title" && title.text.empty())
                title.putText(content);
            else if (tag == "textarea")
                body.putText(content);
            i = close;
            continue;
        }
        if (tag == "a") {
            std::string href;
            // An anchor without href adds no link.
            if (attribute(attrs, "href", href))
                page.links.push_back(std::move(href));
        }
        if (!isInline(tag))
            body.space = true;
    }
    page.title = std::move(title.text);
    page.text = std::move(body.text);
    return page;
}

std::size_t originOf(std::string_view text, std::size_t at)
{
    std::string folded;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t n = 1;
        foldChar(decode(text, i, n), folded);
        // Returns at the first character whose folded bytes reach past at. For "e", U+0301, "x",
        // the folded text is "ex": at 0 gives 0, and at 1 gives 3, because the two-byte mark adds
        // nothing. So an offset never points at a combining mark.
        if (folded.size() > at)
            return i;
        i += n;
    }
    // An at at or past the folded size returns text.size().
    return text.size();
}

std::string fold(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = 1;
        const auto b = static_cast<unsigned char>(text[i]);
        // A byte below 0x80 is a whole character and folds exactly as foldChar would fold it.
        // Skipping decode therefore changes no output, and fold stays in step with originOf.
        if (b < 0x80) { // the common case, without decoding
            out += static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b);
        } else {
            foldChar(decode(text, i, n), out);
        }
        i += n;
    }
    return out;
}

} // namespace booksearch
