// The reader's window in-process on a real X display (a private Xvfb): the
// caption the window system is given, read back from the window's
// _NET_WM_NAME as a window manager reads it.
#include "reader/uMain.h"
#include "tests/common/BookMaker.h"
#include "tests/common/Scratch.h"
#include "tests/common/ScriptedPrompts.h"
#include "tests/e2e/book_x11.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace testing_support;

namespace {

// The caption of this process's one window, or "?" while there is none.
std::string shownCaption()
{
    const auto windows = e2e::windowsOf(getpid());
    return windows.size() == 1 ? windows[0].caption : "?";
}

// Captions are the book's text as it stands: "[*]" (Qt's place of the
// "modified" mark) stays, and an empty caption is empty, not the program's name.
TEST(ReaderCaption, IsShownAsItStands)
{
    Scratch scratch;
    ScriptedPrompts scripted; // a message answers at once, no box waits
    const std::string path = scratch.path("books/Garden.exe");
    writeBook(path, std::string(),
              {{"Garden.ini", settingsText({{"BookTitle", "Garden [*] Guide"}, {"MainPage", "roses.html"}})},
               {"roses.html", titledPage("Roses")}});
    {
        TfrmMain w(nullptr, path);
        w.show();
        // The page title, with the book's title, as it stands.
        const std::string titled = "Roses - Garden [*] Guide - Pagora";
        EXPECT_TRUE(QTest::qWaitFor([&] { return shownCaption() == titled; }, 20000)) << shownCaption();

        for (const char* caption : {"Notes [*] x", "", "[*][*]", "[*", "Notes"}) {
            w.setCaption(caption);
            EXPECT_TRUE(QTest::qWaitFor([&] { return shownCaption() == caption; }, 5000))
                << "[" << caption << "] shows as [" << shownCaption() << "]";
        }
        w.close();
    }
}

} // namespace

int main(int argc, char** argv)
{
    return e2e::runTestsOnVirtualDisplay(argc, argv, e2e::Frames::none, [](int& qtArgc, char** qtArgv) {
        // The test environment says offscreen; this test needs the X11 window.
        qputenv("QT_QPA_PLATFORM", "xcb");
        QApplication app(qtArgc, qtArgv);
        return RUN_ALL_TESTS();
    });
}
