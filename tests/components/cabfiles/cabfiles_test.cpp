// TCABFile: both sides through the loader, the error table, the callbacks'
// behaviour as the cabinet shows it, extraction rules and unsafe names.
#include "components/cabfiles/cabfiles.h"

#include "components/cabfiles/DosDate.h"
#include "components/cabfiles/cabcallbacks.h"
#include "platform/cabinet/cabinet.h"
#include "platform/cabinet/loader.h"
#include "tests/common/Moments.h"
#include "tests/common/Scratch.h"
#include "tests/common/cabkit.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using cabfiles::ECABFileError;
using cabfiles::TCABFile;
using testing_support::readFile;
using testing_support::Scratch;

namespace {

// Works in a scratch folder that is also the current directory (where the
// library keeps its working files), and resets the loader's hooks.
class CabFiles : public ::testing::Test {
protected:
    // SetUp runs before each test. It remembers the old working directory and moves into the
    // scratch folder, so that relative entry names and the library's temporary files resolve
    // there. It also clears loader overrides left by an earlier test and empties the shared
    // message list.
    void SetUp() override
    {
        char buf[4096];
        // The buffer of 4096 bytes must hold the whole path; getcwd returns null if it is too
        // short, and the assertion then stops the test before anything else runs.
        ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
        oldCwd_ = buf;
        ASSERT_EQ(chdir(s.dir().c_str()), 0);
        // Overrides, a missing entry point or a library marked unavailable would otherwise carry
        // over from the previous test.
        cab::resetLoader();
        messages.clear();
    }
    void TearDown() override
    {
        // The loader is reset before counting loads, so only loads that TCABFile itself did not
        // release are reported.
        cab::resetLoader();
        // Every load of the library that a TCABFile made during the test must have been released
        // by now.
        EXPECT_EQ(cab::loadCount(), 0) << "a load of the library was not freed";
        // The directory is restored even when the test failed, so later tests and the scratch
        // cleanup see the original working directory.
        EXPECT_EQ(chdir(oldCwd_.c_str()), 0);
    }

    // Names of the library's working files left in the current directory.
    std::vector<std::string> workingFiles() const
    {
        // The scan uses the "CAB" prefix because fciTempFile names its files "./CAB…" in the
        // current directory, as CallbacksAnswerAsTheLibraryExpects checks.
        std::vector<std::string> names;
        DIR* d = opendir(".");
        // A failed opendir gives null, and the loop then ends at once with an empty list instead
        // of reading from a null handle.
        while (dirent* e = d ? readdir(d) : nullptr)
            if (std::string(e->d_name).rfind("CAB", 0) == 0)
                names.push_back(e->d_name);
        if (d)
            closedir(d);
        return names;
    }

