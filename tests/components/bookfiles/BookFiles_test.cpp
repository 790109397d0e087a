// The reader's temporary files: paths, the lock, the copies, and removals
// that never leave the unpacking folder.
#include "components/bookfiles/BookFiles.h"

#include "bookformat/bookformat.h"
#include "components/cabfiles/cabfiles.h"
#include "tests/common/BookMaker.h"
#include "tests/common/Scratch.h"

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace bookfiles {
std::ostream& operator<<(std::ostream& os, SelfCopy c)
{
    return os << (c == SelfCopy::Made ? "Made" : c == SelfCopy::IsBook ? "IsBook" : "Taken");
}
std::ostream& operator<<(std::ostream& os, BookLock::State s)
{
    const char* names[] = {"None", "Held", "HeldByAnother", "Failed"};
    return os << names[static_cast<int>(s)];
}
} // namespace bookfiles

using namespace bookfiles;
using testing_support::readFile;
using testing_support::Scratch;

namespace {

struct PathCase {
    const char* book;
    const char *self, *cab, *dir, *settings, *title;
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

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Names, ReaderPathsTest,
    testing::Values(
        PathCase{"/books/Garden.exe", "/tmp/t/Garden.exe", "/tmp/t/Garden.cab", "/tmp/t/Garden/", "Garden.ini", "Garden"},
        PathCase{"/books/My.Garden.exe", "/tmp/t/My.Garden.exe", "/tmp/t/My.Garden.cab", "/tmp/t/My.Garden/",
                 "My.Garden.ini", "My"},
        // Without an extension the self copy takes the folder's name.
        PathCase{"/books/Garden", "/tmp/t/Garden", "/tmp/t/Garden.cab", "/tmp/t/Garden/", "Garden.ini", "Garden"},
        PathCase{"/b.d/a b#1", "/tmp/t/a b#1", "/tmp/t/a b#1.cab", "/tmp/t/a b#1/", "a b#1.ini", "a b#1"}));
// clang-format on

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

// A file that is already at the cabinet's name may be the user's: the lock
// holds it open for reading only, and the archive is never copied into it.
TEST_F(BookFilesTest, LockNeverOpensAFoundFileForWriting)
{
    const std::string self = scratch.write("tmp/Garden.exe", std::string(book::ArchiveOffset, 'x') + "MSCF archive");
    const std::string cab = scratch.write("tmp/Garden.cab", "the user's own");
    BookLock lock;
    ASSERT_EQ(lock.acquire(cab), BookLock::State::Held);
    EXPECT_FALSE(lock.madeFile());
    EXPECT_EQ(fcntl(lock.fd(), F_GETFL) & O_ACCMODE, O_RDONLY);
    EXPECT_THROW(copyArchive(self, lock), EInOutError);
    EXPECT_EQ(readFile(cab), "the user's own");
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

    EXPECT_TRUE(inChild([&] {
        try {
            copySelf(source, self);
            return false;
        } catch (const EInOutError& e) {
            return e.code() == EPERM;
        }
    }));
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
// the cabinet file, or found it and made it anew), and the copies (also of a
// leftover self copy) leave none of them open.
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
        for (int copy = 0; copy < 2; ++copy)
            if (copySelf(source, self) != SelfCopy::Made || !standardHandlesClosed())
                return false;
        BookLock lock;
        for (bool made : {true, false}) {
            if (lock.acquire(cab) != BookLock::State::Held || lock.madeFile() != made || lock.fd() <= 2 ||
                !standardHandlesClosed())
                return false;
            if (!made && (lock.renew(cab) != BookLock::State::Held || lock.fd() <= 2 || !standardHandlesClosed()))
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
    const std::string front(static_cast<std::size_t>(book::ArchiveOffset), 'x');
    const std::string longer = scratch.write("Longer.exe", front + std::string(100000, 'o'));
    const std::string self = scratch.write("Garden.exe", front + archive);
    const std::string cab = scratch.path("Garden.cab");
    BookLock lock;
    ASSERT_EQ(lock.acquire(cab), BookLock::State::Held);
    // A second copy into the same file empties it first.
    EXPECT_EQ(copyArchive(longer, lock), 100000);
    EXPECT_EQ(copyArchive(self, lock), static_cast<std::int64_t>(archive.size()));
    EXPECT_EQ(readFile(cab), archive);
}

// A leftover found at the cabinet's name (here also named outside the
// temporary folder) is replaced by a new file: the lock passes to the new
// one without a gap, the old one is let go, and its other name keeps its
// bytes. Only a file whose name still leads to it is replaced.
TEST_F(BookFilesTest, RenewMakesANewLockedFileAndLetsTheOldOneGo)
{
    const std::string outside = scratch.write("home/Garden.cab", "the leftover's archive");
    const std::string cab = scratch.path("tmp/Garden.cab");
    fs::create_hard_link(outside, cab);
    BookLock lock;
    ASSERT_EQ(lock.acquire(cab), BookLock::State::Held);
    ASSERT_FALSE(lock.madeFile());
    const int oldFd = lock.fd();
    ASSERT_EQ(lock.renew(cab), BookLock::State::Held);
    EXPECT_EQ(fcntl(oldFd, F_GETFD), -1) << "the old file is still open";
    EXPECT_TRUE(lock.madeFile());
    EXPECT_NE(fs::file_size(cab), fs::file_size(outside)); // the new file is empty
    EXPECT_EQ(readFile(outside), "the leftover's archive");
    EXPECT_EQ(fs::hard_link_count(outside), 1u);
    EXPECT_EQ(fs::status(cab).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    const int old = open(outside.c_str(), O_RDONLY);
    EXPECT_EQ(flock(old, LOCK_EX | LOCK_NB), 0) << "the old file is still locked";
    close(old);
    BookLock other;
    EXPECT_EQ(other.acquire(cab), BookLock::State::HeldByAnother);
    const std::string self = scratch.write("tmp/Garden.exe", std::string(book::ArchiveOffset, 'x') + "MSCF new");
    EXPECT_EQ(copyArchive(self, lock), 8);
    EXPECT_EQ(readFile(cab), "MSCF new");
    lock.release();

    // The name now leads to another file than the one held: nothing is removed.
    ASSERT_EQ(lock.acquire(cab), BookLock::State::Held);
    const std::string swapped = scratch.write("tmp/swapped.cab", "the user's");
    fs::rename(swapped, cab);
    EXPECT_EQ(lock.renew(cab), BookLock::State::Failed);
    EXPECT_FALSE(lock.held());
    EXPECT_EQ(readFile(cab), "the user's");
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

// Only a file holding exactly the book's bytes at the self copy's name is a
// leftover, replaced by a new file (a second name of it, outside the
// temporary folder, keeps the old one as it was). Anything else, even
// nearly the book, is left alone.
TEST_F(BookFilesTest, CopySelfReplacesOnlyTheBooksExactBytes)
{
    std::string bytes;
    for (int i = 0; bytes.size() < 200000; ++i)
        bytes += std::to_string(i) + ";";
    const std::string source = scratch.write("books/Garden.exe", bytes);
    std::string late = bytes;
    late[150000] ^= 1;

    const struct {
        const char* label;
        bool present;
        std::string there;
        SelfCopy result;
    } cases[] = {
        {"nothing there", false, "", SelfCopy::Made},
        {"leftover", true, bytes, SelfCopy::Made},
        {"cut", true, bytes.substr(0, bytes.size() - 1), SelfCopy::Taken},
        {"longer", true, bytes + "x", SelfCopy::Taken},
        {"one byte late", true, late, SelfCopy::Taken},
        {"empty", true, "", SelfCopy::Taken},
        {"another program", true, "MZ the user's own", SelfCopy::Taken},
    };
    for (const auto& c : cases) {
        const std::string copy = scratch.path("tmp/Garden.exe"), outside = scratch.path("home/Garden.exe");
        fs::remove(copy);
        fs::remove(outside);
        if (c.present) {
            scratch.write("home/Garden.exe", c.there);
            fs::create_hard_link(outside, copy);
        }
        EXPECT_EQ(copySelf(source, copy), c.result) << c.label;
        // Compared as a whole without printing 200,000 bytes on a failure.
        if (c.present) {
            EXPECT_TRUE(readFile(outside) == c.there) << c.label;
            EXPECT_EQ(fs::equivalent(outside, copy), c.result == SelfCopy::Taken) << c.label;
        }
        EXPECT_TRUE(readFile(copy) == (c.result == SelfCopy::Made ? bytes : c.there)) << c.label;
        if (c.result == SelfCopy::Made) {
            EXPECT_EQ(fs::status(copy).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
                << c.label;
        }
    }
}

TEST_F(BookFilesTest, CopySelfNeverWritesThroughALink)
{
    const std::string source = scratch.write("book.exe", "the book's bytes");
    for (const std::string& target : {scratch.write("victim.txt", "precious"), source}) {
        fs::remove(scratch.path("tmp/book.exe"));
        fs::create_symlink(target, scratch.path("tmp/book.exe"));
        try {
            copySelf(source, scratch.path("tmp/book.exe"));
            ADD_FAILURE() << "no error for a link to " << target;
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.code(), ELOOP);
        }
        EXPECT_TRUE(fs::is_symlink(scratch.path("tmp/book.exe")));
    }
    EXPECT_EQ(readFile(scratch.path("victim.txt")), "precious");
    EXPECT_EQ(readFile(source), "the book's bytes");
}

TEST_F(BookFilesTest, CopySelfOntoTheBookItselfKeepsTheBook)
{
    const std::string book = scratch.write("tmp/book.exe", "the book's bytes");
    struct stat before, after;
    ASSERT_EQ(stat(book.c_str(), &before), 0);
    EXPECT_EQ(copySelf(book, book), SelfCopy::IsBook);
    EXPECT_EQ(readFile(book), "the book's bytes");
    ASSERT_EQ(stat(book.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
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

// clang-format off
INSTANTIATE_TEST_SUITE_P(Names, DeleteInside,
                         testing::Values(DeleteCase{"a.htm", true}, DeleteCase{"sub\\b.gif", true},
                                         DeleteCase{"sub/b.gif", true}, DeleteCase{"../outside.txt", false},
                                         DeleteCase{"..\\outside.txt", false}, DeleteCase{"sub/../../outside.txt", false},
                                         DeleteCase{"", false}, DeleteCase{"missing.htm", false},
                                         // Read as extraction reads them.
                                         DeleteCase{"./a.htm", true}, DeleteCase{"sub//b.gif", true},
                                         DeleteCase{"sub/./b.gif", true}, DeleteCase{".\\sub\\b.gif", true},
                                         DeleteCase{"sub/", false}, DeleteCase{"sub/.", false}));
// clang-format on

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

// A site's book: folders three levels deep, listed in any order. After the
// clean-up nothing is left, also of folders whose files never unpacked; a
// folder holding a file the reader did not unpack stays, with every folder
// above it, and the rest goes.
TEST_F(BookFilesTest, ClearExtractDirRemovesTheFoldersTheEntriesImply)
{
    const std::string cab = scratch.path("Site.cab");
    testing_support::writeCabinet(cab, {{"Site.ini", "[Options]\r\n"},
                                        {"a\\b\\c\\deep.html", "1"},
                                        {"a\\top.html", "2"},
                                        {"a\\b\\mid.html", "3"},
                                        {"x\\y\\never.html", "4"},
                                        {"index.html", "5"}});
    const std::string dir = scratch.path("tmp/Site/");
    for (const char* name : {"Site.ini", "a/b/c/deep.html", "a/top.html", "a/b/mid.html", "index.html"})
        scratch.write(std::string("tmp/Site/") + name, "x");
    fs::create_directories(dir + "x/y"); // made for an entry that then failed to unpack
    cabfiles::TCABFile component;
    EXPECT_TRUE(clearExtractDir(component, cab, dir));
    EXPECT_FALSE(pathPresent(dir));

    for (const char* name : {"Site.ini", "a/b/c/deep.html", "a/top.html", "a/b/mid.html", "index.html"})
        scratch.write(std::string("tmp/Site/") + name, "x");
    scratch.write("tmp/Site/a/b/c/mine.txt", "mine");
    EXPECT_FALSE(clearExtractDir(component, cab, dir));
    EXPECT_EQ(readFile(dir + "a/b/c/mine.txt"), "mine");
    EXPECT_FALSE(fs::exists(dir + "a/b/c/deep.html"));
    EXPECT_FALSE(fs::exists(dir + "a/b/mid.html"));
    EXPECT_FALSE(fs::exists(dir + "a/top.html"));
    EXPECT_FALSE(fs::exists(dir + "index.html"));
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
