// The book check: what it finds in small sites written here, one row per
// kind of finding and per form of address, and what it must leave alone.
#include "components/bookcheck/BookCheck.h"
#include "components/bookcheck/Text.h"

#include "components/site/Site.h"
#include "tests/common/Scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace bookcheck {
// How gtest shows a finding when a comparison fails.
void PrintTo(const Finding& f, std::ostream* out)
{
    *out << formatFinding(f) << " [kind " << static_cast<int>(f.kind) << ", page \"" << f.page << "\", address \""
         << f.address << "\"]";
}
} // namespace bookcheck

namespace {

using bookcheck::Finding;
using bookcheck::Kind;
using bookcheck::Severity;
using testing_support::Scratch;

using Files = std::vector<std::pair<std::string, std::string>>;

// A site below scratch "site/": its files, and a settings file beside it
// whose MainPage is mainPage; the book keeps the site's folders unless flat.
struct Site {
    // Owns the temporary folder; folder and settings are paths inside it, so they stay valid only
    // while this Site lives.
    Scratch scratch;
    // Absolute path of the site folder: the base that page names are taken relative to, and the
    // prefix the tests add to a page name to get a finding's path.
    std::string folder;
    // Path of book.ini. It is written beside site/, not inside it, so it is not among the site's
    // files that check() lists.
    std::string settings;

    // Writes every file below site/, then records the folder and writes the settings file naming
    // mainPage as the start page.
    Site(const Files& files, const std::string& mainPage = "index.html")
    {
        for (const auto& [name, bytes] : files)
            scratch.write("site/" + name, bytes);
        folder = scratch.path("site");
        settings = scratch.write("book.ini", "[Options]\nMainPage=" + mainPage + "\n");
    }
    // With flat set, an empty base folder is passed to inputFor, so each file is named by its base
    // name alone, as the flat and inputFor tests expect.
    std::vector<Finding> check(bool flat = false) const
    {
        return bookcheck::checkBook(bookcheck::inputFor(site::filesUnder(folder), flat ? "" : folder, settings));
    }
};

// Keeps only warnings, in the order checkBook gave them, so notes such as Unreached pages do not
// disturb rows that compare warnings one by one.
std::vector<Finding> warningsOf(const std::vector<Finding>& findings)
{
    std::vector<Finding> out;
    for (const Finding& f : findings)
        if (f.severity == Severity::Warning)
            out.push_back(f);
    return out;
}

// One expected warning: its kind, the page it is in, its line and address.
struct Expect {
    // The kind of finding the check is expected to report.
    Kind kind;
    // Name of the page as the book stores it, relative to the site folder, for example "d/p.html".
    std::string page;
    int line;
    // The address with entities decoded but percent escapes kept: the entities row expects "x.png"
    // from "x&#46;png", the percent row "my%20gone.html".
    std::string address;
};

// One parameter row: a small site and the warnings it must give, in order.
struct Row {
    // Becomes the test's name through the naming lambda, so it may hold only letters, digits and
    // underscores, as gtest requires of parameter names.
    const char* label;
    Files files; // index.html is the start page
    // An empty list means the site must give no warnings at all.
    std::vector<Expect> expect;
};

// Makes gtest name a failing row by its label instead of dumping the struct's bytes.
void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.label;
}

// Parameterised over Row; each row below runs as its own test.
class Addresses : public testing::TestWithParam<Row> {};

TEST_P(Addresses, GiveTheirWarnings)
{
    // The reference stays valid for the whole test body because gtest holds the parameter.
    const Row& row = GetParam();
    const Site site(row.files);
    const std::vector<Finding> warnings = warningsOf(site.check());
    // Asserting the count first keeps row.expect[k] in range below; a mismatch prints every
    // warning that was found.
    ASSERT_EQ(warnings.size(), row.expect.size()) << testing::PrintToString(warnings);
    for (std::size_t k = 0; k < warnings.size(); ++k) {
        // Labels each failing comparison in this pass with the warning being checked.
        SCOPED_TRACE(testing::PrintToString(warnings[k]));
        EXPECT_EQ(warnings[k].kind, row.expect[k].kind);
        EXPECT_EQ(warnings[k].page, row.expect[k].page);
        EXPECT_EQ(warnings[k].line, row.expect[k].line);
        EXPECT_EQ(warnings[k].address, row.expect[k].address);
        // Not flat, so a finding's path is the site folder joined to the page's name.
        EXPECT_EQ(warnings[k].path, site.folder + "/" + row.expect[k].page);
    }
}

