// The reader's window in-process: start-up from a book file, settings,
// captions, toolbar, about box, busy animation, and the clean-up.
#include "reader/uMain.h"

#include "components/bookfiles/BookFiles.h"
#include "platform/widgets/TAnimatedImage.h"
#include "reader/ReadingPlace.h"
#include "reader/uAbout.h"
#include "tests/common/BookMaker.h"
#include "tests/common/Scratch.h"
#include "tests/common/ScriptedPrompts.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

struct Shown {
    std::string text, title;
    QWidget* parent;
    Prompts::Icon icon;
};

class ReaderWindow : public testing::Test {
protected:
    // The window's message boxes, as they are shown, in shown; its print
    // dialogs are cancelled unless a test answers them.
    void SetUp() override { scripted.onShow = recordMessages(); }

    std::function<void(const ScriptedPrompts::Shown&)> recordMessages()
    {
        return [this](const ScriptedPrompts::Shown& s) {
            if (s.kind == QLatin1String("message"))
                shown.push_back({s.text.toStdString(), s.title.toStdString(), s.parent, s.icon});
        };
    }

    std::string tmp() const { return scratch.path("tmp/"); }
    std::string extractDir(const std::string& base = "Garden") const { return tmp() + base + "/"; }

    // A book with settings and two pages, in scratch/books/<name>.
    std::string gardenBook(const std::string& name = "Garden.exe",
                           std::vector<std::pair<std::string, std::string>> keys = {})
    {
        if (keys.empty())
            keys = {{"Caption", "Garden caption"},
                    {"BookTitle", "Garden Guide"},
                    {"BookAuthor", "A. Gardener"},
                    {"CopyrightOwner", "Garden Press"},
                    {"OwnerWebSite", "File://" + extractDir() + "home page.html"},
                    {"MainPage", "roses #1.html"},
                    {"FormWidth", "0x320"},
                    {"FormHeight", "500"}};
        const std::string path = scratch.path("books/" + name);
        writeBook(path, std::string(),
                  {{"Garden.ini", settingsText(keys)},
                   {"roses #1.html", titledPage("Roses")},
                   {"home page.html", titledPage("Home")}});
        return path;
    }

    bool waitForCaption(TfrmMain& w, const QString& caption)
    {
        return QTest::qWaitFor([&] { return w.windowTitle() == caption; }, 20000);
    }

    // Nothing of the book is left in the temporary folder.
    void expectNothingLeft(const std::string& base = "Garden")
    {
        EXPECT_FALSE(bookfiles::pathPresent(tmp() + base + ".exe"));
        EXPECT_FALSE(bookfiles::pathPresent(tmp() + base + ".cab"));
        EXPECT_FALSE(bookfiles::pathPresent(extractDir(base)));
    }

    Scratch scratch;
    ScriptedPrompts scripted;
    std::vector<Shown> shown;
};

TEST_F(ReaderWindow, OpensABookBrowsesAndCleansUp)
{
    const std::string book = gardenBook();
    auto w = std::make_unique<TfrmMain>(nullptr, book);
    ASSERT_FALSE(w->Ended());
    EXPECT_TRUE(shown.empty());

    // Unpacked into a private folder beside the self copy and the cabinet.
    EXPECT_EQ(readFile(tmp() + "Garden.exe"), readFile(book));
    EXPECT_EQ(readFile(tmp() + "Garden.cab"), readFile(book).substr(166400));
    EXPECT_EQ(fs::status(extractDir()).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(readFile(extractDir() + "roses #1.html"), titledPage("Roses"));

    // Settings: place, size (hexadecimal width), caption until the first title.
    EXPECT_EQ(w->windowTitle().toStdString(), "Garden caption");
    EXPECT_EQ(w->pos(), QPoint(0, 0));
    EXPECT_EQ(w->size(), QSize(800, 500));
    EXPECT_EQ(w->BookTitle.toStdString(), "Garden Guide");
    EXPECT_EQ(w->CopyrightOwner.toStdString(), "Garden Press");
    // Tab goes through the toolbar, then into the page.
    std::vector<QWidget*> chain{w.get()};
    while (chain.back()->nextInFocusChain() != w.get() && chain.size() < 1000)
        chain.push_back(chain.back()->nextInFocusChain());
    const auto indexOf = [&](const auto& test) {
        return std::find_if(chain.begin(), chain.end(), test) - chain.begin();
    };
    const auto page = indexOf([&](QWidget* x) { return w->WB->isAncestorOf(x) && (x->focusPolicy() & Qt::TabFocus); });
    EXPECT_LT(page, static_cast<std::ptrdiff_t>(chain.size()));
    EXPECT_LT(indexOf([&](QWidget* x) { return x == w->btnBack; }),
              indexOf([&](QWidget* x) { return x == w->ToolButton2; }));
    EXPECT_LT(indexOf([&](QWidget* x) { return x == w->ToolButton2; }), page);
    w->show();
    EXPECT_EQ(w->frameGeometry(), QRect(0, 0, 800, 500));
    EXPECT_TRUE(waitForCaption(*w, "Roses - Garden Guide - Pagora")) << w->windowTitle().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w->ActiveImage->Active(); }, 20000));

    // Back and Forward on the only page do nothing and say nothing: once
    // Home has shown after them, one step back is the first page again, so
    // neither of them went anywhere in between.
    w->btnBack->click();
    w->btnForward->click();
    w->btnHome->click();
    EXPECT_TRUE(waitForCaption(*w, "Home - Garden Guide - Pagora"));
    w->btnBack->click();
    EXPECT_TRUE(waitForCaption(*w, "Roses - Garden Guide - Pagora"));
    EXPECT_FALSE(w->WB->view()->history()->canGoBack());
    w->btnForward->click();
    EXPECT_TRUE(waitForCaption(*w, "Home - Garden Guide - Pagora"));
    w->btnRefresh->click();
    w->ToolButton1->click();
    EXPECT_TRUE(shown.empty());

    // The about box shows the book's title and owner.
    QString aboutCaption, aboutTitle, aboutCopyright;
    QTimer::singleShot(0, [&] {
        auto* about = qobject_cast<TfrmAbout*>(QApplication::activeModalWidget());
        ASSERT_NE(about, nullptr);
        aboutCaption = about->windowTitle();
        aboutTitle = about->txtTitle->text();
        aboutCopyright = about->txtCopyright->text();
        about->OKButton->click();
    });
    w->ToolButton2->click();
    EXPECT_EQ(aboutCaption.toStdString(), "About - Garden Guide");
    EXPECT_EQ(aboutTitle.toStdString(), "Garden Guide");
    EXPECT_EQ(aboutCopyright.toStdString(), "Garden Press");

    w->close();
    expectNothingLeft();
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(fs::exists(book));
}

// The book's size is fitted to the first real frame only: a later change of
// the frame (window managers change it on maximising and restoring; here the
// window loses its frame) keeps the size the user gave; a maximised window
// is never resized to the book's size.
TEST_F(ReaderWindow, FrameChangesAfterTheFirstFitKeepTheUsersSize)
{
    TfrmMain w(nullptr, gardenBook());
    ASSERT_FALSE(w.Ended());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_EQ(w.frameGeometry().size(), QSize(800, 500));
    ASSERT_NE(w.size(), QSize(800, 500)); // the platform frames the window

    w.resize(600, 400);
    w.setWindowFlags(w.windowFlags() | Qt::FramelessWindowHint);
    w.windowHandle()->destroy(); // the platform window takes the new frame when made again
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // The new frame has reached the window (the change it must not answer
    // with a fit); the size is still the user's.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.frameGeometry() == w.geometry(); }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(w.size(), QSize(600, 400));
    w.close();
}

TEST_F(ReaderWindow, MaximisedWindowIsNeverFitted)
{
    TfrmMain w(nullptr, gardenBook());
    ASSERT_FALSE(w.Ended());
    w.showMaximized();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.frameGeometry() == w.screen()->availableGeometry(); }, 5000));
    const QRect maximised = w.geometry();
    // A fit resizes at once (resize sends its event before returning), and a
    // pending fit is tried again on every move: both chances are given here,
    // with no clock involved.
    struct ResizeCounter : QObject {
        int resizes = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            resizes += event->type() == QEvent::Resize;
            return false;
        }
    } counter;
    w.installEventFilter(&counter);
    w.setOuterSize(QSize(300, 200));
    QMoveEvent move(w.pos() + QPoint(1, 1), w.pos());
    QCoreApplication::sendEvent(&w, &move);
    w.removeEventFilter(&counter);
    EXPECT_EQ(counter.resizes, 0);
    EXPECT_TRUE(w.isMaximized());
    EXPECT_EQ(w.geometry(), maximised);
    w.close();
}

