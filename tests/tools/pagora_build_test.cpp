// pagora-build run as a process: what it prints, its exit status and the
// book it leaves.
#include "bookformat/bookformat.h"
#include "components/project/ProjectFile.h"
#include "tests/common/BookBytes.h"
#include "tests/common/Scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using testing_support::bookEntryNames;
using testing_support::namesIn;
using testing_support::randomBytes;
using testing_support::readFile;
using testing_support::run;
using testing_support::Scratch;
using testing_support::shellQuote;
namespace fs = std::filesystem;

std::string standInStub()
{
    std::string stub(static_cast<std::size_t>(book::ArchiveOffset), 's');
    stub.replace(0, 2, "MZ");
    return stub;
}

// A project file listing paths under keys 0..n-1, in the order given.
std::string projectText(const std::vector<std::string>& paths)
{
    std::string text = "[Header]\r\nNumber=" + std::to_string(paths.size()) + "\r\n[Files]\r\n";
    for (std::size_t i = 0; i < paths.size(); ++i)
        text += std::to_string(i) + "=" + paths[i] + "\r\n";
    text += "[Sizes]\r\n";
    for (std::size_t i = 0; i < paths.size(); ++i)
        text += std::to_string(i) + "=1\r\n";
    return text;
}

// The bytes of the book at path as one read finds them; empty when there is
// no book.
std::string bookNow(const std::string& path)
{
    try {
        return fs::is_regular_file(fs::symlink_status(path)) ? readFile(path) : std::string();
    } catch (const std::exception&) {
        return std::string(); // gone between the look and the read
    }
}

// What is wrong with a book's bytes (tests/common/BookBytes.h).
std::string bookFault(const Scratch& scratch, const std::string& bytes, const std::string& stub)
{
    return testing_support::bookFault(bytes, stub, scratch.path("check.cab"));
}

// Starts program on project in a process of its own, its standard output and
// error going to outputFile. A run that has not ended within a minute is
// ended by its alarm.
pid_t startBuild(const std::string& program, const std::string& project, const std::string& outputFile)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int input = open("/dev/null", O_RDONLY);
        if (fd < 0 || input < 0 || dup2(fd, STDOUT_FILENO) < 0 || dup2(fd, STDERR_FILENO) < 0 ||
            dup2(input, STDIN_FILENO) < 0)
            _exit(126);
        alarm(60);
        execl(program.c_str(), program.c_str(), project.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// True when the wait status is a normal exit with status 0.
bool succeeded(int status)
{
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class PagoraBuildTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string built = testing_support::binaryDir() + "/bin/";
        if (fs::exists(built + "stub.bin")) {
            program = built + "pagora-build";
            stub = readFile(built + "stub.bin");
        } else {
            // No stub.bin built yet: run a copy beside a stand-in.
            program = scratch.path("prog/pagora-build");
            fs::create_directories(scratch.path("prog"));
            fs::copy_file(built + "pagora-build", program);
            stub = standInStub();
            scratch.write("prog/stub.bin", stub);
        }
        scratch.write("Garden/Garden.ini", "[Options]\r\nCaption=Garden\r\nMainPage=index.html\r\n");
        scratch.write("Garden/index.html", "<html>home</html>");
        scratch.write("Garden/b/style.css", "body{}");
        scratch.write("Garden/a/logo.png", std::string(3000, '\x89'));
        book = scratch.path("Garden/Garden.exe");
    }

    // Runs pagora-build with args in folder cwd; stdout and stderr apart. A
    // build that has not ended within a minute is ended (status 124).
    int build(const std::string& args, std::string* out, std::string* err, const std::string& cwd = "")
    {
        const std::string errFile = scratch.path("stderr.txt");
        // The group keeps the program's own standard error apart from the
        // "2>&1" that run() adds.
        // timeout turns a hang into a failure rather than a stuck suite.
        const std::string command = "{ cd " + shellQuote(cwd.empty() ? scratch.dir() : cwd) +
                                    " && timeout -s KILL 60 " + shellQuote(program) + " " + args + " 2>" +
                                    shellQuote(errFile) + " </dev/null; }";
        const int status = run(command, out);
        *err = readFile(errFile);
        return status;
    }

    Scratch scratch;
    std::string program, stub, book;
};

