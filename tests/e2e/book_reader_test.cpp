// A compiled book run as its own process on a virtual X display: it unpacks
// itself under $TMPDIR, places and captions its window from its settings, and
// leaves nothing behind when its window is closed or it is ended by a signal.
// Windows are closed with WM_DELETE_WINDOW, as a window manager asks; there is
// no window manager (but in the one test that starts twm for the frame), so a
// window's outer size is its own size.
#include "bookformat/bookformat.h"
#include "platform/files/files.h"
#include "tests/common/BookMaker.h"
#include "tests/common/Scratch.h"
#include "tests/e2e/book_x11.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

const char* const kGuideCaption = "Roses - Garden Guide - Pagora";

using e2e::waitFor;

using e2e::listing;

class Book : public testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(scratch.path("runtime"));
        fs::permissions(scratch.path("runtime"), fs::perms::owner_all);
        stub = readFile(binaryDir() + "/bin/stub.bin");
    }

    void TearDown() override
    {
        for (pid_t pid : running) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    std::string tmp() const { return scratch.path("tmp/"); }

    std::string gardenBook(const std::string& name = "Garden.exe")
    {
        const std::string path = scratch.path("books/" + name);
        writeBook(path, stub,
                  {{"Garden.ini", settingsText({{"Caption", "Garden caption"},
                                                {"BookTitle", "Garden Guide"},
                                                {"MainPage", "roses #1.html"},
                                                {"FormWidth", "700"},
                                                {"FormHeight", "400"}})},
                   {"roses #1.html", titledPage("Roses")},
                   {"Index.html", titledPage("Start")},
                   {"tulips.html", titledPage("Tulips")}});
        return path;
    }

    // Starts the book with its standard error in a file of the scratch folder.
    pid_t start(const std::string& book)
    {
        const std::string log = scratch.path("stderr-" + std::to_string(running.size()) + ".txt");
        // Qt's runtime folder away from $TMPDIR, which must hold only the book's files.
        const pid_t pid = e2e::startProgram(book, log, scratch.path("runtime"), "", env);
        logs[pid] = log;
        running.push_back(pid);
        return pid;
    }

    // The process's window whose caption satisfies cond.
    e2e::WindowInfo windowOf(pid_t pid, const std::function<bool(const std::string&)>& cond)
    {
        e2e::WindowInfo found;
        waitFor([&] {
            for (const auto& w : e2e::windowsOf(pid))
                if (cond(w.caption)) {
                    found = w;
                    return true;
                }
            return false;
        });
        return found;
    }
    e2e::WindowInfo windowOf(pid_t pid, const std::string& caption)
    {
        return windowOf(pid, [&](const std::string& c) { return c == caption; });
    }

    // Waits for the process to end; returns its exit code, or -1.
    int waitExit(pid_t pid)
    {
        int status = 0;
        bool ended = waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; });
        if (!ended)
            return -1;
        running.erase(std::remove(running.begin(), running.end(), pid), running.end());
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::string log(pid_t pid) { return readFile(logs[pid]); }

    Scratch scratch;
    std::string stub;
    std::vector<std::pair<std::string, std::string>> env; // more environment for the books started
    std::vector<pid_t> running;
    std::map<pid_t, std::string> logs;
};

std::string describe(const std::vector<e2e::WindowInfo>& windows)
{
    std::string text;
    for (const auto& w : windows)
        text += "[" + w.caption + "] ";
    return text;
}

// How the reader is ended: by its window's close request or by a signal.
class Ending : public Book, public testing::WithParamInterface<int> {};

