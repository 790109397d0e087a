// The real Pagora on a virtual X display, driven by the keyboard alone (key
// presses through the XTEST extension, as a user types them): open a
// project, add a folder's pages with Ctrl+Insert and Alt+A, set the book's
// caption with F11 and Alt+O, save, and read both files back from disk.
#include "tests/common/Scratch.h"
#include "tests/e2e/book_x11.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

template <typename F>
bool waitFor(F cond, double seconds = 60)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (cond())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return cond();
}

class Workbench : public testing::Test {
protected:
    void TearDown() override
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    void start()
    {
        fs::create_directories(scratch.path("runtime"));
        fs::permissions(scratch.path("runtime"), fs::perms::owner_all);
        fs::create_directories(scratch.path("home"));
        logPath = scratch.path("pagora.log");
        const std::string program = binaryDir() + "/bin/Pagora";
        pid = fork();
        if (pid == 0) {
            const int fd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, 1);
            dup2(fd, 2);
            setenv("QT_QPA_PLATFORM", "xcb", 1);
            setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
            setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu", 1);
            setenv("XDG_RUNTIME_DIR", scratch.path("runtime").c_str(), 1);
            setenv("HOME", scratch.path("home").c_str(), 1);
            execl(program.c_str(), program.c_str(), nullptr);
            _exit(127);
        }
    }

    // The program's window captioned caption, once it shows; 0 if it does not.
    unsigned long window(const std::string& caption)
    {
        unsigned long id = 0;
        waitFor([&] {
            for (const auto& w : e2e::windowsOf(pid))
                if (w.caption == caption) {
                    id = w.id;
                    return true;
                }
            return false;
        });
        return id;
    }
    bool gone(unsigned long id)
    {
        return waitFor([&] {
            for (const auto& w : e2e::windowsOf(pid))
                if (w.id == id)
                    return false;
            return true;
        });
    }
    std::string captions()
    {
        std::string text;
        for (const auto& w : e2e::windowsOf(pid))
            text += "[" + w.caption + "] ";
        return text + "\n" + readFile(logPath);
    }

    // Gives the window the keyboard focus, then types into it.
    static void focus(unsigned long id) { xdotool("windowfocus --sync " + std::to_string(id)); }
    static void keys(const std::string& keys) { xdotool("key --delay 60 " + keys); }
    static void type(const std::string& text) { xdotool("type --delay 30 " + shellQuote(text)); }
    static void xdotool(const std::string& arguments)
    {
        std::string output;
        ASSERT_EQ(run("xdotool " + arguments, &output), 0) << arguments << ": " << output;
    }

    Scratch scratch;
    std::string logPath;
    pid_t pid = -1;
};

TEST_F(Workbench, KeyboardOnlyFillsAProjectAndItsOptions)
{
    const std::string project = scratch.write("book/garden.hbp", "[Header]\r\nNumber=0\r\n");
    const std::string site = scratch.path("site");
    scratch.write("site/index.html", "<p>home</p>");
    scratch.write("site/Roses.HTM", "<p>roses</p>");
    scratch.write("site/notes.txt", "not a page");
    start();

    const unsigned long main = window("Untitled - Pagora");
    ASSERT_NE(main, 0u) << captions();
    focus(main);

    // Open (Shift+Ctrl+N): the file dialog takes a typed path.
    keys("ctrl+shift+n");
    const unsigned long open = window("Open");
    ASSERT_NE(open, 0u) << captions();
    focus(open);
    type(project);
    keys("Return");
    ASSERT_NE(window("garden.hbp - Pagora"), 0u) << captions();
    ASSERT_TRUE(gone(open));
    focus(main);

    // Add Directory: the folder text has the focus; every change searches.
    keys("ctrl+Insert");
    const unsigned long addDir = window("Add Directory");
    ASSERT_NE(addDir, 0u) << captions();
    focus(addDir);
    type(site);
    keys("alt+a");
    ASSERT_TRUE(gone(addDir)) << captions();
    focus(main);

    // Options: the caption field has the focus.
    keys("F11");
    const unsigned long options = window("Options");
    ASSERT_NE(options, 0u) << captions();
    focus(options);
    type("Keyboard Garden");
    keys("alt+o");
    ASSERT_TRUE(gone(options)) << captions();
    focus(main);

    // Save (Ctrl+Alt+N).
    keys("ctrl+alt+n");
    const std::string expectedProject = "[Header]\r\nNumber=2\r\n[Files]\r\n0=" + site + "/index.html\r\n1=" + site +
        "/Roses.HTM\r\n[Sizes]\r\n0=11\r\n1=12\r\n";
    EXPECT_TRUE(waitFor([&] { return readFile(project) == expectedProject; }, 20)) << readFile(project);
    EXPECT_EQ(readFile(scratch.path("book/garden.ini")),
              "[Options]\r\nCaption=Keyboard Garden\r\nBookTitle=\r\nBookAuthor=\r\nCopyrightOwner=\r\n"
              "OwnerWebSite=\r\nMainPage=index.html\r\nFormWidth=480\r\nFormHeight=640\r\n");

    ASSERT_TRUE(e2e::requestClose(main));
    int status = 0;
    EXPECT_TRUE(waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 30)) << captions();
    pid = -1;
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    e2e::VirtualDisplay display;
    if (!display.ok()) {
        fprintf(stderr, "cannot start Xvfb\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
