// The book of a whole site, made by the real pagora-build --site and run as
// its own process under a window manager (twm) on a private Xvfb display.
//
// The site has folders three levels deep, an index.html at the top and one
// in docs/, a style sheet in css/, a script in js/, a PNG and an SVG picture,
// and a page whose name has a space and a non-ASCII letter. The archive tools
// (cabextract, gcab, 7z) must list every file under its path in the site and
// unpack the same bytes. In the reader, every page runs the site's script,
// which names the page after what only a working book can give: the colour
// that only the style sheet sets and the natural widths of the page's
// pictures (0 for one that did not load), read once the window's "load" event
// has fired. The window caption shows that title, so the test reads the proof
// from the caption; links clicked in the page go down into a sub-folder and
// back up with "../". Closing the window must leave the temporary folder
// empty and the reader end with 0.
#include "bookformat/bookformat.h"
#include "tests/common/Scratch.h"
#include "tests/e2e/book_x11.h"

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

namespace fs = std::filesystem;
using namespace testing_support;
using e2e::waitFor;

namespace {

// A PNG of width x height opaque red pixels (8-bit RGB, no filter).
std::string pngPicture(std::uint32_t width, std::uint32_t height)
{
    const auto bigEndian = [](std::uint32_t n) {
        return std::string{static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                           static_cast<char>(n)};
    };
    const auto chunk = [&](const std::string& type, const std::string& data) {
        const std::string body = type + data;
        const auto crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
        return bigEndian(static_cast<std::uint32_t>(data.size())) + body + bigEndian(static_cast<std::uint32_t>(crc));
    };
    std::string rows;
    for (std::uint32_t y = 0; y < height; ++y) {
        rows += '\0';
        for (std::uint32_t x = 0; x < width; ++x)
            rows += std::string("\xff\x00\x00", 3);
    }
    std::string packed(compressBound(static_cast<uLong>(rows.size())), '\0');
    uLongf packedSize = static_cast<uLongf>(packed.size());
    compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(rows.data()),
             static_cast<uLong>(rows.size()));
    packed.resize(packedSize);
    // Bit depth 8, colour type 2 (RGB), deflate, no filter, no interlace.
    const std::string header = bigEndian(width) + bigEndian(height) + std::string("\x08\x02\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", packed) + chunk("IEND", "");
}

// The colour only the style sheets set, as getComputedStyle gives it; without
// them the probe paragraph is black, "rgb(0, 0, 0)".
const char* const kSiteColour = "rgb(17, 34, 51)";
const char* const kOtherColour = "rgb(68, 85, 102)";
const int kPngWidth = 37;
const int kSvgWidth = 23;

// Names the page once everything in it has loaded: "<data-page> <colour of
// #probe> <natural widths of the pictures, joined by '+'>".
const char* const kProofScript =
    "window.addEventListener('load', function () {\n"
    "    var widths = Array.prototype.map.call(document.images, function (i) { return i.naturalWidth; });\n"
    "    document.title = document.body.dataset.page + ' ' +\n"
    "        getComputedStyle(document.getElementById('probe')).color + ' ' + widths.join('+');\n"
    "});\n";

// A page of the site: its static title says the script did not run; up is
// the way from its folder to the site's top ("", "../", ...); pictures are
// addresses relative to the page; next is the link placed over the page's
// top left 400 x 100 pixels, where the test clicks.
std::string sitePage(const std::string& name, const std::string& up, const std::vector<std::string>& pictures,
                     const std::string& next)
{
    std::string page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n<title>" + name +
                       " (script not run)</title>\n<link rel=\"stylesheet\" href=\"" + up +
                       "css/style.css\">\n<script src=\"" + up + "js/site.js\"></script>\n</head>\n" +
                       "<body data-page=\"" + name + "\">\n<a id=\"next\" href=\"" + next +
                       "\" style=\"position:absolute;left:0;top:0;width:400px;height:100px;display:block\">Next</a>\n"
                       "<p id=\"probe\" style=\"margin-top:120px\">" +
                       name + "</p>\n";
    for (const std::string& picture : pictures)
        page += "<img src=\"" + picture + "\" alt=\"\">\n";
    return page + "</body></html>\n";
}

