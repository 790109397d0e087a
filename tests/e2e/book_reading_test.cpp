// A compiled book read as a person reads it, under a window manager (twm)
// on a private Xvfb display, by the keyboard and the mouse (xdotool): the
// page has the keyboard, the book reopens where it was left, a page prints
// to a PDF file named and titled after it, links to the web go to the
// desktop's browser (a stand-in xdg-open), and the page's menu saves the
// page and shows its source. What the screen shows is read back from it.
#include "tests/common/BookMaker.h"
#include "tests/common/Scratch.h"
#include "tests/e2e/book_x11.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;
using namespace testing_support;
using e2e::waitFor;

namespace {

// A page with a link over its top left corner (200 x 40), then blocks of
// colour 100 pixels high, each of another colour, 6000 pixels in all.
std::string stripedPage(const std::string& title, const std::string& link)
{
    std::string page = "<html><head><meta charset='utf-8'><title>" + title +
                       "</title></head><body style='margin:0'>"
                       "<a id='next' href='" +
                       link + "' style='display:block;width:200px;height:40px'>next</a>";
    for (int i = 0; i < 60; ++i)
        page += "<div style='height:100px;background:rgb(" + std::to_string(i * 4) + "," +
                std::to_string(i * 53 % 256) + "," + std::to_string(255 - i * 4) + ")'></div>";
    return page + "</body></html>";
}

class ReaderOnX : public testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(scratch.path("runtime"));
        fs::permissions(scratch.path("runtime"), fs::perms::owner_all);
        fs::create_directories(scratch.path("home"));
        stub = readFile(binaryDir() + "/bin/stub.bin");
        e2e::writeTwmSettings(scratch.path("home"));
        wm = std::make_unique<e2e::WindowManager>(scratch.path("home"));
        ASSERT_TRUE(wm->ok()) << "no window manager: " << wm->error();
        // A stand-in for the desktop's browser: xdg-open records what it is asked to open.
        const std::string opener = scratch.write("bin/xdg-open", "#!/bin/sh\necho \"$@\" >> \"$0.log\"\n");
        fs::permissions(opener, fs::perms::owner_all);
    }

    void TearDown() override
    {
        for (pid_t pid : running) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    std::string tmp() const { return scratch.path("tmp/"); }

    pid_t start(const std::string& book)
    {
        const std::string log = scratch.path("stderr-" + std::to_string(logs.size()) + ".txt");
        // No print server: the print dialog offers printing to a file alone.
        const pid_t pid = e2e::startProgram(book, log, scratch.path("runtime"), scratch.path("home"),
                                            {{"QT_LOGGING_RULES", "pagora.reader.info=true"},
                                             {"PATH", scratch.path("bin") + ":" + getenv("PATH")},
                                             {"CUPS_SERVER", scratch.path("no-print-server.sock")}});
        logs[pid] = log;
        running.push_back(pid);
        return pid;
    }

    std::string log(pid_t pid) { return readFile(logs[pid]); }
    std::string describe(pid_t pid)
    {
        std::string text;
        for (const auto& w : e2e::windowsOf(pid))
            text += "[" + w.caption + "] ";
        return text;
    }

    e2e::WindowInfo windowOf(pid_t pid, const std::string& caption) { return e2e::windowCaptioned(pid, caption); }

    // Sends xdotool commands to the window, focused first.
    void xdo(const e2e::WindowInfo& w, const std::string& commands)
    {
        std::string out;
        ASSERT_EQ(run("xdotool windowfocus --sync " + std::to_string(w.id) + " " + commands, &out), 0) << out;
    }
    void clickAt(const e2e::WindowInfo& w, int x, int y, int button = 1)
    {
        xdo(w, "mousemove --window " + std::to_string(w.id) + " " + std::to_string(x) + " " + std::to_string(y) +
                   " click " + std::to_string(button));
    }

    // The colour on the screen at x, y of the window's page (below the
    // reader's 41-pixel toolbar).
    unsigned pageColour(const e2e::WindowInfo& w, int x, int y)
    {
        const e2e::Picture p = e2e::grabScreen(w.x + x, w.y + 41 + y, 1, 1);
        return p.pixels.empty() ? 0xFFFFFFFFu : p.pixels[0];
    }

    // The colour there once the page has stopped moving (the engine scrolls
    // smoothly): the same on two looks a moment apart.
    unsigned settledColour(const e2e::WindowInfo& w, int x, int y)
    {
        unsigned last = pageColour(w, x, y);
        waitFor(
            [&] {
                usleep(300000);
                const unsigned now = pageColour(w, x, y);
                return std::exchange(last, now) == now;
            },
            20);
        return last;
    }

    // Sends xdotool commands as they are, to whichever window has the keyboard.
    void keys(const std::string& commands)
    {
        std::string out;
        ASSERT_EQ(run("xdotool " + commands, &out), 0) << out;
    }

    // Right-clicks the page at x, y (where it is pink), the button held a
    // moment as a hand holds it, and waits for the menu, which opens there.
    // (A press and release with no time between them, which no hand makes,
    // can have the menu open and close again at once.)
    void openMenu(const e2e::WindowInfo& w, int x, int y)
    {
        xdo(w, "mousemove --window " + std::to_string(w.id) + " " + std::to_string(x) + " " + std::to_string(y + 41) +
                   " mousedown 3 sleep 0.15 mouseup 3");
        ASSERT_TRUE(waitFor([&] { return pageColour(w, x + 20, y + 10) != 0xFFE0E0; }, 20)) << "no menu";
    }

    // Closes the window as the window manager asks, and waits for the end.
    void closeAndWait(pid_t pid, const e2e::WindowInfo& w)
    {
        ASSERT_TRUE(e2e::requestClose(w.id));
        int status = 0;
        ASSERT_TRUE(waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; })) << log(pid);
        running.erase(std::remove(running.begin(), running.end(), pid), running.end());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log(pid);
        EXPECT_EQ(namesIn(tmp()), std::vector<std::string>{});
    }

    // What the reader kept of its books, as its settings file has it.
    std::string kept() { return fs::exists(keptPath()) ? readFile(keptPath()) : std::string(); }
    std::string keptPath() { return scratch.path("config/Vantro/PagoraBooks.conf"); }

    Scratch scratch;
    std::string stub;
    std::unique_ptr<e2e::WindowManager> wm;
    std::vector<pid_t> running;
    std::map<pid_t, std::string> logs;
};

