// book::compile against the real cabinet writer, the results read back with
// cabextract and 7z and by walking the cabinet's own headers.
#include "components/bookbuild/BookBuilder.h"

#include "bookformat/bookformat.h"
#include "components/cabfiles/cabfiles.h"
#include "platform/cabinet/loader.h"
#include "platform/files/files.h"
#include "tests/common/BookBytes.h"
#include "tests/common/EnvSetting.h"
#include "tests/common/Moments.h"
#include "tests/common/Scratch.h"
#include "tests/common/cabkit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <poll.h>
#include <random>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using testing_support::namesIn;
using testing_support::randomBytes;
using testing_support::readFile;
using testing_support::run;
using testing_support::Scratch;
using testing_support::shellQuote;
namespace fs = std::filesystem;

// The cabinet of a book, taken apart without the library's reader.
cabkit::Parsed bookCabinet(const std::string& bookBytes)
{
    return cabkit::parse(bookBytes.substr(static_cast<std::size_t>(book::ArchiveOffset)));
}

// Names listed by cabextract -l, in listing order.
std::vector<std::string> cabextractNames(const std::string& cabinet)
{
    std::string out;
    EXPECT_EQ(run("cabextract -q -l " + shellQuote(cabinet), &out), 0) << out;
    // Rows: " size | date time | name"; the rows come after the "----" rule.
    std::vector<std::string> names;
    std::size_t pos = out.find("-------");
    pos = out.find('\n', pos);
    while (pos != std::string::npos && pos + 1 < out.size()) {
        const std::size_t end = out.find('\n', pos + 1);
        const std::string line = out.substr(pos + 1, end == std::string::npos ? std::string::npos : end - pos - 1);
        const std::size_t bar = line.rfind(" | ");
        if (bar != std::string::npos)
            names.push_back(line.substr(bar + 3));
        pos = end;
    }
    return names;
}

// Names listed by 7z l -slt, in listing order.
std::vector<std::string> sevenZipNames(const std::string& file)
{
    std::string out;
    EXPECT_EQ(run("7z l -slt -tcab " + shellQuote(file), &out), 0) << out;
    std::vector<std::string> names;
    const std::string key = "\nPath = ";
    // The first "Path = " names the archive itself; entries follow "----------".
    std::size_t pos = out.find("----------");
    while ((pos = out.find(key, pos)) != std::string::npos) {
        pos += key.size();
        names.push_back(out.substr(pos, out.find('\n', pos) - pos));
    }
    return names;
}

int openDescriptors()
{
    int count = 0;
    DIR* d = opendir("/proc/self/fd");
    while (readdir(d))
        ++count;
    closedir(d);
    return count;
}

