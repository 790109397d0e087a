// The real Pagora under twm on a private Xvfb display (xcb), driven by the
// keyboard alone: Add Directory with both of its choices ticked by their
// access keys takes a small site whole (sub-folders, every file type, not
// the hidden folder), and the saved project holds exactly those files.
#include "tests/common/Scratch.h"
#include "tests/e2e/workbench_x11.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

using e2e::waitFor;

class AddDirectoryOnX : public e2e::WorkbenchOnX {
protected:
    // The access keys go a tenth of a second apart, so that the dialog has
    // ticked one choice before the next key comes.
    AddDirectoryOnX() { keyDelay = 100; }
};

TEST_F(AddDirectoryOnX, BothChoicesByTheirAccessKeysTakeTheWholeSite)
{
    const std::string project = scratch.write("book/site.hbp", "[Header]\r\nNumber=0\r\n");
    const std::string site = writeSite({{"index.html", "<p>home</p>"},
                                        {"app.js", "go();"},
                                        {"README", "read"},
                                        {"css/style.css", "p{}"},
                                        {".git/config", "[core]"}});
    start(project);

    mainWindow = windowId("site.hbp - Pagora");
    ASSERT_NE(mainWindow, 0u) << captions();
    focus(mainWindow);
    ASSERT_NO_FATAL_FAILURE(dialog("ctrl+Insert", "Add Directory", site, "alt+u alt+t alt+a"));

    keys("ctrl+alt+n"); // Save
    const std::string expected = "[Header]\r\nNumber=4\r\n[Files]\r\n"
                                 "0=" +
                                 site +
                                 "/app.js\r\n"
                                 "1=" +
                                 site +
                                 "/css/style.css\r\n"
                                 "2=" +
                                 site +
                                 "/index.html\r\n"
                                 "3=" +
                                 site +
                                 "/README\r\n"
                                 "[Sizes]\r\n0=5\r\n1=3\r\n2=11\r\n3=4\r\n";
    EXPECT_TRUE(waitFor([&] { return readFile(project) == expected; }, 20)) << readFile(project);

    ASSERT_TRUE(e2e::requestClose(mainWindow));
    EXPECT_TRUE(endsWithin(30)) << captions();
}

} // namespace

int main(int argc, char** argv)
{
    return e2e::runTestsOnVirtualDisplay(argc, argv);
}