// Space scrolls the page right after the book opens; Ctrl+F takes the
// keyboard to the find bar, Escape gives it back to the page, and Space
// scrolls again (on a toolbar button it would press the button).
TEST_F(ReaderOnX, ThePageHasTheKeyboard)
{
    const std::string book = scratch.path("books/Garden.exe");
    writeBook(book, stub,
              {{"Garden.ini", settingsText({{"BookTitle", "Garden Guide"},
                                            {"MainPage", "long.html"},
                                            {"FormWidth", "700"},
                                            {"FormHeight", "500"}})},
               {"long.html", stripedPage("Long", "long.html")}});
    const pid_t pid = start(book);
    const e2e::WindowInfo w = windowOf(pid, "Long - Garden Guide - Pagora");
    ASSERT_NE(w.id, 0u) << log(pid);
    const int y = 100; // on the first block, below the link
    unsigned before = 0;
    ASSERT_TRUE(waitFor([&] { return (before = pageColour(w, 300, y)) == 0x0000FF; }, 20)) << std::hex << before;

    xdo(w, "key space");
    EXPECT_TRUE(waitFor([&] { return pageColour(w, 300, y) != before; }, 20)) << "Space did not scroll the page";
    before = settledColour(w, 300, y);

    xdo(w, "key ctrl+f type marigold");
    EXPECT_TRUE(waitFor([&] { return log(pid).find("find: marigold -> 0 of 0") != std::string::npos; }, 20))
        << log(pid);
    xdo(w, "key Escape");
    xdo(w, "key space");
    EXPECT_TRUE(waitFor([&] { return pageColour(w, 300, y) != before; }, 20)) << "Space after Escape did not scroll";
    closeAndWait(pid, w);
}