// The site's files by path relative to its top. The pages link in a ring:
// the top page down into docs/guide/deep/, from there up with "../../" to
// "docs/Über uns.html", on to docs/index.html and up with "../" to the top.
std::map<std::string, std::string> siteFiles()
{
    return {
        {"index.html", sitePage("Top", "", {"pics/dot.png", "docs/guide/deep/logo.svg"}, "docs/guide/deep/page.html")},
        {"css/style.css", std::string("#probe { color: ") + kSiteColour + "; }\n"},
        {"js/site.js", kProofScript},
        {"pics/dot.png", pngPicture(kPngWidth, 5)},
        {"docs/guide/deep/logo.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(kSvgWidth) +
                                         "\" height=\"11\"><rect width=\"23\" height=\"11\" fill=\"blue\"/></svg>\n"},
        {"docs/guide/deep/page.html", sitePage("Deep", "../../../", {"logo.svg", "../../../pics/dot.png"},
                                               "../../\xc3\x9c"
                                               "ber uns.html")},
        {"docs/\xc3\x9c"
         "ber uns.html",
         sitePage("\xc3\x9c"
                  "ber uns",
                  "../", {"guide/deep/logo.svg"}, "index.html")},
        {"docs/index.html", sitePage("Docs", "../", {"../pics/dot.png"}, "../index.html")},
    };
}

// A second, different site: its own colour, one picture, one sub-folder.
std::map<std::string, std::string> otherSiteFiles()
{
    return {
        {"index.html", sitePage("Other", "", {"img/wide.png"}, "sub/page.html")},
        {"css/style.css", std::string("#probe { color: ") + kOtherColour + "; }\n"},
        {"js/site.js", kProofScript},
        {"img/wide.png", pngPicture(51, 3)},
        {"sub/page.html", sitePage("Other sub", "../", {}, "../index.html")},
    };
}

std::string caption(const std::string& pageTitle, const std::string& bookTitle)
{
    return pageTitle + " - " + bookTitle + " - Pagora";
}

using e2e::listing;

// The files in a folder, recursively, by path relative to it, with their bytes.
std::map<std::string, std::string> filesIn(const std::string& dir)
{
    std::map<std::string, std::string> found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file())
            found[fs::relative(it->path(), dir).string()] = readFile(it->path().string());
    return found;
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> all;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        all.push_back(line);
    return all;
}

// The names cabextract -l lists: "  size | date time | name" rows.
std::set<std::string> cabextractNames(const std::string& output)
{
    std::set<std::string> names;
    for (const std::string& line : lines(output)) {
        const auto bar = line.rfind(" | ");
        if (bar == std::string::npos || line.find(" | ") == bar || line.find("Name") != std::string::npos)
            continue;
        names.insert(line.substr(bar + 3));
    }
    return names;
}

// The names gcab -l lists: "name size date time attributes" rows, where the
// name may hold spaces.
std::set<std::string> gcabNames(const std::string& output)
{
    std::set<std::string> names;
    for (std::string line : lines(output)) {
        for (int field = 0; field < 4 && !line.empty(); ++field)
            line.erase(std::min(line.size(), line.rfind(' ')));
        if (!line.empty())
            names.insert(line);
    }
    return names;
}

// The names 7z l -slt lists: a "Path = name" line per entry after the
// "----------" line that ends the archive's own description.
std::set<std::string> sevenZipNames(const std::string& output)
{
    std::set<std::string> names;
    bool entries = false;
    for (const std::string& line : lines(output)) {
        if (line == "----------")
            entries = true;
        else if (entries && line.rfind("Path = ", 0) == 0)
            names.insert(line.substr(7));
    }
    return names;
}

