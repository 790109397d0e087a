#pragma once
// ScintillaTarget: the page editor as the text target of the Find and Replace
// steps. Positions are byte positions of the editor's document.
#include "components/findreplace/FindReplace.h"

class TPageEditor;

class ScintillaTarget : public findreplace::TextTarget {
public:
    explicit ScintillaTarget(TPageEditor& editor) : editor_(editor) {}

    std::int64_t selectionStart() const override;
    std::int64_t selectionLength() const override;
    std::int64_t textLength() const override;
    std::string selectedText() const override;
    findreplace::Range find(const std::string& text, std::int64_t start, std::int64_t length) override;
    void select(std::int64_t start, std::int64_t end) override;
    void replaceSelection(const std::string& text) override;

    // The first match of needle in the bytes [begin, end), letter case
    // ignored: A to Z always; beyond them by Unicode's simple folding (utf8)
    // or the Latin-1 letters. Offsets are into the range.
    static findreplace::Range foldedFind(const char* begin, const char* end, const std::string& needle, bool utf8);

private:
    TPageEditor& editor_;
};