std::string stubBytes()
{
    // A stand-in for stub.bin: exactly ArchiveOffset bytes, no two runs alike.
    std::string stub(static_cast<std::size_t>(book::ArchiveOffset), '\0');
    for (std::size_t i = 0; i < stub.size(); ++i)
        stub[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    stub.replace(0, 2, "MZ");
    return stub;
}

// Whether the regular file at path still holds bytes: "unchanged", or what
// became of it (kept short: books are too long to print).
std::string comparedWith(const std::string& path, const std::string& bytes)
{
    if (!fs::is_regular_file(fs::symlink_status(path)))
        return "no regular file";
    const std::string now = readFile(path);
    return now == bytes ? "unchanged" : "changed, now " + std::to_string(now.size()) + " bytes";
}

// What is wrong with the book at path: empty when it is the stub followed by
// one cabinet that runs to its end and that cabextract -t finds whole (every
// block's checksum, every file's size).
std::string bookFaultAt(const Scratch& scratch, const std::string& path)
{
    if (!fs::is_regular_file(fs::symlink_status(path)))
        return "no book at " + path;
    return testing_support::bookFault(readFile(path), stubBytes(), scratch.path("check.cab"));
}

// A build in a forked process, as a second workbench or a second compiler
// run would make it. The body returns the build's outcome as text; the pause
// it is given stops the child there until the test resumes it. A child that
// hangs is ended by its alarm, so a test never waits for good.
class ChildBuild {
public:
    using Body = std::function<std::string(const std::function<void()>& pause)>;

    explicit ChildBuild(const Body& body)
    {
        int up[2], down[2];
        if (pipe(up) != 0 || pipe(down) != 0)
            throw std::runtime_error("pipe failed");
        pid_ = fork();
        if (pid_ < 0)
            throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            ::close(up[0]);
            ::close(down[1]);
            alarm(60);
            const std::function<void()> pause = [&] {
                char c = 'P';
                if (::write(up[1], &c, 1) == 1)
                    files::readFd(down[0], &c, 1);
            };
            std::string text;
            try {
                text = body(pause);
            } catch (const std::exception& e) {
                text = e.what();
            }
            text = "=" + text;
            files::writeAllFd(up[1], text.data(), text.size());
            // No destructors: the scratch folder belongs to the parent.
            _exit(0);
        }
        ::close(up[1]);
        ::close(down[0]);
        from_ = up[0];
        to_ = down[1];
    }
    ~ChildBuild()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        ::close(from_);
        ::close(to_);
    }
    ChildBuild(const ChildBuild&) = delete;
    ChildBuild& operator=(const ChildBuild&) = delete;

    // Waits until the child pauses; false when it ended without pausing.
    bool paused()
    {
        char c = 0;
        if (files::readFd(from_, &c, 1) == 1 && c == 'P')
            return true;
        early_ = std::string(1, c);
        return false;
    }
    // Returns once the child has ended (or written its outcome) or condition
    // holds, whichever comes first; the condition is looked at every
    // millisecond.
    void waitUntilEndedOr(const std::function<bool()>& condition)
    {
        pollfd p{from_, POLLIN, 0};
        while (::poll(&p, 1, 1) == 0 && !condition()) {
        }
    }
    void resume()
    {
        const char c = 'G';
        files::writeAllFd(to_, &c, 1);
    }
    // Waits for the child to end and returns its outcome.
    std::string outcome()
    {
        std::string text = early_;
        char buffer[4096];
        long n;
        while ((n = files::readFd(from_, buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<std::size_t>(n));
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        if (text.empty() || text[0] != '=')
            return "the child ended without an outcome, wait status " + std::to_string(status);
        return text.substr(1);
    }

private:
    pid_t pid_ = -1;
    int from_ = -1;
    int to_ = -1;
    std::string early_;
};

std::string statusText(book::CompileResult::Status status)
{
    switch (status) {
    case book::CompileResult::Status::EmptyList:
        return "EmptyList";
    case book::CompileResult::Status::LibraryUnavailable:
        return "LibraryUnavailable";
    case book::CompileResult::Status::Created:
        return "Created";
    }
    return "?";
}

class BookBuilderTest : public ::testing::Test {
public:
    void SetUp() override
    {
        cab::resetLoader();
        project = scratch.path("Garden/Garden.hbp");
        scratch.write("Garden/Garden.hbp", "[Header]\r\nNumber=0\r\n");
        settings = scratch.write("Garden/Garden.ini", "[Options]\r\nCaption=Garden\r\n");
        stub = scratch.write("bin/stub.bin", stubBytes());
        tempCab = files::tempPath() + "temp.cab";
        book = scratch.path("Garden/Garden.exe");
    }
    void TearDown() override { cab::resetLoader(); }

    book::CompileResult compile(const std::vector<std::string>& rows, const book::CompileProgress& progress = {})
    {
        return book::compile(project, rows, stub, tempCab, progress);
    }
    std::string bookFault() const { return bookFaultAt(scratch, book); }

    Scratch scratch;
    std::string project, settings, stub, tempCab, book;
};

TEST_F(BookBuilderTest, WritesStubThenCabinetWithSettingsFirstAndRowsInOrder)
{
    const std::string page = "<html><body>" + std::string(5000, 'x') + "</body></html>";
    std::string picture(70000, '\0');
    for (std::size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<char>((i * 2654435761u) >> 13);
    const std::vector<std::string> rows = {scratch.write("Garden/a.htm", page),
                                           scratch.write("Garden/pics/b.gif", picture)};

    const book::CompileResult r = compile(rows);

    ASSERT_EQ(r.status, book::CompileResult::Status::Created);
    EXPECT_EQ(r.outputFile, book);
    const std::string bytes = readFile(book);
    EXPECT_EQ(r.size, static_cast<std::int64_t>(bytes.size()));
    EXPECT_EQ(bytes.substr(0, stubBytes().size()), stubBytes());
    EXPECT_EQ(bytes.substr(166400, 4), "MSCF");
    // The archive runs to the end of the book: nothing before, between or after.
    const cabkit::Parsed h = bookCabinet(bytes);
    EXPECT_EQ(static_cast<std::int64_t>(h.cbCabinet) + 166400, r.size);
    EXPECT_EQ(h.flags, 0);
    EXPECT_EQ(h.setID, 12345);
    EXPECT_EQ(h.iCabinet, 0);

    EXPECT_EQ(book::compileReport(r),
              "Garden.exe\n\rFile Created\n\r" + std::to_string(bytes.size()) + " bytes output");
    // Nothing of the build is left in the temporary folder or beside the book.
    EXPECT_TRUE(fs::is_empty(files::tempPath()));
    const std::vector<std::string> beside = {"Garden.exe", "Garden.hbp", "Garden.ini", "a.htm", "pics"};
    EXPECT_EQ(namesIn(scratch.path("Garden")), beside);

    struct stat st;
    ASSERT_EQ(stat(book.c_str(), &st), 0);
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0777 & ~mask);

    const std::vector<std::string> order = {"Garden.ini", "a.htm", "b.gif"};
    std::vector<std::string> headerNames;
    for (const cabkit::FileEntry& e : h.files)
        headerNames.push_back(e.name);
    EXPECT_EQ(headerNames, order);
    EXPECT_EQ(sevenZipNames(book), order);

    const std::string archive = scratch.write("archive.cab", bytes.substr(166400));
    EXPECT_EQ(cabextractNames(archive), order);
    fs::create_directories(scratch.path("cabextract"));
    fs::create_directories(scratch.path("7z"));
    std::string out;
    ASSERT_EQ(run("cabextract -q -d " + shellQuote(scratch.path("cabextract")) + " " + shellQuote(archive), &out), 0)
        << out;
    ASSERT_EQ(run("7z x -y -tcab -o" + shellQuote(scratch.path("7z")) + " " + shellQuote(book), &out), 0) << out;
    for (const std::string tool : {"cabextract/", "7z/"}) {
        SCOPED_TRACE(tool);
        EXPECT_EQ(readFile(scratch.path(tool + "Garden.ini")), readFile(settings));
        EXPECT_EQ(readFile(scratch.path(tool + "a.htm")), page);
        EXPECT_EQ(readFile(scratch.path(tool + "b.gif")), picture);
    }
}

TEST_F(BookBuilderTest, StoresOnlyReadOnlyHiddenSystemArchiveBitsAndKeepsReadOnly)
{
    const std::string plain = scratch.write("Garden/plain.htm", "plain");
    const std::string readOnly = scratch.write("Garden/locked.htm", "locked");
    const std::string executable = scratch.write("Garden/run.sh", "#!/bin/sh\n");
    ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
    ASSERT_EQ(chmod(executable.c_str(), 0755), 0);

    ASSERT_EQ(compile({readOnly, plain, executable}).status, book::CompileResult::Status::Created);

    const cabkit::Parsed h = bookCabinet(readFile(book));
    ASSERT_EQ(h.files.size(), 4u);
    for (const cabkit::FileEntry& e : h.files)
        EXPECT_EQ(e.attribs & ~0x27, 0) << e.name;
    EXPECT_EQ(h.files[1].name, "locked.htm");
    EXPECT_EQ(h.files[1].attribs & 0x01, 0x01);
    EXPECT_EQ(h.files[2].attribs & 0x01, 0);
    EXPECT_EQ(h.files[3].attribs & 0x01, 0);
}

TEST_F(BookBuilderTest, StoresTwoFilesOfTheSameNameBothInListOrder)
{
    const std::string first = scratch.write("Garden/one/page.htm", "first page");
    const std::string second = scratch.write("Garden/two/page.htm", "the second page");

    ASSERT_EQ(compile({first, second}).status, book::CompileResult::Status::Created);

    const cabkit::Parsed h = bookCabinet(readFile(book));
    ASSERT_EQ(h.files.size(), 3u);
    EXPECT_EQ(h.files[1].name, "page.htm");
    EXPECT_EQ(h.files[1].cbFile, 10u);
    EXPECT_EQ(h.files[2].name, "page.htm");
    EXPECT_EQ(h.files[2].cbFile, 15u);
    // Unpacked into one folder, the one listed later wins.
    const std::string archive = scratch.write("archive.cab", readFile(book).substr(166400));
    fs::create_directories(scratch.path("out"));
    std::string out;
    ASSERT_EQ(run("cabextract -q -d " + shellQuote(scratch.path("out")) + " " + shellQuote(archive), &out), 0) << out;
    EXPECT_EQ(readFile(scratch.path("out/page.htm")), "the second page");
}

// The earlier book stays whole while the new one is built, and is replaced
// by it only once the new one is complete.
TEST_F(BookBuilderTest, ReplacesAnEarlierBookOnlyOnceTheNewOneIsWholeAndReportsProgressPerEntry)
{
    const std::string earlier(400000, 'o');
    scratch.write("Garden/Garden.exe", earlier);
    const std::vector<std::string> rows = {scratch.write("Garden/a.htm", "a"), scratch.write("Garden/b.htm", "b")};
    std::vector<std::pair<std::size_t, std::size_t>> calls;
    std::vector<std::string> bookWhileBuilding;

    const book::CompileResult r = compile(rows, [&](std::size_t done, std::size_t total) {
        calls.emplace_back(done, total);
        bookWhileBuilding.push_back(comparedWith(book, earlier));
    });

    ASSERT_EQ(r.status, book::CompileResult::Status::Created);
    EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(book)), r.size);
    EXPECT_EQ(bookFault(), "");
    const std::vector<std::pair<std::size_t, std::size_t>> expected = {{1, 3}, {2, 3}, {3, 3}};
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(bookWhileBuilding, std::vector<std::string>(3, "unchanged"));
    const std::vector<std::string> beside = {"Garden.exe", "Garden.hbp", "Garden.ini", "a.htm", "b.htm"};
    EXPECT_EQ(namesIn(scratch.path("Garden")), beside);
}