std::string describe(const std::vector<e2e::WindowInfo>& windows)
{
    std::string text;
    for (const auto& w : windows)
        text += "[" + w.caption + "] ";
    return text;
}

class SiteBook : public testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(scratch.path("runtime"));
        fs::permissions(scratch.path("runtime"), fs::perms::owner_all);
        fs::create_directories(scratch.path("home"));
        fs::create_directories(readerTmp());
    }

    void TearDown() override
    {
        for (pid_t pid : running) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    // The reader's own temporary folder: nothing else is ever put there.
    std::string readerTmp() const { return scratch.path("reader-tmp"); }

    // Writes the site's files below the scratch folder's folder.
    std::string writeSite(const std::string& folder, const std::map<std::string, std::string>& files)
    {
        for (const auto& [path, bytes] : files)
            scratch.write(folder + "/" + path, bytes);
        return scratch.path(folder);
    }

    // Makes the book with pagora-build --site; returns its path.
    std::string buildBook(const std::string& site, const std::string& name, const std::string& title)
    {
        const std::string book = scratch.path("books/" + name);
        fs::create_directories(scratch.path("books"));
        std::string out;
        const int status = run(shellQuote(binaryDir() + "/bin/pagora-build") + " --site " + shellQuote(site) + " -o " +
                                   shellQuote(book) + " --title " + shellQuote(title) + " --width 800 --height 600",
                               &out);
        EXPECT_EQ(status, 0) << out;
        return book;
    }

    void startWindowManager()
    {
        e2e::writeTwmSettings(scratch.path("home"));
        wm = std::make_unique<e2e::WindowManager>(scratch.path("home"));
    }

    pid_t start(const std::string& book)
    {
        const std::string log = scratch.path("stderr-" + std::to_string(running.size()) + ".txt");
        const pid_t pid =
            e2e::startProgram(book, log, scratch.path("runtime"), scratch.path("home"), {{"TMPDIR", readerTmp()}});
        logs[pid] = log;
        running.push_back(pid);
        return pid;
    }

    e2e::WindowInfo windowOf(pid_t pid, const std::string& caption) { return e2e::windowCaptioned(pid, caption); }

    // Clicks the page's link, which lies over the page's top left corner
    // (below the reader's 41-pixel toolbar).
    void clickLink(const e2e::WindowInfo& w)
    {
        std::string out;
        ASSERT_EQ(run("xdotool mousemove --window " + std::to_string(w.id) + " 200 90 click 1", &out), 0) << out;
    }

    // Waits for the process to end; returns its exit code, or -1.
    int waitExit(pid_t pid)
    {
        int status = 0;
        if (!waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }))
            return -1;
        running.erase(std::remove(running.begin(), running.end(), pid), running.end());
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::string log(pid_t pid) { return readFile(logs[pid]); }

    Scratch scratch;
    std::unique_ptr<e2e::WindowManager> wm;
    std::vector<pid_t> running;
    std::map<pid_t, std::string> logs;
};