// Short names so that each row fits on a line.
const Kind B = Kind::BrokenLink;
const Kind F = Kind::MissingFragment;

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Forms, Addresses,
    testing::Values(
        Row{"relative", {{"index.html", "<a href=\"gone.html\">x</a><a href=\"a.html\">a</a>"}, {"a.html", ""}},
            {{B, "index.html", 1, "gone.html"}}},
        Row{"into_a_folder_and_back",
            {{"index.html", "<a href=\"d/p.html\">"}, {"d/p.html", "<a href='../index.html'>\n<a href='../gone.html'>"}},
            {{B, "d/p.html", 2, "../gone.html"}}},
        Row{"above_the_top", {{"index.html", "<a href=\"d/p.html\">"}, {"d/p.html", "<a href=../../index.html>"}},
            {{B, "d/p.html", 1, "../../index.html"}}},
        Row{"absolute_path", {{"index.html", "<img src=\"/index.html\">"}}, {{B, "index.html", 1, "/index.html"}}},
        Row{"query",
            {{"index.html", "<a href=\"a.html?x=1&amp;y=2\"><a href=\"gone.html?x=1\">"}, {"a.html", ""}},
            {{B, "index.html", 1, "gone.html?x=1"}}},
        Row{"fragment",
            {{"index.html", "<a href=\"a.html#s\">\n<a href=\"a.html#old\">\n<a href=\"a.html#t\">"},
             {"a.html", "<h1 id=\"s\">S</h1><a name=\"old\"></a>"}},
            {{F, "index.html", 3, "a.html#t"}}},
        Row{"own_fragment",
            {{"index.html", "<a href=\"#x\"><a href='#top'><a href='#'><p id=x><a href=\"#y\">"}},
            {{F, "index.html", 1, "#y"}}},
        Row{"fragment_percent_escaped",
            {{"index.html", "<a href=\"#caf%C3%A9\"><p id=\"caf\xC3\xA9\">"}}, {}},
        Row{"percent_escaped",
            {{"index.html", "<a href=\"my%20page.html\"><a href=\"caf%C3%A9.html\"><a href=\"my%20gone.html\">"},
             {"my page.html", ""},
             {"caf\xC3\xA9.html", ""}},
            {{B, "index.html", 1, "my%20gone.html"}}},
        Row{"entities",
            {{"index.html", "<a href=\"caf&eacute;.html\"><a href=\"caf&#xE9;.html\"><img src=\"x&#46;png\">"},
             {"caf\xC3\xA9.html", ""}},
            {{B, "index.html", 1, "x.png"}}},
        Row{"srcset",
            {{"index.html", "<img src=p.png srcset=\"p.png 1x, gone.png 2x,q.png 3x\">\n"
                            "<picture><source srcset=\"q.png,\n  gone2.png 640w\"></picture>"},
             {"p.png", ""},
             {"q.png", ""}},
            {{B, "index.html", 1, "gone.png"}, {B, "index.html", 3, "gone2.png"}}},
        Row{"css_file",
            {{"index.html", "<link rel=stylesheet href=\"s/site.css\">"},
             {"s/site.css", "/* url(ignored.png) */\n@import \"more.css\";\n@import url(gone.css);\n"
                            "b { background: url( \"../x.png\" ) }\ni { background: url(../gone.png) }\n"
                            "u { content: \"url(notone.png)\" }"},
             {"s/more.css", "@import 'site.css';"},
             {"x.png", ""}},
            {{B, "s/site.css", 3, "gone.css"}, {B, "s/site.css", 5, "../gone.png"}}},
        Row{"css_tokens",
            {{"index.html", "<link rel=stylesheet href=s.css>"},
             {"s.css", "a { margin: ..5px 5url(gone1.png) } b { x: -url(gone2.png) #url(gone3.png) }\n"
                       "c { background: u\\72l(gone\\2e png) } d { background: url(bad url.png) }\n"
                       "e { content: 'it\\'s url(gone5.png)' } f { background: url('gone\\\n6.png') }"}},
            {{B, "s.css", 2, "gone.png"}, {B, "s.css", 3, "gone6.png"}}},
        Row{"style_element",
            {{"index.html", "<p>\n<style>\np { background: url('gone.png') }\n</style>"}},
            {{B, "index.html", 3, "gone.png"}}},
        Row{"style_attribute",
            {{"index.html", "<p style=\"color: red;\n  background: url(gone.png)\">"}},
            {{B, "index.html", 2, "gone.png"}}},
        Row{"case_mismatch", {{"index.html", "<a href=\"A.html\">"}, {"a.html", ""}},
            {{Kind::CaseMismatch, "index.html", 1, "A.html"}}},
        Row{"folder", {{"index.html", "<a href=\"d/\"><a href=\"d\">"}, {"d/p.html", ""}},
            {{B, "index.html", 1, "d/"}, {B, "index.html", 1, "d"}}},
        Row{"line_seven",
            {{"index.html", "<html>\n<head>\n<title>T</title>\n</head>\n<body>\n<p>Text</p><a\n href=\"gone.html\">"}},
            {{B, "index.html", 7, "gone.html"}}},
        Row{"crlf_lines", {{"index.html", "<p>\r\n<p>\r<a href=gone.html>"}}, {{B, "index.html", 3, "gone.html"}}},
        Row{"every_address_attribute",
            {{"index.html", "<area href=g1><link href=g2><script src=g3></script><iframe src=g4></iframe>"
                            "<frame src=g5><embed src=g6><audio src=g7></audio><video src=g8 poster=g9></video>"
                            "<track src=g10><input src=g11><object data=g12></object><form action=g13>"}},
            {{B, "index.html", 1, "g1"},
             {B, "index.html", 1, "g2"},
             {B, "index.html", 1, "g3"},
             {B, "index.html", 1, "g4"},
             {B, "index.html", 1, "g5"},
             {B, "index.html", 1, "g6"},
             {B, "index.html", 1, "g7"},
             {B, "index.html", 1, "g8"},
             {B, "index.html", 1, "g9"},
             {B, "index.html", 1, "g10"},
             {B, "index.html", 1, "g11"},
             {B, "index.html", 1, "g12"},
             {B, "index.html", 1, "g13"}}},
        Row{"upper_case_and_unquoted", {{"index.html", "<A HREF=gone.html>"}}, {{B, "index.html", 1, "gone.html"}}},
        Row{"first_of_two_attributes", {{"index.html", "<a href=\"index.html\" href=\"gone.html\">"}}, {}},
        Row{"no_files_of_the_book",
            {{"index.html", "<a href=\"http://example.org/x.html\"><a href=\"mailto:a@b.c\">"
                            "<a href=\"javascript:void(0)\"><img src=\"data:image/png;base64,AAAA\">"
                            "<script src=\"//cdn.example.org/x.js\"></script><a href=\"HTTPS://x\">"
                            "<a href=\"\"><form action=\"\"><a href=\"?q=1\"><a href=\"  \">"
                            "<link rel=stylesheet href=\"file:///etc/x.css\">"}},
            {}},
        Row{"not_tags",
            {{"index.html", "<!-- <a href=\"gone1.html\"> --><script>document.write('<a href=\"gone2.html\">')"
                            "</script><textarea><a href=\"gone3.html\"></textarea><title><img src=gone4></title>"
                            "<div href=\"gone5.html\"><p src=gone6><!DOCTYPE html><?php <a href=gone7> ?>"
                            "<noscript><img src=gone8></noscript>"}},
            {}},
        Row{"script_escapes",
            {{"index.html", "<script><!--\nvar s = '<script>x</script>';\n</script><a href=gone.html>"}},
            {{B, "index.html", 3, "gone.html"}}},
        Row{"comment_forms", {{"index.html", "<!--><a href=g1><!---><a href=g2><!-- a --!><a href=g3>"}},
            {{B, "index.html", 1, "g1"}, {B, "index.html", 1, "g2"}, {B, "index.html", 1, "g3"}}}),
    [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.label); });
