// The real Pagora under a window manager (twm) on a private Xvfb display,
// driven by the keyboard alone (key presses through the XTEST extension): New
// From Folder with its shortcut, a folder path typed into the folder dialog,
// the proposed project name accepted in the Save dialog, Compile (F9) and
// Test (Ctrl+F9). The book starts as a process of its own and shows the
// site's start page: a script in the page names it after the colour that only
// the site's style sheet in css/ sets, so the reader's caption shows that the
// site's folders came through. Closing the book leaves $TMPDIR empty.
#include "tests/common/BookBytes.h"
#include "tests/common/Scratch.h"
#include "tests/e2e/workbench_x11.h"

#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <sys/wait.h>

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

using e2e::waitFor;

// The colour only the style sheet sets, as getComputedStyle gives it.
const char* const kSiteColour = "rgb(17, 34, 51)";

using e2e::listing;

// The running processes whose program file is named name (the book, or the
// copy of itself it runs from).
std::vector<pid_t> processesNamed(const std::string& name)
{
    std::vector<pid_t> found;
    std::error_code ec;
    for (auto it = fs::directory_iterator("/proc", ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string pidText = it->path().filename().string();
        if (pidText.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code readEc;
        const std::string exe = fs::read_symlink(it->path() / "exe", readEc).filename().string();
        if (!readEc && exe.rfind(name, 0) == 0)
            found.push_back(static_cast<pid_t>(std::stol(pidText)));
    }
    return found;
}

// The window of process owner whose caption satisfies match, once it shows;
// nullopt if none does within a minute.
std::optional<e2e::WindowInfo> windowOf(pid_t owner, const std::function<bool(const std::string&)>& match)
{
    std::optional<e2e::WindowInfo> found;
    waitFor([&] {
        for (const auto& w : e2e::windowsOf(owner))
            if (match(w.caption))
                found = w;
        return found.has_value();
    });
    return found;
}

class WorkbenchSite : public e2e::WorkbenchOnX {
protected:
    // The book too, if a test leaves it running.
    void TearDown() override
    {
        for (pid_t book : processesNamed("site.exe"))
            kill(book, SIGKILL);
        WorkbenchOnX::TearDown();
    }
};

TEST_F(WorkbenchSite, NewFromFolderCompileAndTestByKeyboard)
{
    const std::string site = writeSite(
        {{"index.html", "<html><head><title>Home loading</title>\n"
                        "<link rel=\"stylesheet\" href=\"css/style.css\"></head>\n"
                        "<body><p id=\"probe\">Home</p><p><a href=\"docs/page.html\">More</a></p>\n"
                        "<script>window.addEventListener('load', function () {\n"
                        "  document.title = 'Home ' + getComputedStyle(document.getElementById('probe')).color;\n"
                        "});</script></body></html>\n"},
         {"docs/page.html", "<html><head><title>More</title>\n"
                            "<link rel=\"stylesheet\" href=\"../css/style.css\"></head>\n"
                            "<body><p><a href=\"../index.html\">Home</a></p></body></html>\n"},
         {"css/style.css", "#probe { color: #112233; }\n"}});
    const std::string project = scratch.path("site.hbp");
    const std::string book = scratch.path("site.exe");
    const std::string temp = scratch.path("tmp");
    start();

    auto main = window("Untitled - Pagora");
    ASSERT_TRUE(main) << captions();
    focus(main->id);

    // New From Folder: the folder dialog takes a typed path.
    keys("ctrl+shift+f");
    const auto folderDialog = window("New From Folder");
    ASSERT_TRUE(folderDialog) << captions();
    focus(folderDialog->id);
    type(site);
    keys("Return");
    ASSERT_TRUE(e2e::windowGone(pid, folderDialog->id)) << captions();

    // The Save dialog proposes site.hbp beside the folder: Enter takes it.
    const auto saveDialog = window("Save As");
    ASSERT_TRUE(saveDialog) << captions();
    focus(saveDialog->id);
    keys("Return");
    ASSERT_TRUE(e2e::windowGone(pid, saveDialog->id)) << captions();
    main = window("site.hbp - Pagora");
    ASSERT_TRUE(main) << captions();
    EXPECT_EQ(readFile(project),
              "[Header]\r\nNumber=3\r\nSiteFolder=site\r\n[Files]\r\n0=" + site + "/css/style.css\r\n1=" + site +
                  "/docs/page.html\r\n2=" + site +
                  "/index.html\r\n[Sizes]\r\n0=" + std::to_string(fs::file_size(site + "/css/style.css")) +
                  "\r\n1=" + std::to_string(fs::file_size(site + "/docs/page.html")) +
                  "\r\n2=" + std::to_string(fs::file_size(site + "/index.html")) + "\r\n");
    EXPECT_EQ(readFile(scratch.path("site.ini")),
              "[Options]\r\nCaption=\r\nBookTitle=\r\nBookAuthor=\r\nCopyrightOwner=\r\n"
              "OwnerWebSite=\r\nMainPage=index.html\r\nFormWidth=480\r\nFormHeight=640\r\n");

    // Compile: its report is a box titled "Pagora"; Enter closes it.
    focus(main->id);
    keys("F9");
    const auto report = window("Pagora");
    ASSERT_TRUE(report) << captions();
    focus(report->id);
    keys("Return");
    ASSERT_TRUE(e2e::windowGone(pid, report->id)) << captions();
    ASSERT_TRUE(fs::exists(book)) << captions();
    EXPECT_EQ(bookEntryNames(readFile(book)),
              (std::vector<std::string>{"site.ini", "css\\style.css", "docs\\page.html", "index.html"}));

    // Test: the book runs as a process of its own and shows the start page
    // with the site's style sheet.
    main = window("site.hbp - Pagora");
    ASSERT_TRUE(main) << captions();
    focus(main->id);
    keys("ctrl+F9");
    pid_t reader = -1;
    ASSERT_TRUE(waitFor([&] {
        const std::vector<pid_t> running = processesNamed("site.exe");
        reader = running.empty() ? -1 : running.front();
        return reader > 0;
    })) << captions();
    const std::string expected = std::string("Home ") + kSiteColour + " -  - Pagora";
    const auto shown = windowOf(reader, [&](const std::string& c) { return c == expected; });
    std::string readerCaptions;
    for (const auto& w : e2e::windowsOf(reader))
        readerCaptions += "[" + w.caption + "] ";
    ASSERT_TRUE(shown) << "the book shows: " << readerCaptions << "\n" << captions();
    EXPECT_TRUE(fs::exists(temp + "/site/docs/page.html"));
    EXPECT_TRUE(fs::exists(temp + "/site/css/style.css"));

    // Closed as a window manager closes it: the book ends and takes its
    // files with it.
    ASSERT_TRUE(e2e::requestClose(shown->id));
    EXPECT_TRUE(waitFor([&] { return processesNamed("site.exe").empty(); }, 30));
    EXPECT_EQ(listing(temp), std::set<std::string>{});

    main = window("site.hbp - Pagora");
    ASSERT_TRUE(main) << captions();
    ASSERT_TRUE(e2e::requestClose(main->id));
    EXPECT_TRUE(endsWithin(30)) << captions();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(listing(temp), std::set<std::string>{});
}

} // namespace

int main(int argc, char** argv)
{
    return e2e::runTestsOnVirtualDisplay(argc, argv);
}
