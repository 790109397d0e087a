#pragma once
// The characters of the book's text search: which make words, how they
// fold, and the words of a text with where each stands. The data comes from
// Fold.inc (make_fold.py beside it says how it is made).
#include "platform/files/Utf8.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace booktext::detail {

enum class CharClass : std::uint8_t {
    Separator,   // no part of a word
    Letter,      // a letter, mark or digit: words are runs of these
    Alone,       // a Han ideograph or kana: a word by itself
    JoiningMark, // a mark that joins the word before it (kana voicing marks, variation selectors)
};

CharClass classOfWide(char32_t cp);                   // cp >= 0x80
void appendFoldedWide(std::string& out, char32_t cp); // a letter >= 0x80

inline bool isAsciiLetterOrDigit(unsigned char b)
{
    return (b >= '0' && b <= '9') || ((b | 0x20) >= 'a' && (b | 0x20) <= 'z');
}

inline CharClass classOf(char32_t cp)
{
    if (cp < 0x80)
        return isAsciiLetterOrDigit(static_cast<unsigned char>(cp)) ? CharClass::Letter : CharClass::Separator;
    return classOfWide(cp);
}

// Appends the fold of a letter (case and accents taken out, "ß" as "ss").
inline void appendFolded(std::string& out, char32_t cp)
{
    if (cp < 0x80)
        out += static_cast<char>(cp >= 'A' && cp <= 'Z' ? cp + 32 : cp);
    else
        appendFoldedWide(out, cp);
}

// White space, as the text collapses it: controls and spaces of every width
// (the zero-width space is no text, and no space).
inline bool isWhiteSpace(char32_t cp)
{
    return cp <= 0x20 || (cp >= 0x7F && cp <= 0xA0) || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 ||
           cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

// The character at s[i] and its length; a byte that starts no well-formed
// character is U+FFFD, one byte long.
inline std::size_t charAt(std::string_view s, std::size_t i, char32_t* cp)
{
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
        *cp = b;
        return 1;
    }
    const std::size_t length = utf8::sequenceAt(s, i, cp);
    if (length == 0) {
        *cp = 0xFFFD;
        return 1;
    }
    return length;
}

// The words of text, in order: word(from, to, folded) for each (the bytes
// [from, to) of text, folded as the search compares words; a word that
// folds to nothing, such as a lone accent, is none), and blockEnd() at each
// '\n' and at the end of a text that does not end in one. Returning false from
// word ends the scan. folded is a scratch string the scan reuses.
//
// A word is a run of letters, marks and digits; everything else separates
// words, the apostrophe too ("don't" is "don" and "t"). A Han ideograph or
// kana is a word by itself, with the marks that follow it.
template <class Word, class BlockEnd>
void scanWords(std::string_view text, std::string& folded, Word&& word, BlockEnd&& blockEnd)
{
    constexpr std::size_t none = std::string_view::npos;
    std::size_t from = none;
    bool alone = false;
    folded.clear();
    // Ends the word being read at to; false when word() says stop.
    const auto finish = [&](std::size_t to) {
        if (from == none)
            return true;
        const bool go = folded.empty() || word(from, to, std::string_view(folded));
        folded.clear();
        from = none;
        return go;
    };
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            if (isAsciiLetterOrDigit(b)) {
                if (from == none || alone) {
                    if (!finish(i))
                        return;
                    from = i;
                    alone = false;
                }
                folded += static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b);
            } else {
                if (!finish(i))
                    return;
                if (b == '\n')
                    blockEnd();
            }
            ++i;
            continue;
        }
        char32_t cp;
        const std::size_t length = charAt(text, i, &cp);
        switch (classOfWide(cp)) {
        case CharClass::Separator:
            if (!finish(i))
                return;
            break;
        case CharClass::Letter:
            if (from == none || alone) {
                if (!finish(i))
                    return;
                from = i;
                alone = false;
            }
            appendFoldedWide(folded, cp);
            break;
        case CharClass::Alone:
            if (!finish(i))
                return;
            from = i;
            alone = true;
            appendFoldedWide(folded, cp);
            break;
        case CharClass::JoiningMark:
            if (from == none) {
                from = i;
                alone = false;
            }
            appendFoldedWide(folded, cp);
            break;
        }
        i += length;
    }
    if (!finish(n))
        return;
    if (n > 0 && text[n - 1] != '\n')
        blockEnd();
}

// The folded words of text as the search reads them: each word with a
// space before it, each block (a line of text) ended by '\n'. A phrase is
// then a run of " word" that no '\n' breaks.
void appendWordStream(std::string_view text, std::string& out, std::string& scratch);

} // namespace booktext::detail