// Compiling an empty list deletes the old book: that is its outcome, not a
// failure.
TEST_F(BookBuilderTest, EmptyListDeletesTheOldBookAndDoesNothingElse)
{
    scratch.write("Garden/Garden.exe", "old book");

    const book::CompileResult r = compile({});

    EXPECT_EQ(r.status, book::CompileResult::Status::EmptyList);
    EXPECT_EQ(r.outputFile, book);
    EXPECT_FALSE(fs::exists(book));
    EXPECT_TRUE(fs::is_empty(files::tempPath()));
}

TEST_F(BookBuilderTest, UnavailableCabinetLibraryKeepsTheEarlierBookAndWritesNothing)
{
    const std::string page = scratch.write("Garden/a.htm", "a");
    ASSERT_EQ(compile({page}).status, book::CompileResult::Status::Created);
    const std::string earlier = readFile(book);
    const std::vector<std::string> beside = namesIn(scratch.path("Garden"));
    for (const char* missing : {"", "FCICreate", "FCIAddFile", "FCIFlushCabinet", "FCIDestroy"}) {
        SCOPED_TRACE(missing);
        cab::resetLoader();
        if (*missing)
            cab::setMissingEntryPoint(missing);
        else
            cab::setLibraryAvailable(false);

        const book::CompileResult r = compile({page});

        EXPECT_EQ(r.status, book::CompileResult::Status::LibraryUnavailable);
        EXPECT_EQ(comparedWith(book, earlier), "unchanged");
        EXPECT_EQ(namesIn(scratch.path("Garden")), beside);
        EXPECT_TRUE(fs::is_empty(files::tempPath()));
        EXPECT_EQ(cab::loadCount(), 0);
    }
    EXPECT_STREQ(book::kUnableToCreateCab, "Unable to create cab file");
}

// Each failure ends the build with the exception and message the workbench
// shows, closes every file it opened, leaves the earlier book as it was and
// nothing in the temporary folder or beside the book.
struct FailureCase {
    const char* name;
    std::function<void(BookBuilderTest&)> arrange;
    std::function<std::string(BookBuilderTest&)> message;
    bool cabinetError;       // ECABFileError, else files::EFileError
    bool folderInBooksPlace; // the arrangement put a folder where the book was
};

