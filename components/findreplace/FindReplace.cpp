/*
 * Runs Find and Replace over a TextTarget. ForwardBuffer keeps finished text in out_ and unread
 * text in in_ from read_ onward. inOffset maps document positions onto in_, so every call must use
 * a position at or after the end of out_. replace calls findNext and replaceSelection in turn,
 * always moving forward.
 */
#include "components/findreplace/FindReplace.h"

#include <stdexcept>

namespace findreplace {

ForwardBuffer::ForwardBuffer(std::int64_t base, std::string text, std::int64_t selStart, std::int64_t selLength,
                             Finder finder)
    : base_(base), in_(std::move(text)), selStart_(selStart), selLength_(selLength), finder_(std::move(finder))
{
    // Calling inOffset here rejects an out-of-range selection start at construction time.
    inOffset(selStart_);
}

std::size_t ForwardBuffer::inOffset(std::int64_t pos) const
{
    const std::int64_t written = base_ + std::int64_t(out_.size());
    // Example: base 100, out_ 10 bytes (written 110), read_ 8; position 115 maps to offset
    // 115-110+8=13.
    const std::int64_t offset = pos - written + std::int64_t(read_);
    if (pos < written || offset > std::int64_t(in_.size()))
        throw std::logic_error("Replace All went back before its last replacement");
    return std::size_t(offset);
}

std::int64_t ForwardBuffer::textLength() const
{
    return base_ + std::int64_t(out_.size() + (in_.size() - read_));
}

std::string ForwardBuffer::selectedText() const
{
    return in_.substr(inOffset(selStart_), std::size_t(selLength_));
}

Range ForwardBuffer::find(const std::string& text, std::int64_t start, std::int64_t length)
{
    const char* begin = in_.data() + inOffset(start);
    const char* end = in_.data() + inOffset(start + length);
    const Range r = finder_(begin, end, text);
    if (!r.found())
        return r;
    return {start + r.start, start + r.end};
}

void ForwardBuffer::select(std::int64_t start, std::int64_t end)
{
    // Both ends are checked before anything is assigned, so a bad range leaves the selection
    // unchanged.
    inOffset(end);
    inOffset(start);
    selStart_ = start;
    selLength_ = end - start;
}

void ForwardBuffer::replaceSelection(const std::string& text)
{
    const std::size_t from = inOffset(selStart_);
    // Example: read_ 0, selection at offset 5 with length 3, text "ab": out_ gets 5 bytes plus
    // "ab", read_ becomes 8, and the caret is at base+7.
    out_.append(in_, read_, from - read_);
    out_ += text;
    read_ = from + std::size_t(selLength_);
    selStart_ = base_ + std::int64_t(out_.size());
    selLength_ = 0;
}

std::string ForwardBuffer::text() const
{
    return out_ + in_.substr(read_);
}

bool findNext(TextTarget& target, const std::string& findText)
{
    if (findText.empty())
        return false;
    // The search starts after the selection, so a match that is already selected is not found
    // again.
    const std::int64_t from = target.selectionStart() + target.selectionLength();
    const std::int64_t length = target.textLength() - from;
    if (length <= 0)
        return false;
    const Range match = target.find(findText, from, length);
    if (!match.found())
        return false;
    target.select(match.start, match.end);
    return true;
}

ReplaceResult replace(TextTarget& target, const std::string& findText, const std::string& replaceText, bool all,
                      const std::function<bool()>& keepGoing)
{
    ReplaceResult result;
    for (;;) {
        // The comparison is case-exact while find ignores case, so a match found with different
        // case is replaced without a second search.
        if (target.selectedText() != findText) {
            result.searched = true;
            if (!findNext(target, findText)) {
                result.notFound = true;
                return result;
            }
        }
        // An empty find text equals an empty selection: nothing to replace.
        if (target.selectionLength() == 0)
            return result;
        target.replaceSelection(replaceText);
        ++result.replaced;
        if (!all)
            return result;
        if (keepGoing && !keepGoing())
            return result;
    }
}

} // namespace findreplace
