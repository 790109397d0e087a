// book::compile against the real cabinet writer, the results read back with
// cabextract and 7z and by walking the cabinet's own headers.
#include "components/bookbuild/BookBuilder.h"

#include "bookformat/bookformat.h"
#include "components/cabfiles/cabfiles.h"
#include "platform/cabinet/loader.h"
#include "platform/files/files.h"
#include "tests/common/Scratch.h"
#include "tests/common/cabkit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <dirent.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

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

    EXPECT_EQ(book::compileReport(r), "Garden.exe\n\rFile Created\n\r" + std::to_string(bytes.size()) + " bytes output");
    EXPECT_FALSE(fs::exists(tempCab));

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
    ASSERT_EQ(run("cabextract -q -d " + shellQuote(scratch.path("cabextract")) + " " + shellQuote(archive), &out), 0) << out;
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

TEST_F(BookBuilderTest, ReplacesAnEarlierBookAndReportsProgressPerEntry)
{
    scratch.write("Garden/Garden.exe", std::string(400000, 'o'));
    const std::vector<std::string> rows = {scratch.write("Garden/a.htm", "a"), scratch.write("Garden/b.htm", "b")};
    std::vector<std::pair<std::size_t, std::size_t>> calls;

    const book::CompileResult r = compile(rows, [&](std::size_t done, std::size_t total) { calls.emplace_back(done, total); });

    ASSERT_EQ(r.status, book::CompileResult::Status::Created);
    EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(book)), r.size);
    EXPECT_EQ(readFile(book).substr(166400, 4), "MSCF");
    const std::vector<std::pair<std::size_t, std::size_t>> expected = {{1, 3}, {2, 3}, {3, 3}};
    EXPECT_EQ(calls, expected);
}

TEST_F(BookBuilderTest, EmptyListDeletesTheOldBookAndDoesNothingElse)
{
    scratch.write("Garden/Garden.exe", "old book");

    const book::CompileResult r = compile({});

    EXPECT_EQ(r.status, book::CompileResult::Status::EmptyList);
    EXPECT_EQ(r.outputFile, book);
    EXPECT_FALSE(fs::exists(book));
    EXPECT_FALSE(fs::exists(tempCab));
}

TEST_F(BookBuilderTest, UnavailableCabinetLibraryLeavesNoBookAndWritesNothing)
{
    scratch.write("Garden/Garden.exe", "old book");
    const std::string page = scratch.write("Garden/a.htm", "a");
    for (const char* missing : {"", "FCICreate", "FCIAddFile", "FCIFlushCabinet", "FCIDestroy"}) {
        SCOPED_TRACE(missing);
        cab::resetLoader();
        if (*missing)
            cab::setMissingEntryPoint(missing);
        else
            cab::setLibraryAvailable(false);

        const book::CompileResult r = compile({page});

        EXPECT_EQ(r.status, book::CompileResult::Status::LibraryUnavailable);
        EXPECT_FALSE(fs::exists(book));
        EXPECT_FALSE(fs::exists(tempCab));
        EXPECT_EQ(cab::loadCount(), 0);
    }
    EXPECT_STREQ(book::kUnableToCreateCab, "Unable to create cab file");
}

// Each failure ends the build with the exception and message the workbench
// shows, leaves no book and closes every file it opened. A cabinet that was
// never written leaves no empty temp.cab behind; one that was written stays
// until the next build overwrites it.
struct FailureCase {
    const char* name;
    std::function<void(BookBuilderTest&)> arrange;
    std::function<std::string(BookBuilderTest&)> message;
    bool cabinetError;  // ECABFileError, else files::EFileError
    bool tempCabRemains;
};

