// The core of the file list commands: measuring files (large, special,
// missing), the accepted extensions, the folder a half-typed text names, Add
// Directory's choices, and what a drop adds.
#include "components/filelist/filelist.h"
#include "platform/files/files.h"
#include "tests/common/Scratch.h"

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using testing_support::Scratch;

namespace {

// The message FileSizeOf raises for path, or "" when it measures it.
std::string failureOf(const std::string& path)
{
    try {
        filelist::FileSizeOf(path);
        return "";
    } catch (const files::EFileError& e) {
        return e.what();
    }
}

TEST(FileSizeOf, MeasuresRegularFilesAndLinksToThem)
{
    Scratch s;
    EXPECT_EQ(filelist::FileSizeOf(s.write("five.htm", "12345")), 5);
    EXPECT_EQ(filelist::FileSizeOf(s.write("empty.htm", "")), 0);
    ASSERT_EQ(symlink("five.htm", s.path("link.htm").c_str()), 0);
    EXPECT_EQ(filelist::FileSizeOf(s.path("link.htm")), 5);
}

TEST(FileSizeOf, FileOfTwoGibibytesOrMoreKeepsItsTrueSize)
{
    Scratch s;
    const std::string path = s.path("sparse.jpg");
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // Sparse: takes no disk space. 2^31 + 5 would read as -2147483643 in 32 bits.
    ASSERT_EQ(ftruncate(fd, (off_t(1) << 31) + 5), 0);
    close(fd);
    EXPECT_EQ(filelist::FileSizeOf(path), 2147483653LL);
    EXPECT_EQ(filelist::measureFiles({path}).rows.at(0).size, "2147483653");
}

TEST(FileSizeOf, WhatCannotBeOpenedRaisesCannotOpenFileWithoutBlocking)
{
    Scratch s;
    ASSERT_EQ(mkfifo(s.path("pipe.htm").c_str(), 0644), 0);
    ASSERT_EQ(mkdir(s.path("folder.htm").c_str(), 0755), 0);
    ASSERT_EQ(symlink("nowhere", s.path("broken.htm").c_str()), 0);
    for (const std::string name : {"pipe.htm", "folder.htm", "broken.htm", "missing.htm", "/dev/null"}) {
        const std::string path = name[0] == '/' ? name : s.path(name);
        // Run apart, so that a FIFO opened by mistake fails the test instead of hanging it.
        auto result = std::async(std::launch::async, [path] { return failureOf(path); });
        ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready) << name << " blocked";
        EXPECT_EQ(result.get(), "Cannot open file " + path);
    }
}

TEST(MeasureFiles, StopsAtTheFirstFileThatCannotBeMeasured)
{
    Scratch s;
    const std::string a = s.write("a.htm", "1"), b = s.write("b.htm", "22");
    const filelist::Measured measured = filelist::measureFiles({b, a, s.path("gone.htm"), a});
    ASSERT_EQ(measured.rows.size(), 2u);
    EXPECT_EQ(measured.rows[0].path, b);
    EXPECT_EQ(measured.rows[0].size, "2");
    EXPECT_EQ(measured.rows[1].size, "1");
    ASSERT_TRUE(measured.failure);
    EXPECT_THROW(std::rethrow_exception(measured.failure), files::EFileError);
    EXPECT_FALSE(filelist::measureFiles({a, a}).failure);
}

// A file whose name a project file cannot hold is not measured and gets no
// row; the files around it do.
TEST(MeasureFiles, NamesAProjectFileCannotHoldAreRefused)
{
    Scratch s;
    const std::string a = s.write("a.htm", "1");
    const std::string injected = s.write("b.html\n2=secret.txt\n;.html", "22");
    const std::string blank = s.write("c.htm ", "333");
    const filelist::Measured measured = filelist::measureFiles({injected, a, blank});
    ASSERT_EQ(measured.rows.size(), 1u);
    EXPECT_EQ(measured.rows[0].path, a);
    EXPECT_EQ(measured.refused, (std::vector<std::string>{injected, blank}));
    EXPECT_FALSE(measured.failure);
}