// clang-format on

TEST(BookCheck, MessagesOfEachKind)
{
    const Site site(Files{{"index.html", "<a href=\"gone.html\">\n<a href=\"A.html\">\n<a href=\"a.html#t\">"},
                          {"a.html", ""},
                          {"b.html", ""}});
    const std::vector<Finding> f = site.check();
    // Three warnings in line order, then the note for b.html last.
    ASSERT_EQ(f.size(), 4u) << testing::PrintToString(f);
    EXPECT_EQ(f[0].message, "broken link \"gone.html\": the book holds no file \"gone.html\"");
    EXPECT_EQ(f[1].message, "link \"A.html\" matches \"a.html\" only when letter case is ignored");
    EXPECT_EQ(f[2].message, "link \"a.html#t\": \"a.html\" has no id or <a name> \"t\"");
    // An unreached page is a note, not a warning, and is told apart by its severity.
    EXPECT_EQ(f[3].kind, Kind::Unreached);
    EXPECT_EQ(f[3].severity, Severity::Note);
    EXPECT_EQ(f[3].page, "b.html");
    EXPECT_EQ(f[3].message, "no link leads here from the start page \"index.html\"");
    // A finding with a line prints as path:line: warning: message.
    EXPECT_EQ(bookcheck::formatFinding(f[0]),
              site.folder + "/index.html:1: warning: broken link \"gone.html\": the book holds no file \"gone.html\"");
    EXPECT_EQ(bookcheck::formatFinding(f[3]),
              site.folder + "/b.html: note: no link leads here from the start page \"index.html\"");
    // Four findings, but only three are warnings; warningCount leaves the note out.
    EXPECT_EQ(bookcheck::warningCount(f), 3u);
}