TEST_F(ReaderWindow, SecondCopyEndsWithoutTouchingTheFirst)
{
    const std::string book = gardenBook();
    TfrmMain first(nullptr, book);
    ASSERT_FALSE(first.Ended());
    const auto cabBefore = fs::last_write_time(tmp() + "Garden.cab");
    const auto selfBefore = fs::last_write_time(tmp() + "Garden.exe");

    {
        TfrmMain second(nullptr, book);
        EXPECT_TRUE(second.Ended());
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, "There has been an error extracting the file");
        EXPECT_EQ(shown[0].title, "Garden");
        second.close();
    }
    EXPECT_EQ(fs::last_write_time(tmp() + "Garden.cab"), cabBefore);
    EXPECT_EQ(fs::last_write_time(tmp() + "Garden.exe"), selfBefore);
    EXPECT_TRUE(fs::exists(extractDir() + "roses #1.html"));

    first.close();
    expectNothingLeft();
    EXPECT_EQ(shown.size(), 1u);
}

// A reader that was killed leaves its folder and its cabinet; nobody holds
// the lock, so the next start clears the folder with that cabinet's listing
// and opens.
TEST_F(ReaderWindow, LeftoverWithItsCabinetIsClearedAndTheBookOpens)
{
    const std::string book = gardenBook();
    scratch.write("tmp/Garden/roses #1.html", "stale");
    scratch.write("tmp/Garden/Garden.ini", "stale");
    // What a killed reader leaves: its copy of the book and the archive.
    scratch.write("tmp/Garden.exe", readFile(book));
    scratch.write("tmp/Garden.cab", readFile(book).substr(166400));

    TfrmMain w(nullptr, book);
    ASSERT_FALSE(w.Ended());
    EXPECT_TRUE(shown.empty()) << shown[0].text;
    EXPECT_EQ(readFile(extractDir() + "roses #1.html"), titledPage("Roses"));
    EXPECT_EQ(w.size(), QSize(800, 500));
    w.close();
    expectNothingLeft();
}

// A folder with the book's name but no cabinet beside it is not known to be
// a reader's (it may be the user's own): nothing in it is deleted, even files
// named as the book's entries, and the book does not start.
TEST_F(ReaderWindow, FolderWithoutCabinetIsLeftAloneAndBlocks)
{
    const std::string book = gardenBook();
    scratch.write("tmp/Garden/roses #1.html", "the user's own");
    scratch.write("tmp/Garden/Garden.ini", "the user's own");

    TfrmMain w(nullptr, book);
    EXPECT_TRUE(w.Ended());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "There has been an error extracting the file");
    EXPECT_EQ(shown[0].title, "Garden");
    EXPECT_EQ(readFile(extractDir() + "roses #1.html"), "the user's own");
    EXPECT_EQ(readFile(extractDir() + "Garden.ini"), "the user's own");
    EXPECT_FALSE(bookfiles::pathPresent(tmp() + "Garden.exe"));
    EXPECT_FALSE(bookfiles::pathPresent(tmp() + "Garden.cab"));
    w.close();
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_TRUE(fs::exists(extractDir() + "roses #1.html"));
}

// The user's own cabinet at CabPath, even one that lists the very file in
// the user's folder of the book's name, is no proof of a leftover: nothing of
// the user's is deleted or rewritten, and the book does not start. A cabinet
// that is an older build of the book is not this book's either.
TEST_F(ReaderWindow, UsersOwnCabinetAndFolderSurviveByteForByte)
{
    const std::string book = gardenBook();
    const std::string older = gardenBook("Older.exe", {{"Caption", "an older build"}});
    const std::string users = scratch.path("users.cab");
    writeCabinet(users, {{"notes.txt", "listed"}, {"roses #1.html", "listed"}});
    for (const std::string& cab : {readFile(users), readFile(older).substr(166400)}) {
        shown.clear();
        scratch.write("tmp/Garden.cab", cab);
        scratch.write("tmp/Garden/notes.txt", "the user's notes");
        scratch.write("tmp/Garden/roses #1.html", "the user's roses");

        TfrmMain w(nullptr, book);
        EXPECT_TRUE(w.Ended());
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, "There has been an error extracting the file");
        EXPECT_EQ(readFile(tmp() + "Garden.cab"), cab);
        EXPECT_EQ(readFile(extractDir() + "notes.txt"), "the user's notes");
        EXPECT_EQ(readFile(extractDir() + "roses #1.html"), "the user's roses");
        EXPECT_FALSE(bookfiles::pathPresent(tmp() + "Garden.exe"));
        w.close();
        EXPECT_EQ(readFile(tmp() + "Garden.cab"), cab);
        EXPECT_EQ(readFile(extractDir() + "notes.txt"), "the user's notes");
    }
}

TEST_F(ReaderWindow, LeftoverWithForeignFilesBlocksAndLeavesNothingOfItsOwn)
{
    const std::string book = gardenBook();
    scratch.write("tmp/Garden/notes.txt", "not the book's");
    TfrmMain w(nullptr, book);
    EXPECT_TRUE(w.Ended());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "There has been an error extracting the file");
    EXPECT_EQ(readFile(extractDir() + "notes.txt"), "not the book's");
    EXPECT_FALSE(bookfiles::pathPresent(tmp() + "Garden.exe"));
    EXPECT_FALSE(bookfiles::pathPresent(tmp() + "Garden.cab"));
}

TEST_F(ReaderWindow, BookWithoutExtensionCannotMakeItsFolder)
{
    // The self copy takes the very name the folder needs.
    TfrmMain w(nullptr, gardenBook("Garden"));
    EXPECT_TRUE(w.Ended());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "There has been an error extracting the file");
    EXPECT_EQ(shown[0].title, "Garden");
    expectNothingLeft();
    EXPECT_FALSE(bookfiles::pathPresent(tmp() + "Garden"));
}

// Books whose settings cannot be found or read: every default applies.
struct DefaultsCase {
    const char* label;
    const char* bookName;
    int damage; // 0 renamed book; 1 shorter than the offset; 2 archive data damaged; 3 no archive at the offset
};

class Defaults : public ReaderWindow, public testing::WithParamInterface<DefaultsCase> {};

TEST_P(Defaults, OpenWithEveryDefault)
{
    const DefaultsCase& c = GetParam();
    std::string path = gardenBook(c.bookName);
    std::string bytes = readFile(path);
    if (c.damage == 1)
        bytes.resize(166399);
    if (c.damage == 2)
        for (std::size_t i = bytes.size() - 200; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    if (c.damage == 3)
        bytes.insert(166400, "junk");
    writeBytes(path, bytes);

    const std::string base = fs::path(c.bookName).stem().string();
    TfrmMain w(nullptr, path);
    ASSERT_FALSE(w.Ended());
    EXPECT_EQ(w.windowTitle().toStdString(), "Untitled Pagora Document");
    EXPECT_EQ(w.BookTitle.toStdString(), "Untitled Pagora Document");
    EXPECT_EQ(w.pos(), QPoint(0, 0));
    EXPECT_EQ(w.size(), QSize(640, 480));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return w.WB->LocationURL().toLocalFile().toStdString() == extractDir(base) + "Index.html"; }, 20000))
        << w.WB->LocationURL().toString().toStdString();
    w.close();
    expectNothingLeft(base);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Books, Defaults,
                         testing::Values(DefaultsCase{"Renamed", "Other.exe", 0}, DefaultsCase{"Short", "Garden.exe", 1},
                                         DefaultsCase{"Damaged", "Garden.exe", 2},
                                         DefaultsCase{"Shifted", "Garden.exe", 3}),
                         [](const auto& info) { return std::string(info.param.label); });
// clang-format on

TEST_F(ReaderWindow, VanishedCabinetKeepsTheFolderAndSaysSo)
{
    TfrmMain w(nullptr, gardenBook());
    ASSERT_FALSE(w.Ended());
    fs::remove(tmp() + "Garden.cab");
    w.close();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Problems Removing Temporary Files");
    EXPECT_EQ(shown[0].title, "Garden");
    EXPECT_TRUE(fs::exists(extractDir() + "roses #1.html"));
    EXPECT_FALSE(fs::exists(tmp() + "Garden.exe"));
}