void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class BookBuilderFailureTest : public BookBuilderTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(BookBuilderFailureTest, EndsWithTheMessageAndKeepsTheEarlierBook)
{
    const FailureCase& c = GetParam();
    const std::vector<std::string> rows = {scratch.write("Garden/a.htm", "page a"),
                                           scratch.write("Garden/b.htm", "page b")};
    ASSERT_EQ(compile(rows).status, book::CompileResult::Status::Created);
    const std::string earlier = readFile(book);
    c.arrange(*this);
    const std::vector<std::string> beside = namesIn(scratch.path("Garden"));
    const int descriptorsBefore = openDescriptors();

    std::string message;
    bool cabinetError = false;
    try {
        compile(rows);
        ADD_FAILURE() << "no exception";
    } catch (const cabfiles::ECABFileError& e) {
        message = e.what();
        cabinetError = true;
    } catch (const files::EFileError& e) {
        message = e.what();
    }

    EXPECT_EQ(message, c.message(*this));
    EXPECT_EQ(cabinetError, c.cabinetError);
    if (c.folderInBooksPlace) {
        EXPECT_TRUE(fs::is_directory(book));
    } else {
        EXPECT_EQ(comparedWith(book, earlier), "unchanged");
    }
    EXPECT_EQ(namesIn(scratch.path("Garden")), beside);
    EXPECT_TRUE(fs::is_empty(files::tempPath()));
    EXPECT_EQ(openDescriptors(), descriptorsBefore);
    EXPECT_EQ(cab::loadCount(), 0);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Failures, BookBuilderFailureTest,
    ::testing::Values(
        FailureCase{"MissingSettingsFile",
                    [](BookBuilderTest& t) { fs::remove(t.settings); },
                    [](BookBuilderTest&) { return std::string("Failure opening file to be stored in cabinet"); }, true,
                    false},
        FailureCase{"ListedFileGone",
                    [](BookBuilderTest& t) { fs::remove(t.scratch.path("Garden/b.htm")); },
                    [](BookBuilderTest&) { return std::string("Failure opening file to be stored in cabinet"); }, true,
                    false},
        // A folder in a listed file's place is no file to store.
        FailureCase{"ListedFileIsAFolder",
                    [](BookBuilderTest& t) {
                        fs::remove(t.scratch.path("Garden/b.htm"));
                        fs::create_directories(t.scratch.path("Garden/b.htm"));
                    },
                    [](BookBuilderTest&) { return std::string("Failure opening file to be stored in cabinet"); }, true,
                    false},
        FailureCase{"StubMissing",
                    [](BookBuilderTest& t) { fs::remove(t.stub); },
                    [](BookBuilderTest& t) { return "Cannot open file " + t.stub; }, false, false},
        // A folder in the book's place cannot be replaced by a file.
        FailureCase{"OutputNotCreatable",
                    [](BookBuilderTest& t) {
                        fs::remove(t.book);
                        fs::create_directories(t.book);
                    },
                    [](BookBuilderTest& t) { return "Cannot create file " + t.book; }, false, true}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });
// clang-format on

// The disk fills up during the build (a file size limit, so writes fail with
// EFBIG): in the cabinet, in the stub's bytes, or in the archive after them.
// The message names the book, never a temporary file; the earlier book stays
// as it was, and nothing is left beside it or in the temporary folder. The
// build runs in a child process, whose limit ends with it.
TEST_F(BookBuilderTest, AFullDiskKeepsTheEarlierBookAndLeavesNothingBehind)
{
    const std::string page = scratch.write("Garden/a.htm", "page a");
    ASSERT_EQ(compile({page}).status, book::CompileResult::Status::Created);
    const std::string earlier = readFile(book);
    const std::string picture = scratch.write("Garden/b.gif", randomBytes(60000, 7));
    const std::vector<std::string> beside = namesIn(scratch.path("Garden"));
    struct Case {
        const char* name;
        rlim_t limit;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"cabinet", 30000, "Could not create a temporary file"},
        {"stub", 100000, "Unable to write to " + book},
        {"archive after the stub", 200000, "Unable to write to " + book},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChildBuild child([&](const std::function<void()>&) {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = c.limit;
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                return std::string("setrlimit failed");
            const int descriptorsBefore = openDescriptors();
            std::string message = "no exception";
            try {
                compile({page, picture});
            } catch (const std::exception& e) {
                message = e.what();
            }
            if (openDescriptors() != descriptorsBefore)
                message += " (a file was left open)";
            return message;
        });

        EXPECT_EQ(child.outcome(), c.message);
        EXPECT_EQ(comparedWith(book, earlier), "unchanged");
        EXPECT_EQ(namesIn(scratch.path("Garden")), beside);
        EXPECT_TRUE(fs::is_empty(files::tempPath()));
    }
}

