// The Find and Replace steps against a text in memory: tables of text,
// selection and the expected text, selection and outcome.
#include "components/findreplace/FindReplace.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using findreplace::Range;

// A target over a string: case-insensitive ASCII search, as the editor's is.
class StringTarget : public findreplace::TextTarget {
public:
    // Holds the whole text and the selection as start and length, so the tests can read text,
    // start and length directly after a step.
    StringTarget(std::string text, std::int64_t selStart, std::int64_t selLength)
        : text(std::move(text)), start(selStart), length(selLength)
    {
    }
    std::string text;
    std::int64_t start;
    std::int64_t length;
    // Used by SearchesEachPartOfTheTextOnce to show that no character is looked at twice across
    // the searches of one Replace All.
    std::int64_t scanned = 0; // characters the searches looked at

    std::int64_t selectionStart() const override { return start; }
    std::int64_t selectionLength() const override { return length; }
    std::int64_t textLength() const override { return std::int64_t(text.size()); }
    std::string selectedText() const override { return text.substr(std::size_t(start), std::size_t(length)); }
    // Searches only the span characters from from; the caller must keep from and from + span
    // inside the text.
    Range find(const std::string& what, std::int64_t from, std::int64_t span) override
    {
        const auto first = text.begin() + from;
        const auto last = first + span;
        // The cast to unsigned char keeps bytes above 127 from reaching std::tolower as negative
        // values, which the C library does not accept.
        const auto hit = std::search(first, last, what.begin(), what.end(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        });
        // A miss counts the whole span as scanned and returns a default-constructed Range.
        if (hit == last) {
            scanned += span;
            return {};
        }
        const std::int64_t at = hit - text.begin();
        // A hit counts only up to the end of the match: "xx abc" searched from 0 for "abc" hits at
        // 3 and adds 3 + 3 - 0 = 6.
        scanned += at + std::int64_t(what.size()) - from;
        // Half-open range: that hit gives {3, 6}.
        return {at, at + std::int64_t(what.size())};
    }
    void select(std::int64_t from, std::int64_t to) override
    {
        start = from;
        length = to - from;
    }
    void replaceSelection(const std::string& with) override
    {
        text.replace(std::size_t(start), std::size_t(length), with);
        // The caret lands after the inserted text with nothing selected: "foo foo" with 4..7
        // replaced by "x" becomes "foo x" with start 5, as its replace case expects.
        start += std::int64_t(with.size());
        length = 0;
    }
};

struct FindCase {
    const char* name;
    const char* text;
    std::int64_t selStart, selLength;
    const char* findText;
    bool found;
    std::int64_t wantStart, wantLength; // the selection afterwards
};

// The search begins at the end of the selection: in "abab" with 1..3 selected, only the lone "b"
// is left, so "ab" is not found, and in "abcabc" the match at 3 is chosen over the one the
// selection starts inside.
const FindCase kFindCases[] = {
    {"from the caret", "xx abc", 0, 0, "abc", true, 3, 3},
    {"ignores case", "say ABC", 0, 0, "abc", true, 4, 3},
    {"inside words", "xabcx", 0, 0, "ABC", true, 1, 3},
    {"after the end of the selection", "abc abc", 0, 3, "abc", true, 4, 3},
    {"a match reaching into the selection is passed over", "abab", 1, 2, "ab", false, 1, 2},
    {"starts after a selection that starts inside a match", "abcabc", 1, 1, "abc", true, 3, 3},
    {"caret at the end does not wrap round", "abc abc", 7, 0, "abc", false, 7, 0},
    {"no later match keeps the selection", "abc def", 4, 3, "abc", false, 4, 3},
    {"empty find text finds nothing", "abc", 0, 0, "", false, 0, 0},
    {"empty text", "", 0, 0, "a", false, 0, 0},
};

