#pragma once
// The text of a book's pages for searching: what a page shows as plain text,
// its title and the addresses of its links, read from its HTML; and the
// folded form of a text in which case and accents no longer count. No Qt.
//
// Bytes are read as UTF-8; a byte that is not part of valid UTF-8 is read as
// the Latin-1 character of that value, so older pages still give their text.
// Every text returned is UTF-8.
#include <string>
#include <string_view>
#include <vector>

namespace booksearch {

struct PageText {
    std::string title;              // the <title>, entities decoded, spaces collapsed
    std::string text;               // the body's visible text, spaces collapsed
    std::vector<std::string> links; // href of each <a>, in document order, as written
};

// Reads the page's title, visible text (no tags, comments, scripts or style
// sheets; entities decoded; runs of white space as one space) and links.
PageText extractText(std::string_view html);

// The text with letters in lower case and accents taken off (é -> e,
// ß -> ss, Æ -> ae), for Latin, Greek and Cyrillic letters; combining marks
// are dropped. Other characters stay as they are.
std::string fold(std::string_view text);

// The offset in text of the character that byte at of fold(text) came from
// (text.size() for at == fold(text).size()), so that a place found in the
// folded text can be shown in the original. Reads text only up to that place.
std::size_t originOf(std::string_view text, std::size_t at);

} // namespace booksearch