TEST(BookCheck, BrokenLinkMessagesSayWhy)
{
    // An absolute path, a path above the top folder, and a link to a folder, each a broken link
    // whose message gives its own reason.
    const Site site(Files{{"index.html", "<a href=\"/index.html\">\n<a href=\"../x.html\">\n<a href=\"d/\">"},
                          {"d/p.html", "<a href=\"../index.html\">"}});
    const std::vector<Finding> f = warningsOf(site.check());
    ASSERT_EQ(f.size(), 3u) << testing::PrintToString(f);
    // index.html exists, so the message also points to the relative address that would have
    // worked.
    EXPECT_EQ(f[0].message, "broken link \"/index.html\": an absolute path leads to the file system's root, outside "
                            "the book (a relative address reaches \"index.html\", which the book holds)");
    EXPECT_EQ(f[1].message, "broken link \"../x.html\": it leads out of the book, above its top folder");
    EXPECT_EQ(f[2].message, "broken link \"d/\": \"d/\" is a folder of the book, not a file");
}

TEST(BookCheck, FlatBookBreaksLinksIntoFolders)
{
    // Two pages in two folders that link to each other.
    const Site site(
        Files{{"index.html", "<a href=\"plants/rose.html\">"}, {"plants/rose.html", "<a href=\"../index.html\">"}});
    // Kept in folders, both links work.
    EXPECT_TRUE(warningsOf(site.check()).empty());
    // Flat, each file is stored under its name alone.
    const std::vector<Finding> f = warningsOf(site.check(true));
    // Flat, index.html's link into plants/ breaks, and rose.html, now stored at the top, reaches
    // above the book with ../index.html.
    ASSERT_EQ(f.size(), 2u) << testing::PrintToString(f);
    EXPECT_EQ(f[0].page, "index.html");
    // The message names the flat name that the book does hold.
    EXPECT_EQ(f[0].message, "broken link \"plants/rose.html\": the book holds no file \"plants/rose.html\" (a flat "
                            "book keeps no folders: it holds \"rose.html\")");
    // The page is reported by its flat name, not plants/rose.html.
    EXPECT_EQ(f[1].page, "rose.html");
    EXPECT_EQ(f[1].kind, Kind::BrokenLink);
    EXPECT_EQ(f[1].address, "../index.html");
}