// Closed on its third page at 150 %, scrolled to a black square, the book
// reopens there: the square 150 pixels wide at the top of the page. Alt+Home
// opens the start page, where the next run opens; a new build of the book
// whose third page is gone (same caption, title and archive size) opens at
// the start page. Ended by SIGTERM, the reader keeps its place as well.
TEST_F(ReaderOnX, ReopensWhereTheReaderLeftOff)
{
    const auto page = [](const std::string& title, const std::string& link) {
        return "<html><head><title>" + title +
               "</title></head><body style='margin:0;background:white'>"
               "<a href='" +
               link +
               "' style='display:block;width:200px;height:40px'>next</a>"
               "<div style='height:3000px'><div id='square' style='position:absolute;top:600px;width:100px;"
               "height:100px;background:black'></div></div></body></html>";
    };
    const auto makeBook = [&](const std::string& path, const std::string& third) {
        writeBook(path, stub,
                  {{"Garden.ini", settingsText({{"BookTitle", "Garden Guide"},
                                                {"MainPage", "index.html"},
                                                {"FormWidth", "700"},
                                                {"FormHeight", "500"}})},
                   {"index.html", page("Index", "two.html")},
                   {"two.html", page("Two", "three.html")},
                   {third, page("Three", "#square")}});
    };
    const std::string book = scratch.path("books/Garden.exe");
    makeBook(book, "three.html");

    pid_t pid = start(book);
    e2e::WindowInfo w = windowOf(pid, "Index - Garden Guide - Pagora");
    ASSERT_NE(w.id, 0u) << log(pid);
    clickAt(w, 20, 41 + 20);
    ASSERT_NE(windowOf(pid, "Two - Garden Guide - Pagora").id, 0u) << log(pid);
    clickAt(w, 20, 41 + 20);
    ASSERT_NE(windowOf(pid, "Three - Garden Guide - Pagora").id, 0u) << log(pid);
    xdo(w, "key ctrl+plus key ctrl+plus key ctrl+plus");
    ASSERT_TRUE(waitFor([&] { return log(pid).find("zoom: 1.5") != std::string::npos; }, 20)) << log(pid);
    clickAt(w, 20, 41 + 20); // to the square
    ASSERT_TRUE(waitFor([&] { return pageColour(w, 120, 10) == 0; }, 20)) << std::hex << pageColour(w, 120, 10);
    closeAndWait(pid, w);
    EXPECT_NE(kept().find("page=@ByteArray(three.html)"), std::string::npos) << kept();
    EXPECT_NE(kept().find("zoom=1.5"), std::string::npos) << kept();
    EXPECT_NE(kept().find("scrollY=600"), std::string::npos) << kept();

    pid = start(book);
    w = windowOf(pid, "Three - Garden Guide - Pagora");
    ASSERT_NE(w.id, 0u) << log(pid);
    // 150 pixels wide at the top: zoomed, and scrolled to the square.
    EXPECT_TRUE(waitFor([&] { return pageColour(w, 120, 10) == 0 && pageColour(w, 170, 10) == 0xFFFFFF; }, 20))
        << std::hex << pageColour(w, 120, 10) << " " << pageColour(w, 170, 10);
    xdo(w, "key alt+Home");
    ASSERT_NE(windowOf(pid, "Index - Garden Guide - Pagora").id, 0u) << log(pid);
    closeAndWait(pid, w);

    pid = start(book);
    w = windowOf(pid, "Index - Garden Guide - Pagora");
    ASSERT_NE(w.id, 0u) << log(pid);
    clickAt(w, 20, 41 + 20);
    ASSERT_NE(windowOf(pid, "Two - Garden Guide - Pagora").id, 0u) << log(pid);
    clickAt(w, 20, 41 + 20);
    ASSERT_NE(windowOf(pid, "Three - Garden Guide - Pagora").id, 0u) << log(pid);
    closeAndWait(pid, w);

    // The third page renamed in a new build: the same size, no such page.
    const std::string before = readFile(book);
    makeBook(book, "thrie.html");
    ASSERT_EQ(readFile(book).size(), before.size());
    pid = start(book);
    w = windowOf(pid, "Index - Garden Guide - Pagora");
    ASSERT_NE(w.id, 0u) << log(pid);

    // Ended by a signal, the reader keeps its place too.
    clickAt(w, 20, 41 + 20);
    ASSERT_NE(windowOf(pid, "Two - Garden Guide - Pagora").id, 0u) << log(pid);
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_TRUE(waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; })) << log(pid);
    running.erase(std::remove(running.begin(), running.end(), pid), running.end());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log(pid);
    EXPECT_NE(kept().find("page=@ByteArray(two.html)"), std::string::npos) << kept();
    EXPECT_EQ(namesIn(tmp()), std::vector<std::string>{});
}