    // Sets both the access time and the modification time to t, in whole seconds.
    static void setTime(const std::string& path, std::time_t t)
    {
        // The first element is the access time and the second the modification time; the
        // nanoseconds are zero, so only whole seconds reach the DOS conversion.
        const struct timespec times[2] = {{t, 0}, {t, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }

    static std::time_t mtimeOf(const std::string& path)
    {
        struct stat st;
        // Gives -1 when the file cannot be stat'ed, so a missing file never matches an expected
        // time.
        return stat(path.c_str(), &st) == 0 ? st.st_mtime : -1;
    }

    // Writes a cabinet with the given stored names (through the library) and
    // returns its path.
    std::string cabinetWith(const std::vector<cabkit::Source>& sources)
    {
        // cabkit writes the cabinet into the scratch folder as out.cab, which is why the path
        // returned below is fixed. A failure is reported with the library's error code but does
        // not stop the test here.
        const cabkit::WriteResult w = cabkit::writeCabinet(s.dir(), sources);
        EXPECT_TRUE(w.ok) << w.erfOper;
        return s.path("out.cab");
    }

    Scratch s;
    std::string oldCwd_;
    // It is static so that the lambda below, which captures nothing, can still reach it; the
    // out-of-class definition after the fixture provides its storage.
    static std::vector<std::string> messages;
    // The system errors go to messages while the test runs.
    const cabfiles::SystemErrorHook::Scope heard_{cabfiles::systemErrorHook(),
                                                  [](const std::string& text, const std::string& title) {
                                                      // Each entry is stored as "title: text", so a call
                                                      // with title "Error" becomes "Error: " followed by
                                                      // the system's message.
                                                      messages.push_back(title + ": " + text);
                                                  }};
};

std::vector<std::string> CabFiles::messages;

// ----- error table -----

struct ErrorCase {
    int code;
    const char* text;
};

// This suite needs no fixture, because raising an error touches neither the file system nor the
// loader.
class ErrorTable : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ErrorTable, RaisesTheMessageForTheCode)
{
    TCABFile cab;
    try {
        // Only the first argument chooses the text; every case passes the same second value.
        cab.RaiseCabinetError(GetParam().code, 5);
        // Reached only if the call returns normally, which fails the case.
        FAIL() << "nothing raised";
    } catch (const ECABFileError& e) {
        EXPECT_STREQ(e.what(), GetParam().text);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Codes, ErrorTable,
                         ::testing::Values(ErrorCase{0, "No error"},
                                           ErrorCase{1, "Failure opening file to be stored in cabinet"},
                                           ErrorCase{2, "Failure reading file to be stored in cabinet"},
                                           ErrorCase{3, "Insufficient memory in FCI"},
                                           ErrorCase{4, "Could not create a temporary file"},
                                           ErrorCase{5, "Unknown compression type"},
                                           ErrorCase{6, "Could not create cabinet file"},
                                           ErrorCase{7, "Client requested abort"},
                                           ErrorCase{8, "Failure compressing data"},
                                           ErrorCase{9, "Unknown error"}, ErrorCase{10, "Unknown error"},
                                           ErrorCase{-1, "Unknown error"}));
// clang-format on

// ----- writing -----

TEST_F(CabFiles, WritesEntriesFlatInOrderWithDatesAndAttributes)
{
    // The content is 27 bytes: "[Options]" is 9, "Caption=Garden" is 14, and each of the two CRLFs
    // adds 2. The reader must later list that size.
    const std::string settings = s.write("Garden.ini", "[Options]\r\nCaption=Garden\r\n");
    const std::string page = s.write("pages/a.htm", cabkit::textData(100000));
    const std::string picture = s.write("pages/pics/b.gif", cabkit::randomData(50000));
    const std::string locked = s.write("other/locked.htm", "read only");
    const std::string hidden = s.write("other/.hidden", "");
    // Mode 0444 makes the file read-only, which must show up as the DOS read-only bit.
    ASSERT_EQ(chmod(locked.c_str(), 0444), 0);
    // 14:30:27 local summer time: DOS time keeps two-second steps (14:30:26).
    const std::time_t when = testing_support::localMoment(2024, 6, 15, 14, 30, 27);
    // Every source gets the same modification time, so one expected date and time can be checked
    // against all five entries.
    for (const std::string& p : {settings, page, picture, locked, hidden})
        setTime(p, when);

    TCABFile cab;
    cab.CABFile = s.path("temp.cab");
    // "Garden.ini" is found only because SetUp made the scratch folder the current directory.
    cab.CABFileContents().Add().Name = "Garden.ini"; // relative: against the current directory
    for (const std::string& p : {page, picture, locked, hidden})
        cab.CABFileContents().Add().Name = p;
    std::vector<std::size_t> placed;
    // The hook is called once per placed entry with the running count and the total; it is
    // expected to count 1 through 5 in order.
    cab.OnFilePlaced = [&](std::size_t done, std::size_t total) {
        EXPECT_EQ(total, 5u);
        placed.push_back(done);
    };
    ASSERT_TRUE(cab.CreateCabinet());
    // The sequence proves there is one call per entry, in the order the entries were added.
    EXPECT_EQ(placed, (std::vector<std::size_t>{1, 2, 3, 4, 5}));
    // A successful build leaves none of its temporary files behind.
    EXPECT_TRUE(workingFiles().empty());

    const cabkit::Parsed p = cabkit::parse(readFile(cab.CABFile));
    // These header values are fixed by the writer for a single cabinet with no set links.
    EXPECT_EQ(p.setID, 12345);
    EXPECT_EQ(p.iCabinet, 0);
    EXPECT_EQ(p.flags, 0);
    EXPECT_EQ(p.versionMajor, 1);
    EXPECT_EQ(p.versionMinor, 3);
    for (const cabkit::Folder& f : p.folders)
        EXPECT_EQ(f.typeCompress, cab::tcompTYPE_MSZIP);
    const std::vector<std::string> names = {"Garden.ini", "a.htm", "b.gif", "locked.htm", ".hidden"};
    // 0x20 is the archive bit. 0x21 adds read-only for the 0444 file, and 0x22 adds hidden for the
    // dot-file.
    const std::vector<std::uint16_t> attribs = {0x20, 0x20, 0x20, 0x21, 0x22};
    ASSERT_EQ(p.files.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(p.files[i].name, names[i]);
        EXPECT_EQ(p.files[i].attribs, attribs[i]) << names[i];
        // No bit outside read-only, hidden, system and archive (mask 0x27) may be set.
        EXPECT_EQ(p.files[i].attribs & ~0x27, 0);
        // The date packs year minus 1980 (44 gives 2024), month 6 and day 15.
        EXPECT_EQ(p.files[i].date, (44 << 9) | (6 << 5) | 15);
        // The low five bits hold seconds divided by two: 27 seconds becomes 13, which reads back
        // as 26.
        EXPECT_EQ(p.files[i].time, (14 << 11) | (30 << 5) | 13);
    }

    // The reading side lists the same, in archive order.
    TCABFile reader;
    reader.CABFile = cab.CABFile;
    // ListContents returns 0 on success and fills the entry list in archive order.
    ASSERT_EQ(reader.ListContents(), 0);
    ASSERT_EQ(reader.CABFileContents().Count(), 5u);
    const std::vector<std::int32_t> sizes = {27, 100000, 50000, 9, 0};
    for (std::size_t i = 0; i < 5; ++i) {
        const cabfiles::TCABFileEntry& e = reader.CABFileContents().Items(i);
        EXPECT_EQ(e.Name, names[i]);
        // The sizes are 27 for the ini text, 100000 and 50000 for the generated data, 9 for "read
        // only", and 0 for the empty hidden file.
        EXPECT_EQ(e.Size, sizes[i]);
        // The time read back is one second earlier than the one set, because DOS time stores
        // 14:30:27 as 14:30:26.
        EXPECT_EQ(e.DateTime, when - 1);
    }
    // Listing leaves Mode at 0; extraction sets it to 1, as ExtractsWithFolderPartsAndArchiveTimes
    // shows.
    EXPECT_EQ(reader.Mode, 0);
    EXPECT_FALSE(testing_support::run("test -e " + s.path("x")) == 0);
}

TEST_F(CabFiles, StoresDuplicatesTwiceAndTheLaterOneWinsOnExtraction)
{
    const std::string first = s.write("one/page.htm", "first");
    const std::string second = s.write("two/page.htm", "second");
    TCABFile cab;
    cab.CABFile = "dup.cab";
    // Adding the same path twice is not rejected: all three adds are stored.
    for (const std::string& p : {first, first, second})
        cab.CABFileContents().Add().Name = p;
    ASSERT_TRUE(cab.CreateCabinet());
    const cabkit::Parsed p = cabkit::parse(readFile(s.path("dup.cab")));
    ASSERT_EQ(p.files.size(), 3u);
    for (const cabkit::FileEntry& f : p.files)
        EXPECT_EQ(f.name, "page.htm");
    cab.TargetPath = s.path("out/");
    // Entries are written in archive order, each over the one before, so the last one's content
    // remains.
    ASSERT_EQ(cab.ExtractAll(), 0);
    EXPECT_EQ(readFile(s.path("out/page.htm")), "second");
}

// Spies installed through the loader in place of the library's entry points.
cab::PERF spiedErf = nullptr;
// The source path of each FCIAddFile call, in call order.
std::vector<std::string> addedSources;
// The code failingAddFile puts into the error record.
int forcedCode = 0;
// The name and folder that TCABFile last passed to FDICopy.
std::string copyName, copyFolder;

cab::HFCI spyCreate(cab::PERF perf, cab::PFNFCIFILEPLACED fp, cab::PFNFCIALLOC a, cab::PFNFCIFREE f, cab::PFNFCIOPEN o,
                    cab::PFNFCIREAD r, cab::PFNFCIWRITE w, cab::PFNFCICLOSE c, cab::PFNFCISEEK sk, cab::PFNFCIDELETE d,
                    cab::PFNFCIGETTEMPFILE t, cab::PCCAB ccab, void* pv)
{
    spiedErf = perf;
    // The spy only records the call and then forwards it to the real entry point, so the build
    // still works.
    return cab::FCICreate(perf, fp, a, f, o, r, w, c, sk, d, t, ccab, pv);
}

cab::BOOL spyAddFile(cab::HFCI h, char* source, char* name, cab::BOOL exec, cab::PFNFCIGETNEXTCABINET n,
                     cab::PFNFCISTATUS st, cab::PFNFCIGETOPENINFO oi, cab::TCOMP type)
{
    // The source is copied into a std::string before forwarding, so it stays readable after the
    // call returns.
    addedSources.push_back(source);
    return cab::FCIAddFile(h, source, name, exec, n, st, oi, type);
}

cab::BOOL failingAddFile(cab::HFCI, char*, char*, cab::BOOL, cab::PFNFCIGETNEXTCABINET, cab::PFNFCISTATUS,
                         cab::PFNFCIGETOPENINFO, cab::TCOMP)
{
    // This needs spiedErf from spyCreate, so FCICreate must be overridden as well, and FCICreate
    // must run before the first add.
    spiedErf->erfOper = forcedCode;
    // Returning 0 reports failure to TCABFile, which then reads the error record.
    return 0;
}

cab::BOOL spyCopy(cab::HFDI h, char* name, char* folder, int flags, cab::PFNFDINOTIFY n, cab::PFNFDIDECRYPT d, void* pv)
{
    copyName = name;
    copyFolder = folder;
    return cab::FDICopy(h, name, folder, flags, n, d, pv);
}

TEST_F(CabFiles, AFailureAtTheThirdOfFiveEntriesStopsThere)
{
    addedSources.clear();
    // Only FCIAddFile is overridden here, so the other entry points are the library's own.
    cab::setEntryPointOverride("FCIAddFile", reinterpret_cast<void*>(&spyAddFile));
    TCABFile cab;
    cab.CABFile = s.path("temp.cab");
    for (const char* name : {"1.htm", "2.htm", "3.htm", "4.htm", "5.htm"})
        cab.CABFileContents().Add().Name = name;
    for (const char* name : {"1.htm", "2.htm", "4.htm", "5.htm"}) // 3.htm is missing
        s.write(name, name);
    try {
        // The call is made for its exception only; the missing 3.htm makes the third add fail.
        cab.CreateCabinet();
        FAIL() << "nothing raised";
    } catch (const ECABFileError& e) {
        EXPECT_STREQ(e.what(), "Failure opening file to be stored in cabinet");
    }
    // Exactly three adds are made: the build stops at the failure and never tries 4.htm or 5.htm.
    ASSERT_EQ(addedSources.size(), 3u);
    // The relative name "3.htm" reaches the library as a full path inside the scratch folder.
    EXPECT_EQ(addedSources[2], s.path("3.htm"));
    // A failed build leaves no partial cabinet behind.
    EXPECT_FALSE(testing_support::run("test -e " + s.path("temp.cab")) == 0);
    // The context was destroyed: no working files stay behind.
    EXPECT_TRUE(workingFiles().empty());
}

// Only regular files are stored. A FIFO would block the open until a writer
// came (and a build would hang for good), a device or a folder is no file:
// each fails at once as a file that cannot be opened, and no cabinet is
// written. Each build runs in a child process that a time limit ends, so a
// build that waits fails instead of hanging the test.
TEST_F(CabFiles, OnlyRegularFilesAreStoredAndOpeningNeverWaits)
{
    s.write("page.htm", "page");
    ASSERT_EQ(mkfifo(s.path("pipe.htm").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(s.path("folder.htm").c_str(), 0700), 0);
    // The three cases are a FIFO, a character device and a directory, in that order.
    for (const std::string& odd : {s.path("pipe.htm"), std::string("/dev/null"), s.path("folder.htm")}) {
        // Each case runs in a child so that a blocked open can be ended by the alarm without
        // stopping the test process.
        const pid_t child = fork();
        if (child == 0) {
            // If the build is still waiting after 10 seconds, SIGALRM ends the child, and the
            // parent reports it as "blocked".
            alarm(10);
            TCABFile cab;
            cab.CABFile = s.path("temp.cab");
            cab.CABFileContents().Add().Name = s.path("page.htm");
            cab.CABFileContents().Add().Name = odd;
            try {
                cab.CreateCabinet();
            } catch (const ECABFileError& e) {
                // Exit 0 means the expected open failure was raised; exit 2 means some other error
                // was raised.
                _exit(std::strcmp(e.what(), "Failure opening file to be stored in cabinet") == 0 ? 0 : 2);
            }
            // Exit 3 means CreateCabinet returned without raising.
            _exit(3);
        }
        int status = 0;
        // The parent waits for each child before the next case, so each case starts with no
        // cabinet and no temporary files.
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << odd << ": " << (WIFSIGNALED(status) ? "blocked" : "exit " + std::to_string(WEXITSTATUS(status)));
        // The regular page.htm is added before the odd entry, yet no cabinet file is left.
        EXPECT_NE(testing_support::run("test -e " + s.path("temp.cab")), 0) << odd;
        EXPECT_TRUE(workingFiles().empty()) << odd;
    }
}

TEST_F(CabFiles, AnExceptionFromTheProgressHookEndsTheBuildCleanly)
{
    s.write("a.htm", "a");
    s.write("b.htm", "b");
    TCABFile cab;
    cab.CABFile = "t.cab";
    cab.CABFileContents().Add().Name = "a.htm";
    cab.CABFileContents().Add().Name = "b.htm";
    // The hook throws after the first entry is placed, in the middle of the build.
    cab.OnFilePlaced = [](std::size_t done, std::size_t) {
        if (done == 1)
            throw std::runtime_error("cancelled");
    };
    // The inner catch checks the message and then rethrows, so EXPECT_THROW can also confirm the
    // type: the exception passes through unchanged and is not turned into ECABFileError.
    EXPECT_THROW(
        {
            try {
                cab.CreateCabinet();
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "cancelled");
                throw;
            }
        },
        std::runtime_error);
    // Even when the build is ended by a foreign exception, the temporary files are removed and no
    // cabinet stays.
    EXPECT_TRUE(workingFiles().empty());
    EXPECT_NE(testing_support::run("test -e " + s.path("t.cab")), 0);
}

struct SystemFailure {
    const char* label;
    const char* source;  // the entry; empty: a readable file
    const char* cabFile; // empty: a file in the scratch folder
    int errorNumber;     // the system error shown first
    const char* raised;
};

class SystemFailures : public CabFiles, public ::testing::WithParamInterface<SystemFailure> {};

TEST_P(SystemFailures, ShowTheSystemMessageThenRaise)
{
    const SystemFailure& f = GetParam();
    s.write("a.htm", "a");
    TCABFile cab;
    // cabFile decides whether the output goes to the given device or to a file in the scratch
    // folder.
    cab.CABFile = *f.cabFile ? f.cabFile : s.path("t.cab");
    cab.CABFileContents().Add().Name = *f.source ? f.source : "a.htm";
    try {
        cab.CreateCabinet();
        FAIL() << "nothing raised";
    } catch (const ECABFileError& e) {
        EXPECT_STREQ(e.what(), f.raised);
    }
    // Exactly one system message is shown before the error is raised.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], std::string("Error: ") + std::strerror(f.errorNumber));
    EXPECT_TRUE(workingFiles().empty());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, SystemFailures,
                         // A regular file whose read fails: this process's memory read
                         // from address 0, where nothing is mapped.
                         ::testing::Values(SystemFailure{"read", "/proc/self/mem", "", EIO,
                                                         "Failure reading file to be stored in cabinet"},
                                           SystemFailure{"write", "", "/dev/full", ENOSPC,
                                                         "Could not create cabinet file"}),
                         [](const ::testing::TestParamInfo<SystemFailure>& info) { return info.param.label; });
// clang-format on

class ForcedCode : public CabFiles, public ::testing::WithParamInterface<ErrorCase> {};

// Whatever code the failed add leaves, including 0 and values outside the table, is raised with
// the table's text.
TEST_P(ForcedCode, AFailedAddRaisesTheTableMessage)
{
    forcedCode = GetParam().code;
    // FCICreate is overridden so that spiedErf is set before failingAddFile uses it.
    cab::setEntryPointOverride("FCICreate", reinterpret_cast<void*>(&spyCreate));
    cab::setEntryPointOverride("FCIAddFile", reinterpret_cast<void*>(&failingAddFile));
    s.write("a.htm", "a");
    TCABFile cab;
    cab.CABFile = "t.cab";
    cab.CABFileContents().Add().Name = "a.htm";
    try {
        cab.CreateCabinet();
        FAIL() << "nothing raised";
    } catch (const ECABFileError& e) {
        EXPECT_STREQ(e.what(), GetParam().text);
    }
    EXPECT_TRUE(workingFiles().empty());
}

// The value 0 still raises ("No error"), because the failed add alone triggers the exception; 9
// and -3 fall outside the table.
INSTANTIATE_TEST_SUITE_P(Codes, ForcedCode,
                         ::testing::Values(ErrorCase{9, "Unknown error"}, ErrorCase{0, "No error"},
                                           ErrorCase{-3, "Unknown error"}));

struct Availability {
    bool available;
    const char* missing;
    bool writes; // CreateCabinet still works
};

class LibraryAvailability : public CabFiles, public ::testing::WithParamInterface<Availability> {};

TEST_P(LibraryAvailability, WritingReturnsFalseAndWritesNothing)
{
    s.write("a.htm", "a");
    // With the library unavailable nothing can be looked up; otherwise only the named entry point
    // is missing.
    cab::setLibraryAvailable(GetParam().available);
    cab::setMissingEntryPoint(GetParam().missing);
    TCABFile cab;
    cab.CABFile = "t.cab";
    cab.CABFileContents().Add().Name = "a.htm";
    // CreateCabinet returns false instead of raising when the library or a needed entry point
    // cannot be had.
    EXPECT_EQ(cab.CreateCabinet(), GetParam().writes);
    // A cabinet file exists exactly when the build succeeded.
    EXPECT_EQ(testing_support::run("test -e " + s.path("t.cab")) == 0, GetParam().writes);
    EXPECT_TRUE(workingFiles().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, LibraryAvailability,
                         ::testing::Values(Availability{false, "", false}, Availability{true, "FCICreate", false},
                                           Availability{true, "FCIAddFile", false},
                                           Availability{true, "FCIFlushCabinet", false},
                                           Availability{true, "FCIDestroy", false},
                                           // Looked up, never called.
                                           Availability{true, "FCIFlushFolder", true}));

class ReaderAvailability : public CabFiles, public ::testing::WithParamInterface<Availability> {};

TEST_P(ReaderAvailability, APassReturnsMinusOneAndListsNothing)
{
    // The cabinet is written before the library is made unavailable, so it exists for the read
    // attempt.
    const std::string path = cabinetWith({{"a.htm", "a"}});
    cab::setLibraryAvailable(GetParam().available);
    cab::setMissingEntryPoint(GetParam().missing);
    TCABFile cab;
    cab.CABFile = path;
    // The stale entry checks that the list is emptied even when the library cannot be used.
    cab.CABFileContents().Add().Name = "stale";
    // ListContents returns -1 and clears the list when any reader entry point is missing.
    EXPECT_EQ(cab.ListContents(), -1);
    EXPECT_EQ(cab.CABFileContents().Count(), 0u);
    cab.TargetPath = s.path("out/");
    // ExtractAll also returns -1, and nothing is unpacked.
    EXPECT_EQ(cab.ExtractAll(), -1);
    EXPECT_FALSE(testing_support::run("test -e " + s.path("out/a.htm")) == 0);
    // A missing library is reported only through the return value, never as a system message.
    EXPECT_TRUE(messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ReaderAvailability,
                         ::testing::Values(Availability{false, "", false}, Availability{true, "FDICreate", false},
                                           Availability{true, "FDIIsCabinet", false},
                                           Availability{true, "FDICopy", false},
                                           Availability{true, "FDIDestroy", false}));

TEST_F(CabFiles, ShowSystemErrorGoesThroughTheHook)
{
    TCABFile cab;
    // An error number of 0 shows nothing.
    cab.ShowSystemError(0);
    EXPECT_TRUE(messages.empty());
    cab.ShowSystemError(EACCES);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], std::string("Error: ") + std::strerror(EACCES));
}

// With the hook empty, a system error is a line on standard error.
TEST_F(CabFiles, ShowSystemErrorWithoutAHookWritesStandardError)
{
    // While none exists, the hook is an empty function; ShowSystemError then writes a
    // newline-ended line to standard error instead.
    const cabfiles::SystemErrorHook::Scope none(cabfiles::systemErrorHook(), {});
    TCABFile cab;
    testing::internal::CaptureStderr();
    cab.ShowSystemError(0);
    cab.ShowSystemError(EACCES);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("Error: ") + std::strerror(EACCES) + "\n");
    // The fixture's hook is not called while it is replaced.
    EXPECT_TRUE(messages.empty());
}

TEST_F(CabFiles, CallbacksAnswerAsTheLibraryExpects)
{
    namespace d = cabfiles::detail;
    cab::CCAB ccab;
    // fciNextCabinet returns 0 and names the next cabinet after iCab; with 2 the name becomes
    // "FOO2".
    ccab.iCab = 2;
    EXPECT_EQ(d::fciNextCabinet(&ccab, 0, nullptr), 0);
    EXPECT_STREQ(ccab.szCab, "FOO2");
    for (cab::UINT kind : {0u, 1u, 2u})
        EXPECT_EQ(d::fciStatus(kind, 0, 0, nullptr), 0);
    EXPECT_EQ(d::fciStatus(3, 0, 0, nullptr), -1);

    char name[256];
    // fciTempFile returns 1 and creates an empty file whose name starts with "./CAB" in the
    // current directory.
    EXPECT_EQ(d::fciTempFile(name, sizeof name, nullptr), 1);
    EXPECT_EQ(std::string(name).rfind("./CAB", 0), 0u);
    struct stat st;
    ASSERT_EQ(stat(name, &st), 0);
    EXPECT_EQ(st.st_size, 0);
    int err = 7;
    // fciDelete removes the file and sets the error value to 0.
    EXPECT_EQ(d::fciDelete(name, &err, nullptr), 0);
    EXPECT_EQ(err, 0);
    EXPECT_NE(stat(name, &st), 0);
    // Deleting a file that is already gone still returns 0.
    EXPECT_EQ(d::fciDelete(name, &err, nullptr), 0); // already gone: still 0

    // Open info: a missing file leaves the error value alone and shows nothing.
    cab::USHORT date = 0, time = 0, attribs = 0;
    err = 42;
    char missing[] = "missing.htm";
    // A missing source gives -1 without changing err and without showing a message, so the error
    // stays for TCABFile to report.
    EXPECT_EQ(d::fciOpenInfo(missing, &date, &time, &attribs, &err, nullptr), -1);
    EXPECT_EQ(err, 42);
    EXPECT_TRUE(messages.empty());

    // A failed seek reports -1 after the system's message.
    err = 9;
    // Descriptor 1000 is not open, so the seek fails with EBADF. The callback shows that message,
    // returns -1 and sets the error value to 0.
    EXPECT_EQ(d::fciSeek(1000, 0, 0, &err, nullptr), -1);
    EXPECT_EQ(err, 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], std::string("Error: ") + std::strerror(EBADF));
}

struct DosCase {
    std::uint16_t date, time;
    bool valid;
};

class DosDates : public ::testing::TestWithParam<DosCase> {};

TEST_P(DosDates, ConvertBothWaysOrAreRejected)
{
    // t starts at 123 so that a conversion which writes nothing can be told apart.
    std::time_t t = 123;
    const bool valid = cabfiles::detail::fromDosDateTime(GetParam().date, GetParam().time, t);
    ASSERT_EQ(valid, GetParam().valid);
    if (valid) {
        std::uint16_t date, time;
        // A valid date must convert back to the same DOS date and time bits.
        cabfiles::detail::toDosDateTime(t, date, time);
        EXPECT_EQ(date, GetParam().date);
        EXPECT_EQ(time, GetParam().time);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, DosDates,
                         ::testing::Values(DosCase{0x0021, 0x0000, true},                    // 1980-01-01 00:00
                                           DosCase{(44 << 9) | (2 << 5) | 29, 0xBF7D, true}, // 2024-02-29 23:59:58
                                           DosCase{(45 << 9) | (2 << 5) | 29, 0, false},     // 2025-02-29
                                           DosCase{0x0001, 0, false},                         // month 0
                                           DosCase{(44 << 9) | (4 << 5) | 31, 0, false},     // April 31
                                           DosCase{0x0021, 24 << 11, false},                  // hour 24
                                           DosCase{0x0021, 60 << 5, false},                   // minute 60
                                           DosCase{0x0021, 30, false}));                      // second 60

// Local times around the changes of offset (the tests run in
// Europe/Berlin): a time the clock skipped takes the offset of before, as
// mktime does, and a time it showed twice is the earlier moment.
TEST(DosDates, TimesAtAChangeOfOffset)
{
    struct Case {
        const char* label;
        // clang-format on
        std::uint16_t date, time;
        std::time_t expected;
    };
    // Year bits 41 give 2021; the two dates are the spring and autumn offset changes.
    const std::uint16_t march28 = (41 << 9) | (3 << 5) | 28, october31 = (41 << 9) | (10 << 5) | 31;
    // The time 2 << 11 | 30 << 5 packs 02:30:00, and the other cases pack 01:30 and 03:30.
    for (const Case& c : {Case{"skipped 02:30", march28, 2 << 11 | 30 << 5, 1616895000},
                          Case{"twice 02:30", october31, 2 << 11 | 30 << 5, 1635640200},
                          Case{"summer 01:30", october31, 1 << 11 | 30 << 5, 1635636600},
                          Case{"winter 03:30", october31, 3 << 11 | 30 << 5, 1635647400}}) {
        std::time_t t = 0;
        // Even the skipped hour is accepted; only the moment it maps to is checked.
        ASSERT_TRUE(cabfiles::detail::fromDosDateTime(c.date, c.time, t)) << c.label;
        EXPECT_EQ(t, c.expected) << c.label;
    }
}

TEST(DosDateClamp, TimesBefore1980BecomeItsFirstDay)
{
    std::uint16_t date, time;
    // 86400 * 365 seconds after the epoch falls in 1971, before the DOS range begins.
    cabfiles::detail::toDosDateTime(86400 * 365, date, time); // 1971
    // 0x0021 is 1980-01-01, and the time 0 is midnight.
    EXPECT_EQ(date, 0x0021);
    EXPECT_EQ(time, 0);
}

// ----- reading -----

TEST_F(CabFiles, ExtractsWithFolderPartsAndArchiveTimes)
{
    // Stored names use backslashes, and extraction turns "pics\\a.gif" into the subfolder pics
    // with a.gif in it.
    const std::string path = cabinetWith({{"index.htm", "<html>"}, {"pics\\a.gif", "GIF89a"}});
    TCABFile cab;
    cab.CABFile = path;
    cab.TargetPath = s.path("Garden/");
    // This entry shows that extraction leaves the list as it was.
    cab.CABFileContents().Add().Name = "kept";
    EXPECT_EQ(cab.ExtractAll(), 0);
    // The list still holds only "kept": ExtractAll neither clears the list nor adds the two
    // entries it unpacked.
    EXPECT_EQ(cab.CABFileContents().Count(), 1u);
    // After extraction Mode is 1.
    EXPECT_EQ(cab.Mode, 1);
    EXPECT_EQ(readFile(s.path("Garden/index.htm")), "<html>");
    EXPECT_EQ(readFile(s.path("Garden/pics/a.gif")), "GIF89a");
    // cabkit stores 2025-01-01 12:00:00 for every entry.
    EXPECT_EQ(mtimeOf(s.path("Garden/index.htm")), testing_support::localMoment(2025, 1, 1, 12, 0, 0));
    EXPECT_EQ(mtimeOf(s.path("Garden/pics/a.gif")), testing_support::localMoment(2025, 1, 1, 12, 0, 0));
    EXPECT_TRUE(messages.empty());
}

// Every missing folder level of an entry is made, so an entry two levels
// deep whose first level no earlier entry made unpacks, and the pass goes on
// with the rest of the book (it once stopped there and lost it).
TEST_F(CabFiles, MakesEveryMissingFolderLevel)
{
    const std::string path = cabinetWith(
        {{"index.htm", "1"}, {"deep\\er\\x.htm", "2"}, {"after.htm", "3"}, {"a\\b\\c\\d.htm", "4"}, {"a\\e.htm", "5"}});
    TCABFile cab;
    cab.CABFile = path;
    cab.TargetPath = s.path("out/");
    // All five entries must be unpacked.
    EXPECT_EQ(cab.ExtractAll(), 0);
    EXPECT_EQ(readFile(s.path("out/index.htm")), "1");
    EXPECT_EQ(readFile(s.path("out/deep/er/x.htm")), "2");
    EXPECT_EQ(readFile(s.path("out/after.htm")), "3");
    EXPECT_EQ(readFile(s.path("out/a/b/c/d.htm")), "4");
    EXPECT_EQ(readFile(s.path("out/a/e.htm")), "5");
}

class UnsafeName : public CabFiles, public ::testing::WithParamInterface<std::string> {};

TEST_P(UnsafeName, IsNeverWrittenAndStopsThePass)
{
    std::string stored = GetParam();
    const std::string outside = s.path("outside.htm");
    // "ABSOLUTE" is replaced by the absolute path of outside.htm, which is known only once the
    // scratch folder exists.
    if (stored == "ABSOLUTE")
        stored = outside;
    const std::string path = cabinetWith({{stored, "evil"}, {"ok.htm", "ok"}});
    ASSERT_EQ(mkdir(s.path("target").c_str(), 0700), 0);
    // The target is two levels deep, so one ".." would land in target/ and two would land in the
    // scratch folder.
    ASSERT_EQ(mkdir(s.path("target/sub").c_str(), 0700), 0);
    TCABFile cab;
    cab.CABFile = path;
    cab.TargetPath = s.path("target/sub/");
    // The pass still returns 0, even though it stopped at the unsafe entry.
    EXPECT_EQ(cab.ExtractAll(), 0);
    EXPECT_NE(testing_support::run("test -e " + outside), 0);
    EXPECT_NE(testing_support::run("test -e " + s.path("target/outside.htm")), 0);
    // ok.htm comes after the unsafe entry, so its absence shows that the pass stopped instead of
    // skipping that entry.
    EXPECT_NE(testing_support::run("test -e " + s.path("target/sub/ok.htm")), 0);
    // Listing still shows the name as stored (with '/' for '\').
    ASSERT_EQ(cab.ListContents(), 0);
    // Both entries are listed, including the unsafe one.
    ASSERT_EQ(cab.CABFileContents().Count(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Names, UnsafeName,
                         ::testing::Values("..\\outside.htm", "..\\..\\outside.htm", "a\\..\\..\\outside.htm",
                                           "\\outside.htm", "ABSOLUTE", "..", "dir\\"));

TEST_F(CabFiles, HandsTheLibraryTheCabinetNameAndFolder)
{
    const std::string path = cabinetWith({{"index.htm", "x"}});
    // The cabinet is renamed so that its base name can be checked exactly.
    ASSERT_EQ(rename(path.c_str(), s.path("Garden.cab").c_str()), 0);
    cab::setEntryPointOverride("FDICopy", reinterpret_cast<void*>(&spyCopy));
    struct Case {
        std::string cabFile;
        std::string folder;
    };
    for (const Case& c :
         {Case{s.path("Garden.cab"), s.dir()}, Case{"Garden.cab", s.dir()}, Case{s.dir() + "/Garden.cab", s.dir()}}) {
        copyName.clear();
        TCABFile cab;
        cab.CABFile = c.cabFile;
        ASSERT_EQ(cab.ListContents(), 0);
        // FDICopy gets only the file name; the folder goes in its own argument.
        EXPECT_EQ(copyName, "Garden.cab");
        EXPECT_EQ(copyFolder, c.folder) << c.cabFile;
        EXPECT_EQ(cab.CABFileContents().Count(), 1u);
    }
}

TEST_F(CabFiles, ModesTwoAndThreeExtractTheChosenEntries)
{
    const std::string path = cabinetWith({{"index.htm", "1"}, {"b.htm", "2"}, {"c.htm", "3"}});
    TCABFile cab;
    cab.CABFile = path;
    cab.TargetPath = s.path("two/");
    cab.Mode = 2;
    // Mode 2 extracts the entry whose name equals ExtractName without regard to case, so
    // "INDEX.HTM" matches index.htm.
    cab.ExtractName = "INDEX.HTM";
    EXPECT_EQ(cab.ProcessCabinet(), 0);
    EXPECT_EQ(readFile(s.path("two/index.htm")), "1");
    EXPECT_NE(testing_support::run("test -e " + s.path("two/b.htm")), 0);

    // The list is refilled in archive order: index.htm at 0, b.htm at 1 and c.htm at 2.
    ASSERT_EQ(cab.ListContents(), 0);
    cab.CABFileContents().Items(2).Selected = true;
    // IsSelected takes the first entry of that name, without regard to case.
    cab.CABFileContents().Add().Name = "B.HTM";
    cab.CABFileContents().Items(3).Selected = true;
    // The first match is b.htm at index 1, which is unselected, so the answer is false even though
    // B.HTM is selected.
    EXPECT_FALSE(cab.CABFileContents().IsSelected("b.htm"));
    EXPECT_TRUE(cab.CABFileContents().IsSelected("C.htm"));
    EXPECT_FALSE(cab.CABFileContents().IsSelected("d.htm"));
    cab.TargetPath = s.path("three/");
    cab.Mode = 3;
    // Mode 3 extracts only the selected entries; the extra B.HTM is not in the archive and matches
    // only the unselected b.htm, so only c.htm is written.
    EXPECT_EQ(cab.ProcessCabinet(), 0);
    EXPECT_EQ(readFile(s.path("three/c.htm")), "3");
    EXPECT_NE(testing_support::run("test -e " + s.path("three/index.htm")), 0);
    EXPECT_NE(testing_support::run("test -e " + s.path("three/b.htm")), 0);
}

TEST_F(CabFiles, MissingFilesAndNonCabinets)
{
    TCABFile cab;
    cab.CABFile = s.path("none.cab");
    // A cabinet file that does not exist gives -1.
    EXPECT_EQ(cab.ListContents(), -1);
    cab.CABFile = s.write("text.cab", "not a cabinet at all, just some text");
    // A file that is not a cabinet gives 0 and an empty list, without any message.
    EXPECT_EQ(cab.ListContents(), 0);
    EXPECT_EQ(cab.CABFileContents().Count(), 0u);
    EXPECT_TRUE(messages.empty());
}

TEST_F(CabFiles, AnInvalidDosDateListsAsZero)
{
    std::string bytes = readFile(cabinetWith({{"a.htm", "a"}}));
    const cabkit::Parsed p = cabkit::parse(bytes);
    // The file's DOS date is the two bytes at offset 10 of its entry, after the size, the folder
    // offset and the folder index.
    bytes[p.files[0].offset + 10] = 0; // date: month 0, day 0
    bytes[p.files[0].offset + 11] = 0;
    const std::string path = s.write("bad-date.cab", bytes);
    TCABFile cab;
    cab.CABFile = path;
    ASSERT_EQ(cab.ListContents(), 0);
    ASSERT_EQ(cab.CABFileContents().Count(), 1u);
    // A date that fails conversion lists with DateTime 0, and DosDate is 0 as written.
    EXPECT_EQ(cab.CABFileContents().Items(0).DateTime, 0);
    EXPECT_EQ(cab.CABFileContents().Items(0).DosDate, 0);
    // Extraction works; the file keeps the time it was written at.
    cab.TargetPath = s.path("out/");
    EXPECT_EQ(cab.ExtractAll(), 0);
    // Extraction does not depend on a valid date.
    EXPECT_EQ(readFile(s.path("out/a.htm")), "a");
}

TEST_F(CabFiles, AFailedWriteShowsTheSystemMessage)
{
    const std::string path = cabinetWith({{"a.htm", "abc"}, {"b.htm", "def"}});
    ASSERT_EQ(mkdir(s.path("out").c_str(), 0700), 0);
    // Writing through this link to /dev/full fails with ENOSPC.
    ASSERT_EQ(symlink("/dev/full", s.path("out/a.htm").c_str()), 0);
    TCABFile cab;
    cab.CABFile = path;
    cab.TargetPath = s.path("out/");
    // The pass still returns 0 after the failed write.
    EXPECT_EQ(cab.ExtractAll(), 0);
    ASSERT_FALSE(messages.empty());
    // The first message is the system's text for the failed write.
    EXPECT_EQ(messages[0], std::string("Error: ") + std::strerror(ENOSPC));
}

// ----- a process started with its standard handles closed -----

// Each case opens something through a callback, in a child process whose
// descriptors 0, 1 and 2 are closed, so that open() hands out 0 first. A
// handle 0 from COPY_FILE means "skip" to the library, and 1 or 2 would take
// what is printed: the callbacks must answer with a handle above them.
struct LowHandleCase {
    const char* label;
    // Opens something through one callback and returns its handle; folder is the scratch folder,
    // with its trailing separator.
    cab::INT_PTR (*open)(const std::string& folder);
};

// This lets gtest print a case by its label instead of by its raw bytes.
void PrintTo(const LowHandleCase& c, std::ostream* os)
{
    *os << c.label;
}

class LowHandles : public CabFiles, public ::testing::WithParamInterface<LowHandleCase> {};

bool standardHandlesClosed()
{
    // fcntl with F_GETFD fails on a closed descriptor, so a success means that descriptor was
    // reopened.
    for (int fd = 0; fd < 3; ++fd)
        if (fcntl(fd, F_GETFD) != -1)
            return false;
    return true;
}

TEST_P(LowHandles, AreNeverHandedToTheLibrary)
{
    s.write("in.htm", "in");
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // With 0, 1 and 2 closed, the next open() returns 0.
        for (int fd = 0; fd < 3; ++fd)
            close(fd);
        const cab::INT_PTR h = GetParam().open(s.dir());
        // The handle must be above 2 and open, and the low descriptors must still be closed
        // afterwards, so no low descriptor was left open on the way.
        const bool ok = h > 2 && fcntl(static_cast<int>(h), F_GETFD) != -1 && standardHandlesClosed();
        // _exit ends the child without running the parent's gtest teardown.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A nonzero exit or a signal from the child fails the case.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

const LowHandleCase kLowHandleCases[] = {
    {"fdiOpen",
     [](const std::string& folder) {
         std::string path = folder + "in.htm";
         return cabfiles::detail::fdiOpen(path.data(), cab::kOpenReadOnly | cab::kOpenBinary, 0);
     }},
    {"fciOpen",
     [](const std::string& folder) {
         std::string path = folder + "new.cab";
         int err = 0;
         return cabfiles::detail::fciOpen(path.data(), cab::kOpenReadWrite | cab::kOpenCreate, 0666, &err, nullptr);
     }},
    {"fciOpenInfo",
     [](const std::string& folder) {
         std::string path = folder + "in.htm";
         cab::USHORT date, time, attribs;
         int err = 0;
         return cabfiles::detail::fciOpenInfo(path.data(), &date, &time, &attribs, &err, nullptr);
     }},
    {"copyFile",
     [](const std::string& folder) {
         TCABFile cab;
         cab.Mode = 1;
         cab.TargetPath = folder + "out/";
         char name[] = "x.htm";
         cab::FDINOTIFICATION n{};
         n.psz1 = name;
         // pv points the notification at the TCABFile, which supplies Mode 1 and the target
         // folder.
         n.pv = &cab;
         // For COPY_FILE the callback returns the handle of the file it opens for the entry x.htm.
         return cabfiles::detail::fdiNotify(cab::fdintCOPY_FILE, &n);
     }},
};

// clang-format off
INSTANTIATE_TEST_SUITE_P(Callbacks, LowHandles, ::testing::ValuesIn(kLowHandleCases),
                         [](const ::testing::TestParamInfo<LowHandleCase>& info) { return std::string(info.param.label); });
// clang-format on

TEST_F(CabFiles, ExtractsEveryEntryWithTheStandardHandlesClosed)
{
    const std::string path = cabinetWith({{"a.htm", "first"}, {"b.htm", "second"}});
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // The whole extraction runs with the standard handles closed, so every open it makes could
        // receive a low descriptor.
        for (int fd = 0; fd < 3; ++fd)
            close(fd);
        TCABFile cab;
        cab.CABFile = path;
        cab.TargetPath = s.path("out/");
        // Success also requires descriptors 0 to 2 to be still closed after the pass.
        const bool ok = cab.ExtractAll() == 0 && standardHandlesClosed();
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The files are read in the parent after the child has exited, so both entries must have been
    // written in full.
    EXPECT_EQ(readFile(s.path("out/a.htm")), "first");
    EXPECT_EQ(readFile(s.path("out/b.htm")), "second");
}

} // namespace
