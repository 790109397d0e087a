// The real Pagora on a virtual X display, driven by the keyboard alone (key
// presses through the XTEST extension, as a user types them): open a
// project, add a folder's pages with Ctrl+Insert and Alt+A, set the book's
// caption with F11 and Alt+O, save, and read both files back from disk.
#include "tests/common/Scratch.h"
#include "tests/e2e/book_x11.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

using e2e::waitFor;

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
        pid = e2e::startProgram(program, logPath, scratch.path("runtime"), scratch.path("home"));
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
    bool gone(unsigned long id) { return e2e::windowGone(pid, id); }
    std::string captions()
    {
        std::string text;
        for (const auto& w : e2e::windowsOf(pid))
            text += "[" + w.caption + "] ";
        return text + "\n" + readFile(logPath);
    }

    // Opens a dialog with openKeys, types text into its focused field and
    // closes it with closeKeys; then gives the main window the focus again.
    void dialog(const std::string& openKeys, const std::string& caption, const std::string& text,
                const std::string& closeKeys)
    {
        keys(openKeys);
        const unsigned long id = window(caption);
        ASSERT_NE(id, 0u) << captions();
        focus(id);
        type(text);
        keys(closeKeys);
        ASSERT_TRUE(gone(id)) << caption << ": " << captions();
        focus(mainWindow);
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
    unsigned long mainWindow = 0;
};

TEST_F(Workbench, KeyboardOnlyFillsAProjectAndItsOptions)
{
    const std::string project = scratch.write("book/garden.hbp", "[Header]\r\nNumber=0\r\n");
    const std::string site = scratch.path("site");
    scratch.write("site/index.html", "<p>home</p>");
    scratch.write("site/Roses.HTM", "<p>roses</p>");
    scratch.write("site/notes.txt", "not a page");
    start();

    mainWindow = window("Untitled - Pagora");
    ASSERT_NE(mainWindow, 0u) << captions();
    focus(mainWindow);

    // Open (Shift+Ctrl+N): the file dialog takes a typed path.
    keys("ctrl+shift+n");
    const unsigned long open = window("Open");
    ASSERT_NE(open, 0u) << captions();
    focus(open);
    type(project);
    keys("Return");
    ASSERT_NE(window("garden.hbp - Pagora"), 0u) << captions();
    ASSERT_TRUE(gone(open));
    focus(mainWindow);

    // Add Directory: the folder text has the focus; every change searches.
    ASSERT_NO_FATAL_FAILURE(dialog("ctrl+Insert", "Add Directory", site, "alt+a"));
    // Options: the caption field has the focus.
    ASSERT_NO_FATAL_FAILURE(dialog("F11", "Options", "Keyboard Garden", "alt+o"));

    // Save (Ctrl+Alt+N).
    keys("ctrl+alt+n");
    const std::string expectedProject = "[Header]\r\nNumber=2\r\n[Files]\r\n0=" + site + "/index.html\r\n1=" + site +
        "/Roses.HTM\r\n[Sizes]\r\n0=11\r\n1=12\r\n";
    EXPECT_TRUE(waitFor([&] { return readFile(project) == expectedProject; }, 20)) << readFile(project);
    EXPECT_EQ(readFile(scratch.path("book/garden.ini")),
              "[Options]\r\nCaption=Keyboard Garden\r\nBookTitle=\r\nBookAuthor=\r\nCopyrightOwner=\r\n"
              "OwnerWebSite=\r\nMainPage=index.html\r\nFormWidth=480\r\nFormHeight=640\r\n");

    ASSERT_TRUE(e2e::requestClose(mainWindow));
    int status = 0;
    EXPECT_TRUE(waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 30)) << captions();
    pid = -1;
}

} // namespace

int main(int argc, char** argv)
{
    return e2e::runTestsOnVirtualDisplay(argc, argv);
}
