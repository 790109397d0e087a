#pragma once
// The Find and Replace steps of the page editor, written against a small
// text interface so that they run without a window. Positions and lengths are
// in the target's own units (bytes of the editor's document); texts are in
// the target's encoding.
#include <cstdint>
#include <functional>
#include <string>

namespace findreplace {

// A match: its first position and the position after it.
struct Range {
    std::int64_t start = -1;
    std::int64_t end = -1;
    bool found() const { return start >= 0; }
};

// What the steps need of an editor.
class TextTarget {
public:
    virtual ~TextTarget() = default;
    virtual std::int64_t selectionStart() const = 0;
    virtual std::int64_t selectionLength() const = 0;
    virtual std::int64_t textLength() const = 0;
    virtual std::string selectedText() const = 0;
    // The first match of text in the range from start over length: letter
    // case ignored, matches inside words too, forward only. Not found: a
    // Range with start -1.
    virtual Range find(const std::string& text, std::int64_t start, std::int64_t length) = 0;
    // Selects the range and scrolls it into view.
    virtual void select(std::int64_t start, std::int64_t end) = 0;
    // Replaces the selection (inserts at the caret when nothing is
    // selected); the caret ends after the inserted text.
    virtual void replaceSelection(const std::string& text) = 0;
};

// A target over a copy of a document from a position `base` to its end, for
// Replace All: the steps only ever move forward, so the text before the
// last replacement is written once to an output and the rest is read from
// the copy. Each replacement costs the bytes it passes over, not a move of
// the whole text after it; the result goes back to the editor in one piece.
// Positions are the document's. finder searches a byte range (letter case
// ignored) and returns offsets into it.
class ForwardBuffer : public TextTarget {
public:
    using Finder = std::function<Range(const char* begin, const char* end, const std::string& needle)>;

    // text: the document's bytes from base to the end; the selection lies in it.
    ForwardBuffer(std::int64_t base, std::string text, std::int64_t selStart, std::int64_t selLength, Finder finder);

    std::int64_t selectionStart() const override { return selStart_; }
    std::int64_t selectionLength() const override { return selLength_; }
    std::int64_t textLength() const override;
    std::string selectedText() const override;
    // Throws std::logic_error for a range before the last replacement.
    Range find(const std::string& text, std::int64_t start, std::int64_t length) override;
    void select(std::int64_t start, std::int64_t end) override;
    void replaceSelection(const std::string& text) override;

    // The document's bytes from base on, as the steps have left them.
    std::string text() const;
    // Whether a replacement was made.
    bool changed() const { return read_ > 0 || !out_.empty(); }

private:
    // The offset into in_ of document position pos (not before the output's end).
    std::size_t inOffset(std::int64_t pos) const;
    std::int64_t base_;
    std::string in_;
    std::size_t read_ = 0; // in_ before this is in out_, replaced or not
    std::string out_;
    std::int64_t selStart_;
    std::int64_t selLength_;
    Finder finder_;
};

// The Find step: searches findText from the end of the selection to the end
// of the text (never wrapping round) and selects the match. Returns whether
// it found one; when not, the selection stays as it was. An empty findText
// finds nothing.
bool findNext(TextTarget& target, const std::string& findText);

struct ReplaceResult {
    int replaced = 0;      // replacements made
    bool searched = false; // the Find step ran at least once
    bool notFound = false; // the last Find step found nothing (the error beep)
};

// The Replace step. A selection that equals findText exactly (letter case
// included) is replaced at once; otherwise the Find step looks for the next
// match, which is then replaced. With all set it goes on from after the
// inserted text until the Find step finds nothing, calling keepGoing after
// each replacement (it lets pending window messages run) and stopping when
// keepGoing returns false. Each step only reads the selection and the text
// from the caret to the next match, so Replace All is linear in the text.
ReplaceResult replace(TextTarget& target, const std::string& findText, const std::string& replaceText, bool all,
                      const std::function<bool()>& keepGoing = {});

} // namespace findreplace
