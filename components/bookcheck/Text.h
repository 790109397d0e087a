#pragma once
// The book check's text helpers: a page's or style sheet's bytes turned into
// UTF-8 as a browser reads them, and the line of a position in a text.
#include <cstddef>
#include <string>
#include <string_view>

namespace bookcheck::detail {

// The text of a page (.html, .htm, .xhtml) in UTF-8, as a browser decodes
// it: a byte order mark (UTF-8, UTF-16LE, UTF-16BE) first; else the charset
// that a <meta> in the first 1024 bytes declares (utf-8 and the labels of
// windows-1252, such as iso-8859-1, latin1 and us-ascii; utf-16 there means
// utf-8, as in browsers); else UTF-8 when the bytes are valid UTF-8, else
// windows-1252. A page declaring another character set is read in it when
// the C library's converter knows it (windows-1251, koi8-r, shift_jis, ...),
// else by that last rule.
// Line breaks stay where they are, so lines count as in the file. The
// text is a view of bytes, or of converted when it had to be converted.
std::string_view pageText(std::string_view bytes, std::string& converted);

// The text of a style sheet in UTF-8: a byte order mark, else a leading
// @charset "name"; (the same labels), else UTF-8 when valid, else
// windows-1252. A view of bytes or of converted, as pageText.
std::string_view sheetText(std::string_view bytes, std::string& converted);

// The encoding a label names, by the WHATWG labels this check reads.
enum class Encoding { Unknown, Utf8, Utf16LE, Utf16BE, Windows1252 };
Encoding encodingOf(std::string_view label);

// The charset a <meta> in the first 1024 bytes of a page declares (its
// label as written), or empty.
std::string declaredCharset(std::string_view head);

bool validUtf8(std::string_view bytes);

// The 1-based line of byte positions in a text: a line ends at LF, at CR LF
// and at a CR alone. Answers are quickest for positions asked in order.
class LineCounter {
public:
    explicit LineCounter(std::string_view text, int firstLine = 1) : text_(text), line_(firstLine) {}
    int lineAt(std::size_t pos);

private:
    bool breakAt(std::size_t k) const
    {
        return text_[k] == '\n' || (text_[k] == '\r' && (k + 1 >= text_.size() || text_[k + 1] != '\n'));
    }
    std::string_view text_;
    std::size_t pos_ = 0;
    int line_;
};

} // namespace bookcheck::detail