TEST(BookCheck, NameClashes)
{
    // No Site here: the files lie in separate folders and are listed by hand.
    Scratch scratch;
    const std::string settings = scratch.write("book.ini", "[Options]\nMainPage=x.html\n");
    const std::string a = scratch.write("a/x.html", "<a href=\"book.ini\">");
    const std::string b = scratch.write("b/x.html", "");
    const std::string ini = scratch.write("c/book.ini", "");
    // An empty base folder makes the book flat, so a/x.html and b/x.html are both stored as
    // x.html, and c/book.ini takes the settings file's name.
    const std::vector<Finding> f = bookcheck::checkBook(bookcheck::inputFor({a, b, ini}, "", settings));
    // Only the two clashes: a.html loses to b.html and is not read, so its link to book.ini is
    // never checked.
    ASSERT_EQ(f.size(), 2u) << testing::PrintToString(f);
    EXPECT_EQ(f[0].kind, Kind::NameClash);
    EXPECT_EQ(f[0].path, b);
    EXPECT_EQ(f[0].page, "x.html");
    // A clash belongs to a whole file, so it has no line.
    EXPECT_EQ(f[0].line, 0);
    // The later row wins, so the finding is on b, and the message names a, the file that is lost.
    EXPECT_EQ(f[0].message, "stored as \"x.html\" like \"" + a + "\": the book holds only this file, the last of them");
    EXPECT_EQ(f[1].kind, Kind::NameClash);
    EXPECT_EQ(f[1].path, ini);
    // A clash with the settings file's name is reported even though that file is not one of the
    // rows.
    EXPECT_EQ(f[1].message, "stored as \"book.ini\", the name of the settings file \"" + settings +
                                "\", which it replaces: the reader takes its options from this file");
    EXPECT_EQ(bookcheck::formatFinding(f[0]), b + ": warning: " + f[0].message);
}

TEST(BookCheck, ThreeRowsUnderOneName)
{
    Scratch scratch;
    const std::string settings = scratch.write("book.ini", "[Options]\nMainPage=x.html\n");
    // Three files that all get the flat name x.html.
    const std::string a = scratch.write("a/x.html", ""), b = scratch.write("b/x.html", ""),
                      c = scratch.write("c/x.html", "");
    // a is listed again last, so the last row under x.html is a once more.
    const std::vector<Finding> f = bookcheck::checkBook(bookcheck::inputFor({a, b, c, a}, "", settings));
    ASSERT_EQ(f.size(), 3u) << testing::PrintToString(f);
    EXPECT_EQ(f[0].path, b);
    // Since a is the row the book keeps, b and c are each told that the book holds only a.
    EXPECT_EQ(f[0].message, "stored as \"x.html\" like \"" + a + "\": the book holds only \"" + a + "\"");
    EXPECT_EQ(f[1].path, c);
    EXPECT_EQ(f[2].path, a);
    // The repeated listing of a gets its own message instead of a clash with itself.
    EXPECT_EQ(f[2].message, "listed twice, stored as \"x.html\" each time");
}