TEST_F(PagoraBuildTest, BuildsTheBookWithRowsSortedAndPrintsItsPathAndSize)
{
    const std::string project = scratch.write("Garden/Garden.hbp", projectText({scratch.path("Garden/index.html"),
                                                                                scratch.path("Garden/b/style.css"),
                                                                                scratch.path("Garden/a/logo.png")}));
    std::string out, err;

    EXPECT_EQ(build(shellQuote(project), &out, &err), 0) << err;

    const std::string bytes = readFile(book);
    EXPECT_EQ(out, book + ": " + std::to_string(bytes.size()) + " bytes\n");
    EXPECT_EQ(err, "");
    EXPECT_EQ(bytes.substr(0, stub.size()), stub);
    EXPECT_EQ(bytes.substr(166400, 4), "MSCF");
    // Sorted by path as the workbench lists them: a/logo.png, b/style.css, index.html.
    const std::vector<std::string> expected = {"Garden.ini", "logo.png", "style.css", "index.html"};
    EXPECT_EQ(bookEntryNames(bytes), expected);
    // Nothing left in the temporary folder or the current folder.
    EXPECT_TRUE(fs::is_empty(scratch.path("tmp")));
    for (const auto& entry : fs::directory_iterator(scratch.dir()))
        EXPECT_NE(entry.path().filename().string().rfind("CAB", 0), 0u) << entry.path();
}

TEST_F(PagoraBuildTest, TakesRelativeProjectAndRowPathsAgainstTheCurrentFolder)
{
    scratch.write("Garden/Garden.hbp", projectText({"index.html", "b/style.css"}));
    std::string out, err;

    EXPECT_EQ(build("Garden.hbp", &out, &err, scratch.path("Garden")), 0) << err;

    EXPECT_EQ(out, book + ": " + std::to_string(fs::file_size(book)) + " bytes\n");
    const std::vector<std::string> expected = {"Garden.ini", "style.css", "index.html"};
    EXPECT_EQ(bookEntryNames(readFile(book)), expected);
}

// Each failure prints the workbench's message on standard error, exits with
// status 1, keeps an earlier book as it was (an empty list deletes it: that is
// what compiling one does; a folder in the book's place stays a folder) and
// leaves nothing in the temporary folder or beside the book.
struct FailureCase {
    const char* name;
    std::function<std::string(Scratch&)> arrange; // returns the project argument
    std::function<std::string(Scratch&)> message;
    bool earlierBookStays = true;
};