// cabextract and 7z read the book itself (they find the cabinet after the
// reader's bytes); gcab reads the cabinet cut out at ArchiveOffset. Each
// lists the settings file and every file of the site under its path ('/'
// between names for cabextract and 7z, '\' as stored for gcab), and unpacks
// the site's bytes into the same folders.
TEST_F(SiteBook, ArchiveToolsListAndUnpackTheWholeTree)
{
    const std::map<std::string, std::string> site = siteFiles();
    const std::string book = buildBook(writeSite("site", site), "Site.exe", "Site Test");
    ASSERT_TRUE(fs::exists(book));
    const std::string bytes = readFile(book);
    ASSERT_GT(bytes.size(), static_cast<std::size_t>(book::ArchiveOffset));
    const std::string cab = scratch.write("books/Site.cab", bytes.substr(book::ArchiveOffset));

    std::set<std::string> expected{"Site.ini"}, stored{"Site.ini"};
    for (const auto& [path, content] : site) {
        expected.insert(path);
        std::string backslashed = path;
        std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
        stored.insert(backslashed);
    }
    // The names are UTF-8 as they are stored; 7z prints them in the locale's
    // encoding.
    const std::string utf8 = "LC_ALL=C.UTF-8 ";
    std::string out;
    ASSERT_EQ(run(utf8 + "cabextract -l " + shellQuote(book), &out), 0) << out;
    EXPECT_EQ(cabextractNames(out), expected) << out;
    ASSERT_EQ(run(utf8 + "gcab -l " + shellQuote(cab), &out), 0) << out;
    EXPECT_EQ(gcabNames(out), stored) << out;
    ASSERT_EQ(run(utf8 + "7z l -slt " + shellQuote(book), &out), 0) << out;
    EXPECT_EQ(sevenZipNames(out), expected) << out;

    const std::map<std::string, std::string> commands = {
        {"cabextract", "cabextract -q -d " + shellQuote(scratch.path("out/cabextract")) + " " + shellQuote(book)},
        {"gcab", "mkdir -p " + shellQuote(scratch.path("out/gcab")) + " && gcab -x -C " +
                     shellQuote(scratch.path("out/gcab")) + " " + shellQuote(cab)},
        {"7z", "7z x -o" + shellQuote(scratch.path("out/7z")) + " " + shellQuote(book)}};
    std::map<std::string, std::string> settingsByTool;
    for (const auto& [tool, command] : commands) {
        ASSERT_EQ(run(utf8 + command, &out), 0) << tool << ": " << out;
        std::map<std::string, std::string> unpacked = filesIn(scratch.path("out/" + tool));
        settingsByTool[tool] = unpacked["Site.ini"];
        unpacked.erase("Site.ini");
        EXPECT_TRUE(unpacked == site) << tool << " unpacked other files or other bytes";
    }
    EXPECT_NE(settingsByTool["cabextract"].find("BookTitle=Site Test\r\n"), std::string::npos)
        << settingsByTool["cabextract"];
    EXPECT_NE(settingsByTool["cabextract"].find("MainPage=index.html\r\n"), std::string::npos)
        << settingsByTool["cabextract"];
    EXPECT_EQ(settingsByTool["gcab"], settingsByTool["cabextract"]);
    EXPECT_EQ(settingsByTool["7z"], settingsByTool["cabextract"]);
}

// The start page shows with its style sheet and pictures, its link goes down
// three folders, and the links of the pages there go back up with "../":
// each page's title, made by the script from what loaded, shows in the
// caption in turn. Closing the window leaves nothing in the temporary folder.
TEST_F(SiteBook, PagesShowWithTheirStyleSheetPicturesAndLinksAndNothingIsLeft)
{
    const std::map<std::string, std::string> site = siteFiles();
    const std::string book = buildBook(writeSite("site", site), "Site.exe", "Site Test");
    startWindowManager();
    ASSERT_TRUE(wm->ok()) << "no window manager: " << wm->error();

    const std::string colour = kSiteColour;
    const std::string png = std::to_string(kPngWidth), svg = std::to_string(kSvgWidth);
    const pid_t pid = start(book);
    const e2e::WindowInfo w = windowOf(pid, caption("Top " + colour + " " + png + "+" + svg, "Site Test"));
    ASSERT_NE(w.id, 0u) << describe(e2e::windowsOf(pid)) << log(pid);

    // Unpacked under the book's name, every folder level made.
    std::set<std::string> unpacked{"Site.exe", "Site.cab", "Site", "Site/Site.ini"};
    for (const auto& [path, bytes] : site)
        for (fs::path p = path; !p.empty(); p = p.parent_path())
            unpacked.insert("Site/" + p.string());
    EXPECT_EQ(listing(readerTmp()), unpacked);
    EXPECT_EQ(readFile(readerTmp() + "/Site/docs/\xc3\x9c"
                                     "ber uns.html"),
              site.at("docs/\xc3\x9c"
                      "ber uns.html"));

    // Down to docs/guide/deep/page.html, up by "../../" to "docs/Über uns.html",
    // to docs/index.html beside it, and up by "../" to the top again.
    const std::vector<std::string> ring = {"Deep " + colour + " " + svg + "+" + png,
                                           "\xc3\x9c"
                                           "ber uns " +
                                               colour + " " + svg,
                                           "Docs " + colour + " " + png, "Top " + colour + " " + png + "+" + svg};
    for (const std::string& title : ring) {
        clickLink(w);
        if (windowOf(pid, caption(title, "Site Test")).id == 0) {
            ADD_FAILURE() << "after the click, waiting for [" << title << "]: " << describe(e2e::windowsOf(pid))
                          << log(pid);
            break;
        }
    }

    ASSERT_TRUE(e2e::requestClose(w.id));
    EXPECT_EQ(waitExit(pid), 0) << log(pid);
    EXPECT_EQ(listing(readerTmp()), std::set<std::string>{});
}