// Two builds at once in one temporary folder with one temp.cab path, as two
// workbenches make them: one project twice, and two projects. Both stop
// after their last file is placed; the first goes on, and the second follows
// as soon as the first has begun writing its cabinet (or has ended), so
// their cabinets and books are written at the same time. Each
// reports its book, and each book holds its own project's files in a whole
// archive. The processes' timing still varies, so each case runs a few rounds.
// Nothing is left in the temporary folder or beside the books.
TEST_F(BookBuilderTest, TwoBuildsAtOnceEachLeaveAWholeBookOfTheirOwn)
{
    struct Project {
        std::string file, book;
        std::vector<std::string> rows, names;
    };
    const auto makeProject = [&](const std::string& name, std::size_t size) {
        Project p;
        p.file = scratch.write(name + "/" + name + ".hbp", "[Header]\r\nNumber=0\r\n");
        scratch.write(name + "/" + name + ".ini", "[Options]\r\nCaption=" + name + "\r\n");
        p.book = scratch.path(name + "/" + name + ".exe");
        p.rows = {scratch.write(name + "/" + name + ".htm", "<html>" + name + "</html>"),
                  scratch.write(name + "/" + name + ".bin", randomBytes(size, static_cast<unsigned>(size)))};
        p.names = {name + ".ini", name + ".htm", name + ".bin"};
        return p;
    };
    // The first build's cabinet takes a while to write; the second's is small.
    const Project garden = makeProject("Garden", 3000000);
    const Project orchard = makeProject("Orchard", 20000);
    const auto build = [this](const Project* p) {
        return [this, p](const std::function<void()>& pause) {
            const auto stopAfterTheLast = [&](std::size_t done, std::size_t total) {
                if (done == total)
                    pause();
            };
            return statusText(book::compile(p->file, p->rows, stub, tempCab, stopAfterTheLast).status);
        };
    };
    // A cabinet under temp.cab's name being written anywhere in the temporary
    // folder: at the shared path itself, or in a folder of the build's own.
    const auto writingACabinet = [&] {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(files::tempPath(), ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code sizeError;
            if (it->path().filename() == files::fileNamePart(tempCab) && it->file_size(sizeError) > 0 && !sizeError)
                return true;
        }
        return false;
    };
    struct Case {
        const char* name;
        const Project& first;
        const Project& second;
    };
    const std::vector<Case> cases = {{"one project twice", garden, garden}, {"two projects", garden, orchard}};
    for (const Case& c : cases) {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
            ChildBuild first(build(&c.first));
            ChildBuild second(build(&c.second));
            ASSERT_TRUE(first.paused());
            ASSERT_TRUE(second.paused());
            first.resume();
            first.waitUntilEndedOr(writingACabinet);
            second.resume();

            EXPECT_EQ(first.outcome(), "Created");
            EXPECT_EQ(second.outcome(), "Created");
            for (const Project* p : {&c.first, &c.second}) {
                const std::string fault = bookFaultAt(scratch, p->book);
                EXPECT_EQ(fault, "") << p->book;
                if (fault.empty()) {
                    EXPECT_EQ(testing_support::bookEntryNames(readFile(p->book)), p->names) << p->book;
                }
            }
            EXPECT_TRUE(fs::is_empty(files::tempPath()));
            for (const Project* p : {&garden, &orchard})
                for (const std::string& name : namesIn(files::folderPart(p->book)))
                    EXPECT_NE(name[0], '.') << "left beside the book: " << name;
            std::error_code ec;
            fs::remove(tempCab, ec);
        }
    }
}