void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class PagoraBuildFailureTest : public PagoraBuildTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PagoraBuildFailureTest, PrintsTheMessageAndExitsWithOne)
{
    const FailureCase& c = GetParam();
    scratch.write("Garden/Garden.exe", "an earlier book");
    const std::string project = c.arrange(scratch);
    std::vector<std::string> beside = namesIn(scratch.path("Garden"));
    std::string out, err;

    // -q: the build's error alone, without what the book check finds.
    EXPECT_EQ(build("-q " + shellQuote(project), &out, &err), 1);

    EXPECT_EQ(out, "");
    EXPECT_EQ(err, c.message(scratch) + "\n");
    if (c.earlierBookStays) {
        EXPECT_EQ(fs::is_regular_file(book) ? readFile(book) : "no book", "an earlier book");
    } else {
        EXPECT_FALSE(fs::is_regular_file(book));
        if (!fs::exists(book))
            beside.erase(std::remove(beside.begin(), beside.end(), "Garden.exe"), beside.end());
    }
    EXPECT_EQ(namesIn(scratch.path("Garden")), beside);
    EXPECT_TRUE(fs::is_empty(scratch.path("tmp")));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Failures, PagoraBuildFailureTest,
    ::testing::Values(
        FailureCase{"MissingSettingsFile",
                    [](Scratch& s) {
                        fs::remove(s.path("Garden/Garden.ini"));
                        return s.write("Garden/Garden.hbp", projectText({s.path("Garden/index.html")}));
                    },
                    // The writer's message, and on the command line the file it concerns.
                    [](Scratch& s) {
                        return "Failure opening file to be stored in cabinet: " + s.path("Garden/Garden.ini");
                    }},
        FailureCase{"ListedFileGone",
                    [](Scratch& s) { return s.write("Garden/Garden.hbp", projectText({s.path("Garden/gone.html")})); },
                    [](Scratch& s) {
                        return "Failure opening file to be stored in cabinet: " + s.path("Garden/gone.html");
                    }},
        // A FIFO would block the build for good, a device is no file to store.
        FailureCase{"ListedFifo",
                    [](Scratch& s) {
                        if (mkfifo(s.path("Garden/pipe.html").c_str(), 0600) != 0)
                            throw std::runtime_error("mkfifo failed");
                        return s.write("Garden/Garden.hbp",
                                       projectText({s.path("Garden/index.html"), s.path("Garden/pipe.html")}));
                    },
                    [](Scratch& s) {
                        return "Failure opening file to be stored in cabinet: " + s.path("Garden/pipe.html");
                    }},
        FailureCase{"ListedDevice",
                    [](Scratch& s) {
                        return s.write("Garden/Garden.hbp", projectText({s.path("Garden/index.html"), "/dev/zero"}));
                    },
                    [](Scratch&) { return std::string("Failure opening file to be stored in cabinet: /dev/zero"); }},
        FailureCase{"OutputNotCreatable",
                    [](Scratch& s) {
                        fs::remove(s.path("Garden/Garden.exe"));
                        fs::create_directories(s.path("Garden/Garden.exe"));
                        return s.write("Garden/Garden.hbp", projectText({s.path("Garden/index.html")}));
                    },
                    [](Scratch& s) { return "Cannot create file " + s.path("Garden/Garden.exe"); }, false},
        FailureCase{"EmptyList",
                    [](Scratch& s) { return s.write("Garden/Garden.hbp", projectText({})); },
                    [](Scratch& s) {
                        return s.path("Garden/Garden.hbp") + ": the project lists no files; no book was written";
                    },
                    false},
        // '\' is the archive's folder separator: refused with the name, before
        // anything is deleted or written.
        FailureCase{"BackslashInAFileName",
                    [](Scratch& s) {
                        return s.write("Garden/Garden.hbp",
                                       projectText({s.path("Garden/index.html"), s.write("Garden/..\\evil.htm", "x")}));
                    },
                    [](Scratch& s) {
                        return "A book cannot hold a file whose name contains a backslash (\\): " +
                               s.path("Garden/..\\evil.htm");
                    }},
        // A NUL in a row would store index.html's bytes under the name
        // passwd: no book is made, and the earlier one is not touched.
        FailureCase{"NulInARow",
                    [](Scratch& s) {
                        const char text[] = "[Header]\r\nNumber=1\r\n[Files]\r\n0=index.html\0/etc/passwd\r\n";
                        return s.write("Garden/Garden.hbp", std::string(text, sizeof text - 1));
                    },
                    [](Scratch& s) {
                        return s.path("Garden/Garden.hbp") + ": " + project::kLeftOut +
                               "\nindex.html\\0/etc/passwd\nNo book was written.";
                    }},
        FailureCase{"NoProjectFile", [](Scratch& s) { return s.path("Garden/Garden.hbp"); },
                    [](Scratch& s) { return "Cannot open file " + s.path("Garden/Garden.hbp"); }}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });
// clang-format on