// Ctrl+P on a page titled "I/O: ...": the dialog's file is named after the
// whole title, with the characters no file name holds replaced, and the PDF
// written carries the title.
TEST_F(ReaderOnX, APdfIsNamedAndTitledAfterThePage)
{
    if (run("command -v pdfinfo >/dev/null") != 0)
        GTEST_FAIL() << "pdfinfo (poppler-utils) is needed; see scripts/install-deps.sh";
    const std::string title = "I/O: Files and streams. Reading \"all\" v3.11";
    const std::string book = scratch.path("books/Garden.exe");
    writeBook(book, stub,
              {{"Garden.ini", settingsText({{"BookTitle", "Garden Guide"}, {"MainPage", "io.html"}})},
               {"io.html", "<html><head><title>" + title + "</title></head><body><p>Streams.</p></body></html>"}});
    const pid_t pid = start(book);
    const e2e::WindowInfo w = windowOf(pid, title + " - Garden Guide - Pagora");
    ASSERT_NE(w.id, 0u) << log(pid);
    xdo(w, "key ctrl+p");
    const e2e::WindowInfo dialog = windowOf(pid, "Print");
    ASSERT_NE(dialog.id, 0u) << log(pid);
    xdo(dialog, "key Return"); // as offered: Print to File (PDF), in the home folder
    const std::string pdf = scratch.path("home/I_O_ Files and streams. Reading _all_ v3.11.pdf");
    std::string info;
    EXPECT_TRUE(waitFor(
        [&] { return run("pdfinfo " + shellQuote(pdf), &info) == 0 && info.find("Title:") != std::string::npos; }, 30))
        << info << log(pid);
    EXPECT_NE(info.find("Title:           " + title + "\n"), std::string::npos) << info;
    closeAndWait(pid, w);
}

// A plain link to the web opens in the desktop's browser and the reader
// stays on its page. The page's menu: View page source opens the source in
// a window of its own; Save page saves the page's file where the reader
// types.
TEST_F(ReaderOnX, WebLinksTheSourceAndSavingThePage)
{
    const std::string roses = "<html><head><title>Roses</title></head><body style='margin:0;background:#FFE0E0'>"
                              "<a href='http://example.com/roses?a=1' style='display:block;width:300px;height:40px'>"
                              "The web</a><p>Climbing roses.</p></body></html>";
    const std::string book = scratch.path("books/Garden.exe");
    writeBook(book, stub,
              {{"Garden.ini", settingsText({{"BookTitle", "Garden Guide"},
                                            {"MainPage", "roses.html"},
                                            {"FormWidth", "700"},
                                            {"FormHeight", "500"}})},
               {"roses.html", roses}});
    const pid_t pid = start(book);
    const e2e::WindowInfo w = windowOf(pid, "Roses - Garden Guide - Pagora");
    ASSERT_NE(w.id, 0u) << log(pid);

    clickAt(w, 20, 41 + 20);
    const std::string opened = scratch.path("bin/xdg-open.log");
    EXPECT_TRUE(waitFor([&] { return fs::exists(opened); }, 20)) << log(pid);
    if (fs::exists(opened)) {
        EXPECT_EQ(readFile(opened), "http://example.com/roses?a=1\n");
    }
    EXPECT_EQ(e2e::windowsOf(pid).size(), 1u);
    EXPECT_EQ(e2e::windowsOf(pid).front().caption, "Roses - Garden Guide - Pagora");

    // The menu on the page ends with Save page and View page source (Back
    // and Forward, which have nowhere to go, are passed over).
    openMenu(w, 300, 200);
    keys("key Up key Return");
    const e2e::WindowInfo source = windowOf(pid, "Source - roses.html");
    EXPECT_NE(source.id, 0u) << describe(pid) << log(pid);
    if (source.id) {
        ASSERT_TRUE(e2e::requestClose(source.id));
        ASSERT_TRUE(e2e::windowGone(pid, source.id));
    }

    openMenu(w, 300, 200);
    keys("key Up key Up key Return");
    const e2e::WindowInfo save = windowOf(pid, "Save page");
    ASSERT_NE(save.id, 0u) << describe(pid) << log(pid);
    const std::string saved = scratch.path("saved/roses copy.html");
    fs::create_directories(scratch.path("saved"));
    xdo(save, "key ctrl+a type " + shellQuote(saved));
    xdo(save, "key Return");
    EXPECT_TRUE(waitFor([&] { return fs::exists(saved); }, 20)) << log(pid);
    if (fs::exists(saved)) {
        EXPECT_EQ(readFile(saved), roses);
    }
    closeAndWait(pid, w);
}

} // namespace

int main(int argc, char** argv)
{
    return e2e::runTestsOnVirtualDisplay(argc, argv);
}
