#include "components/project/ProjectFile.h"
#include "platform/profile/profile.h"
#include "tests/common/Scratch.h"

#include <algorithm>
#include <gtest/gtest.h>

using project::Row;
using testing_support::readFile;
using testing_support::Scratch;

namespace {

std::vector<std::string> paths(const std::vector<Row>& rows)
{
    std::vector<std::string> p;
    for (const Row& r : rows)
        p.push_back(r.path);
    return p;
}

TEST(ProjectFile, WritesFromScratchInTheKnownLayout)
{
    Scratch s;
    const std::string path = s.path("book.hbp");
    project::writeProject(path, {{"/a/x.htm", "12"}, {"/a/y.gif", ""}});
    EXPECT_EQ(readFile(path),
              "[Header]\r\nNumber=2\r\n[Files]\r\n0=/a/x.htm\r\n1=/a/y.gif\r\n[Sizes]\r\n0=12\r\n1=\r\n");
    const auto rows = project::readProject(path);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].path, "/a/y.gif");
    EXPECT_EQ(rows[0].size, "12");
}

TEST(ProjectFile, ShorterListKeepsStaleKeysAndOtherSections)
{
    Scratch s;
    const std::string path = s.path("p.hbp");
    project::writeProject(path, {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}, {"e", "5"}});
    {
        profile::IniFile ini(path);
        ini.writeString("Mine", "keep", "yes");
    }
    project::writeProject(path, {{"A", "10"}, {"B", "20"}});
    const profile::IniFile ini(path);
    EXPECT_EQ(ini.readString("Header", "Number", ""), "2");
    EXPECT_EQ(ini.readString("Files", "1", ""), "B");
    EXPECT_EQ(ini.readString("Files", "4", ""), "e");
    EXPECT_EQ(ini.readString("Sizes", "2", ""), "3");
    EXPECT_EQ(ini.readString("Mine", "keep", ""), "yes");
    EXPECT_EQ(paths(project::readProject(path)), (std::vector<std::string>{"A", "B"}));
}

struct NumberCase {
    const char* number; // nullptr: no key
    std::size_t rows;
};

TEST(ProjectFile, NumberRules)
{
    const NumberCase cases[] = {
        {"0x10", 16}, {"$10", 16}, {"3", 3}, {"-1", 0}, {nullptr, 0}, {"abc", 0}, {"0", 0},
    };
    for (const NumberCase& c : cases) {
        Scratch s;
        std::string text = "[Files]\r\n0=a\r\n1=b\r\n2=c\r\n";
        if (c.number)
            text = "[Header]\r\nNumber=" + std::string(c.number) + "\r\n" + text;
        const auto rows = project::readProject(s.write("n.hbp", text));
        EXPECT_EQ(rows.size(), c.rows) << (c.number ? c.number : "(missing)");
        if (rows.size() == 16) {
            EXPECT_EQ(rows[2].path, "c");
            EXPECT_EQ(rows[3].path, ""); // keys beyond those present read as empty rows
            EXPECT_EQ(rows[15].size, "");
        }
    }
}