TEST_F(ReaderWindow, CabinetPathThatIsALinkStopsStartUpWithTheSystemText)
{
    const std::string book = gardenBook("My.Garden.exe");
    const std::string victim = scratch.write("victim.txt", "precious");
    fs::create_symlink(victim, tmp() + "My.Garden.cab");

    TfrmMain w(nullptr, book);
    EXPECT_FALSE(w.Ended());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Too many levels of symbolic links");
    EXPECT_EQ(shown[0].title, "My");
    EXPECT_EQ(w.windowTitle().toStdString(), "Pagora");
    EXPECT_EQ(w.geometry(), QRect(211, 126, 525, 381));
    w.close();
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(readFile(victim), "precious");
    EXPECT_TRUE(fs::is_symlink(tmp() + "My.Garden.cab"));
    EXPECT_FALSE(fs::exists(tmp() + "My.Garden.exe"));
}

TEST_F(ReaderWindow, BusyAnimationRunsEvery25MsPassingOverFrameZero)
{
    TfrmMain w(nullptr, gardenBook());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.ActiveImage->Active(); }, 20000));
    TAnimatedImage& image = *w.ActiveImage;
    EXPECT_EQ(image.size(), QSize(48, 37));
    EXPECT_EQ(image.frameSize(), QSize(32, 32));
    EXPECT_EQ(image.frame(TAnimatedImage::kFrameCount - 1).size(), QSize(32, 32));
    EXPECT_EQ(image.timer().interval(), 25);
    EXPECT_FALSE(image.timer().isActive());
    EXPECT_EQ(image.frameIndex(), 0);

    image.setActive(true);
    EXPECT_TRUE(image.timer().isActive());
    for (int i = 0; i < 3; ++i)
        image.advance();
    image.setActive(true); // no change: the frame stays
    EXPECT_EQ(image.frameIndex(), 3);
    for (int i = 3; i < 159; ++i)
        image.advance();
    EXPECT_EQ(image.frameIndex(), 159);
    image.advance();
    EXPECT_EQ(image.frameIndex(), 1);

    image.setActive(false);
    EXPECT_FALSE(image.timer().isActive());
    EXPECT_EQ(image.frameIndex(), 0);
    w.close();
}

// The cabinet component's system errors: a box of their own, no owner, while
// the window lives. The hook the window found (here the test's) heard none
// of them, nor of the start-up's, and hears them again once it is gone.
TEST_F(ReaderWindow, SystemErrorBoxHasNoOwnerAndAWarningIcon)
{
    std::vector<std::string> heard;
    const cabfiles::SystemErrorHook::Scope found(cabfiles::systemErrorHook(),
                                                 [&](const std::string& text, const std::string&) {
                                                     heard.push_back(text);
                                                 });
    {
        TfrmMain w(nullptr, gardenBook());
        ASSERT_FALSE(w.Ended());
        w.CAB.ShowSystemError(ENOSPC);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, "No space left on device");
        EXPECT_EQ(shown[0].title, "Error");
        EXPECT_EQ(shown[0].parent, nullptr);
        EXPECT_EQ(shown[0].icon, Prompts::Icon::Warning);
        w.close();
        EXPECT_EQ(shown.size(), 1u);
    }
    EXPECT_TRUE(heard.empty());
    cabfiles::TCABFile().ShowSystemError(EACCES);
    EXPECT_EQ(heard, std::vector<std::string>{std::strerror(EACCES)});
    EXPECT_EQ(shown.size(), 1u);
}

// Entry names with "." and empty folder parts are unpacked, and removed again
// with the folder they made.
TEST_F(ReaderWindow, EntriesWithDotAndDoubledSeparatorsAreCleanedUp)
{
    const std::string book = scratch.path("books/Garden.exe");
    writeBook(book, std::string(),
              {{"Garden.ini", settingsText({{"MainPage", "a.htm"}})},
               {"./a.htm", titledPage("A")},
               {"sub//b.htm", titledPage("B")}});
    TfrmMain w(nullptr, book);
    ASSERT_FALSE(w.Ended());
    EXPECT_EQ(readFile(extractDir() + "a.htm"), titledPage("A"));
    EXPECT_EQ(readFile(extractDir() + "sub/b.htm"), titledPage("B"));
    w.close();
    EXPECT_TRUE(shown.empty()) << shown[0].text;
    expectNothingLeft();
}

// Runs one test of this program by itself in a child process, with
// childVariable set so that the test runs its body there, and a time limit
// that ends the child should it hang (a safety net only). Returns whether
// the test ran and passed; output gets what the child printed.
bool passesInChild(const std::string& test, const char* childVariable, const std::string& outputPath,
                   std::string* output)
{
    // Everything the child needs is made before fork: the test program runs
    // threads, so the child only redirects its output and runs exec.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    env.push_back(std::string(childVariable) + "=1");
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = "/proc/self/exe", filter = "--gtest_filter=" + test;
    char* argv[] = {program.data(), filter.data(), nullptr};
    const int out = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0)
        return false;
    const pid_t child = fork();
    if (child == 0) {
        dup2(out, 1);
        dup2(out, 2);
        alarm(120);
        execve(program.c_str(), argv, envp.data());
        _exit(127);
    }
    ::close(out);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return false;
    *output = readFile(outputPath);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && output->find("[       OK ] " + test) != std::string::npos;
}

// Something other than a regular file at the self-copy path (here a FIFO,
// which a blocking open would wait on for ever) stops the start-up with the
// system's text; the window still closes cleanly and leaves the FIFO alone.
// A hang would stop the whole program, so the case runs in a child process.
TEST_F(ReaderWindow, FifoAtTheSelfCopyPathStopsStartUpWithoutWaiting)
{
    static constexpr const char* kChild = "PAGORA_TEST_FIFO_CHILD";
    if (!std::getenv(kChild)) {
        std::string output;
        EXPECT_TRUE(passesInChild("ReaderWindow.FifoAtTheSelfCopyPathStopsStartUpWithoutWaiting", kChild,
                                  scratch.path("child.log"), &output))
            << output;
        return;
    }
    const std::string book = gardenBook();
    fs::create_directories(tmp());
    ASSERT_EQ(mkfifo((tmp() + "Garden.exe").c_str(), 0600), 0);
    TfrmMain w(nullptr, book);
    EXPECT_FALSE(w.Ended());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Operation not permitted");
    EXPECT_EQ(shown[0].title, "Garden");
    EXPECT_EQ(w.windowTitle().toStdString(), "Pagora");
    w.close();
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_TRUE(fs::is_fifo(tmp() + "Garden.exe"));
    EXPECT_FALSE(bookfiles::pathPresent(tmp() + "Garden.cab"));
    EXPECT_FALSE(bookfiles::pathPresent(extractDir()));
}

// FormWidth and FormHeight apply each alone: a negative one is not applied,
// and that side keeps the window's design size (525 x 381).
struct SizeCase {
    const char* width;
    const char* height;
    QSize size;
};

class FormSizes : public ReaderWindow, public testing::WithParamInterface<SizeCase> {};

TEST_P(FormSizes, EachSideAppliesAlone)
{
    TfrmMain w(nullptr, gardenBook("Garden.exe", {{"FormWidth", GetParam().width}, {"FormHeight", GetParam().height}}));
    ASSERT_FALSE(w.Ended());
    EXPECT_EQ(w.size(), GetParam().size);
    // Shown with a frame: an applied side is the outer size, frame included;
    // a side not applied keeps its design size inside the frame.
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(*GetParam().width == '-' ? w.width() : w.frameGeometry().width(), GetParam().size.width());
    EXPECT_EQ(*GetParam().height == '-' ? w.height() : w.frameGeometry().height(), GetParam().size.height());
    w.close();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Settings, FormSizes,
                         testing::Values(SizeCase{"-1", "300", QSize(525, 300)}, SizeCase{"700", "-5", QSize(700, 381)},
                                         SizeCase{"-1", "-1", QSize(525, 381)}, SizeCase{"700", "300", QSize(700, 300)}));
// clang-format on

