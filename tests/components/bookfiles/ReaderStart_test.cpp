// The reader's start-up on files run on a thread of its own: what it
// unpacks, the system errors it keeps for the window, and what it removes
// when the program ends before a window took over.
#include "components/bookfiles/ReaderStart.h"

#include "bookformat/bookformat.h"
#include "components/cabfiles/cabfiles.h"
#include "tests/common/BookMaker.h"
#include "tests/common/Scratch.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace bookfiles {
std::ostream& operator<<(std::ostream& os, ReaderStart::Outcome o)
{
    const char* names[] = {"Unpacked", "ErrorExtracting", "UnableToExtract", "Failed"};
    return os << names[static_cast<int>(o)];
}
} // namespace bookfiles

using namespace bookfiles;
using namespace testing_support;

namespace {

class ReaderStartTest : public testing::Test {
protected:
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

// What is at a path, read without following a link: enough to tell a file
// left alone from one written through (its bytes or time change) or replaced
// (its inode changes).
struct Mark {
    std::string bytes; // a link's target for a link
    ino_t inode = 0;
    nlink_t links = 0;
    std::int64_t modifiedNs = 0;
    bool operator==(const Mark& o) const
    {
        return bytes == o.bytes && inode == o.inode && links == o.links && modifiedNs == o.modifiedNs;
    }
};

std::ostream& operator<<(std::ostream& os, const Mark& m)
{
    return os << m.bytes.size() << " bytes, inode " << m.inode << ", " << m.links << " links, modified "
              << m.modifiedNs;
}

Mark mark(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return Mark{"(missing)"};
    return Mark{S_ISLNK(st.st_mode) ? fs::read_symlink(path).string() : readFile(path), st.st_ino, st.st_nlink,
                st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
}

// Dates a file (not through a link) long ago: any write to it afterwards
// shows in its time, however soon it comes.
void dateBack(const std::string& path)
{
    const timespec longAgo[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), longAgo, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// How a file is put at one of the reader's names in the temporary folder.
enum class Put {
    Nothing,
    File,     // a plain file
    HardLink, // a second name of a file outside the temporary folder
    SymLink,  // a link to a file outside the temporary folder
};

// Puts bytes at tmp/name as put says; returns the name outside the temporary
// folder that also reaches them (empty when there is none).
std::string put(const Scratch& scratch, Put how, const std::string& name, const std::string& bytes)
{
    const std::string inTmp = scratch.path("tmp/" + name), outside = scratch.path("home/" + name);
    switch (how) {
    case Put::Nothing:
        return std::string();
    case Put::File:
        scratch.write("tmp/" + name, bytes);
        dateBack(inTmp);
        return std::string();
    case Put::HardLink:
        scratch.write("home/" + name, bytes);
        fs::create_hard_link(outside, inTmp);
        break;
    case Put::SymLink:
        scratch.write("home/" + name, bytes);
        fs::create_symlink(outside, inTmp);
        break;
    }
    dateBack(outside);
    return outside;
}

struct UsersFilesCase {
    const char* label;
    Put self, cab;
    ReaderStart::Outcome outcome;
};

void PrintTo(const UsersFilesCase& c, std::ostream* os)
{
    *os << c.label;
}

class UsersFiles : public ReaderStartTest, public testing::WithParamInterface<UsersFilesCase> {};

// The user's own files at the self copy's and the cabinet's names (another
// program, another cabinet) are not this book's: the reader neither writes
// through them nor deletes them, at start-up or after, and makes nothing of
// its own. A regular file ends the start as a running copy does; a link is
// refused with the system's text, never followed.
TEST_P(UsersFiles, AreNeverWrittenNorDeleted)
{
    const UsersFilesCase& c = GetParam();
    const std::string path = book();
    const std::string usersCab = scratch.path("made/users.cab");
    writeCabinet(usersCab, {{"roses.html", "the user's page"}, {"notes.txt", "the user's notes"}});
    const std::string outsideSelf = put(scratch, c.self, "Garden.exe", "MZ the user's own Garden program");
    const std::string outsideCab = put(scratch, c.cab, "Garden.cab", readFile(usersCab));

    std::vector<std::string> names;
    for (const std::string& name : {tmp() + "Garden.cab", tmp() + "Garden.exe", outsideSelf, outsideCab})
        if (!name.empty() && pathPresent(name))
            names.push_back(name);
    std::vector<Mark> before;
    for (const std::string& name : names)
        before.push_back(mark(name));
    const std::vector<std::string> users = leftInTmp();

    ReaderStart start(path, tmp());
    start.start();
    EXPECT_EQ(start.finish(), c.outcome);
    if (c.outcome == ReaderStart::Outcome::ErrorExtracting) {
        EXPECT_EQ(leftInTmp(), users) << "made at start-up";
    }
    start.abandon();
    EXPECT_EQ(leftInTmp(), users) << "after the clean-up";
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(mark(names[i]), before[i]) << names[i];
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Kinds, UsersFiles,
    testing::Values(UsersFilesCase{"SelfCopy", Put::File, Put::Nothing, ReaderStart::Outcome::ErrorExtracting},
                    UsersFilesCase{"Cabinet", Put::Nothing, Put::File, ReaderStart::Outcome::ErrorExtracting},
                    UsersFilesCase{"Both", Put::File, Put::File, ReaderStart::Outcome::ErrorExtracting},
                    UsersFilesCase{"LinkedSelfCopy", Put::HardLink, Put::Nothing, ReaderStart::Outcome::ErrorExtracting},
                    UsersFilesCase{"LinkedCabinet", Put::Nothing, Put::HardLink, ReaderStart::Outcome::ErrorExtracting},
                    UsersFilesCase{"BothLinked", Put::HardLink, Put::HardLink, ReaderStart::Outcome::ErrorExtracting},
                    UsersFilesCase{"SymLinkedSelfCopy", Put::SymLink, Put::Nothing, ReaderStart::Outcome::Failed},
                    UsersFilesCase{"SymLinkedCabinet", Put::Nothing, Put::SymLink, ReaderStart::Outcome::Failed}),
    [](const auto& info) { return std::string(info.param.label); });
// clang-format on

struct LeftoverCase {
    const char* label;
    Put self, cab;
    bool folder; // the unpacked folder too, with stale pages
};

void PrintTo(const LeftoverCase& c, std::ostream* os)
{
    *os << c.label;
}

class Leftovers : public ReaderStartTest, public testing::WithParamInterface<LeftoverCase> {};

// A reader that did not end normally leaves the book's own bytes at the self
// copy's name and its archive at the cabinet's (and the unpacked folder):
// those are proven the book's and replaced by new files, and the book
// starts. A second name of a leftover, outside the temporary folder, keeps
// its bytes and is never written; the clean-up leaves nothing behind.
TEST_P(Leftovers, AreReplacedByNewFilesAndTheBookStarts)
{
    const LeftoverCase& c = GetParam();
    const std::string path = book();
    const std::string bytes = readFile(path);
    const std::string archive = bytes.substr(static_cast<std::size_t>(book::ArchiveOffset));
    const std::string outsideSelf = put(scratch, c.self, "Garden.exe", bytes);
    const std::string outsideCab = put(scratch, c.cab, "Garden.cab", archive);
    if (c.folder) {
        scratch.write("tmp/Garden/roses.html", "stale");
        scratch.write("tmp/Garden/img/rose.png", "stale");
    }
    std::vector<std::string> outside;
    for (const std::string& name : {outsideSelf, outsideCab})
        if (!name.empty())
            outside.push_back(name);
    std::vector<Mark> before;
    for (const std::string& name : outside)
        before.push_back(mark(name));

    ReaderStart start(path, tmp());
    start.start();
    ASSERT_EQ(start.finish(), ReaderStart::Outcome::Unpacked);
    EXPECT_EQ(readFile(tmp() + "Garden/roses.html"), "<title>Roses</title>");
    EXPECT_EQ(readFile(tmp() + "Garden/img/rose.png"), std::string(3000, 'r'));
    EXPECT_EQ(readFile(tmp() + "Garden.exe"), bytes);
    EXPECT_EQ(readFile(tmp() + "Garden.cab"), archive);
    for (std::size_t i = 0; i < outside.size(); ++i) {
        // The name in the temporary folder is a new file now: the outside
        // name is the only one left of the old one, unchanged.
        Mark expected = before[i];
        expected.links = 1;
        EXPECT_EQ(mark(outside[i]), expected) << outside[i];
    }

    cabfiles::TCABFile cab;
    EXPECT_TRUE(start.removeAll(cab));
    EXPECT_EQ(leftInTmp(), std::vector<std::string>{});
    for (std::size_t i = 0; i < outside.size(); ++i) {
        Mark expected = before[i];
        expected.links = 1;
        EXPECT_EQ(mark(outside[i]), expected) << outside[i];
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, Leftovers,
                         testing::Values(LeftoverCase{"SelfCopy", Put::File, Put::Nothing, false},
                                         LeftoverCase{"LinkedSelfCopy", Put::HardLink, Put::Nothing, false},
                                         LeftoverCase{"Cabinet", Put::Nothing, Put::File, false},
                                         LeftoverCase{"LinkedCabinet", Put::Nothing, Put::HardLink, false},
                                         LeftoverCase{"CabinetAndFolder", Put::Nothing, Put::File, true},
                                         LeftoverCase{"All", Put::File, Put::File, true},
                                         LeftoverCase{"AllLinked", Put::HardLink, Put::HardLink, true}),
                         [](const auto& info) { return std::string(info.param.label); });

class SecondCopy : public ReaderStartTest, public testing::WithParamInterface<bool> {};

// While a copy of the book runs (here one that started over a leftover, and
// so holds the lock on a cabinet file it made in place of the old one), a
// second copy ends at once and touches none of the first's files, not even
// when it is abandoned; the first then removes them all.
TEST_P(SecondCopy, LeavesTheRunningCopysFilesAlone)
{
    const std::string path = book();
    if (GetParam()) {
        const std::string bytes = readFile(path);
        put(scratch, Put::File, "Garden.exe", bytes);
        put(scratch, Put::File, "Garden.cab", bytes.substr(static_cast<std::size_t>(book::ArchiveOffset)));
    }
    ReaderStart first(path, tmp());
    ASSERT_EQ(first.finish(), ReaderStart::Outcome::Unpacked);
    const std::vector<std::string> made = leftInTmp();
    std::vector<std::string> files;
    for (const std::string& name : made)
        if (!fs::is_directory(tmp() + name))
            files.push_back(tmp() + name);
    ASSERT_EQ(files.size(), 4u); // the self copy, the cabinet and two pages
    std::vector<Mark> before;
    for (const std::string& file : files) {
        dateBack(file);
        before.push_back(mark(file));
    }

    ReaderStart second(path, tmp());
    EXPECT_EQ(second.finish(), ReaderStart::Outcome::ErrorExtracting);
    second.abandon();
    ASSERT_EQ(leftInTmp(), made);
    for (std::size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(mark(files[i]), before[i]) << files[i];

    cabfiles::TCABFile cab;
    EXPECT_TRUE(first.removeAll(cab));
    EXPECT_EQ(leftInTmp(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(AfterALeftover, SecondCopy, testing::Bool());

// A book that lies in the temporary folder under its own name is its own
// self copy: it is read where it is, and neither rewritten nor deleted.
TEST_F(ReaderStartTest, BookInTheTemporaryFolderIsItsOwnSelfCopyAndStays)
{
    const std::string bytes = readFile(book());
    const std::string path = scratch.write("tmp/Garden.exe", bytes);
    dateBack(path);
    const Mark before = mark(path);
    ReaderStart start(path, tmp());
    ASSERT_EQ(start.finish(), ReaderStart::Outcome::Unpacked);
    EXPECT_EQ(readFile(tmp() + "Garden/roses.html"), "<title>Roses</title>");
    cabfiles::TCABFile cab;
    EXPECT_TRUE(start.removeAll(cab));
    EXPECT_EQ(leftInTmp(), std::vector<std::string>{"Garden.exe"});
    EXPECT_EQ(mark(path), before);
}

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
// nothing of them. Once the steps have ended the program's hook is back.
TEST_F(ReaderStartTest, KeepsTheSystemErrorsOfTheStepsInOrder)
{
    std::vector<std::string> heard;
    const cabfiles::SystemErrorHook::Scope program(cabfiles::systemErrorHook(),
                                                   [&](const std::string& text, const std::string&) {
                                                       heard.push_back(text);
                                                   });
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
    cab.ShowSystemError(EIO);
    EXPECT_EQ(heard, std::vector<std::string>{std::strerror(EIO)});
    EXPECT_EQ(start.systemErrors().size(), 4u);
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