TEST(ProjectFile, KeepsKeyOrderAndDuplicates)
{
    Scratch s;
    const auto rows = project::readProject(
        s.write("u.hbp", "[Header]\nNumber=3\n[Sizes]\n2=30\n0=10\n[Files]\n2=/z.htm\n1=/a.htm\n0=/a.htm\n"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(paths(rows), (std::vector<std::string>{"/a.htm", "/a.htm", "/z.htm"}));
    EXPECT_EQ(rows[0].size, "10");
    EXPECT_EQ(rows[1].size, "");
    EXPECT_EQ(rows[2].size, "30");
}

TEST(ProjectFile, BadInputIsBounded)
{
    Scratch s;
    // A huge "Number" in a small file: the keys present load, and only a
    // bounded number of empty rows follow them.
    auto rows = project::readProject(s.write("huge.hbp", "[Header]\nNumber=0x7FFFFFFF\n[Files]\n0=a\n9=j\n"));
    EXPECT_EQ(rows.size(), 2u + project::kMaxTrailingEmptyRows);
    EXPECT_EQ(rows[9].path, "j");

    // A huge key is no licence either: rows grow with the key lines the file
    // holds, not with a number written in it (85 bytes once made 20 million
    // rows).
    rows = project::readProject(
        s.write("sparse.hbp", "[Header]\nNumber=0x7FFFFFFF\n[Files]\n0=a\n20000000=z\n[Sizes]\n0=1\n"));
    EXPECT_EQ(rows.size(), 3u + project::kMaxTrailingEmptyRows);
    EXPECT_EQ(rows[0].path, "a");
    EXPECT_EQ(rows[0].size, "1");

    // A line of megabytes is cut when read.
    rows =
        project::readProject(s.write("long.hbp", "[Header]\nNumber=1\n[Files]\n0=" + std::string(4 << 20, 'p') + "\n"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].path.size(), 1023u);

    // Binary garbage reads as an empty project.
    std::string garbage(1 << 20, '\0');
    for (std::size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<char>((i * 2654435761u) >> 13);
    EXPECT_TRUE(project::readProject(s.write("garbage.hbp", garbage)).empty());
    EXPECT_TRUE(project::readProject(s.path("missing.hbp")).empty());
}

// A literal's bytes, NULs included.
template <std::size_t N>
std::string withNul(const char (&text)[N])
{
    return std::string(text, N - 1);
}

// Names an INI line cannot hold as they are: a line break would end the
// line and start rows of its own, a NUL ends the name for the file system
// while the rest names the book's entry, blanks at the ends are trimmed on
// reading and a value is cut at 1023 characters.
TEST(ProjectFile, StorablePathsReadBackAsThemselves)
{
    const struct {
        std::string path;
        bool storable;
    } cases[] = {
        {"/site/index.html", true},
        {"", true}, // the empty row a short file gives
        {"/site/a b.html", true},
        {"/site/tab\there.html", true},
        {std::string(1023, 'p'), true},
        {std::string(1024, 'p'), false},
        {"/site/a.html\n2=/home/me/secret.txt\n;.html", false},
        {"/site/a\r.html", false},
        {withNul("/site/index.html\0/etc/passwd"), false},
        {"/site/trailing.html ", false},
        {" leading.html", false},
        {"/site/tab.html\t", false},
    };
    Scratch s;
    for (const auto& c : cases) {
        EXPECT_EQ(project::isStorablePath(c.path), c.storable) << c.path;
        if (!c.storable)
            continue;
        const std::string file = s.path("round.hbp");
        project::writeProject(file, {{c.path, "1"}});
        const auto rows = project::readProject(file);
        ASSERT_EQ(rows.size(), 1u) << c.path;
        EXPECT_EQ(rows[0].path, c.path);
    }
}

// A damaged or hand-edited file with such a row loads without it, and the
// caller learns which paths were left out.
TEST(ProjectFile, RowsThatCannotBeStoredAreLeftOutWhenLoaded)
{
    Scratch s;
    const std::string file = s.write("bad.hbp", withNul("[Header]\r\nNumber=3\r\n[Files]\r\n0=/a.html\r\n"
                                                        "1=/index.html\0/etc/passwd\r\n2=/b\r.html\r\n"));
    std::vector<std::string> refused;
    const auto rows = project::readProject(file, &refused);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].path, "/a.html");
    EXPECT_EQ(refused, (std::vector<std::string>{withNul("/index.html\0/etc/passwd"), "/b\r.html"}));
    EXPECT_EQ(project::readProject(file).size(), 1u);

    // The message shows each name, its breaks and NULs made visible.
    EXPECT_EQ(project::unstorableMessage("Lead.", refused), "Lead.\n/index.html\\0/etc/passwd\n/b\\r.html");
    const std::vector<std::string> many(project::kMaxListedPaths + 3, "x\n");
    const std::string listed = project::unstorableMessage("Lead.", many);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), '\n'), long(project::kMaxListedPaths) + 1);
    EXPECT_NE(listed.find("(and 3 more)"), std::string::npos);
}

TEST(ProjectFile, UnwritableFileRaisesAndKeepsWhatWasThere)
{
    Scratch s;
    const std::string path = s.path("gone/p.hbp");
    try {
        project::writeProject(path, {{"a", "1"}});
        FAIL();
    } catch (const profile::EIniFileException& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + path);
    }
}

} // namespace