// The settings' caption, the page titles and the about box's caption show as
// they stand: "[*]" is Qt's place of the "modified" mark, and is kept.
TEST_F(ReaderWindow, CaptionsShowAsTheyStand)
{
    TfrmMain w(nullptr, gardenBook("Garden.exe", {{"Caption", "Notes [*] x"}, {"BookTitle", "Guide [*]"}}));
    ASSERT_FALSE(w.Ended());
    w.winId();
    EXPECT_EQ(w.windowHandle()->title().toStdString(), "Notes [*] x");
    w.WBTitleChange("[*][*] page");
    EXPECT_EQ(w.windowHandle()->title().toStdString(), "[*][*] page - Guide [*] - Pagora");

    QString about;
    QTimer::singleShot(0, [&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            about = box->windowHandle()->title();
            box->close();
        }
    });
    w.ToolButton2->click();
    EXPECT_EQ(about.toStdString(), "About - Guide [*]");
    w.close();
}

// A link clicked inside an iframe switches the busy animation on, and its
// completion switches it off again: it does not spin until the next page.
TEST_F(ReaderWindow, BusyAnimationStopsAfterALinkInAnIframe)
{
    const std::string path = scratch.path("books/Garden.exe");
    writeBook(path, std::string(),
              {{"Garden.ini", settingsText({{"MainPage", "outer.html"}, {"BookTitle", "Garden Guide"}})},
               {"outer.html",
                "<html><head><title>Outer</title></head><body><iframe src='inner.html'></iframe></body></html>"},
               {"inner.html", "<html><body><a id='l' href='next.html'>next</a>"
                              "<script>onmessage = () => document.getElementById('l').click();</script></body></html>"},
               {"next.html", titledPage("Next")}});
    TfrmMain w(nullptr, path);
    // The page's load ends once its frame has loaded.
    bool loaded = false;
    QObject::connect(w.WB, &TWebBrowser_V1::NavigateComplete,
                     [&](const QString& url) { loaded = loaded || url.endsWith("/outer.html"); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded; }, 20000));
    ASSERT_TRUE(waitForCaption(w, "Outer - Garden Guide - Pagora"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.ActiveImage->Active(); }, 20000));

    bool switchedOn = false;
    QObject::connect(w.WB, &TWebBrowser_V1::BeforeNavigate,
                     [&](const QString& url, int, const QString&, const QByteArray&, const QString&, bool*) {
                         if (url.endsWith("/next.html"))
                             switchedOn = w.ActiveImage->Active();
                     });
    w.WB->view()->page()->runJavaScript("frames[0].postMessage('go', '*')");
    ASSERT_TRUE(QTest::qWaitFor([&] { return switchedOn; }, 20000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.ActiveImage->Active(); }, 5000));
    EXPECT_EQ(w.windowTitle().toStdString(), "Outer - Garden Guide - Pagora");
    w.close();
    expectNothingLeft();
}

TEST_F(ReaderWindow, BrowserEventsSwitchTheBusyAnimationAndSetTheCaption)
{
    TfrmMain w(nullptr, gardenBook());
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.windowTitle().startsWith("Roses"); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.ActiveImage->Active(); }, 20000));
    w.WBDownloadBegin();
    EXPECT_TRUE(w.ActiveImage->Active());
    w.WBDownloadComplete();
    EXPECT_FALSE(w.ActiveImage->Active());
    bool cancel = false;
    w.WBBeforeNavigate("x", 0, "", QByteArray(), "", &cancel);
    EXPECT_TRUE(w.ActiveImage->Active());
    EXPECT_FALSE(cancel);
    w.WBNavigateComplete("x");
    EXPECT_FALSE(w.ActiveImage->Active());
    w.WBTitleChange("Tulips");
    EXPECT_EQ(w.windowTitle().toStdString(), "Tulips - Garden Guide - Pagora");

    // A failure of Home reaches the error report, titled with the book's name.
    w.OwnerWebSite.clear();
    w.btnHome->click();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "The parameter is incorrect");
    EXPECT_EQ(shown[0].title, "Garden");
    w.close();
}


// The page has the keyboard from the start: Space scrolls it. Ctrl+F takes
// the keyboard to the find bar; Escape closes the bar and gives it back to
// the page, so that the next Space scrolls again (rather than pressing a
// toolbar button).
TEST_F(ReaderWindow, ThePageHasTheKeyboardAtStartAndAfterTheFindBar)
{
    const std::string path = scratch.path("books/Garden.exe");
    writeBook(path, std::string(),
              {{"Garden.ini", settingsText({{"BookTitle", "Garden Guide"}, {"MainPage", "long.html"}})},
               {"long.html", "<html><head><title>Long</title></head><body>"
                             "<div style='height:5000px'>marigold</div></body></html>"}});
    TfrmMain w(nullptr, path);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    ASSERT_TRUE(waitForCaption(w, "Long - Garden Guide - Pagora"));
    const auto onPage = [&] { return w.WB->isAncestorOf(QApplication::focusWidget()); };
    const auto scrolled = [&] { return w.WB->view()->page()->scrollPosition().y(); };
    EXPECT_TRUE(onPage()) << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                                          : "none");

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_TRUE(QTest::qWaitFor([&] { return scrolled() > 100; }, 20000)) << scrolled();
    const qreal first = scrolled();

    QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), w.findChild<QLineEdit*>("txtFind"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(w.findChild<QLineEdit*>("txtFind")->isVisible());
    EXPECT_TRUE(onPage()) << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                                          : "none");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_TRUE(QTest::qWaitFor([&] { return scrolled() > first + 100; }, 20000)) << scrolled();
    w.close();
    expectNothingLeft();
    EXPECT_TRUE(shown.empty());
}

// Ctrl+P asks with the print dialog and prints the page shown; "Print to
// file" gives a PDF that holds the page's text. A cancelled dialog prints
// nothing; a file that cannot be written gives a message.
TEST_F(ReaderWindow, CtrlPPrintsThePageShownToAPdfFile)
{
    if (run("command -v pdftotext >/dev/null") != 0)
        GTEST_FAIL() << "pdftotext (poppler-utils) is needed; see scripts/install-deps.sh";
    const std::string path = scratch.path("books/Garden.exe");
    writeBook(path, std::string(),
              {{"Garden.ini", settingsText({{"BookTitle", "Garden Guide"}, {"MainPage", "roses.html"}})},
               {"roses.html", "<html><head><title>Roses</title></head><body>"
                              "<p>Climbing roses flower twice a year, caf\xc3\xa9 colour.</p></body></html>"}});
    TfrmMain w(nullptr, path);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    ASSERT_TRUE(waitForCaption(w, "Roses - Garden Guide - Pagora"));

    const std::string pdf = scratch.path("out/roses.pdf");
    std::vector<QString> asked; // the document name each dialog was given
    // The dialog answers from scripted.printAnswers (none: cancelled); an
    // accepted one has "Print to file" chosen, to pdf.
    bool answer = false;
    scripted.onShow = [&, record = recordMessages()](const ScriptedPrompts::Shown& s) {
        record(s);
        if (s.kind != QLatin1String("print"))
            return;
        EXPECT_EQ(s.parent, &w);
        asked.push_back(s.printer->docName());
        if (answer) {
            s.printer->setOutputFormat(QPrinter::PdfFormat);
            s.printer->setOutputFileName(QString::fromStdString(pdf));
        }
    };
    // A PDF file is written by the engine (its text stays text), a printer
    // is given pictures of the pages: either signal ends the print.
    QSignalSpy printed(w.WB->view(), &QWebEngineView::printFinished);
    QSignalSpy written(w.WB->view(), &QWebEngineView::pdfPrintingFinished);
    const auto finished = [&] { return printed.count() + written.count(); };

    QTest::keyClick(&w, Qt::Key_P, Qt::ControlModifier);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(finished(), 0);
    EXPECT_FALSE(fs::exists(pdf));

    fs::create_directories(scratch.path("out"));
    answer = true;
    scripted.printAnswers.enqueue(true);
    QTest::keyClick(&w, Qt::Key_P, Qt::ControlModifier);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].toStdString(), "Roses");
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished() == 1; }, 30000));
    ASSERT_EQ(written.count(), 1);
    EXPECT_TRUE(written.at(0).at(1).toBool());
    std::string text;
    ASSERT_EQ(run("pdftotext " + shellQuote(pdf) + " -", &text), 0);
    EXPECT_NE(text.find("Climbing roses flower twice a year, caf\xc3\xa9 colour."), std::string::npos) << text;
    EXPECT_TRUE(shown.empty());

    // A file that cannot be written is a failure the reader says.
    const std::string unwritable = scratch.path("missing/folder/x.pdf");
    scripted.onShow = [&, record = recordMessages()](const ScriptedPrompts::Shown& s) {
        record(s);
        if (s.kind != QLatin1String("print"))
            return;
        s.printer->setOutputFileName(QString::fromStdString(unwritable));
    };
    scripted.printAnswers.enqueue(true);
    QTest::keyClick(&w, Qt::Key_P, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.empty(); }, 30000));
    EXPECT_EQ(shown[0].text, "The page could not be printed");
    EXPECT_EQ(shown[0].title, "Garden");
    EXPECT_FALSE(fs::exists(unwritable));

    w.close();
    expectNothingLeft();
}