TEST(BookCheck, StartPage)
{
    {
        // MainPage names a page that is not in the book.
        const Site site(Files{{"index.html", ""}}, "start.html");
        const std::vector<Finding> f = site.check();
        ASSERT_EQ(f.size(), 1u) << testing::PrintToString(f);
        EXPECT_EQ(f[0].kind, Kind::MissingStartPage);
        // The finding is on the settings file, with no page and no line; its address is the
        // MainPage value.
        EXPECT_EQ(f[0].path, site.settings);
        EXPECT_EQ(f[0].page, "");
        EXPECT_EQ(f[0].line, 0);
        EXPECT_EQ(f[0].address, "start.html");
        // With no start page, index.html gets no Unreached note.
        EXPECT_EQ(f[0].message, "the start page \"start.html\" is not in the book");
        EXPECT_EQ(bookcheck::formatFinding(f[0]), site.settings + ": warning: " + f[0].message);
    }
    {
        // The start page differs from the file only in letter case.
        const Site site(Files{{"index.html", ""}}, "Index.html");
        const std::vector<Finding> f = site.check();
        ASSERT_EQ(f.size(), 1u) << testing::PrintToString(f);
        EXPECT_EQ(f[0].kind, Kind::MissingStartPage);
        EXPECT_EQ(f[0].message,
                  "the start page \"Index.html\" matches \"index.html\" only when letter case is ignored");
    }
    {
        // Below a folder, with a part to open and "./".
        const Site site(Files{{"d/p.html", "<p id=x>"}}, "./d/p.html#x");
        // "./" and the "#x" part are taken off before the lookup, and id x exists, so nothing is
        // found; check() runs twice only to print the findings on failure.
        EXPECT_TRUE(site.check().empty()) << testing::PrintToString(site.check());
    }
}

TEST(BookCheck, UnreachedPagesAreNotes)
{
    // Reached are index.html, then a.html by a link with a fragment, then s.css by a stylesheet
    // link and c.html by an iframe, then d.html by an @import in the CSS; b.html and e.htm are not
    // reached.
    const Site site(Files{{"index.html", "<a href=\"a.html#s\">"},
                          {"a.html", "<link rel=stylesheet href=s.css><iframe src=\"c.html\"></iframe>"},
                          {"s.css", "@import url(d.html);"},
                          {"b.html", "<a href=\"index.html\">"},
                          {"c.html", ""},
                          {"d.html", ""},
                          {"e.htm", ""},
                          {"pic.png", ""}});
    // pic.png is not reached either, yet it is expected to get no note.
    const std::vector<Finding> f = site.check();
    // One warning, for fragment s that a.html lacks, then one note each for b.html and e.htm.
    ASSERT_EQ(f.size(), 3u) << testing::PrintToString(f);
    EXPECT_EQ(f[0].kind, Kind::MissingFragment);
    EXPECT_EQ(f[1].kind, Kind::Unreached);
    EXPECT_EQ(f[1].page, "b.html");
    // A note is about a whole page, so its line is 0.
    EXPECT_EQ(f[1].line, 0);
    EXPECT_EQ(f[2].page, "e.htm");
    // No start page, no notes.
    const Site none(Files{{"a.html", ""}}, "index.html");
    // No start page, so a.html gets no note.
    const std::vector<Finding> g = none.check();
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0].kind, Kind::MissingStartPage);
}

TEST(BookCheck, Latin1PageDeclaringWindows1252)
{
    // index.html declares windows-1252, the next page declares iso-8859-1 through http-equiv, and
    // undeclared.html declares nothing.
    const Site site(Files{{"index.html", "<meta charset=\"windows-1252\">\n<a href=\"\xDC"
                                         "ber.html\">\n"
                                         "<a href=\"\xDC"
                                         "bel.html\"><a href=\"&#220;ber.html\">"},
                          {"\xC3\x9C"
                           "ber.html",
                           "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">"
                           "<a href=\"index.html\"><a href=\"caf\xE9.html\">"},
                          {"undeclared.html", "<a href=\"\xDC"
                                              "bel.html\">"}});
    // Links whose decoded text names a file of the book give nothing; one broken link is left on
    // each of the three pages.
    std::vector<Finding> f = warningsOf(site.check());
    ASSERT_EQ(f.size(), 3u) << testing::PrintToString(f);
    // In the order of the pages' names, whichever order the folder gives.
    std::sort(f.begin(), f.end(), [](const Finding& a, const Finding& b) { return a.page < b.page; });
    EXPECT_EQ(f[0].page, "index.html");
    // The broken link is on the third line; the entity form on that same line is not reported.
    EXPECT_EQ(f[0].line, 3);
    EXPECT_EQ(f[0].address, "\xC3\x9C"
                            "bel.html");
    // Not UTF-8 and nothing declared: windows-1252, as browsers guess.
    EXPECT_EQ(f[1].page, "undeclared.html");
    EXPECT_EQ(f[1].address, "\xC3\x9C"
                            "bel.html");
    EXPECT_EQ(f[2].page, "\xC3\x9C"
                         "ber.html");
    EXPECT_EQ(f[2].address, "caf\xC3\xA9.html");
}

