#pragma once
// A tokenizer for HTML that finds what the book check needs: each start tag
// with its attributes (names in lower case, values with their character
// references decoded, and where each value starts), and the text of each
// <style> element; and what the book's text reader needs besides: the text
// between tags, end tags, and the text of <title> and <textarea>. It follows the tokenization of the HTML standard for
// everything that decides where a tag, an attribute or a value begins and
// ends: comments (also "<!-->" and "--!>"), doctypes and bogus comments, the
// raw text of <style>, <script> (with its escaped "<!--" parts), <title>,
// <textarea>, <iframe>, <noscript>, <noembed>, <noframes> and <xmp>,
// <plaintext>, CDATA sections inside <svg> and <math>, quoted and unquoted
// values, duplicate attributes (the first counts) and the full list of named
// character references with the rules for legacy ones. It builds no tree.
// The text is UTF-8 (Text.h turns a page into it).
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace bookcheck::detail {

struct HtmlAttribute {
    std::string_view name;   // lower case
    std::string_view value;  // character references decoded
    std::size_t valueOffset; // where the value's first character stands (the name's, when there is no value)

    // Where name and value stand in the text, as written (valueTo: just
    // after the value's last character).
    std::size_t nameFrom = 0, nameTo = 0, valueFrom = 0, valueTo = 0;
    // The scanner's own: name and value when the text does not hold them as
    // they are (upper case, references).
    bool nameStored = false, valueStored = false;
    std::string nameStorage, valueStorage;
};

class HtmlHandler {
public:
    virtual ~HtmlHandler() = default;
    // A start tag (name in lower case). The views stay valid until the call
    // returns. Returning false ends the scan.
    virtual bool startTag(std::string_view name, const HtmlAttribute* attributes, std::size_t count) = 0;
    // The raw text of a <style> element, which starts at offset.
    virtual void styleText(std::string_view text, std::size_t offset) { (void)text, (void)offset; }
    // A run of text between tags, markup taken out, which starts at offset.
    // references: the run is as written, its character references still to
    // be decoded (decodeText); false for the content of a CDATA section
    // and after <plaintext>, where '&' is just a character.
    virtual void text(std::string_view text, std::size_t offset, bool references)
    {
        (void)text, (void)offset, (void)references;
    }
    // An end tag (name in lower case).
    virtual void endTag(std::string_view name) { (void)name; }
    // The text of a <title> or <textarea> element (name), as written: its
    // character references count, its tags do not.
    virtual void rcdataText(std::string_view name, std::string_view text, std::size_t offset)
    {
        (void)name, (void)text, (void)offset;
    }
};

void scanHtml(std::string_view text, HtmlHandler& handler);

// Whether s is the literal (a comparison the compiler can do inline).
template <std::size_t N>
inline bool is(std::string_view s, const char (&literal)[N])
{
    return s.size() == N - 1 && std::char_traits<char>::compare(s.data(), literal, N - 1) == 0;
}

// The named character reference at the start of text (without its '&'), as
// the longest name of the list matches it: its length in text (its ';'
// included) and its replacement, or 0 when none matches.
std::size_t namedReference(std::string_view text, std::string_view* replacement);

// Appends text with its character references decoded as in the text of a
// page (not an attribute value: there a legacy name without its ';' before
// '=' or a letter or digit stays as written); numeric ones by the standard's
// rules (0, surrogates and values past U+10FFFF are U+FFFD, 0x80 to 0x9F
// are read as windows-1252).
void decodeText(std::string_view text, std::string& out);

} // namespace bookcheck::detail
