// Making a project of a whole site without a window: the project file
// proposed for it, its rows, its first settings file, the Main Page names of
// a project's rows, and setting a project file's site folder alone.
#include "components/site/SiteProject.h"

#include "bookformat/bookformat.h"
#include "components/project/ProjectFile.h"
#include "tests/common/Scratch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::Scratch;

// The project file sits in the folder's parent and takes the folder's name plus ".hbp", appended
// rather than replacing a dot part ("my site.v2" keeps ".v2"); a trailing slash, "." and ".." are
// resolved first, and "/", having no name, gives "/site.hbp".
TEST(ProposedProjectFile, LiesBesideTheFolderAndIsNamedAfterIt)
{
    const struct {
        const char* folder;
        const char* project;
    } cases[] = {
        {"/home/ann/garden", "/home/ann/garden.hbp"},
        {"/home/ann/garden/", "/home/ann/garden.hbp"},
        {"/home/ann/./garden/../garden", "/home/ann/garden.hbp"},
        {"/srv/my site.v2", "/srv/my site.v2.hbp"},
        {"/top", "/top.hbp"},
        {"/", "/site.hbp"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(site::proposedProjectFile(c.folder), c.project) << c.folder;
}

TEST(SiteRows, EveryFileBelowTheFolderMeasured)
{
    Scratch scratch;
    scratch.write("site/index.html", "12345");
    scratch.write("site/css/style.css", "1");
    scratch.write("site/library/os.html", "123");
    scratch.write("site/notes.txt", "");
    // A file under a dot-named folder must not appear among the rows.
    scratch.write("site/.git/config", "hidden folder");
    const filelist::Measured m = site::siteRows(scratch.path("site"));
    EXPECT_FALSE(m.failure);
    EXPECT_TRUE(m.refused.empty());
    // Each row holds the path and the byte count as text ("12345" gives "5", an empty file "0");
    // files directly in the folder come before those of its subfolders.
    const std::vector<project::Row> expected = {{scratch.path("site/index.html"), "5"},
                                                {scratch.path("site/notes.txt"), "0"},
                                                {scratch.path("site/css/style.css"), "1"},
                                                {scratch.path("site/library/os.html"), "3"}};
    EXPECT_EQ(m.rows, expected);
}

TEST(SiteRows, ANameTheProjectCannotHoldIsRefusedTheRestKept)
{
    Scratch scratch;
    scratch.write("site/good.html", "1");
    // The newline and "2=x" would read as a second key once written into the project file, so that
    // one file is refused by its full path while its neighbour stays a row.
    scratch.write("site/a.html\n2=x", "22");
    const filelist::Measured m = site::siteRows(scratch.path("site"));
    EXPECT_EQ(m.rows, (std::vector<project::Row>{{scratch.path("site/good.html"), "1"}}));
    EXPECT_EQ(m.refused, std::vector<std::string>{scratch.path("site/a.html\n2=x")});
}

TEST(SiteRows, AnEmptyOrMissingFolderHasNone)
{
    Scratch scratch;
    // The empty subfolder checks that folders with no files add no rows; a missing folder is no
    // failure either.
    fs::create_directories(scratch.path("empty/sub"));
    for (const char* folder : {"empty", "missing"}) {
        const filelist::Measured m = site::siteRows(scratch.path(folder));
        EXPECT_TRUE(m.rows.empty()) << folder;
        EXPECT_FALSE(m.failure) << folder;
    }
}

// The first settings file: the dialog's defaults, the site's start page as
// the main page (the dialog's own without one), never over anything there.
TEST(FirstSettings, NameTheSitesStartPage)
{
    const struct {
        const char* label;
        // When page is not index.html or index.htm, the settings fall back to the dialog's own
        // main page, index.html.
        const char* page; // written at the top of the site, or nullptr
        const char* mainPage;
    } cases[] = {
        {"index.html", "index.html", "index.html"},
        {"index.htm", "index.htm", "index.htm"},
        {"none", "home.html", "index.html"},
    };
    for (const auto& c : cases) {
        Scratch scratch;
        scratch.write(std::string("site/") + c.page, "<p>");
        const std::string project = scratch.path("site.hbp");
        EXPECT_TRUE(site::writeFirstSettings(project, scratch.path("site"))) << c.label;
        // The settings file takes the project's name with ".ini" ("site.hbp" gives "site.ini") and
        // is compared byte for byte: CRLF endings, empty texts, a 480 by 640 form.
        EXPECT_EQ(readFile(scratch.path("site.ini")),
                  std::string("[Options]\r\nCaption=\r\nBookTitle=\r\nBookAuthor=\r\nCopyrightOwner=\r\n"
                              "OwnerWebSite=\r\nMainPage=") +
                      c.mainPage + "\r\nFormWidth=480\r\nFormHeight=640\r\n")
            << c.label;
    }
}

TEST(FirstSettings, AnythingAlreadyAtTheNameIsLeftAlone)
{
    Scratch scratch;
    scratch.write("site/index.htm", "<p>");
    const std::string project = scratch.path("site.hbp");
    const std::string settings = scratch.write("site.ini", "[Options]\r\nCaption=Mine\r\n");
    // An existing file makes the call return false and keeps every byte.
    EXPECT_FALSE(site::writeFirstSettings(project, scratch.path("site")));
    EXPECT_EQ(readFile(settings), "[Options]\r\nCaption=Mine\r\n");

    // A link to nowhere: writing would create its target elsewhere.
    const std::string linked = scratch.path("linked.hbp");
    // The link's target does not exist; the call must still treat the name as taken and create
    // nothing at the target.
    ASSERT_EQ(symlink(scratch.path("elsewhere.ini").c_str(), scratch.path("linked.ini").c_str()), 0);
    EXPECT_FALSE(site::writeFirstSettings(linked, scratch.path("site")));
    EXPECT_FALSE(fs::exists(scratch.path("elsewhere.ini")));
}

TEST(FirstSettings, AFolderThatCannotTakeItIsReported)
{
    Scratch scratch;
    scratch.write("site/index.html", "<p>");
    // A folder that cannot take the file throws, unlike a taken name, which returns false.
    EXPECT_ANY_THROW(site::writeFirstSettings(scratch.path("no/such/folder/site.hbp"), scratch.path("site")));
}

TEST(PageNames, FollowTheSiteFolder)
{
    const std::vector<project::Row> rows = {{"/w/site/library/os.html", "1"},
                                            {"/w/site/index.html", "1"},
                                            {"/w/other/index.html", "1"},
                                            {"/w/site/css/a b.css", "1"}};
    // Rows under the site folder get their path relative to it; any other row, such as
    // /w/other/index.html, keeps only its file name. The order of rows is kept.
    EXPECT_EQ(site::pageNames(rows, "/w/site"),
              (std::vector<std::string>{"library/os.html", "index.html", "index.html", "css/a b.css"}));
    // A trailing slash on the folder is allowed; css/a b.css now lies outside it and so is named
    // by its file name alone.
    EXPECT_EQ(site::pageNames(rows, "/w/site/library/"),
              (std::vector<std::string>{"os.html", "index.html", "index.html", "a b.css"}));
    // With an empty folder, every row is named by its file name.
    EXPECT_EQ(site::pageNames(rows, ""), (std::vector<std::string>{"os.html", "index.html", "index.html", "a b.css"}));
    EXPECT_TRUE(site::pageNames({}, "/w/site").empty());
}

// writeSiteFolder changes the one key: the rows, their order, stale keys and
// other sections stay byte for byte.
TEST(WriteSiteFolder, ChangesOnlyTheKey)
{
    Scratch scratch;
    // Keys out of order, the stale key 7 and the [Mine] section must all survive the rewrite
    // unchanged.
    const std::string rowsText = "[Files]\r\n1=/b.htm\r\n0=/a.htm\r\n7=/stale.htm\r\n[Sizes]\r\n0=1\r\n1=2\r\n"
                                 "[Mine]\r\nkeep=yes\r\n";
    const std::string project = scratch.write("w/p.hbp", "[Header]\r\nNumber=2\r\n" + rowsText);

    // The key goes into [Header] after Number and is stored relative to the project's folder:
    // w/site from w/p.hbp is "site", and reading it back resolves it to the full path again.
    project::writeSiteFolder(project, scratch.path("w/site"));
    EXPECT_EQ(readFile(project), "[Header]\r\nNumber=2\r\nSiteFolder=site\r\n" + rowsText);
    EXPECT_EQ(project::readSiteFolder(project), scratch.path("w/site"));

    project::writeSiteFolder(project, scratch.path("pages"));
    // A folder outside the project's folder is stored with "..".
    EXPECT_EQ(readFile(project), "[Header]\r\nNumber=2\r\nSiteFolder=../pages\r\n" + rowsText);

    // Clearing keeps the key with an empty value, which reads back as "".
    project::writeSiteFolder(project, "");
    EXPECT_EQ(readFile(project), "[Header]\r\nNumber=2\r\nSiteFolder=\r\n" + rowsText);
    EXPECT_EQ(project::readSiteFolder(project), "");
}

TEST(WriteSiteFolder, ClearingAFileWithoutTheKeyWritesNothing)
{
    Scratch scratch;
    // A file with LF endings and no SiteFolder key is left byte for byte when the folder is
    // cleared, so no key is added.
    const std::string project = scratch.write("p.hbp", "[Header]\nNumber=0\n");
    project::writeSiteFolder(project, "");
    EXPECT_EQ(readFile(project), "[Header]\nNumber=0\n");
}

TEST(WriteSiteFolder, AFolderNameTheFileCannotHoldIsRefusedBeforeWriting)
{
    Scratch scratch;
    const std::string before = "[Header]\r\nNumber=0\r\nSiteFolder=old\r\n";
    const std::string project = scratch.write("p.hbp", before);
    for (const std::string& folder :
         {scratch.path("evil\n2=x"), scratch.path(" padded"), scratch.path(std::string(1100, 'f'))}) {
        try {
            project::writeSiteFolder(project, folder);
            // Reached only when the call did not throw.
            ADD_FAILURE() << "accepted: " << folder;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), project::kSiteFolderNotStorable);
        }
        EXPECT_EQ(readFile(project), before);
    }
}

TEST(WriteSiteFolder, AFileThatCannotBeReplacedIsReportedAndKept)
{
    Scratch scratch;
    // A project whose folder is missing throws, and none of the missing folders is created on the
    // way.
    EXPECT_ANY_THROW(project::writeSiteFolder(scratch.path("no/such/folder/p.hbp"), scratch.path("site")));
    EXPECT_FALSE(fs::exists(scratch.path("no")));
}

} // namespace