TEST_P(Ending, LeavesNothingBehind)
{
    const pid_t pid = start(gardenBook());
    const e2e::WindowInfo w = windowOf(pid, kGuideCaption);
    ASSERT_NE(w.id, 0u) << describe(e2e::windowsOf(pid)) << log(pid);
    EXPECT_EQ(w.x, 0);
    EXPECT_EQ(w.y, 0);
    EXPECT_EQ(w.width, 700);
    EXPECT_EQ(w.height, 400);

    EXPECT_EQ(listing(tmp()),
              (std::set<std::string>{"Garden.exe", "Garden.cab", "Garden", "Garden/Garden.ini", "Garden/roses #1.html",
                                     "Garden/Index.html", "Garden/tulips.html"}));
    EXPECT_EQ(readFile(tmp() + "Garden.exe"), readFile(scratch.path("books/Garden.exe")));

    if (GetParam() == 0)
        ASSERT_TRUE(e2e::requestClose(w.id));
    else
        kill(pid, GetParam());
    EXPECT_EQ(waitExit(pid), 0) << log(pid);
    EXPECT_EQ(listing(tmp()), std::set<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(By, Ending, testing::Values(0, SIGTERM, SIGHUP), [](const auto& info) {
    return std::string(info.param == 0 ? "CloseRequest" : info.param == SIGTERM ? "SIGTERM" : "SIGHUP");
});

TEST_F(Book, SecondCopyReportsAndLeavesTheFirstAlone)
{
    const std::string book = gardenBook();
    const pid_t first = start(book);
    const e2e::WindowInfo w = windowOf(first, kGuideCaption);
    ASSERT_NE(w.id, 0u) << log(first);
    const std::set<std::string> files = listing(tmp());
    const std::string cab = readFile(tmp() + "Garden.cab");
    const auto cabTime = fs::last_write_time(tmp() + "Garden.cab");

    const pid_t second = start(book);
    const e2e::WindowInfo box = windowOf(second, "Garden");
    ASSERT_NE(box.id, 0u) << describe(e2e::windowsOf(second)) << log(second);
    EXPECT_EQ(e2e::windowsOf(second).size(), 1u) << "the reader's window shows too";
    ASSERT_TRUE(e2e::requestClose(box.id));
    EXPECT_EQ(waitExit(second), 0);
    EXPECT_NE(log(second).find("Garden: There has been an error extracting the file"), std::string::npos)
        << log(second);

    EXPECT_EQ(listing(tmp()), files);
    EXPECT_EQ(readFile(tmp() + "Garden.cab"), cab);
    EXPECT_EQ(fs::last_write_time(tmp() + "Garden.cab"), cabTime);
    EXPECT_EQ(kill(first, 0), 0);
    ASSERT_TRUE(e2e::requestClose(w.id));
    EXPECT_EQ(waitExit(first), 0);
    EXPECT_EQ(listing(tmp()), std::set<std::string>{});
}

TEST_F(Book, SignalWhileAStartUpMessageIsOpenEndsTheReader)
{
    const std::string book = gardenBook();
    const pid_t first = start(book);
    const e2e::WindowInfo w = windowOf(first, kGuideCaption);
    ASSERT_NE(w.id, 0u) << log(first);
    const std::set<std::string> files = listing(tmp());

    const pid_t second = start(book);
    ASSERT_NE(windowOf(second, "Garden").id, 0u) << log(second);
    kill(second, SIGTERM);
    EXPECT_EQ(waitExit(second), 0);
    EXPECT_EQ(listing(tmp()), files);

    ASSERT_TRUE(e2e::requestClose(w.id));
    EXPECT_EQ(waitExit(first), 0);
    EXPECT_EQ(listing(tmp()), std::set<std::string>{});
}

TEST_F(Book, DisplayGoingAwayEndsTheReaderCleanly)
{
    const std::string shared = getenv("DISPLAY");
    pid_t pid = 0;
    {
        e2e::VirtualDisplay own; // the session that ends under the book
        ASSERT_TRUE(own.ok());
        pid = start(gardenBook());
        ASSERT_NE(windowOf(pid, kGuideCaption).id, 0u) << log(pid);
    }
    setenv("DISPLAY", shared.c_str(), 1);
    EXPECT_NE(waitExit(pid), -1) << log(pid);
    EXPECT_EQ(listing(tmp()), std::set<std::string>{});
}

// The book starts unpacking before the toolkit runs; with no display to
// show the window on, the toolkit ends the program, and what was unpacked
// goes with it.
TEST_F(Book, WithoutADisplayLeavesNothingBehind)
{
    env = {{"DISPLAY", ":" + std::to_string(9000 + getpid() % 900)}};
    const pid_t pid = start(gardenBook());
    const int code = waitExit(pid);
    EXPECT_NE(code, -1) << log(pid);
    EXPECT_NE(code, 0) << log(pid);
    EXPECT_NE(log(pid).find("could not connect to display"), std::string::npos) << log(pid);
    EXPECT_EQ(listing(tmp()), std::set<std::string>{});
}

TEST_F(Book, LeftoverOfAKilledReaderIsClearedAndTheBookOpens)
{
    const std::string book = gardenBook();
    const pid_t killed = start(book);
    ASSERT_NE(windowOf(killed, kGuideCaption).id, 0u) << log(killed);
    kill(killed, SIGKILL);
    waitExit(killed);
    ASSERT_TRUE(fs::exists(tmp() + "Garden/roses #1.html"));

    const pid_t pid = start(book);
    const e2e::WindowInfo w = windowOf(pid, kGuideCaption);
    ASSERT_NE(w.id, 0u) << describe(e2e::windowsOf(pid)) << log(pid);
    ASSERT_TRUE(e2e::requestClose(w.id));
    EXPECT_EQ(waitExit(pid), 0);
    EXPECT_EQ(listing(tmp()), std::set<std::string>{});
}

// The user's own bk.cab (a cabinet listing notes.txt) and bk/notes.txt in
// the temporary folder are not a leftover of the book bk.exe: both survive
// byte for byte, and the book ends with its message.
TEST_F(Book, UsersOwnCabinetAndFolderSurviveTheBook)
{
    const std::string book = gardenBook("bk.exe");
    writeCabinet(tmp() + "bk.cab", {{"notes.txt", "listed"}, {"Garden.ini", "listed"}});
    const std::string cab = readFile(tmp() + "bk.cab");
    writeBytes(tmp() + "bk/notes.txt", "the user's notes\n");
    const std::set<std::string> before = listing(tmp());

    const pid_t pid = start(book);
    const e2e::WindowInfo box = windowOf(pid, "bk");
    ASSERT_NE(box.id, 0u) << describe(e2e::windowsOf(pid)) << log(pid);
    ASSERT_TRUE(e2e::requestClose(box.id));
    EXPECT_EQ(waitExit(pid), 0);
    EXPECT_NE(log(pid).find("bk: There has been an error extracting the file"), std::string::npos) << log(pid);
    EXPECT_EQ(listing(tmp()), before);
    EXPECT_EQ(readFile(tmp() + "bk.cab"), cab);
    EXPECT_EQ(readFile(tmp() + "bk/notes.txt"), "the user's notes\n");
}

// Books that must still open at their start page: a window size far larger
// than the screen (the web engine crashed on it a moment after showing), a
// book, start page and temporary folder whose names are not UTF-8, and a
// relative $TMPDIR. Each shows the start page in a window within the screen
// (1280 x 1024), and leaves nothing behind when closed.
struct StartCase {
    const char* label;
    const char* bookName;
    const char* mainPage;
    const char* width;
    const char* height;
    const char* tempFolder; // under the scratch folder; "" for the usual one
    bool relativeTemp;
};

class Starts : public Book, public testing::WithParamInterface<StartCase> {};

TEST_P(Starts, ShowTheStartPageWithinTheScreen)
{
    const StartCase& c = GetParam();
    const std::string path = scratch.path(std::string("books/") + c.bookName);
    writeBook(path, stub,
              {{files::replaceExtension(c.bookName, ".ini"), settingsText({{"BookTitle", "Garden Guide"},
                                                                           {"MainPage", c.mainPage},
                                                                           {"FormWidth", c.width},
                                                                           {"FormHeight", c.height}})},
               {c.mainPage, titledPage("Roses")}});
    std::string temp = tmp();
    if (*c.tempFolder) {
        temp = scratch.path(c.tempFolder);
        fs::create_directories(temp);
        // A relative one names a folder in the book's current folder, the
        // scratch folder here.
        env = {{"TMPDIR", c.relativeTemp ? std::string(c.tempFolder) : temp}};
    }

    const fs::path before = fs::current_path();
    fs::current_path(scratch.dir());
    const pid_t pid = start(path);
    fs::current_path(before);
    const e2e::WindowInfo w = windowOf(pid, kGuideCaption);
    ASSERT_NE(w.id, 0u) << describe(e2e::windowsOf(pid)) << log(pid);
    EXPECT_LE(w.outerWidth, 1280);
    EXPECT_LE(w.outerHeight, 1024);
    EXPECT_TRUE(fs::exists(temp + "/" + files::baseName(c.bookName) + "/" + c.mainPage));
    ASSERT_TRUE(e2e::requestClose(w.id));
    EXPECT_EQ(waitExit(pid), 0) << log(pid);
    EXPECT_EQ(listing(temp), std::set<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Books, Starts,
    testing::Values(StartCase{"HugeWidth", "Garden.exe", "roses.html", "2000000", "400", "", false},
                    StartCase{"HugeBoth", "Garden.exe", "roses.html", "0x7FFFFFFF", "10000000", "", false},
                    StartCase{"NotUtf8", "Gard\xe9n.exe", "r\xf6ses.html", "700", "400", "t\xe9mp/", false},
                    StartCase{"RelativeTemp", "Garden.exe", "roses.html", "700", "400", "rel", true}),
    [](const auto& info) { return std::string(info.param.label); });

// Under a window manager the settings' size is the window's outer size, its
// frame included, with the frame at the screen's top-left corner.
TEST_F(Book, UnderAWindowManagerTheFrameHasTheSettingsSize)
{
    const std::string path = gardenBook();
    fs::create_directories(scratch.path("home"));
    e2e::WindowManager wm(scratch.path("home"));
    ASSERT_TRUE(wm.ok()) << "no window manager: " << wm.error();
    const pid_t pid = start(path);
    e2e::WindowInfo w = windowOf(pid, kGuideCaption);
    ASSERT_NE(w.id, 0u) << describe(e2e::windowsOf(pid)) << log(pid);
    // The frame arrives after the window is shown; the reader then fits it.
    waitFor(
        [&] {
            for (const auto& now : e2e::windowsOf(pid))
                if (now.id == w.id)
                    w = now;
            return w.height < 400 && w.outerWidth == 700 && w.outerHeight == 400;
        },
        20);
    EXPECT_LT(w.height, 400) << "no frame: is the window manager running?";
    EXPECT_EQ(w.outerX, 0);
    EXPECT_EQ(w.outerY, 0);
    EXPECT_EQ(w.outerWidth, 700);
    EXPECT_EQ(w.outerHeight, 400);
    ASSERT_TRUE(e2e::requestClose(w.id));
    EXPECT_EQ(waitExit(pid), 0) << log(pid);
    EXPECT_EQ(listing(tmp()), std::set<std::string>{});
}

// Books whose settings cannot be had: every default, the window still opens.
struct DefaultsCase {
    const char* label;
    const char* name;
    std::size_t cut;        // 0: keep the whole book, else its new length
    bool damageArchive;     // spoil the compressed data after the file table
    const char* startTitle; // the start page's title, or "" when there is none
};

class Defaults : public Book, public testing::WithParamInterface<DefaultsCase> {};

TEST_P(Defaults, OpenAt640By480WithTheDefaultTitle)
{
    const DefaultsCase& c = GetParam();
    const std::string path = gardenBook(c.name);
    std::string bytes = readFile(path);
    if (c.cut)
        bytes.resize(c.cut);
    if (c.damageArchive)
        for (std::size_t i = bytes.size() - 120; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(~bytes[i]);
    writeBytes(path, bytes);

    const pid_t pid = start(path);
    const std::string title = "Untitled Pagora Document";
    const std::string suffix = " - " + title + " - Pagora";
    const e2e::WindowInfo w = windowOf(pid, [&](const std::string& caption) {
        if (*c.startTitle)
            return caption == c.startTitle + suffix;
        return caption.size() > suffix.size() &&
               caption.compare(caption.size() - suffix.size(), suffix.size(), suffix) == 0;
    });
    ASSERT_NE(w.id, 0u) << describe(e2e::windowsOf(pid)) << log(pid);
    EXPECT_EQ(w.x, 0);
    EXPECT_EQ(w.y, 0);
    EXPECT_EQ(w.width, 640);
    EXPECT_EQ(w.height, 480);
    ASSERT_TRUE(e2e::requestClose(w.id));
    EXPECT_EQ(waitExit(pid), 0) << log(pid);
    EXPECT_EQ(listing(tmp()), std::set<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Books, Defaults,
                         testing::Values(DefaultsCase{"Renamed", "Other.exe", 0, false, "Start"},
                                         // the whole reader, but not one byte of the archive
                                         DefaultsCase{"Short", "Garden.exe", book::ArchiveOffset - 1, false, ""},
                                         DefaultsCase{"DamagedArchive", "Garden.exe", 0, true, ""}),
                         [](const auto& info) { return std::string(info.param.label); });


// The reader's own tools, driven through its keys and the page's links as a
// user would (xdotool sends the keys and clicks to the focused window). What
// the find bar counts and the zoom it sets are read from the reader's
// "pagora.reader" log messages.
class Tools : public Book {
protected:
    void SetUp() override
    {
        Book::SetUp();
        // A stand-in for the desktop's browser: xdg-open records what it is asked to open.
        const std::string opener = scratch.write("bin/xdg-open", "#!/bin/sh\necho \"$@\" >> \"$0.log\"\n");
        fs::permissions(opener, fs::perms::owner_all);
        env = {{"QT_LOGGING_RULES", "pagora.reader.info=true"}, {"PATH", scratch.path("bin") + ":" + getenv("PATH")}};
    }

    std::string toolsBook()
    {
        // Two links that ask for a new window, in blocks at fixed places of the page.
        const std::string page =
            "<html><head><title>Roses</title></head><body style='margin:0'>"
            "<p>Marigold and roses; marigold again.</p>"
            "<a target='_blank' href='tulips.html' style='position:absolute;left:0;top:100px;width:300px;height:60px'>"
            "Tulips in a new window</a>"
            "<a target='_blank' href='https://example.com/pagora?x=1' "
            "style='position:absolute;left:0;top:200px;width:300px;height:60px'>The web</a>"
            "</body></html>";
        const std::string path = scratch.path("books/Garden.exe");
        writeBook(path, stub,
                  {{"Garden.ini", settingsText({{"BookTitle", "Garden Guide"},
                                                {"MainPage", "roses.html"},
                                                {"FormWidth", "700"},
                                                {"FormHeight", "500"}})},
                   {"roses.html", page},
                   {"tulips.html", titledPage("Tulips")}});
        return path;
    }

    // Sends xdotool commands to the window, focused first.
    void xdo(const e2e::WindowInfo& w, const std::string& commands)
    {
        std::string out;
        ASSERT_EQ(run("xdotool windowfocus --sync " + std::to_string(w.id) + " " + commands, &out), 0) << out;
    }

    // Waits until the reader's log holds text at least times times.
    bool logHas(pid_t pid, const std::string& text, int times = 1)
    {
        return waitFor(
            [&] {
                const std::string all = log(pid);
                int n = 0;
                for (auto at = all.find(text); at != std::string::npos; at = all.find(text, at + 1))
                    ++n;
                return n >= times;
            },
            20);
    }
};

TEST_F(Tools, FindZoomKeysAndNewWindowLinks)
{
    const pid_t pid = start(toolsBook());
    const e2e::WindowInfo w = windowOf(pid, "Roses - Garden Guide - Pagora");
    ASSERT_NE(w.id, 0u) << describe(e2e::windowsOf(pid)) << log(pid);

    // Find in page: two matches, case ignored; F3 goes to the second; a word
    // that is not there counts none.
    xdo(w, "key ctrl+f type --delay 30 marigold");
    EXPECT_TRUE(logHas(pid, "find: marigold -> 1 of 2")) << log(pid);
    xdo(w, "key F3");
    EXPECT_TRUE(logHas(pid, "find: marigold -> 2 of 2")) << log(pid);
    xdo(w, "key shift+Return");
    EXPECT_TRUE(logHas(pid, "find: marigold -> 1 of 2", 2)) << log(pid);
    xdo(w, "type --delay 30 x");
    EXPECT_TRUE(logHas(pid, "find: marigoldx -> 0 of 0")) << log(pid);
    xdo(w, "key Escape");

    // Zoom in, out and back, as browsers step.
    xdo(w, "key ctrl+plus");
    EXPECT_TRUE(logHas(pid, "zoom: 1.1")) << log(pid);
    xdo(w, "key ctrl+minus key ctrl+minus");
    EXPECT_TRUE(logHas(pid, "zoom: 0.9")) << log(pid);
    xdo(w, "key ctrl+0");
    EXPECT_TRUE(logHas(pid, "zoom: 1\n")) << log(pid);
    // Ctrl+wheel zooms too (the engine's own steps); the keys go on from there.
    xdo(w, "mousemove --window " + std::to_string(w.id) + " 400 400 keydown ctrl click 4 keyup ctrl");
    xdo(w, "key ctrl+plus");
    EXPECT_TRUE(logHas(pid, "zoom: 1.25")) << log(pid);
    xdo(w, "key ctrl+0");
    EXPECT_TRUE(logHas(pid, "zoom: 1\n", 2)) << log(pid);

    // A book page asked for in a new window opens in the same view; Alt+Left
    // and Alt+Right move through the history.
    xdo(w, "mousemove --window " + std::to_string(w.id) + " 100 170 click 1");
    EXPECT_NE(windowOf(pid, "Tulips - Garden Guide - Pagora").id, 0u) << describe(e2e::windowsOf(pid)) << log(pid);
    EXPECT_EQ(e2e::windowsOf(pid).size(), 1u);
    xdo(w, "key alt+Left");
    EXPECT_NE(windowOf(pid, "Roses - Garden Guide - Pagora").id, 0u) << describe(e2e::windowsOf(pid));
    xdo(w, "key alt+Right");
    EXPECT_NE(windowOf(pid, "Tulips - Garden Guide - Pagora").id, 0u) << describe(e2e::windowsOf(pid));
    xdo(w, "key alt+Left");
    EXPECT_NE(windowOf(pid, "Roses - Garden Guide - Pagora").id, 0u) << describe(e2e::windowsOf(pid));

    // A web address asked for in a new window goes to the desktop's browser.
    xdo(w, "mousemove --window " + std::to_string(w.id) + " 100 270 click 1");
    const std::string opened = scratch.path("bin/xdg-open.log");
    EXPECT_TRUE(waitFor([&] { return fs::exists(opened); }, 20)) << log(pid);
    if (fs::exists(opened)) {
        EXPECT_EQ(readFile(opened), "https://example.com/pagora?x=1\n");
    }
    EXPECT_EQ(e2e::windowsOf(pid).front().caption, "Roses - Garden Guide - Pagora");

    // Closing with the find bar open still leaves nothing behind.
    xdo(w, "key ctrl+f");
    ASSERT_TRUE(e2e::requestClose(w.id));
    EXPECT_EQ(waitExit(pid), 0) << log(pid);
    EXPECT_EQ(listing(tmp()), std::set<std::string>{});
}

// F9 opens the contents: the pages the start page links to, in link order,
// then the others by title. Closing with the panel open leaves nothing behind.
TEST_F(Tools, ContentsListTheLinkedPagesInLinkOrder)
{
    const std::string path = scratch.path("books/Garden.exe");
    writeBook(path, stub,
              {{"Garden.ini", settingsText({{"BookTitle", "Garden Guide"}, {"MainPage", "index.html"}})},
               {"index.html", "<html><head><title>Start</title></head><body>"
                              "<a href='tulips.html'>t</a> <a href='roses.html'>r</a></body></html>"},
               {"roses.html", titledPage("Roses")},
               {"tulips.html", titledPage("Tulips")},
               {"asters.html", titledPage("Asters")}});
    const pid_t pid = start(path);
    const e2e::WindowInfo w = windowOf(pid, "Start - Garden Guide - Pagora");
    ASSERT_NE(w.id, 0u) << describe(e2e::windowsOf(pid)) << log(pid);

    xdo(w, "key F9");
    EXPECT_TRUE(logHas(pid, "contents: \"Tulips | Roses | Asters | Start\"")) << log(pid);
    // The panel has the keyboard: Home and Enter open the first entry.
    xdo(w, "key Home key Return");
    EXPECT_NE(windowOf(pid, "Tulips - Garden Guide - Pagora").id, 0u) << describe(e2e::windowsOf(pid)) << log(pid);

    ASSERT_TRUE(e2e::requestClose(w.id));
    EXPECT_EQ(waitExit(pid), 0) << log(pid);
    EXPECT_EQ(listing(tmp()), std::set<std::string>{});
}

// Ctrl+P asks with the system's print dialog; printing to a PDF file there
// gives a PDF whose text holds the page's text.
TEST_F(Tools, PrintThePageToAPdfFile)
{
    if (run("command -v pdftotext >/dev/null") != 0)
        GTEST_FAIL() << "pdftotext (poppler-utils) is needed; see scripts/install-deps.sh";
    // No print server: the dialog offers printing to a file even on a machine
    // with printers set up.
    env.push_back({"HOME", scratch.path("home")});
    env.push_back({"CUPS_SERVER", scratch.path("no-print-server.sock")});
    const pid_t pid = start(toolsBook());
    const e2e::WindowInfo w = windowOf(pid, "Roses - Garden Guide - Pagora");
    ASSERT_NE(w.id, 0u) << describe(e2e::windowsOf(pid)) << log(pid);

    xdo(w, "key ctrl+p");
    const e2e::WindowInfo dialog = windowOf(pid, "Print");
    ASSERT_NE(dialog.id, 0u) << describe(e2e::windowsOf(pid)) << log(pid);
    // Its printer is "Print to File (PDF)"; Alt+F goes to its file name.
    const std::string pdf = scratch.path("out/roses.pdf");
    fs::create_directories(scratch.path("out"));
    xdo(dialog, "key alt+f key ctrl+a type " + shellQuote(pdf));
    xdo(dialog, "key Return");
    EXPECT_TRUE(waitFor([&] { return fs::exists(pdf) && fs::file_size(pdf) > 0; }, 30)) << log(pid);
    std::string text;
    EXPECT_TRUE(waitFor(
        [&] {
            text.clear();
            return run("pdftotext " + shellQuote(pdf) + " -", &text) == 0 &&
                   text.find("Marigold and roses; marigold again.") != std::string::npos;
        },
        10))
        << text;

    ASSERT_TRUE(e2e::requestClose(w.id));
    EXPECT_EQ(waitExit(pid), 0) << log(pid);
    EXPECT_EQ(listing(tmp()), std::set<std::string>{});
}

// Ctrl+Shift+F searches the whole book: a word only a page the start page
// does not link to holds lists that page, and Enter opens it with the word
// found. Words match whole words: a word that is only part of longer words
// finds nothing; two words find the pages holding both, apart or together;
// a quoted phrase only the page with them together. A page found by its
// title alone opens with nothing to find. Closing while a search runs, with
// the panel and the find bar open, and closing right after the start, while
// the pages are being read, leave nothing behind.
TEST_F(Tools, SearchTheWholeBookAndOpenAResult)
{
    std::vector<BookFile> files = {
        {"Garden.ini", settingsText({{"BookTitle", "Garden Guide"}, {"MainPage", "index.html"}})},
        {"index.html", "<html><head><title>Start</title></head><body>"
                       "<a href='tulips.html'>t</a> <a href='roses.html'>r</a></body></html>"},
        {"roses.html", titledPage("Roses")},
        {"tulips.html", titledPage("Tulips")},
        {"asters.html", "<html><head><title>Asters</title></head><body>"
                        "<p>Sow a nasturtium by the asters.</p></body></html>"},
        {"apart.html", "<html><head><title>Apart</title></head><body>"
                       "<p>Roses need water.</p><p>Water them early.</p></body></html>"},
        {"together.html", "<html><head><title>Together</title></head><body>"
                          "<p>Plant early roses in spring; early roses bloom first.</p></body></html>"},
        {"compost.html", "<html><head><title>Compost notes</title></head><body>"
                         "<p>Nothing else here.</p></body></html>"}};
    // Enough pages that reading them takes a while.
    std::string filler;
    for (int i = 0; i < 400; ++i)
        filler += "<p>Beds and borders, paths and lawns, number " + std::to_string(i) + ".</p>";
    for (int i = 0; i < 300; ++i)
        files.push_back(
            {"page" + std::to_string(i) + ".html",
             "<html><head><title>Page " + std::to_string(i) + "</title></head><body>" + filler + "</body></html>"});
    const std::string path = scratch.path("books/Garden.exe");
    writeBook(path, stub, files);

    pid_t pid = start(path);
    e2e::WindowInfo w = windowOf(pid, "Start - Garden Guide - Pagora");
    ASSERT_NE(w.id, 0u) << describe(e2e::windowsOf(pid)) << log(pid);
    xdo(w, "key ctrl+shift+f type --delay 30 Nasturtium");
    EXPECT_TRUE(logHas(pid, "search: Nasturtium -> 1 | Asters\nSow a nasturtium by the asters.")) << log(pid);
    xdo(w, "key Return key Return");
    EXPECT_NE(windowOf(pid, "Asters - Garden Guide - Pagora").id, 0u) << describe(e2e::windowsOf(pid)) << log(pid);
    // The first place in the page, as the page writes it.
    EXPECT_TRUE(logHas(pid, "find: nasturtium -> 1 of 1")) << log(pid);

    // Whole words: "sturt" is only inside "nasturtium".
    xdo(w, "key ctrl+shift+f type --delay 30 sturt");
    EXPECT_TRUE(logHas(pid, "search: sturt -> 0 | \n")) << log(pid);
    xdo(w, "key ctrl+a type --delay 30 'early roses'");
    // Both pages; the one with more of them first.
    EXPECT_TRUE(logHas(pid, "search: early roses -> 2 | Together\nPlant early roses in spring; early roses bloom "
                            "first. | Apart\nRoses need water. Water them early."))
        << log(pid);
    xdo(w, "key ctrl+a type --delay 30 '\"early roses\"'");
    EXPECT_TRUE(
        logHas(pid, "search: \"early roses\" -> 1 | Together\nPlant early roses in spring; early roses bloom first.\n"))
        << log(pid);
    // Found by its title alone: the page opens with no find.
    xdo(w, "key ctrl+a type --delay 30 compost");
    EXPECT_TRUE(logHas(pid, "search: compost -> 1 | Compost notes\nNothing else here.\n")) << log(pid);
    xdo(w, "key Return key Return");
    EXPECT_NE(windowOf(pid, "Compost notes - Garden Guide - Pagora").id, 0u)
        << describe(e2e::windowsOf(pid)) << log(pid);
    EXPECT_EQ(log(pid).find("find: compost"), std::string::npos) << log(pid);
    EXPECT_EQ(log(pid).find("find: Compost"), std::string::npos) << log(pid);

    xdo(w, "key ctrl+shift+f type --delay 10 paths and lawns");
    ASSERT_TRUE(e2e::requestClose(w.id));
    EXPECT_EQ(waitExit(pid), 0) << log(pid);
    EXPECT_EQ(listing(tmp()), std::set<std::string>{});

    // The book reopens where it was left.
    pid = start(path);
    w = windowOf(pid, "Compost notes - Garden Guide - Pagora");
    ASSERT_NE(w.id, 0u) << describe(e2e::windowsOf(pid)) << log(pid);
    xdo(w, "key ctrl+shift+f type borders");
    ASSERT_TRUE(e2e::requestClose(w.id));
    EXPECT_EQ(waitExit(pid), 0) << log(pid);
    EXPECT_EQ(listing(tmp()), std::set<std::string>{});
}

} // namespace

int main(int argc, char** argv)
{
    return e2e::runTestsOnVirtualDisplay(argc, argv);
}
