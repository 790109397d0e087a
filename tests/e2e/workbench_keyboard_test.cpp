// The real Pagora on a virtual X display, driven by the keyboard alone (key
// presses through the XTEST extension, as a user types them): open a
// project, add a folder's pages with Ctrl+Insert and Alt+A, set the book's
// caption with F11 and Alt+O, save, and read both files back from disk.
#include "tests/common/Scratch.h"
#include "tests/e2e/workbench_x11.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

using e2e::waitFor;

// Without a window manager: the windows stand bare on the display.
class Workbench : public e2e::WorkbenchOnX {
protected:
    Workbench() : WorkbenchOnX(e2e::Frames::none) {}
};

TEST_F(Workbench, KeyboardOnlyFillsAProjectAndItsOptions)
{
    const std::string project = scratch.write("book/garden.hbp", "[Header]\r\nNumber=0\r\n");
    const std::string site =
        writeSite({{"index.html", "<p>home</p>"}, {"Roses.HTM", "<p>roses</p>"}, {"notes.txt", "not a page"}});
    start();

    mainWindow = windowId("Untitled - Pagora");
    ASSERT_NE(mainWindow, 0u) << captions();
    focus(mainWindow);

    // Open (Shift+Ctrl+N): the file dialog takes a typed path.
    keys("ctrl+shift+n");
    const unsigned long open = windowId("Open");
    ASSERT_NE(open, 0u) << captions();
    focus(open);
    type(project);
    keys("Return");
    ASSERT_NE(windowId("garden.hbp - Pagora"), 0u) << captions();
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
    EXPECT_TRUE(endsWithin(30)) << captions();
}

} // namespace

int main(int argc, char** argv)
{
    return e2e::runTestsOnVirtualDisplay(argc, argv);
}