// A page in a character set the check has no table of is read in it
// through the C library's converter; a set nobody knows, by the guess.
TEST(BookCheck, PagesInOtherCharacterSets)
{
    // label is the declared set, bytes the page's body in that set, text the body that is expected
    // back.
    const struct {
        const char* label;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"windows-1251", "\xCF\xF0\xE8\xE2\xE5\xF2", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
        {"koi8-r", "\xF0\xD2\xC9\xD7\xC5\xD4", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
        {"shift_jis", "\x93\xFA\x96\x7B", "\xE6\x97\xA5\xE6\x9C\xAC"},
        // A byte that is no character of the set, and a text that ends
        // inside a character.
        {"shift_jis", std::string("a\x81\x20") + "b\x93", "a\xEF\xBF\xBD b\xEF\xBF\xBD"},
        {"x-no-such-set", "caf\xE9", "caf\xC3\xA9"},
    };
    // The <meta> head is plain ASCII, so the same head is expected unchanged before the converted
    // body.
    for (const auto& c : cases) {
        const std::string head = std::string("<meta charset=\"") + c.label + "\">";
        // Declared inside the loop and passed in so pageText can keep converted text there; the
        // result is copied into a std::string in the same statement, while converted still lives.
        std::string converted;
        EXPECT_EQ(std::string(bookcheck::detail::pageText(head + c.bytes, converted)), head + c.text) << c.label;
    }
}

// Builds UTF-16 test pages: for ASCII input each char becomes one 16-bit unit. Example: "a",
// little-endian gives FF FE, then 'a', then 0.
std::string utf16(const std::string& ascii, bool bigEndian)
{
    // The byte order mark at the front is what tells the reader the encoding.
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char c : ascii) {
        if (bigEndian)
            out += '\0';
        out += c;
        if (!bigEndian)
            out += '\0';
    }
    return out;
}

TEST(BookCheck, Utf16PagesWithByteOrderMark)
{
    const Site site(Files{{"index.html", utf16("<p>\r\n<a href=\"le.html\">\r\n<a href=\"gone.html\">", false)},
                          {"le.html", utf16("<a href=\"be.html\"><a href=\"gone.html\">", true)},
                          {"be.html", "\xEF\xBB\xBF<a href=\"gone.html\">"}});
    const std::vector<Finding> f = site.check();
    // Each page's gone.html link is found, so all three were decoded; the links between the pages
    // are not reported.
    ASSERT_EQ(f.size(), 3u) << testing::PrintToString(f);
    EXPECT_EQ(f[0].page, "be.html");
    EXPECT_EQ(f[0].address, "gone.html");
    EXPECT_EQ(f[1].page, "index.html");
    EXPECT_EQ(f[1].line, 3);
    EXPECT_EQ(f[1].address, "gone.html");
    EXPECT_EQ(f[2].page, "le.html");
}

