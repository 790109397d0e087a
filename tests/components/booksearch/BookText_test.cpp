/*
 * Tests the older page reader and letter folding. extractText gives a page's title, its visible
 * text with whitespace collapsed, and its links. fold lowers case and drops accents, and originOf
 * maps each byte of the folded text back to the byte it came from.
 */
#include "components/booksearch/BookText.h"

#include <gtest/gtest.h>

using namespace booksearch;

namespace {

// label names each instance of the parameterised test, so labels must be unique and usable as test
// names.
struct TextCase {
    const char* label;
    const char* html;
    const char* title;
    const char* text;
};

class Extract : public testing::TestWithParam<TextCase> {};

TEST_P(Extract, TitleAndVisibleText)
{
    const PageText page = extractText(GetParam().html);
    EXPECT_EQ(page.title, GetParam().title);
    EXPECT_EQ(page.text, GetParam().text);
}

// The last argument names each instance after its label instead of a running number.
INSTANTIATE_TEST_SUITE_P(
    Pages, Extract,
    testing::Values(
        TextCase{"Plain", "<html><head><title> Roses  and\nthorns </title></head><body><p>Red roses</p></body></html>",
                 "Roses and thorns", "Red roses"},
        TextCase{"ScriptsStylesCommentsHidden",
                 "<style>p{color:red}</style><script>var s = '<p>no</p>';</script><!-- <p>gone</p> -->"
                 "<p>shown</p><SCRIPT type=x>if (a<b) x();</SCRIPT>end",
                 "", "shown end"},
        TextCase{"InlineTagsKeepWordsWhole", "<p>bo<b>ld</b> and <i>it</i>alic</p><p>next</p>", "",
                 "bold and italic next"},
        TextCase{"BlockTagsSeparateWords", "<li>one</li><li>two</li>three<br>four", "", "one two three four"},
        TextCase{"Entities", "<p>caf&eacute; &amp; cr&#232;me &#x263A; &lt;tag&gt; &nbsp;x&unknown; a&b</p>", "",
                 "caf\xC3\xA9 & cr\xC3\xA8me \xE2\x98\xBA <tag> x&unknown; a&b"},
        TextCase{"LatinOneBytes", "<p>caf\xE9</p>", "", "caf\xC3\xA9"},
        TextCase{"QuotedGreaterThanInsideTag", "<a title=\"a > b\" href='x.html'>link</a> after", "", "link after"},
        TextCase{"StrayLessThan", "<p>1 < 2 and 3<4</p>", "", "1 < 2 and 3<4"},
        TextCase{"UnclosedComment", "<p>before</p><!-- never closed <p>hidden</p>", "", "before"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Extract, LinksInDocumentOrder)
{
    // Only <a> hrefs count, in document order. Tag and attribute names can be any case, values
    // quoted or bare, and &amp; is decoded with the fragment kept. An <a> without href and a
    // <link> are skipped.
    const PageText page = extractText("<a href=\"b.html\">B</a><A HREF=a.html>A</A><a name=x>none</a>"
                                      "<link href=style.css><a class=c href='c&amp;d.html#top'>C</a>");
    EXPECT_EQ(page.links, (std::vector<std::string>{"b.html", "a.html", "c&d.html#top"}));
}

struct FoldCase {
    const char* in;
    const char* out;
};

TEST(Fold, CaseAndAccentsAreDropped)
{
    const FoldCase cases[] = {
        {"Hello WORLD", "hello world"},
        {"Cr\xC3\xA8me Br\xC3\xBBl\xC3\xA9\x65", "creme brulee"},    // Crème Brûlée
        {"\xC3\x86sop Stra\xC3\x9F\x65", "aesop strasse"},          // Æsop Straße
        {"\xC5\x81\xC3\xB3\x64\xC5\xBA", "lodz"},                   // Łódź
        {"e\xCC\x81t\xC3\xA9", "ete"},                               // e + combining acute, é
        {"\xCE\x86\xCE\xA1\xCE\x97\xCF\x82", "\xCE\xB1\xCF\x81\xCE\xB7\xCF\x83"}, // ΆΡΗς -> αρησ
        {"\xD0\x81\xD0\x96", "\xD0\xB5\xD0\xB6"},                   // ЁЖ -> еж
        {"\xC3\x97\xE2\x82\xAC", "\xC3\x97\xE2\x82\xAC"},           // × and € stay
        {"\xE9t\xE9", "ete"},                                       // Latin-1 bytes read as characters
    };
    // ß folds to two letters, a final sigma to σ, and Latin-1 bytes are read as the characters
    // they encode. Signs like × and € are kept as they are.
    for (const FoldCase& c : cases)
        EXPECT_EQ(fold(c.in), c.out) << c.in;
}

TEST(Fold, OriginMapsEveryFoldedByteBack)
{
    // The original is 8 bytes: A(0) space(1) ß(2,3) C(4) combining accent(5,6) !(7). The folded "a
    // ssc!" maps both s to 2 and c to 4. The end position 6 maps to the original's end, 8.
    const std::string text = "A \xC3\x9F\x43\xCC\x81!"; // "A ßĆ!" with a combining accent
    EXPECT_EQ(fold(text), "a ssc!");
    const std::vector<std::size_t> expected{0, 1, 2, 2, 4, 7, 8};
    for (std::size_t at = 0; at < expected.size(); ++at)
        EXPECT_EQ(originOf(text, at), expected[at]) << at;
}

} // namespace