// A page printed to a PDF file is named after its title: the dialog gets
// the whole title as the file's name (its own reading would cut it at the
// last full stop and take "I/O" for a folder), the next dialog offers the
// folder printed to before, and the PDF carries the page's title. The print
// job keeps the page's title as its name.
TEST_F(ReaderWindow, APdfIsNamedAndTitledAfterThePage)
{
    if (run("command -v pdfinfo >/dev/null") != 0)
        GTEST_FAIL() << "pdfinfo (poppler-utils) is needed; see scripts/install-deps.sh";
    const std::string title = "I/O: Input and Output. Files \xE2\x80\x9C*\xE2\x80\x9D v3.11";
    const std::string path = scratch.path("books/Garden.exe");
    writeBook(path, std::string(),
              {{"Garden.ini", settingsText({{"BookTitle", "Garden Guide"}, {"MainPage", "io.html"}})},
               {"io.html", "<html><head><meta charset='utf-8'><title>" + title +
                               "</title></head><body><p>Files.</p></body></html>"}});
    TfrmMain w(nullptr, path);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    ASSERT_TRUE(waitForCaption(w, QString::fromStdString(title) + " - Garden Guide - Pagora"));

    const std::string name = "I_O_ Input and Output. Files \xE2\x80\x9C_\xE2\x80\x9D v3.11.pdf";
    const std::string pdf = scratch.path("out/first.pdf");
    fs::create_directories(scratch.path("out"));
    std::vector<std::pair<QString, QString>> asked; // the document and file names each dialog was given
    QPrinter* printer = nullptr;
    scripted.onShow = [&, record = recordMessages()](const ScriptedPrompts::Shown& s) {
        record(s);
        if (s.kind != QLatin1String("print"))
            return;
        printer = s.printer;
        asked.push_back({s.printer->docName(), s.printer->outputFileName()});
        s.printer->setOutputFileName(QString::fromStdString(pdf));
    };
    QSignalSpy written(w.WB->view(), &QWebEngineView::pdfPrintingFinished);
    scripted.printAnswers.enqueue(true);
    QTest::keyClick(&w, Qt::Key_P, Qt::ControlModifier);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first.toStdString(), name);
    EXPECT_EQ(asked[0].second.toStdString(), "");
    ASSERT_TRUE(QTest::qWaitFor([&] { return written.count() == 1; }, 30000));
    EXPECT_TRUE(written.at(0).at(1).toBool());
    std::string info;
    EXPECT_EQ(run("pdfinfo " + shellQuote(pdf), &info), 0) << info;
    EXPECT_NE(info.find("Title:           " + title + "\n"), std::string::npos) << info;

    // Cancelled: the folder printed to before, the page's name.
    QTest::keyClick(&w, Qt::Key_P, Qt::ControlModifier);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].second.toStdString(), scratch.path("out/") + name);
    EXPECT_EQ(printer->docName().toStdString(), title);
    EXPECT_TRUE(shown.empty());
    w.close();
    expectNothingLeft();
}

// Stands in for the desktop's browser: records each address it is asked to open.
class DesktopBrowser : public QObject {
    Q_OBJECT
public:
    DesktopBrowser()
    {
        QDesktopServices::setUrlHandler("http", this, "open");
        QDesktopServices::setUrlHandler("https", this, "open");
    }
    ~DesktopBrowser() override
    {
        QDesktopServices::unsetUrlHandler("http");
        QDesktopServices::unsetUrlHandler("https");
    }
    QStringList opened;
public slots:
    void open(const QUrl& url) { opened << url.toString(); }
};

// A link to the web that the reader clicks opens in the desktop's browser,
// and the reader stays on its page (nothing loads: the busy animation stays
// off). Links inside the book open in the reader; Home opens the owner's
// web site in the reader, as before.
TEST_F(ReaderWindow, ClickedWebLinksOpenInTheDesktopsBrowser)
{
    DesktopBrowser browser;
    const auto block = [](const char* id, const std::string& href, int top) {
        return "<a id='" + std::string(id) + "' href='" + href +
               "' style='position:absolute;left:0;top:" + std::to_string(top) + "px;width:300px;height:40px'>" + id +
               "</a>";
    };
    const std::string path = scratch.path("books/Garden.exe");
    writeBook(path, std::string(),
              {{"Garden.ini", settingsText({{"BookTitle", "Garden Guide"},
                                            {"MainPage", "roses.html"},
                                            {"OwnerWebSite", "http://127.0.0.1:9/owner"}})},
               {"roses.html", "<html><head><title>Roses</title></head><body>" +
                                  block("http", "http://example.com/roses?a=1", 0) +
                                  block("https", "https://example.com/s#x", 60) + block("book", "tulips.html", 120) +
                                  "</body></html>"},
               {"tulips.html", titledPage("Tulips")}});
    TfrmMain w(nullptr, path);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    ASSERT_TRUE(waitForCaption(w, "Roses - Garden Guide - Pagora"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.ActiveImage->Active(); }, 20000));
    const QUrl roses = w.WB->LocationURL();
    QWidget* page = w.WB->view()->focusProxy();
    ASSERT_NE(page, nullptr);

    QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser.opened.size() == 1; }, 20000));
    QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(20, 80));
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser.opened.size() == 2; }, 20000));
    EXPECT_EQ(browser.opened.join(" | ").toStdString(), "http://example.com/roses?a=1 | https://example.com/s#x");
    EXPECT_EQ(w.WB->LocationURL(), roses);
    EXPECT_EQ(w.windowTitle().toStdString(), "Roses - Garden Guide - Pagora");
    EXPECT_FALSE(w.ActiveImage->Active());

    QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(20, 140));
    EXPECT_TRUE(waitForCaption(w, "Tulips - Garden Guide - Pagora"));
    w.btnHome->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.WB->LocationURL().toString() == "http://127.0.0.1:9/owner"; }, 20000))
        << w.WB->LocationURL().toString().toStdString();
    EXPECT_EQ(browser.opened.size(), 2);
    EXPECT_TRUE(shown.empty());
    w.close();
    expectNothingLeft();
}

