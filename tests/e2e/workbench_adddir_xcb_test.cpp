// The real Pagora under twm on a private Xvfb display (xcb), driven by the
// keyboard alone: Add Directory with both of its choices ticked by their
// access keys takes a small site whole (sub-folders, every file type, not
// the hidden folder), and the saved project holds exactly those files.
#include "tests/common/Scratch.h"
#include "tests/e2e/book_x11.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

using e2e::waitFor;

class AddDirectoryOnX : public testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(scratch.path("wm"));
        e2e::writeTwmSettings(scratch.path("wm"));
        wm = std::make_unique<e2e::WindowManager>(scratch.path("wm"));
        ASSERT_TRUE(wm->ok()) << wm->error();
    }
    void TearDown() override
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    void start(const std::string& project)
    {
        fs::create_directories(scratch.path("runtime"));
        fs::permissions(scratch.path("runtime"), fs::perms::owner_all);
        fs::create_directories(scratch.path("home"));
        logPath = scratch.path("pagora.log");
        pid = e2e::startProgram(binaryDir() + "/bin/Pagora", logPath, scratch.path("runtime"), scratch.path("home"),
                                {}, {project});
    }

    // The program's window captioned caption, once it shows; 0 if it does not.
    unsigned long window(const std::string& caption)
    {
        unsigned long id = 0;
        waitFor([&] {
            for (const auto& w : e2e::windowsOf(pid))
                if (w.caption == caption)
                    id = w.id;
            return id != 0;
        });
        return id;
    }
    std::string captions()
    {
        std::string text;
        for (const auto& w : e2e::windowsOf(pid))
            text += "[" + w.caption + "] ";
        return text + "\n" + readFile(logPath);
    }

    void focus(unsigned long id) { xdotool("windowfocus --sync " + std::to_string(id)); }
    void keys(const std::string& keys) { xdotool("key --delay 100 " + keys); }
    void type(const std::string& text) { xdotool("type --delay 30 " + shellQuote(text)); }
    void xdotool(const std::string& arguments)
    {
        std::string output;
        ASSERT_EQ(run("xdotool " + arguments, &output), 0) << arguments << ": " << output << captions();
    }

    Scratch scratch;
    std::unique_ptr<e2e::WindowManager> wm;
    std::string logPath;
    pid_t pid = -1;
};

TEST_F(AddDirectoryOnX, BothChoicesByTheirAccessKeysTakeTheWholeSite)
{
    const std::string project = scratch.write("book/site.hbp", "[Header]\r\nNumber=0\r\n");
    const std::string site = scratch.path("site");
    scratch.write("site/index.html", "<p>home</p>");
    scratch.write("site/app.js", "go();");
    scratch.write("site/README", "read");
    scratch.write("site/css/style.css", "p{}");
    scratch.write("site/.git/config", "[core]");
    start(project);

    const unsigned long main = window("site.hbp - Pagora");
    ASSERT_NE(main, 0u) << captions();
    focus(main);
    keys("ctrl+Insert");
    const unsigned long dialog = window("Add Directory");
    ASSERT_NE(dialog, 0u) << captions();
    focus(dialog);
    type(site);
    keys("alt+u alt+t alt+a");
    ASSERT_TRUE(e2e::windowGone(pid, dialog)) << captions();
    focus(main);

    keys("ctrl+alt+n"); // Save
    const std::string expected = "[Header]\r\nNumber=4\r\n[Files]\r\n"
                                 "0=" + site + "/app.js\r\n"
                                 "1=" + site + "/css/style.css\r\n"
                                 "2=" + site + "/index.html\r\n"
                                 "3=" + site + "/README\r\n"
                                 "[Sizes]\r\n0=5\r\n1=3\r\n2=11\r\n3=4\r\n";
    EXPECT_TRUE(waitFor([&] { return readFile(project) == expected; }, 20)) << readFile(project);

    ASSERT_TRUE(e2e::requestClose(main));
    int status = 0;
    EXPECT_TRUE(waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 30)) << captions();
    pid = -1;
}

} // namespace

int main(int argc, char** argv)
{
    return e2e::runTestsOnVirtualDisplay(argc, argv);
}
