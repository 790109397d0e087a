#include "platform/files/files.h"
#include "tests/common/Scratch.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using testing_support::readFile;
using testing_support::Scratch;

namespace {

struct PathCase {
    const char* path;
    const char* name;
    const char* folder;
    const char* withExe;
};

TEST(PathRules, Table)
{
    const PathCase cases[] = {
        {"/home/a/Garden.hbp", "Garden.hbp", "/home/a/", "/home/a/Garden.exe"},
        {"/home/a/My.Garden.hbp", "My.Garden.hbp", "/home/a/", "/home/a/My.Garden.exe"},
        {"/home/a.b/Garden", "Garden", "/home/a.b/", "/home/a.b/Garden.exe"}, // a dot in a folder is no extension
        {"Garden.hbp", "Garden.hbp", "", "Garden.exe"},
        {"", "", "", ".exe"},                           // an untitled project
        {"/x/c:d.hbp", "c:d.hbp", "/x/", "/x/c:d.exe"}, // a colon is an ordinary character
        {"/x/.hidden", ".hidden", "/x/", "/x/.exe"},
    };
    for (const PathCase& c : cases) {
        EXPECT_EQ(files::fileNamePart(c.path), c.name) << c.path;
        EXPECT_EQ(files::folderPart(c.path), c.folder) << c.path;
        EXPECT_EQ(files::replaceExtension(c.path, ".exe"), c.withExe) << c.path;
    }
    EXPECT_EQ(files::baseName("/a/My.Garden.exe"), "My.Garden");
    EXPECT_EQ(files::upperAscii("abz.HTM\xc3\xa4"), "ABZ.HTM\xc3\xa4");
}

TEST(ByteFile, OpenAndCreateFailuresNameThePath)
{
    Scratch s;
    const std::string missing = s.path("missing.bin");
    try {
        files::ByteFile::openRead(missing);
        FAIL();
    } catch (const files::EFileError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open file " + missing);
    }
    const std::string bad = s.path("no/folder/out.bin");
    try {
        files::ByteFile::create(bad);
        FAIL();
    } catch (const files::EFileError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create file " + bad);
    }
    EXPECT_THROW(files::ByteFile::openRead(s.dir()), files::EFileError);
}

TEST(ByteFile, CopyRestCopiesFromThePosition)
{
    Scratch s;
    std::string data(300000, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7);
    const std::string in = s.write("in.bin", data);
    files::ByteFile from = files::ByteFile::openRead(in);
    ASSERT_EQ(from.seek(166400, SEEK_SET), 166400);
    {
        files::ByteFile to = files::ByteFile::create(s.path("out.bin"));
        ASSERT_TRUE(to.writeAll("AB", 2));
        EXPECT_EQ(files::copyRest(from, to), 300000 - 166400);
    }
    EXPECT_EQ(readFile(s.path("out.bin")), "AB" + data.substr(166400));
}

TEST(ByteFile, CopyRestCopiesFilesTheKernelCannotCopy)
{
    // proc files report a size of 0, and the kernel's copy either refuses them
    // or answers 0; the bytes must still arrive.
    Scratch s;
    files::ByteFile from = files::ByteFile::openRead("/proc/self/mountinfo");
    std::int64_t copied;
    {
        files::ByteFile to = files::ByteFile::create(s.path("mountinfo"));
        copied = files::copyRest(from, to);
    }
    EXPECT_GT(copied, 0);
    EXPECT_EQ(static_cast<std::int64_t>(readFile(s.path("mountinfo")).size()), copied);
}

TEST(TempPath, TakesTmpdirOnlyWhenItIsAFolder)
{
    Scratch s;
    setenv("TMPDIR", s.dir().substr(0, s.dir().size() - 1).c_str(), 1);
    EXPECT_EQ(files::tempPath(), s.dir());
    setenv("TMPDIR", s.path("not-there").c_str(), 1);
    EXPECT_EQ(files::tempPath(), "/tmp/");
    unsetenv("TMPDIR");
    EXPECT_EQ(files::tempPath(), "/tmp/");

    // A relative $TMPDIR is taken against the current folder, once: the
    // folder is the same one after the program moves elsewhere.
    s.write("rel/.keep", "");
    char before[4096];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    ASSERT_EQ(chdir(s.dir().c_str()), 0);
    setenv("TMPDIR", "rel", 1);
    EXPECT_EQ(files::tempPath(), s.path("rel/"));
    ASSERT_EQ(chdir(before), 0);
    unsetenv("TMPDIR");
}

// A file's address is made from its bytes: names that are not UTF-8, or that
// hold characters with a meaning in addresses, reach the same file; a '#'
// that is not part of the name starts the page's part.
TEST(FileAddress, KeepsEveryByteOfThePath)
{
    Scratch s;
    const std::string odd = s.write("a b#c%d?.html", "x");
    const std::string latin1 = s.write("gard\xe9n/r\xf6ses.html", "x");
    const std::string page = s.write("page.html", "x");
    const struct {
        std::string path;
        std::string address;
    } cases[] = {
        {odd, "file://" + s.dir() + "a%20b%23c%25d%3F.html"},
        {latin1, "file://" + s.dir() + "gard%E9n/r%F6ses.html"},
        {page + "#part two", "file://" + s.dir() + "page.html#part%20two"},
        {s.path("gone.html#x"), "file://" + s.dir() + "gone.html%23x"},
    };
    for (const auto& c : cases) {
        // The scratch folder's own name is plain, so the prefix stays as it is.
        EXPECT_EQ(files::fileAddress(c.path), c.address) << c.path;
    }
}

// What may be opened as a regular file, and what only as this user's own file
// at a fixed name. Every refusal comes at once (a FIFO without a writer would
// block a plain open); an opened descriptor is blocking, closed on exec, and
// above the standard handles.
TEST(OpenRegular, OpensOnlyRegularFilesWithoutWaiting)
{
    Scratch scratch;
    const std::string file = scratch.write("file.htm", "bytes");
    ASSERT_EQ(symlink(file.c_str(), scratch.path("link.htm").c_str()), 0);
    ASSERT_EQ(mkfifo(scratch.path("pipe.htm").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(scratch.path("folder").c_str(), 0700), 0);
    const std::string others = scratch.write("others.htm", "theirs");
    const bool canChown = chown(others.c_str(), 65534, 65534) == 0;

    const struct {
        std::string path;
        int regular; // errno of openRegular, 0 when it opens
        int own;     // errno of openOwnRegular
    } cases[] = {
        {file, 0, 0},
        {scratch.path("link.htm"), 0, ELOOP},
        {scratch.path("pipe.htm"), EPERM, EPERM},
        {scratch.path("folder"), EPERM, EPERM},
        {"/dev/null", EPERM, EPERM},
        {scratch.path("missing.htm"), ENOENT, ENOENT},
        {others, 0, canChown ? EPERM : 0},
    };
    for (const auto& c : cases) {
        for (const bool own : {false, true}) {
            errno = 0;
            const int fd = own ? files::openOwnRegular(c.path, O_RDONLY) : files::openRegular(c.path, O_RDONLY);
            const int expected = own ? c.own : c.regular;
            if (expected) {
                EXPECT_EQ(fd, -1) << c.path << (own ? " own" : "");
                EXPECT_EQ(errno, expected) << c.path << (own ? " own" : "");
                continue;
            }
            ASSERT_GT(fd, 2) << c.path << (own ? " own" : "");
            EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
            EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
            close(fd);
        }
    }
    // Creating: a new file of this user with the given mode.
    const int fd = files::openOwnRegular(scratch.path("new.cab"), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    struct stat st;
    ASSERT_EQ(fstat(fd, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    close(fd);
}

// Every way of opening a user's file to read it (whole, or as a byte file)
// or to replace it refuses a FIFO, a device or a folder at
// once with its fixed message: a FIFO with no writer would block a plain
// open for good, /dev/zero would never end.
TEST(UserFiles, AnythingButARegularFileIsRefusedAtOnce)
{
    Scratch scratch;
    ASSERT_EQ(mkfifo(scratch.path("pipe.htm").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(scratch.path("folder.htm").c_str(), 0700), 0);
    const auto message = [](const std::function<void()>& open) {
        try {
            open();
        } catch (const files::EFileError& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    for (const std::string& path : {scratch.path("pipe.htm"), scratch.path("folder.htm"), std::string("/dev/zero")}) {
        // Run apart, so that an open that blocks fails the test instead of hanging it.
        auto result = std::async(std::launch::async, [&] {
            std::string bytes = "old";
            const bool read = files::readRegularFile(path, &bytes);
            return std::vector<std::string>{
                read ? "read" : "refused" + bytes,
                message([&] { files::ByteFile::openRead(path); }),
                message([&] { files::replaceFileAtomically(path, "new"); }),
            };
        });
        ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready) << path << " blocked";
        EXPECT_EQ(result.get(),
                  (std::vector<std::string>{"refused", "Cannot open file " + path, "Unable to write to " + path}))
            << path;
    }
    struct stat st;
    ASSERT_EQ(stat(scratch.path("pipe.htm").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    std::string bytes;
    const std::string file = scratch.write("page.htm", std::string("a\0b", 3));
    ASSERT_TRUE(files::readRegularFile(file, &bytes));
    EXPECT_EQ(bytes, std::string("a\0b", 3));
    EXPECT_FALSE(files::readRegularFile(scratch.path("missing.htm"), &bytes));
    EXPECT_EQ(bytes, "");
}

TEST(ReadHelpers, PreadAllReadsExactlyAtTheOffsetAndKeepsThePosition)
{
    Scratch scratch;
    const int fd = open(scratch.write("f", "0123456789").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    char buf[8] = {};
    ASSERT_EQ(files::readFd(fd, buf, 2), 2);
    EXPECT_TRUE(files::preadAll(fd, buf, 4, 6));
    EXPECT_EQ(std::string(buf, 4), "6789");
    EXPECT_FALSE(files::preadAll(fd, buf, 5, 6)); // past the end
    EXPECT_EQ(files::readFd(fd, buf, 3), 3);
    EXPECT_EQ(std::string(buf, 3), "234");
    close(fd);
}

// A descriptor handed out as 0, 1 or 2 (a standard handle was closed) moves
// above them; others stay as they are, and -1 stays -1.
TEST(ReadHelpers, AboveStandardHandlesMovesLowDescriptorsUp)
{
    const int saved = dup(0);
    ASSERT_GE(saved, 0);
    close(0);
    const int low = open("/dev/null", O_RDONLY);
    ASSERT_EQ(low, 0);
    const int moved = files::aboveStandardHandles(low);
    EXPECT_GT(moved, 2);
    EXPECT_EQ(fcntl(0, F_GETFD), -1) << "the low descriptor is closed";
    close(moved);
    dup2(saved, 0);
    close(saved);
    EXPECT_EQ(files::aboveStandardHandles(-1), -1);
    const int high = open("/dev/null", O_RDONLY);
    EXPECT_EQ(files::aboveStandardHandles(high), high);
    close(high);
}

TEST(ProgramFolder, IsTheFolderOfThisExecutable)
{
    const std::string folder = files::programFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_TRUE(files::fileExists(files::programPath()));
    EXPECT_EQ(files::folderPart(files::programPath()), folder);
}

} // namespace