class BookBuilderFailureTest : public BookBuilderTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(BookBuilderFailureTest, EndsWithTheMessageAndLeavesNoBook)
{
    const FailureCase& c = GetParam();
    const std::vector<std::string> rows = {scratch.write("Garden/a.htm", "page a"), scratch.write("Garden/b.htm", "page b")};
    c.arrange(*this);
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
    EXPECT_FALSE(files::fileExists(book));
    EXPECT_EQ(fs::exists(tempCab), c.tempCabRemains);
    EXPECT_EQ(openDescriptors(), descriptorsBefore);
    EXPECT_EQ(cab::loadCount(), 0);
}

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
                    [](BookBuilderTest& t) { return "Cannot open file " + t.stub; }, false, true},
        // A folder in the book's place can neither be deleted as a file nor created.
        FailureCase{"OutputNotCreatable",
                    [](BookBuilderTest& t) { fs::create_directories(t.book); },
                    [](BookBuilderTest& t) { return "Cannot create file " + t.book; }, false, true},
        // The book's place leads to a device that is always full.
        FailureCase{"OutputFull",
                    [](BookBuilderTest& t) { fs::create_symlink("/dev/full", t.book); },
                    [](BookBuilderTest& t) { return "Unable to write to " + t.book; }, false, true}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(BookBuilderTest, StubMissingLeavesTheBuiltCabinetAndTheNextBuildOverwritesIt)
{
    const std::string page = scratch.write("Garden/a.htm", "page a");
    fs::remove(stub);
    EXPECT_THROW(compile({page}), files::EFileError);
    EXPECT_EQ(readFile(tempCab).substr(0, 4), "MSCF");

    stub = scratch.write("bin/stub.bin", stubBytes());
    const book::CompileResult r = compile({page});
    ASSERT_EQ(r.status, book::CompileResult::Status::Created);
    EXPECT_FALSE(fs::exists(tempCab));
    EXPECT_EQ(bookCabinet(readFile(book)).files.size(), 2u);
}

} // namespace

namespace {

// temp.cab has a fixed name in the temporary folder: a link planted there is
// never followed, and the build fails as the cabinet writer does.
TEST_F(BookBuilderTest, RefusesATempCabinetThatIsALink)
{
    const std::string page = scratch.write("Garden/a.htm", "page a");
    const std::string victim = scratch.write("victim.txt", "keep me");
    fs::create_symlink(victim, tempCab);

    try {
        compile({page});
        ADD_FAILURE() << "no exception";
    } catch (const cabfiles::ECABFileError& e) {
        EXPECT_STREQ(e.what(), "Could not create cabinet file");
    }

    EXPECT_EQ(readFile(victim), "keep me");
    EXPECT_FALSE(files::fileExists(book));
}

TEST_F(BookBuilderTest, RefusesATempCabinetOfAnotherUser)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give a file to another user";
    const std::string page = scratch.write("Garden/a.htm", "page a");
    scratch.write("tmp/temp.cab", "someone else's");
    ASSERT_EQ(chown(tempCab.c_str(), 65534, 65534), 0);

    EXPECT_THROW(compile({page}), cabfiles::ECABFileError);

    EXPECT_EQ(readFile(tempCab), "someone else's");
    EXPECT_FALSE(files::fileExists(book));
}

TEST_F(BookBuilderTest, KeepsTheTempCabinetPrivate)
{
    const std::string page = scratch.write("Garden/a.htm", "page a");
    fs::remove(stub);  // stops the build after the cabinet, so it stays to be looked at
    EXPECT_THROW(compile({page}), files::EFileError);

    struct stat st;
    ASSERT_EQ(lstat(tempCab.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);
}

} // namespace

#include <csignal>
#include <random>
#include <sys/resource.h>

namespace {

// A book that cannot be written to its end (here: the file size limit stops
// it after the stub) is reported and not left behind half written.
TEST_F(BookBuilderTest, DeletesABookThatCouldNotBeWrittenToItsEnd)
{
    std::mt19937 random(7);
    std::string picture(60000, '\0');
    for (char& c : picture)
        c = static_cast<char>(random() >> 24);  // does not compress
    const std::string page = scratch.write("Garden/b.gif", picture);
    const int descriptorsBefore = openDescriptors();

    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = old;
    limited.rlim_cur = 200000;  // the cabinet fits, the stub and the cabinet together do not
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    std::string message;
    try {
        compile({page});
    } catch (const files::EFileError& e) {
        message = e.what();
    }
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(message, "Unable to write to " + book);
    EXPECT_FALSE(fs::exists(book));
    EXPECT_EQ(openDescriptors(), descriptorsBefore);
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
        EXPECT_EQ(std::string(e.what()),
                  "A book cannot hold a file whose name contains a backslash (\\): " + evil);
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