// The page's menu offers what works in a book: Save page, Save link and
// Save image copy the book's file where the reader says (through the
// Prompts seam), View page source shows the page's source in a window of
// its own. Links and pages from the web have no saving and no source; no
// entry opens a tab, nor a page of the book in a new window.
TEST_F(ReaderWindow, ThePagesMenuSavesAndShowsTheBooksFiles)
{
    const std::string roses =
        "<html><head><meta charset='windows-1251'><title>Roses</title></head><body style='margin:0'>"
        "<a href='tulips.html#top' style='position:absolute;left:0;top:0;width:200px;height:40px'>book</a>"
        "<a href='https://example.com/' style='position:absolute;left:0;top:60px;width:200px;height:40px'>web</a>"
        "<img src='rose.svg' style='position:absolute;left:0;top:120px;width:60px;height:60px'>"
        "<p style='position:absolute;top:300px'>\xEF\xE8\xE2 &amp; <b>bold</b></p></body></html>";
    const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='60' height='60'>"
                            "<rect width='60' height='60' fill='red'/></svg>";
    const std::string path = scratch.path("books/Garden.exe");
    writeBook(path, std::string(),
              {{"Garden.ini", settingsText({{"BookTitle", "Garden Guide"},
                                            {"MainPage", "roses.html"},
                                            {"OwnerWebSite", "http://127.0.0.1:9/owner"}})},
               {"roses.html", roses},
               {"tulips.html", titledPage("Tulips")},
               {"rose.svg", svg}});
    TfrmMain w(nullptr, path);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    ASSERT_TRUE(waitForCaption(w, "Roses - Garden Guide - Pagora"));

    // Right-clicks at at, runs the entry named run (if any) and closes the
    // menu; returns the entries that were offered (none without a menu).
    const auto menuAt = [&](QPoint at, const QString& run = QString()) {
        // The page's widget changes with the process that shows the page.
        QTest::mouseClick(w.WB->view()->focusProxy(), Qt::RightButton, {}, at);
        QMenu* menu = nullptr;
        QStringList offered;
        if (!QTest::qWaitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }, 20000))
            return offered;
        QAction* chosen = nullptr;
        for (QAction* a : menu->actions())
            if (!a->isSeparator()) {
                offered << a->text();
                chosen = a->text() == run ? a : chosen;
            }
        menu->close();
        if (chosen)
            chosen->trigger();
        return offered;
    };
    const QString saveLink = "Save link", savePage = "Save page", saveImage = "Save image", source = "View page source";

    const QStringList onPage = menuAt({300, 250});
    EXPECT_TRUE(onPage.contains(savePage) && onPage.contains(source) && onPage.contains("Back"))
        << onPage.join(", ").toStdString();
    const QStringList onBookLink = menuAt({20, 20});
    EXPECT_TRUE(onBookLink.contains(saveLink) && onBookLink.contains("Copy link address"))
        << onBookLink.join(", ").toStdString();
    EXPECT_FALSE(onBookLink.contains("Open link in new window"));
    const QStringList onWebLink = menuAt({20, 80});
    EXPECT_FALSE(onWebLink.contains(saveLink)) << onWebLink.join(", ").toStdString();
    EXPECT_TRUE(onWebLink.contains("Open link in new window"));
    const QStringList onImage = menuAt({20, 140});
    EXPECT_TRUE(onImage.contains(saveImage)) << onImage.join(", ").toStdString();
    for (const QStringList& offered : {onPage, onBookLink, onWebLink, onImage})
        EXPECT_FALSE(offered.contains("Open link in new tab")) << offered.join(", ").toStdString();

    // Each saves its file under the name asked for; the next dialog starts
    // in the folder saved to, with the file's own name.
    fs::create_directories(scratch.path("saved"));
    std::vector<Prompts::FileDialog> dialogs;
    scripted.onShow = [&, record = recordMessages()](const ScriptedPrompts::Shown& s) {
        record(s);
        if (s.kind == QLatin1String("saveFile"))
            dialogs.push_back(s.options);
    };
    for (const char* name : {"saved/page.html", "saved/link.html", "saved/picture.svg"})
        scripted.saveAnswers.enqueue(QString::fromStdString(scratch.path(name)));
    menuAt({300, 250}, savePage);
    menuAt({20, 20}, saveLink);
    menuAt({20, 140}, saveImage);
    ASSERT_EQ(dialogs.size(), 3u);
    EXPECT_EQ(dialogs[0].title, savePage);
    EXPECT_EQ(dialogs[0].initialPath, QDir::homePath() + "/roses.html");
    EXPECT_TRUE(dialogs[0].confirmOverwrite);
    EXPECT_EQ(dialogs[1].initialPath.toStdString(), scratch.path("saved/tulips.html"));
    EXPECT_EQ(dialogs[2].initialPath.toStdString(), scratch.path("saved/rose.svg"));
    EXPECT_EQ(readFile(scratch.path("saved/page.html")), roses);
    EXPECT_EQ(readFile(scratch.path("saved/link.html")), titledPage("Tulips"));
    EXPECT_EQ(readFile(scratch.path("saved/picture.svg")), svg);
    EXPECT_TRUE(shown.empty());

    // A copy that cannot be written says so, and leaves nothing.
    scripted.saveAnswers.enqueue(QString::fromStdString(scratch.path("missing/page.html")));
    menuAt({300, 250}, savePage);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text.rfind("The file could not be saved as " + scratch.path("missing/page.html") + ": ", 0), 0u)
        << shown[0].text;
    EXPECT_FALSE(fs::exists(scratch.path("missing")));
    shown.clear();

    // The source, in the page's own character set, in a window of its own.
    menuAt({300, 250}, source);
    QWebEngineView* view = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (view = w.findChild<QWebEngineView*>("SourceView")); }, 20000));
    EXPECT_TRUE(view->isVisible() && view->isWindow());
    EXPECT_EQ(view->windowTitle().toStdString(), "Source - roses.html");
    QString text;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            view->page()->toPlainText([&](const QString& t) { text = t; });
            QTest::qWait(100);
            return text.contains(
                "<p style='position:absolute;top:300px'>\xD0\xBF\xD0\xB8\xD0\xB2 &amp; <b>bold</b></p>");
        },
        20000))
        << text.toStdString();

    // A page from the web has no saving and no source.
    w.btnHome->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.WB->LocationURL().toString() == "http://127.0.0.1:9/owner"; }, 20000));
    const QStringList onWeb = menuAt({300, 250});
    EXPECT_TRUE(onWeb.contains("Back")) << onWeb.join(", ").toStdString();
    EXPECT_FALSE(onWeb.contains(savePage) || onWeb.contains(source)) << onWeb.join(", ").toStdString();
    EXPECT_TRUE(shown.empty());
    w.close();
    expectNothingLeft();
}

// The book reopens where the reader left off: the page, its scroll position
// once loaded, and the zoom, kept per book (its caption, title and archive
// size: here the book moved to another folder and unpacked into another
// temporary folder). The last page of the book counts when the reader has
// gone on to the web; the start page command (Alt+Home) opens the start
// page; a kept page that is gone opens the start page.
TEST_F(ReaderWindow, ReopensWhereTheReaderLeftOff)
{
    const auto page = [](const std::string& title) {
        return "<html><head><title>" + title + "</title></head><body><div style='height:5000px'>" + title +
               "</div></body></html>";
    };
    const std::string path = scratch.path("books/Garden.exe");
    writeBook(path, std::string(),
              {{"Garden.ini", settingsText({{"Caption", "Garden caption"},
                                            {"BookTitle", "Garden Guide"},
                                            {"MainPage", "index.html"},
                                            {"OwnerWebSite", "http://127.0.0.1:9/owner"}})},
               {"index.html", page("Index")},
               {"two.html", page("Two")},
               {"sub/three #3.html", page("Three")}});
    const auto opened = [&](TfrmMain& w, const char* title) {
        return waitForCaption(w, QString(title) + " - Garden Guide - Pagora") &&
               QTest::qWaitFor([&] { return !w.ActiveImage->Active(); }, 20000);
    };
    const auto scrollY = [](TfrmMain& w) { return w.WB->view()->page()->scrollPosition().y(); };
    {
        TfrmMain w(nullptr, path);
        w.show();
        ASSERT_TRUE(opened(w, "Index"));
        w.WB->Navigate(QString::fromStdString(extractDir() + "sub/three #3.html"));
        ASSERT_TRUE(opened(w, "Three"));
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(&w, Qt::Key_Plus, Qt::ControlModifier);
        ASSERT_EQ(w.WB->view()->zoomFactor(), 1.5);
        w.WB->view()->page()->runJavaScript("scrollTo(0, 900)");
        ASSERT_TRUE(QTest::qWaitFor([&] { return scrollY(w) == 1350; }, 20000)) << scrollY(w);
        w.close();
    }
    ReadingPlace kept;
    QSettings store(ReadingPlace::storePath(), QSettings::IniFormat);
    ASSERT_EQ(store.childGroups().size(), 1);
    kept.load(store.childGroups()[0].toStdString());
    EXPECT_EQ(kept.page(), "sub/three #3.html");
    EXPECT_EQ(kept.scroll(), QPointF(0, 900));
    EXPECT_EQ(kept.zoom(), 1.5);

    // Elsewhere, and unpacked elsewhere: the same book.
    const std::string moved = scratch.path("moved/Garden.exe");
    fs::create_directories(scratch.path("moved"));
    fs::copy_file(path, moved);
    fs::create_directories(scratch.path("tmp2"));
    setenv("TMPDIR", scratch.path("tmp2").c_str(), 1);
    {
        TfrmMain w(nullptr, moved);
        w.show();
        ASSERT_TRUE(opened(w, "Three"));
        EXPECT_EQ(w.WB->view()->zoomFactor(), 1.5);
        EXPECT_TRUE(QTest::qWaitFor([&] { return scrollY(w) == 1350; }, 20000)) << scrollY(w);
        // The page of the book shown before the web is the one kept.
        w.WB->Navigate(QString::fromStdString(scratch.path("tmp2/Garden/two.html")));
        ASSERT_TRUE(opened(w, "Two"));
        w.btnHome->click();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return w.WB->LocationURL().toString() == "http://127.0.0.1:9/owner"; }, 20000));
        w.close();
    }
    EXPECT_EQ(namesIn(scratch.path("tmp2")), std::vector<std::string>{});
    setenv("TMPDIR", tmp().c_str(), 1);
    {
        TfrmMain w(nullptr, path);
        w.show();
        ASSERT_TRUE(opened(w, "Two"));
        QTest::keyClick(&w, Qt::Key_Home, Qt::AltModifier);
        ASSERT_TRUE(opened(w, "Index"));
        w.close();
    }
    {
        TfrmMain w(nullptr, path);
        w.show();
        ASSERT_TRUE(opened(w, "Index"));
        w.btnStart->click(); // the same command from the toolbar
        w.WB->Navigate(QString::fromStdString(extractDir() + "two.html"));
        ASSERT_TRUE(opened(w, "Two"));
        w.close();
    }
    store.sync();
    store.setValue(store.childGroups()[0] + "/page", QByteArray("gone.html"));
    store.sync();
    {
        TfrmMain w(nullptr, path);
        w.show();
        EXPECT_TRUE(opened(w, "Index"));
        w.close();
    }
    expectNothingLeft();
    EXPECT_TRUE(shown.empty());
}