TEST(AcceptedFiles, SixExtensionsInAnyCase)
{
    const struct {
        const char* path;
        bool accepted;
    } cases[] = {
        {"/d/index.htm", true},  {"/d/index.Htm", true}, {"/d/page.HTML", true}, {"/d/photo.JPEG", true},
        {"/d/p.jpg", true},      {"/d/a.gif", true},     {"/d/style.CsS", true}, {"/d/x.txt", false},
        {"/d/app.js", false},    {"/d/README", false},   {"/d/htm", false},      {"/d.htm/file", false},
        {"/d/a.htm.bak", false}, {"/d/a.htmx", false},   {"/d/.htm", true},      {"/d/a.h\xC3\xA4m", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(filelist::isAcceptedFile(c.path), c.accepted) << c.path;
}

TEST(SearchFolder, LongestLeadingPartThatNamesAFolder)
{
    Scratch s;
    s.write("site/pages/a.htm", "");
    const std::string root = s.dir(); // ends in '/'
    const struct {
        std::string text;
        std::string folder;
    } cases[] = {
        {root + "site/pages", root + "site/pages/"},
        {root + "site/pages/", root + "site/pages/"},
        {root + "site/pag", root + "site/"},               // half-typed
        {root + "site/pages/a.htm", root + "site/pages/"}, // a file is not a folder
        {root + "site//pages", root + "site/pages/"},
        {root + "nothing/site", root},
        {"", "/"},
        {"/", "/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(filelist::searchFolderFor(c.text), c.folder) << c.text;

    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(root.c_str()), 0);
    const std::string relative = filelist::searchFolderFor("site/pa");
    const std::string none = filelist::searchFolderFor("no-such-folder");
    ASSERT_EQ(chdir(old), 0);
    EXPECT_EQ(relative, "site/");
    EXPECT_EQ(none, "/");
}

// Add Directory's two choices on one small tree: off and off is the classic
// search, sub-folders walk the tree (not the hidden folder, not round the
// link back up), all types take every file, and either choice keeps both
// names that differ only in case.
TEST(AcceptedFilesIn, EachCombinationOfTheChoices)
{
    Scratch s;
    s.write("site/index.htm", "");
    s.write("site/Index.htm", "");
    s.write("site/app.js", "");
    s.write("site/logo.png", "");
    s.write("site/README", "");
    s.write("site/sub/page.html", "");
    s.write("site/sub/pic.png", "");
    s.write("site/.hidden/secret.htm", "");
    ASSERT_EQ(symlink("..", s.path("site/sub/up").c_str()), 0);
    const std::string site = s.path("site/");
    using Names = std::vector<std::string>;
    const struct {
        bool subFolders;
        bool allTypes;
        Names found; // relative to site, in the scanner's order
    } cases[] = {
        {false, false, {"Index.htm"}},
        {true, false, {"Index.htm", "index.htm", "sub/page.html"}},
        {false, true, {"app.js", "Index.htm", "index.htm", "logo.png", "README"}},
        {true, true, {"app.js", "Index.htm", "index.htm", "logo.png", "README", "sub/page.html", "sub/pic.png"}},
    };
    for (const auto& c : cases) {
        Names expected;
        for (const std::string& name : c.found)
            expected.push_back(site + name);
        const filelist::SearchChoices choices{c.subFolders, c.allTypes};
        EXPECT_EQ(filelist::acceptedFilesIn(site, choices), expected)
            << "subFolders " << c.subFolders << ", allTypes " << c.allTypes;
    }
    // The defaults are the classic search.
    EXPECT_EQ(filelist::acceptedFilesIn(site), Names{site + "Index.htm"});
}

TEST(FilesToAdd, FilesAsTheyAreFoldersAsTheirAcceptedFiles)
{
    Scratch s;
    const std::string notes = s.write("notes.txt", "");
    s.write("site/b.HTM", "");
    s.write("site/a.css", "");
    s.write("site/skip.js", "");
    s.write("site/sub/deep.htm", "");
    ASSERT_EQ(mkfifo(s.path("site/pipe.htm").c_str(), 0644), 0);
    const std::vector<std::string> added = filelist::filesToAdd({notes, s.path("site"), s.path("missing.htm")});
    EXPECT_EQ(added,
              (std::vector<std::string>{notes, s.path("site/a.css"), s.path("site/b.HTM"), s.path("missing.htm")}));
}

} // namespace