// Two different site books in one temporary folder at the same time: both
// show their start page with its own style sheet and picture; closing one
// removes its files only, closing the other leaves the folder empty.
TEST_F(SiteBook, TwoSiteBooksShareATemporaryFolder)
{
    const std::string siteBook = buildBook(writeSite("site", siteFiles()), "Site.exe", "Site Test");
    const std::string otherBook = buildBook(writeSite("other", otherSiteFiles()), "Other.exe", "Other Test");
    startWindowManager();
    ASSERT_TRUE(wm->ok()) << "no window manager: " << wm->error();

    const pid_t first = start(siteBook);
    const pid_t second = start(otherBook);
    const std::string siteCaption =
        caption("Top " + std::string(kSiteColour) + " " + std::to_string(kPngWidth) + "+" + std::to_string(kSvgWidth),
                "Site Test");
    const e2e::WindowInfo one = windowOf(first, siteCaption);
    ASSERT_NE(one.id, 0u) << describe(e2e::windowsOf(first)) << log(first);
    const e2e::WindowInfo two = windowOf(second, caption("Other " + std::string(kOtherColour) + " 51", "Other Test"));
    ASSERT_NE(two.id, 0u) << describe(e2e::windowsOf(second)) << log(second);

    const std::set<std::string> all = listing(readerTmp());
    for (const char* name : {"Site.exe", "Site.cab", "Site/docs/guide/deep/page.html", "Other.exe", "Other.cab",
                             "Other/sub/page.html", "Other/img/wide.png"})
        EXPECT_EQ(all.count(name), 1u) << name;

    ASSERT_TRUE(e2e::requestClose(two.id));
    EXPECT_EQ(waitExit(second), 0) << log(second);
    std::set<std::string> siteOnly;
    for (const std::string& name : all)
        if (name.rfind("Other", 0) != 0)
            siteOnly.insert(name);
    EXPECT_EQ(listing(readerTmp()), siteOnly);
    // The first book still reads its pages: its link goes down as before.
    clickLink(one);
    EXPECT_NE(windowOf(first, caption("Deep " + std::string(kSiteColour) + " " + std::to_string(kSvgWidth) + "+" +
                                          std::to_string(kPngWidth),
                                      "Site Test"))
                  .id,
              0u)
        << describe(e2e::windowsOf(first)) << log(first);

    ASSERT_TRUE(e2e::requestClose(one.id));
    EXPECT_EQ(waitExit(first), 0) << log(first);
    EXPECT_EQ(listing(readerTmp()), std::set<std::string>{});
}

} // namespace

int main(int argc, char** argv)
{
    return e2e::runTestsOnVirtualDisplay(argc, argv);
}
