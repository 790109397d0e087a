// Where a site's files go in a book, how a project keeps its site folder,
// and which files a whole site is made of.
#include "components/site/Site.h"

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

struct NameCase {
    const char* path;
    const char* siteFolder;
    const char* stored; // in the archive
    const char* page;   // what the reader opens and the Main Page list offers
};

class StoredNames : public testing::TestWithParam<NameCase> {};

TEST_P(StoredNames, FollowTheSiteFolder)
{
    const NameCase& c = GetParam();
    EXPECT_EQ(site::storedName(c.path, c.siteFolder), c.stored);
    EXPECT_EQ(site::pageName(c.path, c.siteFolder), c.page);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, StoredNames,
    testing::Values(
        // No site folder: the file name alone, as every flat book stores it.
        NameCase{"/w/site/library/os.html", "", "os.html", "os.html"},
        NameCase{"/w/site/library/os.html", "/w/site", "library\\os.html", "library/os.html"},
        NameCase{"/w/site/library/os.html", "/w/site/", "library\\os.html", "library/os.html"},
        NameCase{"/w/site/index.html", "/w/site", "index.html", "index.html"},
        NameCase{"/w/site/a/b/c/Über uns.html", "/w/site", "a\\b\\c\\Über uns.html", "a/b/c/Über uns.html"},
        // Outside the site, or only sharing the beginning of its name: flat.
        NameCase{"/w/other/pic.png", "/w/site", "pic.png", "pic.png"},
        NameCase{"/w/site2/pic.png", "/w/site", "pic.png", "pic.png"},
        // "." and ".." parts are taken out before comparing.
        NameCase{"/w/site/../x/pic.png", "/w/site", "pic.png", "pic.png"},
        NameCase{"/w/x/../site/./css//a.css", "/w/site/.", "css\\a.css", "css/a.css"},
        NameCase{"/top.html", "/", "top.html", "top.html"},
        NameCase{"/etc/a.html", "/", "etc\\a.html", "etc/a.html"}));
// clang-format on

TEST(SiteFolderText, IsKeptRelativeToTheProjectAndReadBack)
{
    EXPECT_EQ(site::relativeTo("/w/site", "/w/site.hbp"), "site");
    EXPECT_EQ(site::relativeTo("/w/pages/site/", "/w/projects/p.hbp"), "../pages/site");
    EXPECT_EQ(site::relativeTo("/w", "/w/p.hbp"), ".");
    EXPECT_EQ(site::resolveFrom("site", "/w/site.hbp"), "/w/site");
    EXPECT_EQ(site::resolveFrom("../pages/site", "/w/projects/p.hbp"), "/w/pages/site");
    EXPECT_EQ(site::resolveFrom(".", "/w/p.hbp"), "/w");
    EXPECT_EQ(site::resolveFrom("/abs/site", "/w/p.hbp"), "/abs/site");
    EXPECT_EQ(site::resolveFrom("", "/w/p.hbp"), "");
}

TEST(SiteFiles, EveryFileOfEveryTypeBelowTheFolder)
{
    Scratch scratch;
    for (const char* name :
         {"site/index.html", "site/README", "site/.buildinfo", "site/css/style.css", "site/img/logo.png",
          "site/img/Logo.png", "site/js/app.js", "site/a/b/c/deep page.html", "site/.git/config"})
        scratch.write(name, name);
    fs::create_directory_symlink(scratch.path("site"), scratch.path("site/a/loop"));
    ASSERT_EQ(mkfifo(scratch.path("site/pipe").c_str(), 0600), 0);

    std::vector<std::string> found = site::filesUnder(scratch.path("site"));
    for (std::string& path : found)
        path = path.substr(scratch.path("site/").size());
    // Each folder's files by name, then its folders; hidden files stay, the
    // hidden folder, the FIFO and the loop back up do not, and two names that
    // differ only in case are both kept.
    const std::vector<std::string> expected = {".buildinfo",    "index.html",   "README",       "a/b/c/deep page.html",
                                               "css/style.css", "img/Logo.png", "img/logo.png", "js/app.js"};
    EXPECT_EQ(found, expected);
}

TEST(SiteFiles, StartPageIsTheIndexAtTheTop)
{
    Scratch scratch;
    scratch.write("one/sub/index.html", "");
    EXPECT_EQ(site::startPageOf(scratch.path("one")), "");
    scratch.write("one/index.htm", "");
    EXPECT_EQ(site::startPageOf(scratch.path("one")), "index.htm");
    scratch.write("one/index.html", "");
    EXPECT_EQ(site::startPageOf(scratch.path("one/")), "index.html");
}

// A project without a site folder is written as it always was; one with a
// site folder keeps it relative, and clearing it leaves an empty key.
TEST(ProjectSiteFolder, WrittenOnlyWhenAskedForAndReadBackAbsolute)
{
    Scratch scratch;
    const std::string project = scratch.path("w/site.hbp");
    fs::create_directories(scratch.path("w"));
    const std::vector<project::Row> rows = {{scratch.path("w/site/index.html"), "12"}};

    project::writeProject(project, rows);
    const std::string flat = readFile(project);
    EXPECT_EQ(flat.find("SiteFolder"), std::string::npos);
    EXPECT_EQ(project::readSiteFolder(project), "");

    project::writeProject(project, rows, scratch.path("w/site/"));
    EXPECT_NE(readFile(project).find("SiteFolder=site\r\n"), std::string::npos);
    EXPECT_EQ(project::readSiteFolder(project), scratch.path("w/site"));
    EXPECT_EQ(project::readProject(project), rows);

    project::writeProject(project, rows);
    EXPECT_NE(readFile(project).find("SiteFolder=\r\n"), std::string::npos);
    EXPECT_EQ(project::readSiteFolder(project), "");
}

TEST(ProjectSiteFolder, AFolderNameTheFileCannotHoldIsRefusedBeforeWriting)
{
    Scratch scratch;
    const std::string project = scratch.write("p.hbp", "[Header]\r\nNumber=0\r\n");
    EXPECT_THROW(project::writeProject(project, {}, scratch.path("evil\n2=x")), std::invalid_argument);
    EXPECT_EQ(readFile(project), "[Header]\r\nNumber=0\r\n");
}

} // namespace
