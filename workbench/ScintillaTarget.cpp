#include "workbench/ScintillaTarget.h"

#include "platform/files/Utf8.h"
#include "workbench/TPageEditor.h"

#include <QChar>

#include <algorithm>
#include <string_view>
#include <vector>

namespace {

// The code point at p (before end) and the bytes it takes, by the rules of
// utf8::sequenceAt. A byte that starts no well-formed sequence stands for
// itself, above every code point, so it matches only the same byte.
char32_t decodeUtf8(const unsigned char* p, const unsigned char* end, int* used)
{
    char32_t code;
    const std::size_t length =
        utf8::sequenceAt(std::string_view(reinterpret_cast<const char*>(p), std::size_t(end - p)), 0, &code);
    if (length == 0) {
        *used = 1;
        return 0x110000 + *p;
    }
    *used = int(length);
    return code;
}

char32_t foldUtf8(char32_t code)
{
    return code < 0x110000 ? QChar::toCaseFolded(code) : code;
}

// Latin-1 letters: A-Z and the accented capitals (but the multiplication sign).
unsigned char foldLatin1(unsigned char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return static_cast<unsigned char>(c + 0x20);
    return c;
}

bool isAscii(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
}

unsigned char foldAscii(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 0x20) : c;
}

} // namespace

findreplace::Range ScintillaTarget::foldedFind(const char* first, const char* last, const std::string& needle,
                                               bool utf8)
{
    const auto* begin = reinterpret_cast<const unsigned char*>(first);
    const auto* end = reinterpret_cast<const unsigned char*>(last);
    const auto* n = reinterpret_cast<const unsigned char*>(needle.data());
    const auto* nEnd = n + needle.size();
    if (needle.empty())
        return {};
    if (isAscii(needle)) {
        // Only ASCII bytes can match: in UTF-8 the bytes of other characters
        // are all above 0x7F.
        const auto* hit = std::search(begin, end, n, nEnd,
                                      [](unsigned char a, unsigned char b) { return foldAscii(a) == foldAscii(b); });
        if (hit == end)
            return {};
        return {hit - begin, hit - begin + std::int64_t(needle.size())};
    }
    if (!utf8) {
        const auto* hit = std::search(begin, end, n, nEnd,
                                      [](unsigned char a, unsigned char b) { return foldLatin1(a) == foldLatin1(b); });
        if (hit == end)
            return {};
        return {hit - begin, hit - begin + std::int64_t(needle.size())};
    }
    std::vector<char32_t> folded;
    for (const unsigned char* p = n; p < nEnd;) {
        int used = 0;
        folded.push_back(foldUtf8(decodeUtf8(p, nEnd, &used)));
        p += used;
    }
    for (const unsigned char* start = begin; start < end;) {
        const unsigned char* p = start;
        std::size_t matched = 0;
        while (matched < folded.size() && p < end) {
            int used = 0;
            if (foldUtf8(decodeUtf8(p, end, &used)) != folded[matched])
                break;
            p += used;
            ++matched;
        }
        if (matched == folded.size())
            return {start - begin, p - begin};
        int used = 0;
        decodeUtf8(start, end, &used);
        start += used;
    }
    return {};
}

std::int64_t ScintillaTarget::selectionStart() const
{
    return editor_.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART);
}

std::int64_t ScintillaTarget::selectionLength() const
{
    return editor_.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND) - selectionStart();
}

std::int64_t ScintillaTarget::textLength() const
{
    return editor_.SendScintilla(QsciScintillaBase::SCI_GETTEXTLENGTH);
}

std::string ScintillaTarget::selectedText() const
{
    return editor_.selectedBytes();
}

findreplace::Range ScintillaTarget::find(const std::string& text, std::int64_t start, std::int64_t length)
{
    if (text.empty() || length <= 0)
        return {};
    // The same search as Replace All's (foldedFind), on the document's
    // bytes from start on, so that Find and Replace All always agree on what
    // matches; Scintilla's own search folds only the letters A to Z.
    const auto* bytes = reinterpret_cast<const char*>(
        editor_.SendScintilla(QsciScintillaBase::SCI_GETRANGEPOINTER, static_cast<unsigned long>(start), long(length)));
    const findreplace::Range r = foldedFind(bytes, bytes + length, text, editor_.isUtf8());
    if (!r.found())
        return r;
    return {start + r.start, start + r.end};
}

void ScintillaTarget::select(std::int64_t start, std::int64_t end)
{
    editor_.SendScintilla(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(start), long(end));
    editor_.SendScintilla(QsciScintillaBase::SCI_SCROLLRANGE, static_cast<unsigned long>(end), long(start));
}

void ScintillaTarget::replaceSelection(const std::string& text)
{
    editor_.replaceSelectionBytes(text);
}