class FindStep : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindStep, SelectsTheNextMatchOrLeavesTheSelection)
{
    const FindCase& c = GetParam();
    StringTarget t(c.text, c.selStart, c.selLength);
    EXPECT_EQ(findreplace::findNext(t, c.findText), c.found);
    EXPECT_EQ(t.start, c.wantStart);
    EXPECT_EQ(t.length, c.wantLength);
    // A find step must leave the text untouched.
    EXPECT_EQ(t.text, c.text);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, FindStep, ::testing::ValuesIn(kFindCases),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so every
                             // other character becomes '_': "from the caret" gives
                             // "from_the_caret".
                             std::string name = info.param.name;
                             std::replace_if(name.begin(), name.end(), [](char ch) { return !std::isalnum(ch); }, '_');
                             return name;
                         });
// clang-format on

struct ReplaceCase {
    const char* name;
    const char* text;
    std::int64_t selStart, selLength;
    const char* findText;
    const char* replaceText;
    bool all;
    const char* wantText;
    int replaced;
    bool notFound;          // ends with the error beep
    std::int64_t wantCaret; // selection start afterwards
};

// After each replacement the next search starts after the inserted text, so "a" by "aa" on "aaa"
// makes three replacements, leaves the caret at 6 and ends with a failed search that beeps; "ab"
// by "abab" likewise stops at two.
const ReplaceCase kReplaceCases[] = {
    {"a by aa on aaa gives six letters and one beep", "aaa", 0, 0, "a", "aa", true, "aaaaaa", 3, true, 6},
    {"an exact selection is replaced without a search", "foo foo", 4, 3, "foo", "x", false, "foo x", 1, false, 5},
    {"a single Replace then stops", "foo foo", 0, 3, "foo", "x", false, "x foo", 1, false, 1},
    {"the next Replace finds and replaces in one step", "x foo", 1, 0, "foo", "y", false, "x y", 1, false, 3},
    {"Foo selected with find text foo replaces the next match", "Foo foo", 0, 3, "foo", "bar", false, "Foo bar", 1,
     false, 7},
    {"Foo selected and no later match beeps and keeps Foo", "Foo", 0, 3, "foo", "bar", false, "Foo", 0, true, 0},
    {"an unrelated selection and no match keeps the word", "word other", 0, 4, "zzz", "q", false, "word other", 0, true,
     0},
    {"Replace All leaves matches before the caret", "foo foo foo", 4, 0, "foo", "x", true, "foo x x", 2, true, 7},
    {"Replace All replaces every letter case it finds", "FOO foo Foo", 0, 0, "foo", "x", true, "x x x", 3, true, 5},
    {"a replace text holding the find text ends", "ab ab", 0, 0, "ab", "abab", true, "abab abab", 2, true, 9},
    {"replacing by nothing", "a-b-c", 0, 0, "-", "", true, "abc", 2, true, 2},
    {"an empty find text replaces nothing", "abc", 0, 0, "", "x", true, "abc", 0, false, 0},
};

class ReplaceStep : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceStep, GivesTheTextTheCaretAndTheBeep)
{
    const ReplaceCase& c = GetParam();
    StringTarget t(c.text, c.selStart, c.selLength);
    int pumped = 0;
    const findreplace::ReplaceResult r =
        findreplace::replace(t, c.findText, c.replaceText, c.all, [&] { return ++pumped > 0; });
    EXPECT_EQ(t.text, c.wantText);
    EXPECT_EQ(r.replaced, c.replaced);
    EXPECT_EQ(r.notFound, c.notFound);
    EXPECT_EQ(t.start, c.wantCaret);
    // Pending messages run once after each replacement of Replace All.
    EXPECT_EQ(pumped, c.all ? c.replaced : 0);
}