// F9 opens the contents beside the page: the pages the start page links to,
// in link order (each once, addresses outside the book left out), then the
// rest by title, case and accents not counting; a page without a title by
// its file name. The page shown is marked; a click opens an entry's page.
// The panel keeps its width when it is closed and opened again.
TEST_F(ReaderWindow, ContentsListLinkedPagesInLinkOrderAndOpenThem)
{
    const auto titled = [](const std::string& title, const std::string& body = "") {
        return "<html><head><title>" + title + "</title></head><body>" + body + "</body></html>";
    };
    const std::string path = scratch.path("books/Garden.exe");
    writeBook(path, std::string(),
              {{"Garden.ini", settingsText({{"BookTitle", "Garden Guide"}, {"MainPage", "start.html"}})},
               {"start.html",
                titled("Start", "<a href='sub/tulips%20red.html#top'>t</a> <a href=\"https://example.com/\">w</a>"
                                " <A HREF=roses.html>r</A> <a href='./sub/tulips red.html'>again</a>"
                                " <a href='herbs%20&amp;%20more.html'>h</a>")},
               {"herbs & more.html", titled("Herbs")},
               {"roses.html", titled("Roses")},
               {"sub\\tulips red.html", titled("Tulips")},
               {"asters.html", titled("\xC3\x89pinards &amp; Asters")},
               {"beans.htm", titled("beans")},
               {"untitled.html", "<p>no title</p>"},
               {"notes.txt", "not a page"}});
    TfrmMain w(nullptr, path);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    ASSERT_TRUE(waitForCaption(w, "Start - Garden Guide - Pagora"));
    auto* list = w.findChild<QListWidget*>("lbContents");
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->isVisible());

    QTest::keyClick(&w, Qt::Key_F9);
    EXPECT_TRUE(list->isVisible());
    const auto entries = [&] {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts << list->item(i)->text();
        return texts.join(" | ").toStdString();
    };
    // "&" stays as it is in the link's address but not in the name's.
    const std::string expected = "Tulips | Roses | Herbs | beans | \xC3\x89pinards & Asters | Start | untitled.html";
    EXPECT_TRUE(QTest::qWaitFor([&] { return entries() == expected; }, 20000)) << entries();
    ASSERT_EQ(list->currentRow(), 5);

    // A click opens the page and marks it.
    const QRect roses = list->visualItemRect(list->item(1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, roses.center());
    EXPECT_TRUE(waitForCaption(w, "Roses - Garden Guide - Pagora"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->currentRow() == 1; }, 5000));

    // The width stays from one opening to the next.
    auto* split = w.findChild<QSplitter*>("splContents");
    ASSERT_NE(split, nullptr);
    split->setSizes({260, split->width() - 260});
    const int width = list->width();
    QTest::keyClick(&w, Qt::Key_F9);
    EXPECT_FALSE(list->isVisible());
    w.findChild<QToolButton*>("btnContents")->click();
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(list->width(), width);

    w.close();
    expectNothingLeft();
    EXPECT_TRUE(shown.empty());
}

// The contents panel opens at the width it had when the book last closed.
TEST_F(ReaderWindow, ContentsPanelOpensAtItsWidthFromTheLastStart)
{
    const std::string path = scratch.path("books/Garden.exe");
    writeBook(path, std::string(),
              {{"Garden.ini", settingsText({{"BookTitle", "Garden Guide"}, {"MainPage", "start.html"}})},
               {"start.html", "<html><head><title>Start</title></head><body>start</body></html>"}});
    const auto panelWidth = [](TfrmMain& w) { return w.findChild<QWidget*>("pnlContents")->width(); };
    int width = 0;
    {
        TfrmMain w(nullptr, path);
        w.resize(900, 600);
        w.show();
        ASSERT_TRUE(waitForCaption(w, "Start - Garden Guide - Pagora"));
        QTest::keyClick(&w, Qt::Key_F9);
        auto* split = w.findChild<QSplitter*>("splContents");
        ASSERT_NE(split, nullptr);
        // As a drag of the handle does it.
        split->setSizes({310, split->width() - 310});
        emit split->splitterMoved(310, 1);
        width = panelWidth(w);
        ASSERT_NE(width, 200);
        w.close();
    }
    TfrmMain w(nullptr, path);
    w.resize(900, 600);
    w.show();
    ASSERT_TRUE(waitForCaption(w, "Start - Garden Guide - Pagora"));
    QTest::keyClick(&w, Qt::Key_F9);
    EXPECT_EQ(panelWidth(w), width);
    w.close();
    expectNothingLeft();
}