// Two runs of one project at once, each busy for a while with a large file:
// both succeed, and the book is whole both when the first run ends (while
// the other still works on it) and when the second does; each run prints the
// size of the book that is left. Timing decides how the runs meet, so they
// run a few times.
TEST_F(PagoraBuildTest, TwoRunsOfOneProjectAtOnceLeaveAWholeBook)
{
    const std::string project =
        scratch.write("Garden/Garden.hbp", projectText({scratch.path("Garden/index.html"),
                                                        scratch.write("Garden/big.bin", randomBytes(3000000, 11))}));
    const std::vector<std::string> names = {"Garden.ini", "big.bin", "index.html"};
    const std::vector<std::string> beside = {"Garden.exe", "Garden.hbp", "Garden.ini", "a",
                                             "b",          "big.bin",    "index.html"};
    const std::string one = scratch.path("one.txt"), two = scratch.path("two.txt");
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const pid_t first = startBuild(program, project, one);
        const pid_t second = startBuild(program, project, two);
        ASSERT_GT(first, 0);
        ASSERT_GT(second, 0);
        int status = 0, otherStatus = 0;
        const pid_t ended = waitpid(-1, &status, 0);
        const std::string whenOneEnded = bookNow(book);
        waitpid(ended == first ? second : first, &otherStatus, 0);
        const std::string whenBothEnded = bookNow(book);

        EXPECT_TRUE(succeeded(status)) << readFile(one) << readFile(two);
        EXPECT_TRUE(succeeded(otherStatus)) << readFile(one) << readFile(two);
        EXPECT_EQ(bookFault(scratch, whenOneEnded, stub), "");
        const std::string fault = bookFault(scratch, whenBothEnded, stub);
        EXPECT_EQ(fault, "");
        if (fault.empty()) {
            EXPECT_EQ(bookEntryNames(whenBothEnded), names);
            const std::string report = book + ": " + std::to_string(whenBothEnded.size()) + " bytes\n";
            EXPECT_EQ(readFile(one), report);
            EXPECT_EQ(readFile(two), report);
        }
        EXPECT_TRUE(fs::is_empty(scratch.path("tmp")));
        EXPECT_EQ(namesIn(scratch.path("Garden")), beside);
    }
}

// While a run builds, the earlier book stays as it was until the finished new
// one takes its place: looked at over and over while the run lasts, the book
// is always the earlier one or the new one whole.
TEST_F(PagoraBuildTest, TheEarlierBookStaysUntilTheNewOneIsWhole)
{
    const std::string project =
        scratch.write("Garden/Garden.hbp", projectText({scratch.path("Garden/index.html"),
                                                        scratch.write("Garden/big.bin", randomBytes(3000000, 11))}));
    scratch.write("Garden/Garden.exe", "an earlier book");
    const std::string output = scratch.path("output.txt");

    const pid_t pid = startBuild(program, project, output);
    ASSERT_GT(pid, 0);
    // Each look: the earlier book, no book, or a new one.
    std::vector<std::string> seen;
    std::vector<std::string> others; // the first few other books seen, each once
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        const std::string bytes = bookNow(book);
        if (bytes.empty()) {
            seen.push_back("no book");
        } else if (bytes == "an earlier book") {
            seen.push_back("earlier");
        } else {
            seen.push_back("new");
            if (others.size() < 20 && (others.empty() || others.back() != bytes))
                others.push_back(bytes);
        }
    }

    ASSERT_TRUE(succeeded(status)) << readFile(output);
    EXPECT_FALSE(seen.empty()) << "the run ended before the book was looked at";
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "no book"), 0);
    const std::string finished = bookNow(book);
    for (const std::string& bytes : others)
        EXPECT_TRUE(bytes == finished) << "a book of " << bytes.size() << " bytes was seen; the new one has "
                                       << finished.size();
    EXPECT_EQ(bookFault(scratch, finished, stub), "");
}

// A project named *.exe is its own book path: nothing is deleted or written.
TEST_F(PagoraBuildTest, AProjectNamedLikeItsBookIsLeftIntact)
{
    const std::string text = projectText({scratch.path("Garden/index.html")});
    const std::string project = scratch.write("Garden/Guide.exe", text);
    scratch.write("Garden/Guide.ini", "[Options]\r\n");
    std::string out, err;

    EXPECT_EQ(build("-q " + shellQuote(project), &out, &err), 1);

    EXPECT_EQ(err, "Cannot create file " + project + "\n");
    EXPECT_EQ(readFile(project), text);
    EXPECT_TRUE(fs::is_empty(scratch.path("tmp")));
}

// An 85-byte project with a huge "Number" and a huge key once took 2.3 GB and
// ended in bad_alloc: its rows are bounded by the lines it holds, so the build
// ends at once with the cabinet writer's message about its empty rows (an
// entry without a name, "Unknown error", which names the path that empty
// row stands for: the current folder).
TEST_F(PagoraBuildTest, AProjectWithAHugeNumberAndKeyEndsAtOnce)
{
    const std::string project =
        scratch.write("Garden/Garden.hbp", "[Header]\nNumber=0x7FFFFFFF\n[Files]\n0=" +
                                               scratch.path("Garden/index.html") + "\n20000000=x\n");
    std::string out, err;
    EXPECT_EQ(build("-q " + shellQuote(project), &out, &err), 1) << err;
    EXPECT_EQ(err, "Unknown error: " + scratch.dir() + "\n");
    EXPECT_FALSE(fs::exists(book));
}

