// The reader's start-up on files run on a thread of its own: what it
// unpacks, the system errors it keeps for the window, and what it removes
// when the program ends before a window took over.
#include "components/bookfiles/ReaderStart.h"

#include "components/cabfiles/cabfiles.h"
#include "tests/common/BookMaker.h"
#include "tests/common/Scratch.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace bookfiles;
using namespace testing_support;

namespace {

class ReaderStartTest : public testing::Test {
protected:
    void TearDown() override { cabfiles::setSystemErrorHook({}); }

    std::string tmp() const { return scratch.path("tmp/"); }

    // A book with a page and a picture in a folder, in scratch/books.
    std::string book(const std::string& page = "<title>Roses</title>")
    {
        const std::string path = scratch.path("books/Garden.exe");
        writeBook(path, std::string(), {{"roses.html", page}, {"img\\rose.png", std::string(3000, 'r')}});
        return path;
    }

    std::vector<std::string> leftInTmp() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(tmp()))
            names.push_back(fs::relative(entry.path(), tmp()).string());
        std::sort(names.begin(), names.end());
        return names;
    }

    Scratch scratch;
};

TEST_F(ReaderStartTest, UnpacksOnItsThreadAndRemovesAllItMade)
{
    const std::string path = book();
    fs::create_directories(tmp());
    ReaderStart start(path, tmp());
    EXPECT_EQ(start.paths.ExtractDir, tmp() + "Garden/");
    start.start();
    ASSERT_EQ(start.finish(), ReaderStart::Outcome::Unpacked);
    EXPECT_EQ(start.finish(), ReaderStart::Outcome::Unpacked); // the steps ran once
    EXPECT_EQ(readFile(tmp() + "Garden/roses.html"), "<title>Roses</title>");
    EXPECT_EQ(readFile(tmp() + "Garden/img/rose.png"), std::string(3000, 'r'));
    EXPECT_EQ(readFile(tmp() + "Garden.exe"), readFile(path));
    EXPECT_TRUE(start.systemErrors().empty());

    // The lock stays held until the clean-up: a second copy of the book
    // would find it taken.
    BookLock other;
    EXPECT_NE(other.acquire(start.paths.CabPath), BookLock::State::Held);
    other.release();

    cabfiles::TCABFile cab;
    EXPECT_TRUE(start.removeAll(cab));
    EXPECT_EQ(leftInTmp(), std::vector<std::string>{});
}

TEST_F(ReaderStartTest, FinishWithoutStartRunsTheStepsThere)
{
    const std::string path = book();
    fs::create_directories(tmp());
    ReaderStart start(path, tmp());
    ASSERT_EQ(start.finish(), ReaderStart::Outcome::Unpacked);
    EXPECT_TRUE(fs::exists(tmp() + "Garden/roses.html"));
    start.abandon();
    EXPECT_EQ(leftInTmp(), std::vector<std::string>{});
}

// System errors met while the steps run cannot be shown from their thread:
// they are kept, in order, for the window, and the program's hook hears
// nothing of them. Once the steps have ended the hook is empty again.
TEST_F(ReaderStartTest, KeepsTheSystemErrorsOfTheStepsInOrder)
{
    std::vector<std::string> heard;
    cabfiles::setSystemErrorHook([&](const std::string& text, const std::string&) { heard.push_back(text); });
    const std::string path = book();
    fs::create_directories(tmp());
    ReaderStart start(path, tmp());
    start.start();
    cabfiles::TCABFile cab;
    cab.ShowSystemError(ENOSPC);
    cab.ShowSystemError(EACCES);
    ASSERT_EQ(start.finish(), ReaderStart::Outcome::Unpacked);
    EXPECT_EQ(start.systemErrors(),
              (std::vector<std::string>{"Error", std::strerror(ENOSPC), "Error", std::strerror(EACCES)}));
    EXPECT_TRUE(heard.empty());
    start.abandon();
}

// A file that cannot be written while unpacking (here: larger than the
// process may write) is reported from the unpacking thread and kept.
TEST_F(ReaderStartTest, AWriteFailureWhileUnpackingIsKept)
{
    const std::string path = scratch.path("books/Garden.exe");
    writeBook(path, std::string(), {{"roses.html", "<title>Roses</title>"}, {"big.bin", std::string(4 << 20, 'b')}});
    fs::create_directories(tmp());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The book and its archive fit; the unpacked big file does not.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1 << 20, 1 << 20};
        setrlimit(RLIMIT_FSIZE, &limit);
        ReaderStart start(path, tmp());
        start.start();
        const bool unpacked = start.finish() == ReaderStart::Outcome::Unpacked;
        const std::vector<std::string>& errors = start.systemErrors();
        const bool kept = errors.size() >= 2 && errors[0] == "Error" && errors[1] == std::strerror(EFBIG);
        const bool pageThere = fs::exists(tmp() + "Garden/roses.html");
        start.abandon();
        _exit(unpacked && kept && pageThere ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(leftInTmp(), std::vector<std::string>{});
}

// Ending before a window took over: a start that was blocked by the user's
// own folder removes only its own self copy and cabinet file.
TEST_F(ReaderStartTest, AbandonedBlockedStartLeavesTheUsersFolderAlone)
{
    const std::string path = book();
    scratch.write("tmp/Garden/notes.txt", "the user's notes");
    ReaderStart start(path, tmp());
    start.start();
    start.abandon();
    EXPECT_EQ(start.finish(), ReaderStart::Outcome::ErrorExtracting);
    EXPECT_EQ(readFile(tmp() + "Garden/notes.txt"), "the user's notes");
    EXPECT_EQ(leftInTmp(), (std::vector<std::string>{"Garden", "Garden/notes.txt"}));
}

} // namespace