// Ctrl+Shift+F searches the whole book: the pages whose title or text holds
// the words, whole words, case, accents and runs of spaces not counting,
// title hits first, then by the number of hits, each with the text around
// its first hit and a line saying how many pages were found. Scripts, style
// sheets and tags are not text, blocks are apart, and a soft hyphen does
// not part a word. A search typed before the text is read says so and runs
// once it is. Choosing a result opens its page with the first place found
// as the find bar finds it, and gives the page the keyboard; an empty field
// shows the contents again.
TEST_F(ReaderWindow, SearchListsThePagesHoldingTheWordsAndOpensThem)
{
    const auto page = [](const std::string& title, const std::string& body) {
        return "<html><head><title>" + title + "</title><style>p{} .marigold{}</style></head><body>" + body +
               "</body></html>";
    };
    const std::string path = scratch.path("books/Garden.exe");
    writeBook(path, std::string(),
              {{"Garden.ini", settingsText({{"BookTitle", "Garden Guide"}, {"MainPage", "start.html"}})},
               {"start.html", page("Start", "<a href='roses.html'>Roses</a>")},
               {"roses.html", page("Roses", "<p>A marigold here.</p>")},
               {"beds.html", page("Beds", "<p>Marigold, <b>MARI</b>GOLD and mari&shy;gold</p><p>marigold!</p>")},
               {"notes.html", page("Marigold notes", "<p>Nothing else.</p>")},
               {"script.html", page("Script", "<script>var marigold = 1;</script><p>None here.</p>")},
               {"sub\\desserts.html", page("Desserts", "<p>" + std::string(60, 'x') +
                                                           " Every cr\xC3\xA8me   br\xC3\xBBl\xC3\xA9"
                                                           "e "
                                                           "wants sugar and a hot iron " +
                                                           std::string(200, 'y') + "</p>")}});
    TfrmMain w(nullptr, path);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    auto* field = w.findChild<QLineEdit*>("txtSearch");
    auto* list = w.findChild<QListWidget*>("lbContents");
    ASSERT_TRUE(field && list);
    const auto entries = [&] {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts << list->item(i)->text();
        return texts.join(" | ").toStdString();
    };

    // Typed at once, before the pages have been read.
    QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), field);
    QTest::keyClicks(field, "mariGOLD");
    // The pages are read in a fraction of a second: the search says it is
    // reading them, or has its results already, never anything else.
    const std::string results = "Marigold notes\nNothing else. | Beds\nMarigold, MARIGOLD and marigold marigold! | "
                                "Roses\nA marigold here.";
    const std::string first = entries();
    EXPECT_TRUE(first == "Reading the book's pages\xE2\x80\xA6" || first == results) << first;
    EXPECT_TRUE(QTest::qWaitFor([&] { return entries() == results; }, 20000)) << entries();
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->placeholderText() == "Search the book"; }, 20000));
    auto* found = w.findChild<QLabel*>("lblFound");
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(found->isVisible());
    EXPECT_EQ(found->text().toStdString(), "3 pages found");

    // Accents, case and spaces do not count; the text is cut at spaces.
    field->setText("  Creme brulee ");
    const std::string desserts = "Desserts\n\xE2\x80\xA6"
                                 "Every cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
                                 "e wants sugar and a "
                                 "hot iron\xE2\x80\xA6";
    EXPECT_TRUE(QTest::qWaitFor([&] { return entries() == desserts; }, 20000)) << entries();
    // The field's spaces do not reach the find bar either.
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_TRUE(waitForCaption(w, "Desserts - Garden Guide - Pagora"));
    auto* matches = w.findChild<QLabel*>("lblMatches");
    EXPECT_TRUE(QTest::qWaitFor([&] { return matches->text() == "1 of 1"; }, 20000)) << matches->text().toStdString();
    field->setText("no such words");
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->count() == 0; }, 20000)) << entries();

    // A result opens its page, with the words found on it.
    field->setText("marigold");
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->count() == 3; }, 20000)) << entries();
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(list->currentRow(), 0);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_TRUE(waitForCaption(w, "Beds - Garden Guide - Pagora"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return matches->text() == "1 of 4"; }, 20000)) << matches->text().toStdString();
    // The first place in the page's text, as the page writes it.
    EXPECT_EQ(w.findChild<QLineEdit*>("txtFind")->text().toStdString(), "Marigold");
    // The page has the keyboard; the list still marks the page.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return w.WB->view()->hasFocus() || w.WB->view()->isAncestorOf(QApplication::focusWidget()); }, 5000));
    EXPECT_EQ(list->currentRow(), 1);

    // The words found are marked in the piece of text: "Marigold" at its
    // start, in UTF-16 places of the text after the title's line.
    const QVariantList marks = list->item(1)->data(Qt::UserRole + 1).toList();
    ASSERT_FALSE(marks.isEmpty());
    EXPECT_EQ(marks.front().toPoint(), QPoint(0, 8));
    EXPECT_EQ(marks.size(), 4);

    // A page with the words in its title only opens with nothing to find:
    // the find bar closes rather than finding nothing.
    field->setText("notes");
    ASSERT_TRUE(QTest::qWaitFor([&] { return entries() == "Marigold notes\nNothing else."; }, 20000)) << entries();
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_TRUE(waitForCaption(w, "Marigold notes - Garden Guide - Pagora"));
    EXPECT_FALSE(w.findChild<QFrame*>("FindBar")->isVisible());

    // A word only inside longer words finds nothing ("gold" is in
    // "marigold" alone), and the line says so.
    field->setText("gold");
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->count() == 0; }, 20000)) << entries();
    EXPECT_EQ(found->text().toStdString(), "No page found");

    // An empty field lists the contents again; its entries open no highlight.
    field->clear();
    EXPECT_FALSE(found->isVisible());
    EXPECT_EQ(entries(), "Roses | Beds | Desserts | Marigold notes | Script | Start");
    w.findChild<QToolButton*>("btnSearch")->click();
    EXPECT_EQ(QApplication::focusWidget(), field);
    // The window goes while a search is still running.
    field->setText("marigold");
    w.close();
    expectNothingLeft();
    EXPECT_TRUE(shown.empty());
}

// The search reads each page as the view shows it: in the character set
// the page names, else UTF-8 when it is, else Windows-1252; a link that is
// no address does not stop the reading. Letters fold one for one without
// merging different words (Hangul syllables stay whole; final sigma and
// letters with strokes fold), blocks do not make one phrase, and a snippet
// never splits a character.
TEST_F(ReaderWindow, SearchReadsThePagesAsTheViewShowsThem)
{
    const auto page = [](const std::string& title, const std::string& body, const std::string& head = "") {
        return "<html><head>" + head + "<title>" + title + "</title></head><body>" + body + "</body></html>";
    };
    std::string emoji;
    for (int i = 0; i < 40; ++i)
        emoji += "x\xF0\x9F\x98\x80";
    // The word stands between two pictures, no space near it: the snippet
    // is cut between characters, never inside one.
    emoji += "needle\xF0\x9F\x98\x80";
    for (int i = 0; i < 60; ++i)
        emoji += "y\xF0\x9F\x98\x80";
    const std::string path = scratch.path("books/Garden.exe");
    writeBook(path, std::string(),
              {{"Garden.ini", settingsText({{"BookTitle", "Garden Guide"}, {"MainPage", "start.html"}})},
               {"start.html", page("Start", "<a href='http://'>broken</a> <a href='latin.html'>latin</a>")},
               {"latin.html", page("Caf\xE9", "<p>Un caf\xE9 cr\xE8me ici.</p>")},
               {"cyrillic.html",
                page("\xCF\xF0\xE8\xE2\xE5\xF2", "<p>\xEC\xE8\xF0</p>", "<meta charset='windows-1251'>")},
               {"korean.html", page("Korean", "<p>\xED\x98\xB8\xEA\xB0\x90 \xEA\xB0\x80\xEB\x8A\x94</p>")},
               {"greek.html", page("Greek", "<p>\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3 \xCE\xA3\xCE\xA4\xCE\xA1\xCE\xA9"
                                            "\xCE\x9C\xCE\x91 \xC5\x81\xC3\xB3\x64\xC5\xBA</p>")},
               {"blocks.html", page("Blocks", "<p>the end</p><p>next page</p>")},
               {"emoji.html", page("Emoji", "<p>" + emoji + "</p>")}});
    TfrmMain w(nullptr, path);
    auto* field = w.findChild<QLineEdit*>("txtSearch");
    auto* list = w.findChild<QListWidget*>("lbContents");
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->placeholderText() == "Search the book"; }, 20000));
    const auto titles = [&] {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts << list->item(i)->text().section('\n', 0, 0);
        return texts.join(" | ").toStdString();
    };
    EXPECT_EQ(titles(), "Caf\xC3\xA9 | Blocks | Emoji | Greek | Korean | Start | "
                        "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82");

    const struct {
        const char* query;
        const char* found;
    } cases[] = {
        {"cafe creme", "Caf\xC3\xA9"},
        {"\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
        {"\xD0\xBC\xD0\xB8\xD1\x80", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
        {"\xED\x98\xB8\xEA\xB0\x90", "Korean"},
        {"\xED\x95\x9C\xEA\xB5\xAD", ""}, // shares only its first letters with the page's word
        {"\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82", "Greek"},
        {"lodz", "Greek"},
        {"the end", "Blocks"},
        {"\"the end\"", "Blocks"},
        {"\"end next\"", ""}, // a phrase does not run from one block into the next
        {"needle", "Emoji"},
    };
    for (const auto& c : cases) {
        field->setText(QString::fromUtf8(c.query));
        const bool none = *c.found == 0;
        // Results replace the contents (or empty the list).
        EXPECT_TRUE(QTest::qWaitFor([&] { return none ? list->count() == 0 : titles() == c.found; }, 20000))
            << c.query << " -> " << titles();
        for (int i = 0; i < list->count(); ++i) {
            const QString label = list->item(i)->text();
            EXPECT_TRUE(label.isValidUtf16() && !label.contains(QChar(0xFFFD))) << label.toStdString();
        }
    }
    field->setText("needle");
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->count() == 1 && list->item(0)->text().contains("needle"); }, 20000));
    const QString label = list->item(0)->text();
    EXPECT_TRUE(label.startsWith("Emoji\n\xE2\x80\xA6x\xF0\x9F\x98\x80x\xF0\x9F\x98\x80")) << label.toStdString();
    EXPECT_TRUE(label.contains("x\xF0\x9F\x98\x80needle\xF0\x9F\x98\x80y\xF0\x9F\x98\x80")) << label.toStdString();
    w.close();
    expectNothingLeft();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "uMain_test.moc"
