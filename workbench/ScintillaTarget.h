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

private:
    TPageEditor& editor_;
};