TEST_F(PagoraBuildTest, StubMissingBesideTheProgramNamesItsPath)
{
    fs::create_directories(scratch.path("nostub"));
    const std::string alone = scratch.path("nostub/pagora-build");
    fs::copy_file(program, alone);
    program = alone;
    const std::string project = scratch.write("Garden/Garden.hbp", projectText({scratch.path("Garden/index.html")}));
    std::string out, err;

    EXPECT_EQ(build(shellQuote(project), &out, &err), 1);

    EXPECT_EQ(err, "Cannot open file " + scratch.path("nostub/stub.bin") + "\n");
    EXPECT_FALSE(fs::exists(book));
    EXPECT_TRUE(fs::is_empty(scratch.path("tmp")));
}

TEST_F(PagoraBuildTest, WrongUseExitsWithTwoAndHelpExplains)
{
    struct Case {
        std::string args;
        int status;
        std::string text; // expected in stdout (status 0) or stderr
    };
    const std::vector<Case> cases = {
        {"", 2, "Usage: pagora-build PROJECT.hbp"},
        {"a.hbp b.hbp", 2, "Usage: pagora-build PROJECT.hbp"},
        {"--frobnicate a.hbp", 2, "unknown option --frobnicate"},
        {"--help", 0, "Usage: pagora-build [--strict] [-q] [--notes] [--no-check] PROJECT.hbp"},
        {"--strict --no-check Garden/Garden.hbp", 2, "--strict needs the check that --no-check turns off"},
        {"-h", 0, "stub.bin is taken from the folder of this program"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        std::string out, err;
        EXPECT_EQ(build(c.args, &out, &err), c.status);
        EXPECT_NE((c.status == 0 ? out : err).find(c.text), std::string::npos) << out << err;
    }
}

} // namespace