TEST(BookCheck, UnreadableFilesAreFindingsAndFifosDoNotBlock)
{
    // The files are listed by hand so the list can include a FIFO and a file that does not exist.
    Scratch scratch;
    const std::string settings = scratch.write("book.ini", "[Options]\nMainPage=index.html\n");
    // The link to fifo.html gives nothing, since that name is in the book; only gone.html breaks.
    const std::string index = scratch.write("index.html", "<a href=\"gone.html\"><a href=\"fifo.html\">");
    const std::string fifo = scratch.path("fifo.html");
    // Opening a FIFO for reading waits for a writer; the test expects a finding instead of a hang.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string missing = scratch.path("missing.css");
    const std::vector<Finding> f = bookcheck::checkBook(bookcheck::inputFor({index, fifo, missing}, "", settings));
    ASSERT_EQ(f.size(), 3u) << testing::PrintToString(f);
    EXPECT_EQ(f[0].path, index);
    EXPECT_EQ(f[1].path, fifo);
    EXPECT_EQ(f[1].kind, Kind::BrokenLink);
    // An unreadable file is reported as a whole, with no line.
    EXPECT_EQ(f[1].line, 0);
    // Checks only the prefix, since the system's error text for a FIFO may differ.
    EXPECT_EQ(f[1].message.rfind("the file cannot be read: ", 0), 0u) << f[1].message;
    EXPECT_EQ(f[2].path, missing);
    // The reason for a missing file is the system's text for a path that does not exist.
    EXPECT_EQ(f[2].message, "the file cannot be read: No such file or directory");
}

TEST(BookCheck, OrderIsFilesThenBookWideThenNotes)
{
    Scratch scratch;
    // Start.html is not in the book, so there are no Unreached notes and only warnings take part
    // in the order.
    const std::string settings = scratch.write("book.ini", "[Options]\nMainPage=Start.html\n");
    const std::string a = scratch.write("a.html", "\n\n<a href=\"g2.html\">");
    const std::string b = scratch.write("b.html", "<a href=\"g3.html\">\n<a href=\"g4.html\">");
    // Stored flat as a.html, this later row wins over the first a.html.
    const std::string a2 = scratch.write("e/a.html", "<p>\n<a href=\"g1.html\">");
    // Rows are listed as a.html, b.html, e/a.html.
    const std::vector<Finding> f = bookcheck::checkBook(bookcheck::inputFor({a, b, a2}, "", settings));
    std::vector<std::string> seen;
    // Cuts off the scratch folder, so the expected strings do not depend on where the scratch
    // folder is.
    for (const Finding& x : f)
        seen.push_back(x.address + "@" + x.path.substr(scratch.dir().size()) + ":" + std::to_string(x.line));
    // a.html is lost to e/a.html, so only the one the book holds is read.
    EXPECT_EQ(seen, (std::vector<std::string>{"g3.html@b.html:1", "g4.html@b.html:2", "g1.html@e/a.html:2",
                                              "@e/a.html:0", "Start.html@book.ini:0"}));
}

TEST(BookCheck, InputForNamesTheRowsAsTheBookStoresThem)
{
    Scratch scratch;
    // The settings file has its own name, to show that settingsName is taken from the path.
    const std::string settings = scratch.write("my.ini", "[Options]\nMainPage=docs/index.html\n");
    const std::string inside = scratch.write("site/docs/index.html", "");
    const std::string outside = scratch.write("other/pic.png", "");
    // One file below the base folder and one outside it.
    const bookcheck::Input in = bookcheck::inputFor({inside, outside}, scratch.path("site"), settings);
    ASSERT_EQ(in.files.size(), 2u);
    EXPECT_EQ(in.files[0].path, inside);
    // A file below the base is named by its path relative to the base.
    EXPECT_EQ(in.files[0].name, "docs/index.html");
    // A file outside the base is named by its base name alone.
    EXPECT_EQ(in.files[1].name, "pic.png");
    EXPECT_EQ(in.settingsPath, settings);
    EXPECT_EQ(in.settingsName, "my.ini");
    EXPECT_EQ(in.mainPage, "docs/index.html");
    // Without a settings file the reader opens its default.
    EXPECT_EQ(bookcheck::inputFor({inside}, "", scratch.path("none.ini")).mainPage, "Index.html");
}

} // namespace
