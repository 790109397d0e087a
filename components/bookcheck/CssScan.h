#pragma once
// A tokenizer for CSS that finds the addresses a style sheet loads: url(...)
// unquoted and with a quoted string, and @import "..." or @import url(...).
// It follows the tokenization of CSS Syntax Level 3 where it decides what
// is an address: comments, strings (with their escapes and line
// continuations; an unescaped line break ends one as a bad string), escapes
// in names and addresses ("u\72l(" is a url( as in browsers), bad urls (a
// quote, '(' or a blank inside an unquoted one, which load nothing), and
// numbers, names and hashes that run into "url(" ("5url(", "-url(",
// "#url("). image-set() and other functions that take a plain string are
// not read.
#include <string>
#include <string_view>
#include <vector>

namespace bookcheck::detail {

struct CssAddress {
    std::string address;    // escapes decoded
    std::size_t offset = 0; // where the url( or the string starts in the text
};

// Appends the addresses of text to out, in the order they stand.
void scanCss(std::string_view text, std::vector<CssAddress>& out);

} // namespace bookcheck::detail