namespace {

// The settings file a site book carries, as cabextract unpacks it.
std::string settingsIn(Scratch& scratch, const std::string& book, const std::string& name)
{
    const std::string cab = scratch.write("settings-check.cab", readFile(book).substr(166400));
    std::string out;
    EXPECT_EQ(run("cabextract -q -p -F " + shellQuote(name) + " " + shellQuote(cab), &out), 0) << out;
    return out;
}

class PagoraBuildSiteTest : public PagoraBuildTest {
protected:
    void SetUp() override
    {
        PagoraBuildTest::SetUp();
        scratch.write("My Site/index.html", "<html>top</html>");
        scratch.write("My Site/css/site.css", "body{}");
        scratch.write("My Site/docs/index.html", "<html>docs</html>");
        scratch.write("My Site/docs/deep/er/page.html", "<html>deep</html>");
        scratch.write("My Site/.nojekyll", "");
        scratch.write("My Site/.git/config", "not part of the site");
    }
};

// Every file below the folder, under its path, after the settings file that
// the reader looks for under the book's name; the book is named after the
// folder, in the current folder; the settings are the Options dialog's
// defaults with the site's index page as the start page.
TEST_F(PagoraBuildSiteTest, PacksTheWholeTreeWithTheDialogsDefaults)
{
    std::string out, err;
    ASSERT_EQ(build("--site " + shellQuote("My Site"), &out, &err), 0) << err;
    const std::string book = scratch.path("My Site.exe");
    EXPECT_EQ(out, book + ": " + std::to_string(fs::file_size(book)) + " bytes\n");
    const std::string bytes = readFile(book);
    EXPECT_EQ(bookFault(scratch, bytes, stub), "");
    const std::vector<std::string> names = {"My Site.ini",      ".nojekyll",
                                            "css\\site.css",    "docs\\deep\\er\\page.html",
                                            "docs\\index.html", "index.html"};
    EXPECT_EQ(bookEntryNames(bytes), names);
    EXPECT_EQ(settingsIn(scratch, book, "My Site.ini"),
              "[Options]\r\nCaption=\r\nBookTitle=\r\nBookAuthor=\r\nCopyrightOwner=\r\nOwnerWebSite=\r\n"
              "MainPage=index.html\r\nFormWidth=480\r\nFormHeight=640\r\n");
    EXPECT_TRUE(fs::is_empty(scratch.path("tmp")));
}

TEST_F(PagoraBuildSiteTest, TakesTheBookAndItsSettingsFromTheOptions)
{
    fs::create_directories(scratch.path("out"));
    std::string out, err;
    ASSERT_EQ(build("--site " + shellQuote(scratch.path("My Site/")) +
                        " -o 'out/The Book.exe' --main docs/deep/er/page.html --caption 'A caption' "
                        "--title=Title --author 'An Author' --width 800 --height=-1",
                    &out, &err),
              0)
        << err;
    const std::string book = scratch.path("out/The Book.exe");
    EXPECT_EQ(bookEntryNames(readFile(book)).front(), "The Book.ini");
    EXPECT_EQ(settingsIn(scratch, book, "The Book.ini"),
              "[Options]\r\nCaption=A caption\r\nBookTitle=Title\r\nBookAuthor=An Author\r\nCopyrightOwner=\r\n"
              "OwnerWebSite=\r\nMainPage=docs/deep/er/page.html\r\nFormWidth=800\r\nFormHeight=-1\r\n");
}

// A book written inside the site (the current folder is the site) is not
// packed into the next book of the same site.
TEST_F(PagoraBuildSiteTest, LeavesTheBookItselfOut)
{
    std::string out, err;
    ASSERT_EQ(build("--site .", &out, &err, scratch.path("My Site")), 0) << err;
    const std::string book = scratch.path("My Site/My Site.exe");
    const std::string first = readFile(book);
    ASSERT_EQ(build("--site . -o 'My Site.exe'", &out, &err, scratch.path("My Site")), 0) << err;
    EXPECT_EQ(bookEntryNames(readFile(book)), bookEntryNames(first));
}

// A project's site folder ("SiteFolder" in [Header], relative to the
// project file) keeps the rows' folders in its book.
TEST_F(PagoraBuildSiteTest, HonoursAProjectsSiteFolder)
{
    std::string text = projectText({scratch.path("My Site/index.html"), scratch.path("My Site/docs/index.html"),
                                    scratch.path("Garden/index.html")});
    text.insert(text.find("[Files]"), "SiteFolder=../My Site\r\n");
    const std::string project = scratch.write("Garden/Garden.hbp", text);
    std::string out, err;
    ASSERT_EQ(build(shellQuote(project), &out, &err), 0) << err;
    // Sorted by path as the workbench lists them; Garden/index.html is
    // outside the site and keeps its name alone.
    const std::vector<std::string> names = {"Garden.ini", "index.html", "docs\\index.html", "index.html"};
    EXPECT_EQ(bookEntryNames(readFile(book)), names);
}

struct SiteFailure {
    const char* name;
    const char* args;
    int status;
    std::function<std::string(Scratch&)> message;
};

void PrintTo(const SiteFailure& c, std::ostream* os)
{
    *os << c.name;
}

class PagoraBuildSiteFailure : public PagoraBuildSiteTest, public ::testing::WithParamInterface<SiteFailure> {};

// Each prints one clear line (or the usage) and writes no book.
TEST_P(PagoraBuildSiteFailure, SaysWhyAndWritesNothing)
{
    const SiteFailure& c = GetParam();
    fs::remove(scratch.path("My Site/index.html"));
    scratch.write("My Site/docs/index.htm", "old name");
    std::string out, err;
    EXPECT_EQ(build(c.args, &out, &err), c.status);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err.substr(0, err.find('\n')), c.message(scratch));
    for (const auto& entry : fs::directory_iterator(scratch.dir()))
        EXPECT_NE(entry.path().extension(), ".exe") << entry.path();
    EXPECT_TRUE(fs::is_empty(scratch.path("tmp")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PagoraBuildSiteFailure,
    ::testing::Values(
        SiteFailure{"NoStartPage", "--site 'My Site'", 1,
                    [](Scratch&) {
                        return std::string("pagora-build: My Site has no index.html or index.htm at its top; "
                                           "name the start page with --main PAGE");
                    }},
        SiteFailure{"StartPageMissing", "--site 'My Site' --main docs/gone.html", 1,
                    [](Scratch&) {
                        return std::string("pagora-build: the start page docs/gone.html is not in My Site");
                    }},
        SiteFailure{"NoSuchFolder", "--site nowhere --main x.html", 1,
                    [](Scratch&) { return std::string("pagora-build: nowhere: no such folder"); }},
        SiteFailure{"WidthNotANumber", "--site 'My Site' --width wide", 2,
                    [](Scratch&) { return std::string("pagora-build: --width expects a whole number, not wide"); }},
        SiteFailure{"ValueMissing", "--site 'My Site' --main", 2,
                    [](Scratch&) { return std::string("pagora-build: option --main needs a value"); }},
        SiteFailure{"SiteAndProject", "--site 'My Site' Garden/Garden.hbp", 2,
                    [](Scratch&) { return std::string("pagora-build: expects one project file, or --site DIR"); }},
        SiteFailure{"SiteOptionWithAProject", "-o x.exe Garden/Garden.hbp", 2,
                    [](Scratch&) {
                        return std::string("pagora-build: -o, --main, --caption, --title, --author, --width and "
                                           "--height go with --site; a project's book and settings are its own");
                    }}),
    [](const ::testing::TestParamInfo<SiteFailure>& info) { return std::string(info.param.name); });

} // namespace

namespace {

// The book check's findings go to standard error as "path:line: warning:",
// and the book is written all the same; --strict writes no book and keeps
// the earlier one; -q prints nothing of it; --no-check skips it.
TEST_F(PagoraBuildTest, TheBookCheckWarnsAndStrictStops)
{
    const std::string page =
        scratch.write("Garden/index.html", "<html>\n<body>\n<a href=\"gone.html\">x</a>\n</body></html>");
    const std::string project = scratch.write("Garden/Garden.hbp", projectText({page}));
    const std::string warning = page + ":3: warning: broken link \"gone.html\": the book holds no file \"gone.html\"\n";
    std::string out, err;

    ASSERT_EQ(build(shellQuote(project), &out, &err), 0) << err;
    EXPECT_EQ(err, warning + "pagora-build: 1 warning, 0 notes\n");
    EXPECT_EQ(out, book + ": " + std::to_string(fs::file_size(book)) + " bytes\n");

    scratch.write("Garden/Garden.exe", "an earlier book");
    EXPECT_EQ(build("--strict " + shellQuote(project), &out, &err), 1);
    EXPECT_EQ(err, warning + "pagora-build: 1 warning, 0 notes\npagora-build: --strict: no book was written\n");
    EXPECT_EQ(out, "");
    EXPECT_EQ(readFile(book), "an earlier book");
    EXPECT_TRUE(fs::is_empty(scratch.path("tmp")));

    EXPECT_EQ(build("-q " + shellQuote(project), &out, &err), 0);
    EXPECT_EQ(err, "");
    EXPECT_EQ(build("--no-check " + shellQuote(project), &out, &err), 0);
    EXPECT_EQ(err, "");

    // Without a warning --strict builds; a note does not count.
    scratch.write("Garden/index.html", "<html><body>home</body></html>");
    scratch.write("Garden/lone.html", "<html><body>no link leads here</body></html>");
    const std::string clean =
        scratch.write("Garden/Garden.hbp",
                      projectText({scratch.path("Garden/index.html"), scratch.path("Garden/lone.html")}));
    EXPECT_EQ(build("--strict " + shellQuote(clean), &out, &err), 0) << err;
    EXPECT_EQ(err, "pagora-build: 0 warnings, 1 note (--notes shows them)\n");
    EXPECT_EQ(build("--notes " + shellQuote(clean), &out, &err), 0) << err;
    EXPECT_EQ(err,
              scratch.path("Garden/lone.html") +
                  ": note: no link leads here from the start page \"index.html\"\npagora-build: 0 warnings, 1 note\n");
}

} // namespace
