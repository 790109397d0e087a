// The reader's temporary files: paths, the lock, the copies, and removals
// that never leave the unpacking folder.
#include "components/bookfiles/BookFiles.h"

#include "bookformat/bookformat.h"
#include "components/cabfiles/cabfiles.h"
#include "tests/common/Scratch.h"
#include "tests/common/BookMaker.h"

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace bookfiles;
using testing_support::readFile;
using testing_support::Scratch;

namespace {

struct PathCase {
    const char* book;
    const char* self, *cab, *dir, *settings, *title;
};

class ReaderPathsTest : public testing::TestWithParam<PathCase> {};

TEST_P(ReaderPathsTest, FollowTheBookName)
{
    const PathCase& c = GetParam();
    const ReaderPaths p = readerPaths("/tmp/t/", c.book);
    EXPECT_EQ(p.TempDir, "/tmp/t/");
    EXPECT_EQ(p.SelfCopyPath, c.self);
    EXPECT_EQ(p.CabPath, c.cab);
    EXPECT_EQ(p.ExtractDir, c.dir);
    EXPECT_EQ(p.SettingsName, c.settings);
    EXPECT_EQ(messageTitle(c.book), c.title);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ReaderPathsTest,
    testing::Values(
        PathCase{"/books/Garden.exe", "/tmp/t/Garden.exe", "/tmp/t/Garden.cab", "/tmp/t/Garden/", "Garden.ini", "Garden"},
        PathCase{"/books/My.Garden.exe", "/tmp/t/My.Garden.exe", "/tmp/t/My.Garden.cab", "/tmp/t/My.Garden/",
                 "My.Garden.ini", "My"},
        // Without an extension the self copy takes the folder's name.
        PathCase{"/books/Garden", "/tmp/t/Garden", "/tmp/t/Garden.cab", "/tmp/t/Garden/", "Garden.ini", "Garden"},
        PathCase{"/b.d/a b#1", "/tmp/t/a b#1", "/tmp/t/a b#1.cab", "/tmp/t/a b#1/", "a b#1.ini", "a b#1"}));

class BookFilesTest : public testing::Test {
protected:
    Scratch scratch;
};

TEST_F(BookFilesTest, LockIsExclusiveUntilReleased)
{
    const std::string cab = scratch.path("Garden.cab");
    BookLock first, second;
    EXPECT_EQ(first.acquire(cab), BookLock::State::Held);
    EXPECT_TRUE(fs::exists(cab));
    EXPECT_EQ(second.acquire(cab), BookLock::State::HeldByAnother);
    first.release();
    EXPECT_EQ(second.acquire(cab), BookLock::State::Held);
}

TEST_F(BookFilesTest, LockIsHeldAcrossProcesses)
{
    const std::string cab = scratch.path("Garden.cab");
    BookLock lock;
    ASSERT_EQ(lock.acquire(cab), BookLock::State::Held);
    const pid_t child = fork();
    if (child == 0) {
        BookLock other;
        _exit(other.acquire(cab) == BookLock::State::HeldByAnother ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(BookFilesTest, LockTellsWhetherItMadeTheFile)
{
    const std::string cab = scratch.path("Garden.cab");
    BookLock lock;
    ASSERT_EQ(lock.acquire(cab), BookLock::State::Held);
    EXPECT_TRUE(lock.madeFile());
    lock.release();
    ASSERT_EQ(lock.acquire(cab), BookLock::State::Held);
    EXPECT_FALSE(lock.madeFile());
}

// Runs body in a child process, which a time limit ends should it hang (a
// safety net only); returns whether body returned true.
bool inChild(const std::function<bool()>& body)
{
    const pid_t child = fork();
    if (child == 0) {
        alarm(30);
        _exit(body() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A FIFO planted at a fixed name would block a plain open (and every read):
// each one is refused at once and left where it is.
TEST_F(BookFilesTest, FifosAtFixedNamesAreRefusedWithoutWaiting)
{
    const std::string source = scratch.write("book.exe", std::string(book::ArchiveOffset + 10, 'x'));
    const std::string self = scratch.path("tmp/Garden.exe"), cab = scratch.path("tmp/Other.cab");
    fs::create_directories(scratch.path("tmp"));
    ASSERT_EQ(mkfifo(self.c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(cab.c_str(), 0600), 0);

    EXPECT_TRUE(inChild([&] { return !copySelf(source, self); }));
    EXPECT_TRUE(inChild([&] {
        BookLock lock;
        if (lock.acquire(scratch.path("tmp/Garden.cab")) != BookLock::State::Held)
            return false;
        try {
            copyArchive(self, lock);
            return false;
        } catch (const EInOutError& e) {
            return e.code() == EPERM;
        }
    }));
    EXPECT_TRUE(inChild([&] {
        BookLock lock;
        return lock.acquire(cab) == BookLock::State::Failed && lock.error() == EPERM;
    }));
    EXPECT_TRUE(fs::is_fifo(self));
    EXPECT_TRUE(fs::is_fifo(cab));
}

bool standardHandlesClosed()
{
    for (int fd = 0; fd < 3; ++fd)
        if (fcntl(fd, F_GETFD) != -1)
            return false;
    return true;
}

// A reader started with standard input, output and error closed keeps its
// own files off descriptors 0-2: the lock is held above them (whether it made
// the cabinet file or found it), and the copies leave none of them open.
TEST_F(BookFilesTest, OwnFilesStayAboveTheStandardHandles)
{
    const std::string archive = "MSCF and the rest";
    const std::string source =
        scratch.write("book.exe", std::string(static_cast<std::size_t>(book::ArchiveOffset), 'x') + archive);
    const std::string self = scratch.path("tmp/Garden.exe"), cab = scratch.path("tmp/Garden.cab");
    fs::create_directories(scratch.path("tmp"));

    EXPECT_TRUE(inChild([&] {
        for (int fd = 0; fd < 3; ++fd)
            close(fd);
        if (!copySelf(source, self) || !standardHandlesClosed())
            return false;
        BookLock lock;
        for (bool made : {true, false}) {
            if (lock.acquire(cab) != BookLock::State::Held || lock.madeFile() != made || lock.fd() <= 2 ||
                !standardHandlesClosed())
                return false;
            if (copyArchive(self, lock) != static_cast<std::int64_t>(archive.size()) || !standardHandlesClosed())
                return false;
            lock.release();
        }
        return true;
    }));
    EXPECT_EQ(readFile(cab), archive);
}

TEST_F(BookFilesTest, LockRefusesALinkAndLeavesItsTargetAlone)
{
    const std::string target = scratch.write("victim.txt", "precious");
    fs::create_symlink(target, scratch.path("Garden.cab"));
    BookLock lock;
    EXPECT_EQ(lock.acquire(scratch.path("Garden.cab")), BookLock::State::Failed);
    EXPECT_EQ(lock.error(), ELOOP);
    EXPECT_THROW(copyArchive(scratch.path("Garden.exe"), lock), EInOutError);
    EXPECT_EQ(readFile(target), "precious");
}

TEST_F(BookFilesTest, CopyArchiveTakesEverythingFromTheOffset)
{
    const std::string archive = "MSCF then the rest of the archive";
    std::string book(static_cast<std::size_t>(book::ArchiveOffset), 'x');
    const std::string self = scratch.write("Garden.exe", book + archive);
    const std::string cab = scratch.write("Garden.cab", std::string(100000, 'o')); // an older, longer one
    BookLock lock;
    ASSERT_EQ(lock.acquire(cab), BookLock::State::Held);
    EXPECT_EQ(copyArchive(self, lock), static_cast<std::int64_t>(archive.size()));
    EXPECT_EQ(readFile(cab), archive);
}

TEST_F(BookFilesTest, CopyArchiveOfAShortBookIsEmpty)
{
    const std::string self = scratch.write("Garden.exe", std::string(1000, 'x'));
    BookLock lock;
    ASSERT_EQ(lock.acquire(scratch.path("Garden.cab")), BookLock::State::Held);
    EXPECT_EQ(copyArchive(self, lock), 0);
    EXPECT_EQ(fs::file_size(scratch.path("Garden.cab")), 0u);
}

TEST_F(BookFilesTest, CopyArchiveReportsAMissingSelfCopy)
{
    BookLock lock;
    ASSERT_EQ(lock.acquire(scratch.path("Garden.cab")), BookLock::State::Held);
    try {
        copyArchive(scratch.path("missing.exe"), lock);
        FAIL() << "no error";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.code(), ENOENT);
        EXPECT_STREQ(e.what(), "No such file or directory");
    }
}

TEST_F(BookFilesTest, CopySelfReplacesAnOlderCopy)
{
    const std::string source = scratch.write("book.exe", "the book's bytes");
    const std::string copy = scratch.write("tmp/book.exe", "an old and much longer copy of another book");
    EXPECT_TRUE(copySelf(source, copy));
    EXPECT_EQ(readFile(copy), "the book's bytes");
    const std::string fresh = scratch.path("tmp/new.exe");
    EXPECT_TRUE(copySelf(source, fresh));
    EXPECT_EQ(readFile(fresh), "the book's bytes");
    EXPECT_EQ(fs::status(fresh).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(BookFilesTest, CopySelfNeverWritesThroughALink)
{
    const std::string source = scratch.write("book.exe", "the book's bytes");
    const std::string target = scratch.write("victim.txt", "precious");
    fs::create_symlink(target, scratch.path("tmp/book.exe"));
    EXPECT_FALSE(copySelf(source, scratch.path("tmp/book.exe")));
    EXPECT_EQ(readFile(target), "precious");
}

TEST_F(BookFilesTest, CopySelfOntoTheBookItselfKeepsTheBook)
{
    const std::string book = scratch.write("tmp/book.exe", "the book's bytes");
    EXPECT_FALSE(copySelf(book, book));
    EXPECT_EQ(readFile(book), "the book's bytes");
}

TEST_F(BookFilesTest, ExtractDirIsPrivateAndMadeOnce)
{
    const std::string dir = scratch.path("tmp/Garden/");
    EXPECT_TRUE(makeExtractDir(dir));
    EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_FALSE(makeExtractDir(dir));
}

struct DeleteCase {
    const char* name;
    bool deleted;
};

class DeleteInside : public BookFilesTest, public testing::WithParamInterface<DeleteCase> {};

// dir/ holds a.htm and sub/b.gif; outside.txt lies beside dir/, and /tmp
// paths outside are never touched.
TEST_P(DeleteInside, DeletesOnlyInsideTheFolder)
{
    const std::string dir = scratch.path("dir/");
    scratch.write("dir/a.htm", "a");
    scratch.write("dir/sub/b.gif", "b");
    const std::string outside = scratch.write("outside.txt", "keep");
    EXPECT_EQ(deleteInside(dir, GetParam().name), GetParam().deleted);
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_EQ(fs::exists(dir + "a.htm") && fs::exists(dir + "sub/b.gif"), !GetParam().deleted);
}

INSTANTIATE_TEST_SUITE_P(Names, DeleteInside,
                         testing::Values(DeleteCase{"a.htm", true}, DeleteCase{"sub\\b.gif", true},
                                         DeleteCase{"sub/b.gif", true}, DeleteCase{"../outside.txt", false},
                                         DeleteCase{"..\\outside.txt", false}, DeleteCase{"sub/../../outside.txt", false},
                                         DeleteCase{"", false}, DeleteCase{"missing.htm", false},
                                         // Read as extraction reads them.
                                         DeleteCase{"./a.htm", true}, DeleteCase{"sub//b.gif", true},
                                         DeleteCase{"sub/./b.gif", true}, DeleteCase{".\\sub\\b.gif", true},
                                         DeleteCase{"sub/", false}, DeleteCase{"sub/.", false}));

TEST_F(BookFilesTest, DeleteInsideRemovesTheFoldersItEmpties)
{
    const std::string dir = scratch.path("dir/");
    scratch.write("dir/sub/deeper/c.gif", "c");
    scratch.write("dir/sub/d.gif", "d");
    EXPECT_TRUE(deleteInside(dir, "sub\\deeper\\c.gif"));
    EXPECT_FALSE(fs::exists(dir + "sub/deeper"));
    EXPECT_TRUE(fs::exists(dir + "sub/d.gif"));
    EXPECT_TRUE(deleteInside(dir, "sub//d.gif"));
    EXPECT_FALSE(fs::exists(dir + "sub"));
    EXPECT_TRUE(removeFolder(dir));
}

TEST_F(BookFilesTest, DeleteInsideRefusesAbsoluteNames)
{
    const std::string dir = scratch.path("dir/");
    const std::string outside = scratch.write("outside.txt", "keep");
    fs::create_directories(dir);
    EXPECT_FALSE(deleteInside(dir, outside));
    EXPECT_TRUE(fs::exists(outside));
}

TEST_F(BookFilesTest, NeitherDeleteNorRemoveFollowsALinkedFolder)
{
    const std::string real = scratch.path("real/");
    const std::string file = scratch.write("real/a.htm", "keep");
    fs::create_symlink(scratch.path("real"), scratch.path("tmp/Garden"));
    EXPECT_FALSE(deleteInside(scratch.path("tmp/Garden/"), "a.htm"));
    fs::create_symlink(scratch.path("real"), scratch.path("real/sub"));
    EXPECT_FALSE(deleteInside(real, "sub/a.htm"));
    EXPECT_TRUE(fs::exists(file));
    fs::remove(scratch.path("real/sub"));
    fs::remove(file);
    EXPECT_FALSE(removeFolder(scratch.path("tmp/Garden/")));
    EXPECT_TRUE(fs::exists(real));
    EXPECT_TRUE(pathPresent(scratch.path("tmp/Garden/")));
}

TEST_F(BookFilesTest, ClearExtractDirDeletesWhatTheCabinetLists)
{
    const std::string cab = scratch.path("Garden.cab");
    testing_support::writeCabinet(cab, {{"Garden.ini", "[Options]\r\n"}, {"index.html", "i"}, {"b.gif", "b"}});

    const std::string dir = scratch.path("tmp/Garden/");
    for (const char* name : {"Garden.ini", "index.html", "b.gif"})
        scratch.write(std::string("tmp/Garden/") + name, "x");
    cabfiles::TCABFile component;
    EXPECT_TRUE(clearExtractDir(component, cab, dir));
    EXPECT_FALSE(pathPresent(dir));
    // The component is left with the listing, as the clean-up's own pass leaves it.
    EXPECT_EQ(component.CABFile, cab);
    ASSERT_EQ(component.CABFileContents().Count(), 3u);
    EXPECT_EQ(component.CABFileContents().Items(2).Name, "b.gif");

    // A file the archive does not list keeps the folder.
    scratch.write("tmp/Garden/index.html", "x");
    scratch.write("tmp/Garden/notes.txt", "mine");
    EXPECT_FALSE(clearExtractDir(component, cab, dir));
    EXPECT_FALSE(fs::exists(dir + "index.html"));
    EXPECT_EQ(readFile(dir + "notes.txt"), "mine");
}

TEST_F(BookFilesTest, ClearExtractDirWithoutCabinetDeletesNothing)
{
    const std::string dir = scratch.path("tmp/Garden/");
    scratch.write("tmp/Garden/index.html", "x");
    cabfiles::TCABFile component;
    EXPECT_FALSE(clearExtractDir(component, scratch.path("missing.cab"), dir));
    EXPECT_TRUE(fs::exists(dir + "index.html"));
    fs::remove(dir + "index.html");
    EXPECT_TRUE(clearExtractDir(component, scratch.path("missing.cab"), dir));
}

// Only a file holding exactly the book's archive proves a leftover to be the
// book's own: a cabinet of the user's (even one listing the same names), a
// cut or longer copy, a copy differing in one byte past the first block,
// and an empty file do not.
TEST_F(BookFilesTest, OnlyTheBooksExactArchiveProvesALeftover)
{
    std::string archive;
    for (int i = 0; archive.size() < 200000; ++i)
        archive += std::to_string(i) + ",";
    const std::string front(static_cast<std::size_t>(book::ArchiveOffset), 'x');
    const std::string bookPath = scratch.write("books/Garden.exe", front + archive);
    std::string late = archive;
    late[150000] ^= 1;

    const struct {
        const char* label;
        std::string cab;
        bool proven;
    } cases[] = {
        {"exact", archive, true},
        {"cut", archive.substr(0, archive.size() - 1), false},
        {"longer", archive + "x", false},
        {"one byte late", late, false},
        {"empty", "", false},
        {"user's cabinet", "MSCF user's own", false},
    };
    for (const auto& c : cases) {
        const std::string cab = scratch.write("tmp/Garden.cab", c.cab);
        BookLock lock;
        ASSERT_EQ(lock.acquire(cab), BookLock::State::Held) << c.label;
        EXPECT_EQ(holdsArchiveOf(bookPath, lock), c.proven) << c.label;
        lock.release();
        EXPECT_EQ(readFile(cab), c.cab) << c.label;
    }

    // A book with no archive proves nothing, nor does a lock not held.
    const std::string shortBook = scratch.write("books/Short.exe", "tiny");
    BookLock lock;
    ASSERT_EQ(lock.acquire(scratch.write("tmp/Short.cab", "")), BookLock::State::Held);
    EXPECT_FALSE(holdsArchiveOf(shortBook, lock));
    EXPECT_FALSE(holdsArchiveOf(bookPath, BookLock()));
}

} // namespace