// Replace All's buffer gives the same text, caret and outcome, and reads the
// document only from the selection on.
TEST_P(ReplaceStep, ForwardBufferGivesTheSameResult)
{
    const ReplaceCase& c = GetParam();
    const std::string text = c.text;
    StringTarget reference(text, c.selStart, c.selLength);
    // The buffer holds only the text from the selection start on, placed at offset selStart in the
    // document, with the same selection.
    findreplace::ForwardBuffer buffer(c.selStart, text.substr(std::size_t(c.selStart)), c.selStart, c.selLength,
                                      [&](const char* begin, const char* end, const std::string& needle) {
                                          // The finder gets just the slice between begin and end,
                                          // so the range it returns counts from begin; wrapping
                                          // the slice in a StringTarget keeps the search rules the
                                          // same as StringTarget's own.
                                          StringTarget hay(std::string(begin, end), 0, 0);
                                          return hay.find(needle, 0, end - begin);
                                      });
    int pumped = 0;
    const findreplace::ReplaceResult r =
        findreplace::replace(buffer, c.findText, c.replaceText, c.all, [&] { return ++pumped > 0; });
    // The part before the selection is never handed to the buffer, so the whole document is that
    // prefix followed by the buffer's text.
    EXPECT_EQ(text.substr(0, std::size_t(c.selStart)) + buffer.text(), c.wantText);
    // textLength counts the prefix as well: the length of the whole document.
    EXPECT_EQ(buffer.textLength(), std::int64_t(std::string(c.wantText).size()));
    EXPECT_EQ(r.replaced, c.replaced);
    EXPECT_EQ(r.notFound, c.notFound);
    EXPECT_EQ(buffer.selectionStart(), c.wantCaret);
    EXPECT_EQ(pumped, c.all ? c.replaced : 0);
    // changed is true exactly when at least one replacement was made.
    EXPECT_EQ(buffer.changed(), c.replaced > 0);
}

TEST(ForwardBuffer, RefusesToGoBackBeforeItsLastReplacement)
{
    // The buffer starts at offset 2 holding "cdef", so the document runs to 6.
    findreplace::ForwardBuffer buffer(2, "cdef", 2, 0,
                                      [](const char*, const char*, const std::string&) { return Range{}; });
    // Position 1 lies before the buffer's start.
    EXPECT_THROW(buffer.select(1, 2), std::logic_error);
    buffer.select(3, 4);
    // Replacing "d" (3..4) by "XY" moves the caret to 5 and makes the document 7 long.
    buffer.replaceSelection("XY");
    EXPECT_EQ(buffer.text(), "cXYef");
    EXPECT_EQ(buffer.selectionStart(), 5);
    // A search from 2 would reread text before the last replacement, which ended at 5.
    EXPECT_THROW(buffer.find("c", 2, 3), std::logic_error);
    // 9 lies beyond the document's end at 7.
    EXPECT_THROW(buffer.select(9, 9), std::logic_error);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, ReplaceStep, ::testing::ValuesIn(kReplaceCases),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             std::replace_if(name.begin(), name.end(), [](char ch) { return !std::isalnum(ch); }, '_');
                             return name;
                         });
// clang-format on

TEST(ReplaceAll, StopsWhenThePumpSaysTheProgramIsEnding)
{
    StringTarget t("a a a a", 0, 0);
    int pumped = 0;
    // The pump answers true on its first call (1 < 2) and false on its second, so Replace All
    // stops after two replacements.
    const findreplace::ReplaceResult r = findreplace::replace(t, "a", "b", true, [&] { return ++pumped < 2; });
    EXPECT_EQ(t.text, "b b a a");
    EXPECT_EQ(r.replaced, 2);
    // Stopping at the pump is not a failed search, so no beep.
    EXPECT_FALSE(r.notFound);
}

TEST(ReplaceAll, SearchesEachPartOfTheTextOnce)
{
    // Every search starts after the text just inserted: all searches
    // together look at each character of the result at most once.
    std::string text;
    // Every line holds one "Match", and "MATCHED" itself holds "match" in another case, so a
    // search restarted at the start of the inserted text would find it again and never finish.
    for (int i = 0; i < 1000; ++i)
        text += "some text and a Match here\n";
    StringTarget t(text, 0, 0);
    // No pump is passed here.
    const findreplace::ReplaceResult r = findreplace::replace(t, "match", "MATCHED", true);
    EXPECT_EQ(r.replaced, 1000);
    // After the last replacement one more search fails, which sets notFound.
    EXPECT_TRUE(r.notFound);
    EXPECT_EQ(t.text.find("Match "), std::string::npos);
    // Each search starts where the last one stopped, so the characters scanned cannot outnumber
    // those of the final text.
    EXPECT_LE(t.scanned, std::int64_t(t.text.size()));
}

} // namespace