// Whatever lies at the temp.cab path (a link planted there, another user's
// file, one left by an older build) is never followed, read or written: the
// cabinet is built in a folder of the build's own.
TEST_F(BookBuilderTest, LeavesWhateverLiesAtTheTempCabinetPathAlone)
{
    const std::string page = scratch.write("Garden/a.htm", "page a");
    const std::string victim = scratch.write("victim.txt", "keep me");
    struct Case {
        const char* name;
        std::function<void()> plant;
        std::function<void()> check;
        bool needsRoot;
    };
    const std::vector<Case> cases = {
        {"a link", [&] { fs::create_symlink(victim, tempCab); },
         [&] {
             EXPECT_TRUE(fs::is_symlink(tempCab));
             EXPECT_EQ(fs::read_symlink(tempCab), victim);
             EXPECT_EQ(readFile(victim), "keep me");
         },
         false},
        {"another user's file",
         [&] {
             scratch.write("tmp/temp.cab", "someone else's");
             ASSERT_EQ(chown(tempCab.c_str(), 65534, 65534), 0);
         },
         [&] {
             struct stat st;
             ASSERT_EQ(lstat(tempCab.c_str(), &st), 0);
             EXPECT_EQ(st.st_uid, 65534u);
             EXPECT_EQ(readFile(tempCab), "someone else's");
         },
         true},
        {"a file of an older build", [&] { scratch.write("tmp/temp.cab", "older"); },
         [&] { EXPECT_EQ(readFile(tempCab), "older"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && geteuid() != 0)
            continue; // giving a file to another user needs root
        c.plant();

        const book::CompileResult r = compile({page});

        EXPECT_EQ(r.status, book::CompileResult::Status::Created);
        EXPECT_EQ(bookFault(), "");
        c.check();
        EXPECT_EQ(namesIn(files::tempPath()), std::vector<std::string>{"temp.cab"});
        fs::remove(tempCab);
    }
}

// While the cabinet is built, the temporary folder holds one folder of the
// build's own: a real folder (no link), this user's, open to no one else. It
// is gone afterwards.
TEST_F(BookBuilderTest, BuildsTheCabinetInAPrivateFolderThatIsRemovedAfterwards)
{
    const std::vector<std::string> rows = {scratch.write("Garden/a.htm", "page a"), scratch.write("Garden/b.htm", "b")};
    std::vector<std::string> seen;

    const book::CompileResult r = compile(rows, [&](std::size_t, std::size_t) {
        std::string text;
        for (const std::string& name : namesIn(files::tempPath())) {
            struct stat st {};
            lstat((files::tempPath() + name).c_str(), &st);
            text += name.substr(0, 7) + (S_ISDIR(st.st_mode) ? " folder " : " not a folder ") +
                    std::to_string(st.st_mode & 07777) + (st.st_uid == geteuid() ? " own;" : " not own;");
        }
        seen.push_back(text);
    });

    ASSERT_EQ(r.status, book::CompileResult::Status::Created);
    EXPECT_EQ(seen, std::vector<std::string>(3, "pagora- folder " + std::to_string(0700) + " own;"));
    EXPECT_TRUE(fs::is_empty(files::tempPath()));
}

// A link in the book's place is replaced by the book, as deleting the old
// book did; the file or device it names is not written.
TEST_F(BookBuilderTest, ALinkInTheBooksPlaceIsReplacedByTheBook)
{
    const std::string page = scratch.write("Garden/a.htm", "page a");
    const std::string elsewhere = scratch.write("elsewhere.exe", "kept");
    for (const std::string& target : {elsewhere, std::string("/dev/full")}) {
        SCOPED_TRACE(target);
        fs::remove(book);
        fs::create_symlink(target, book);

        ASSERT_EQ(compile({page}).status, book::CompileResult::Status::Created);

        EXPECT_FALSE(fs::is_symlink(book));
        EXPECT_EQ(bookFault(), "");
    }
    EXPECT_EQ(readFile(elsewhere), "kept");
}

} // namespace

namespace {

// A project whose name ends in ".exe" is its own book path: the build stops
// before deleting or writing anything, and the project stays as it was.
TEST_F(BookBuilderTest, AProjectThatIsItsOwnBookPathIsNeverTouched)
{
    const std::string page = scratch.write("Garden/a.htm", "page a");
    const std::string projectBytes = "[Header]\r\nNumber=1\r\n[Files]\r\n0=" + page + "\r\n";
    project = scratch.write("Garden/Guide.exe", projectBytes);
    scratch.write("Garden/Guide.ini", "[Options]\r\n");
    for (const std::vector<std::string>& rows : {std::vector<std::string>{page}, std::vector<std::string>{}}) {
        try {
            compile(rows);
            ADD_FAILURE() << "no exception";
        } catch (const files::EFileError& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot create file " + project);
        }
        EXPECT_EQ(readFile(project), projectBytes);
        EXPECT_FALSE(fs::exists(tempCab));
    }
}

// '\' is the archive's folder separator: a file whose name holds one would
// unpack into a sub-folder (or be refused by the reader), so it is refused
// with its name before anything is written, and an earlier book stays.
TEST_F(BookBuilderTest, RefusesAFileWhoseNameHoldsABackslash)
{
    const std::string good = scratch.write("Garden/a.htm", "page a");
    scratch.write("Garden/Garden.exe", "earlier book");
    const std::string evil = scratch.write("Garden/..\\evil.htm", "page");
    try {
        compile({good, evil});
        ADD_FAILURE() << "no exception";
    } catch (const book::EBookError& e) {
        EXPECT_EQ(std::string(e.what()), "A book cannot hold a file whose name contains a backslash (\\): " + evil);
    }
    EXPECT_EQ(readFile(book), "earlier book");
    EXPECT_FALSE(fs::exists(tempCab));
    // The folder part may hold one: only the file name is stored.
    const std::string inFolder = scratch.write("Gar\\den/b.htm", "page b");
    EXPECT_EQ(compile({good, inFolder}).status, book::CompileResult::Status::Created);
}

// The cabinet library's working files never go in the current folder, which
// may not be writable (here it has been removed, which stops even root).
TEST_F(BookBuilderTest, BuildsWhileTheCurrentFolderCannotBeWritten)
{
    const std::string page = scratch.write("Garden/a.htm", "page a");
    const fs::path before = fs::current_path();
    fs::create_directories(scratch.path("gone"));
    ASSERT_EQ(chdir(scratch.path("gone").c_str()), 0);
    fs::remove(scratch.path("gone"));
    book::CompileResult r;
    EXPECT_NO_THROW(r = compile({page}));
    fs::current_path(before);
    EXPECT_EQ(r.status, book::CompileResult::Status::Created);
    // Nothing of the build is left in the temporary folder.
    EXPECT_TRUE(fs::is_empty(files::tempPath()));
}

} // namespace

namespace {

// A flat project (no site folder) must keep compiling to exactly the archive
// it always made: data/flat-book.cab was written by the writer as it stood
// before books could keep folders. Fixed contents, fixed file times (the
// test's time zone is fixed too) and fixed modes make the bytes repeatable.
TEST_F(BookBuilderTest, AFlatProjectCompilesToTheSameArchiveAsEver)
{
    const std::string expected =
        readFile(std::string(std::getenv("PAGORA_SOURCE_DIR")) + "/tests/components/bookbuild/data/flat-book.cab");
    std::string picture(3000, '\0');
    for (std::size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<char>((i * 2654435761u) >> 11);
    const std::vector<std::string> rows = {
        scratch.write("Garden/index.html",
                      "<html><head><link rel=stylesheet href=style.css></head><body>Top</body></html>"),
        scratch.write("Garden/style.css", "body { color: green }\n"),
        scratch.write("Garden/pics/rose.gif", picture),
        scratch.write("Garden/more/index.html", "<html><body>Second index</body></html>"),
    };
    const struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
    for (const std::string& path : rows) {
        ASSERT_EQ(chmod(path.c_str(), 0644), 0);
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    ASSERT_EQ(chmod(settings.c_str(), 0644), 0);
    ASSERT_EQ(utimensat(AT_FDCWD, settings.c_str(), times, 0), 0);

    ASSERT_EQ(compile(rows).status, book::CompileResult::Status::Created);
    const std::string archive = readFile(book).substr(static_cast<std::size_t>(book::ArchiveOffset));
    if (archive != expected) // kept in the build folder for a look
        std::ofstream(std::string(std::getenv("PAGORA_BINARY_DIR")) + "/flat-book.actual.cab", std::ios::binary)
            << archive;
    EXPECT_TRUE(archive == expected) << "the archive differs: " << archive.size() << " bytes against "
                                     << expected.size();
}

} // namespace

namespace {

// gcab -l's names, in listing order ("name size date time attributes").
std::vector<std::string> gcabNames(const std::string& cabinet)
{
    std::string out;
    EXPECT_EQ(run("gcab -l " + shellQuote(cabinet), &out), 0) << out;
    std::vector<std::string> names;
    std::size_t pos = 0;
    while (pos < out.size()) {
        const std::size_t end = std::min(out.find('\n', pos), out.size());
        const std::string line = out.substr(pos, end - pos);
        // The name may hold blanks: cut the last four fields off.
        std::size_t cut = line.size();
        for (int field = 0; field < 4 && cut != std::string::npos; ++field)
            cut = line.rfind(' ', cut - 1);
        if (cut != std::string::npos && !line.empty())
            names.push_back(line.substr(0, cut));
        pos = end + 1;
    }
    return names;
}

// A site's book: rows below the site folder keep their paths (three levels
// deep, two index.html, pictures, a script, a name with a blank and
// non-ASCII letters); a row outside the site and the settings file are
// stored flat. Three independent readers list every entry under its path
// and unpack the same bytes.
TEST_F(BookBuilderTest, ASiteBookKeepsTheFoldersForEveryReader)
{
    const std::string siteFolder = scratch.path("Garden/site");
    const std::vector<std::pair<std::string, std::string>> files = {
        {"index.html", "<html><body>top <a href='docs/index.html'>docs</a></body></html>"},
        {"css/style.css", "body { color: green }"},
        {"docs/index.html", "<html><body>docs <a href='../index.html'>up</a></body></html>"},
        {"docs/guide/deep/page.html", "<html>deep</html>"},
        {"docs/\xC3\x9C"
         "ber uns.html",
         "<html>about</html>"},
        {"img/logo.png", randomBytes(5000, 3)},
        {"img/shape.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>"},
        {"js/app.js", "document.title = 'x';"},
    };
    std::vector<std::string> rows;
    for (const auto& [name, bytes] : files)
        rows.push_back(scratch.write("Garden/site/" + name, bytes));
    rows.push_back(scratch.write("Garden/extra/notes.txt", "outside the site"));

    const book::CompileResult r = book::compile(project, rows, stub, tempCab, {}, siteFolder);
    ASSERT_EQ(r.status, book::CompileResult::Status::Created);
    EXPECT_EQ(bookFault(), "");

    std::vector<std::string> slashNames = {"Garden.ini"}, backslashNames = {"Garden.ini"};
    for (const auto& [name, bytes] : files) {
        slashNames.push_back(name);
        std::string stored = name;
        std::replace(stored.begin(), stored.end(), '/', '\\');
        backslashNames.push_back(stored);
    }
    slashNames.push_back("notes.txt");
    backslashNames.push_back("notes.txt");

    const std::string bytes = readFile(book);
    std::vector<std::string> headerNames;
    for (const cabkit::FileEntry& e : bookCabinet(bytes).files)
        headerNames.push_back(e.name);
    EXPECT_EQ(headerNames, backslashNames);
    const std::string archive = scratch.write("archive.cab", bytes.substr(166400));
    EXPECT_EQ(cabextractNames(archive), slashNames);
    EXPECT_EQ(sevenZipNames(archive), slashNames);
    EXPECT_EQ(gcabNames(archive), backslashNames);

    std::string out;
    for (const std::string tool : {"cabextract", "gcab", "7z"})
        fs::create_directories(scratch.path("out/" + tool));
    ASSERT_EQ(run("cabextract -q -d " + shellQuote(scratch.path("out/cabextract")) + " " + shellQuote(archive), &out),
              0)
        << out;
    ASSERT_EQ(run("gcab -x -C " + shellQuote(scratch.path("out/gcab")) + " " + shellQuote(archive), &out), 0) << out;
    ASSERT_EQ(run("7z x -y -tcab -o" + shellQuote(scratch.path("out/7z")) + " " + shellQuote(archive), &out), 0) << out;
    for (const std::string tool : {"cabextract", "gcab", "7z"}) {
        SCOPED_TRACE(tool);
        for (const auto& [name, content] : files)
            EXPECT_EQ(readFile(scratch.path("out/" + tool + "/" + name)), content) << name;
        EXPECT_EQ(readFile(scratch.path("out/" + tool + "/notes.txt")), "outside the site");
    }
}

// Inside a site folder a backslash in any name of the path (a folder's too)
// would be read as a separator; outside it only the file name counts, as in
// a flat book.
TEST_F(BookBuilderTest, ASiteBookRefusesABackslashInAnyNameBelowTheSite)
{
    const std::string siteFolder = scratch.path("Garden/site");
    const std::string good = scratch.write("Garden/site/a.htm", "a");
    const std::string evil = scratch.write("Garden/site/we\\ird/b.htm", "b");
    try {
        book::compile(project, {good, evil}, stub, tempCab, {}, siteFolder);
        ADD_FAILURE() << "no exception";
    } catch (const book::EBookError& e) {
        EXPECT_EQ(std::string(e.what()), std::string(book::kBackslashInName) + evil);
    }
    EXPECT_FALSE(fs::exists(book));
    const std::string outside = scratch.write("Gar\\den/c.htm", "c");
    EXPECT_EQ(book::compile(project, {good, outside}, stub, tempCab, {}, siteFolder).status,
              book::CompileResult::Status::Created);
}

} // namespace

namespace {

using testing_support::EnvSetting;
using testing_support::utcMoment;

struct DosStamp {
    std::uint16_t date, time;
};

// The DOS date and time as the format packs them: years from 1980, seconds
// in two-second steps.
DosStamp dosStamp(int year, int month, int day, int hour, int minute, int second)
{
    return {static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day),
            static_cast<std::uint16_t>((hour << 11) | (minute << 5) | (second / 2))};
}

void setModified(const std::string& path, std::time_t when)
{
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// With SOURCE_DATE_EPOCH every entry's date is its file's time, but never
// later than the epoch, and in UTC (the test runs in Europe/Berlin, one or two
// hours off; the epoch is the last two seconds of a leap day in UTC, already
// 1 March there). Another time zone then changes no byte of the book, though
// it does change the book made without the variable.
TEST_F(BookBuilderTest, WithSourceDateEpochDatesAreClampedAndInUtc)
{
    const std::time_t epoch = utcMoment(2024, 2, 29, 23, 59, 58);
    const DosStamp atEpoch = dosStamp(2024, 2, 29, 23, 59, 58);
    struct Case {
        std::string name;
        std::time_t modified;
        DosStamp expected;
    };
    const std::vector<Case> cases = {
        {"older.htm", utcMoment(2020, 9, 13, 12, 26, 41), dosStamp(2020, 9, 13, 12, 26, 40)},
        {"newer.htm", utcMoment(2031, 5, 6, 7, 8, 10), atEpoch},
        {"at-epoch.htm", epoch, atEpoch},
        {"just-before.htm", epoch - 2, dosStamp(2024, 2, 29, 23, 59, 56)},
        {"before-1980.htm", utcMoment(1975, 6, 1, 12, 0, 0), dosStamp(1980, 1, 1, 0, 0, 0)},
    };
    std::vector<std::string> rows;
    for (const Case& c : cases) {
        rows.push_back(scratch.write("Garden/" + c.name, "<p>" + c.name + "</p>"));
        setModified(rows.back(), c.modified);
    }
    setModified(settings, utcMoment(2030, 1, 1, 0, 0, 0)); // later than the epoch too

    const EnvSetting sourceDate("SOURCE_DATE_EPOCH", std::to_string(epoch).c_str());
    ASSERT_EQ(compile(rows).status, book::CompileResult::Status::Created);
    const std::string inBerlin = readFile(book);
    const cabkit::Parsed parsed = bookCabinet(inBerlin);
    ASSERT_EQ(parsed.files.size(), cases.size() + 1);
    EXPECT_EQ(parsed.files[0].name, "Garden.ini");
    EXPECT_EQ(parsed.files[0].date, atEpoch.date);
    EXPECT_EQ(parsed.files[0].time, atEpoch.time);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(parsed.files[i + 1].name, cases[i].name);
        EXPECT_EQ(parsed.files[i + 1].date, cases[i].expected.date);
        EXPECT_EQ(parsed.files[i + 1].time, cases[i].expected.time);
    }

    {
        const EnvSetting zone("TZ", "Pacific/Auckland");
        ASSERT_EQ(compile(rows).status, book::CompileResult::Status::Created);
        EXPECT_TRUE(readFile(book) == inBerlin) << "another time zone changed the book";
    }
    // The control: the zone does reach the writer when no epoch is set.
    const EnvSetting noSourceDate("SOURCE_DATE_EPOCH", nullptr);
    ASSERT_EQ(compile(rows).status, book::CompileResult::Status::Created);
    const std::string localInBerlin = readFile(book);
    {
        const EnvSetting zone("TZ", "Pacific/Auckland");
        ASSERT_EQ(compile(rows).status, book::CompileResult::Status::Created);
        EXPECT_FALSE(readFile(book) == localInBerlin) << "the time zone did not take effect";
    }
}

// The value is decimal digits only, within the range of a time; anything else
// fails the build before anything is deleted or written (an earlier book
// stays, also when the list is empty and the book would be deleted).
TEST_F(BookBuilderTest, AMalformedSourceDateEpochFailsTheBuildAndKeepsTheBook)
{
    const std::vector<std::string> rows = {scratch.write("Garden/a.htm", "a")};
    ASSERT_EQ(compile(rows).status, book::CompileResult::Status::Created);
    const std::string earlier = readFile(book);

    for (const char* value : {"", "abc", "12x", "-1", "+1", " 1", "1 ", "1.5", "0x10", "1e9", "9223372036854775808",
                              "99999999999999999999999"}) {
        SCOPED_TRACE(std::string("\"") + value + "\"");
        const EnvSetting sourceDate("SOURCE_DATE_EPOCH", value);
        for (const std::vector<std::string>& list : {rows, std::vector<std::string>{}}) {
            try {
                compile(list);
                ADD_FAILURE() << "no exception, " << list.size() << " rows";
            } catch (const book::EBookError& e) {
                EXPECT_EQ(std::string(e.what()), std::string(book::kBadSourceDateEpoch) + "\"" + value + "\"");
            }
            EXPECT_EQ(comparedWith(book, earlier), "unchanged");
        }
    }

    struct Good {
        const char* value;
        std::optional<std::time_t> expected;
    };
    for (const Good& g : std::vector<Good>{{nullptr, std::nullopt},
                                           {"0", 0},
                                           {"007", 7},
                                           {"1700000000", 1700000000},
                                           {"9223372036854775807", std::numeric_limits<std::time_t>::max()}}) {
        SCOPED_TRACE(g.value ? g.value : "(unset)");
        const EnvSetting sourceDate("SOURCE_DATE_EPOCH", g.value);
        EXPECT_EQ(book::sourceDateEpoch(), g.expected);
    }
}

} // namespace
