// pagora-build run as a process: what it prints, its exit status and the
// book it leaves.
#include "bookformat/bookformat.h"
#include "tests/common/BookBytes.h"
#include "components/project/ProjectFile.h"
#include "tests/common/Scratch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <functional>
#include <string>
#include <vector>

namespace {

using testing_support::bookEntryNames;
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
        scratch.write("Garden/Garden.ini", "[Options]\r\nCaption=Garden\r\n");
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
        const std::string command = "{ cd " + shellQuote(cwd.empty() ? scratch.dir() : cwd) + " && timeout -s KILL 60 " +
                                    shellQuote(program) + " " + args + " 2>" + shellQuote(errFile) + " </dev/null; }";
        const int status = run(command, out);
        *err = readFile(errFile);
        return status;
    }

    Scratch scratch;
    std::string program, stub, book;
};

TEST_F(PagoraBuildTest, BuildsTheBookWithRowsSortedAndPrintsItsPathAndSize)
{
    const std::string project = scratch.write(
        "Garden/Garden.hbp", projectText({scratch.path("Garden/index.html"), scratch.path("Garden/b/style.css"),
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
// status 1 and leaves no book (a missing project file ends before anything is
// compiled, so an earlier book stays).
struct FailureCase {
    const char* name;
    std::function<std::string(Scratch&)> arrange;  // returns the project argument
    std::function<std::string(Scratch&)> message;
    bool earlierBookStays = false;
};

class PagoraBuildFailureTest : public PagoraBuildTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PagoraBuildFailureTest, PrintsTheMessageAndExitsWithOne)
{
    const FailureCase& c = GetParam();
    scratch.write("Garden/Garden.exe", "an earlier book");
    const std::string project = c.arrange(scratch);
    std::string out, err;

    EXPECT_EQ(build(shellQuote(project), &out, &err), 1);

    EXPECT_EQ(out, "");
    EXPECT_EQ(err, c.message(scratch) + "\n");
    EXPECT_EQ(fs::is_regular_file(book), c.earlierBookStays);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, PagoraBuildFailureTest,
    ::testing::Values(
        FailureCase{"MissingSettingsFile",
                    [](Scratch& s) {
                        fs::remove(s.path("Garden/Garden.ini"));
                        return s.write("Garden/Garden.hbp", projectText({s.path("Garden/index.html")}));
                    },
                    [](Scratch&) { return std::string("Failure opening file to be stored in cabinet"); }},
        FailureCase{"ListedFileGone",
                    [](Scratch& s) { return s.write("Garden/Garden.hbp", projectText({s.path("Garden/gone.html")})); },
                    [](Scratch&) { return std::string("Failure opening file to be stored in cabinet"); }},
        // A FIFO would block the build for good, a device is no file to store.
        FailureCase{"ListedFifo",
                    [](Scratch& s) {
                        if (mkfifo(s.path("Garden/pipe.html").c_str(), 0600) != 0)
                            throw std::runtime_error("mkfifo failed");
                        return s.write("Garden/Garden.hbp",
                                       projectText({s.path("Garden/index.html"), s.path("Garden/pipe.html")}));
                    },
                    [](Scratch&) { return std::string("Failure opening file to be stored in cabinet"); }},
        FailureCase{"ListedDevice",
                    [](Scratch& s) {
                        return s.write("Garden/Garden.hbp", projectText({s.path("Garden/index.html"), "/dev/zero"}));
                    },
                    [](Scratch&) { return std::string("Failure opening file to be stored in cabinet"); }},
        FailureCase{"OutputNotCreatable",
                    [](Scratch& s) {
                        fs::remove(s.path("Garden/Garden.exe"));
                        fs::create_directories(s.path("Garden/Garden.exe"));
                        return s.write("Garden/Garden.hbp", projectText({s.path("Garden/index.html")}));
                    },
                    [](Scratch& s) { return "Cannot create file " + s.path("Garden/Garden.exe"); }},
        FailureCase{"EmptyList",
                    [](Scratch& s) { return s.write("Garden/Garden.hbp", projectText({})); },
                    [](Scratch& s) {
                        return s.path("Garden/Garden.hbp") + ": the project lists no files; no book was written";
                    }},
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
                    },
                    true},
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
                    },
                    true},
        FailureCase{"NoProjectFile", [](Scratch& s) { return s.path("Garden/Garden.hbp"); },
                    [](Scratch& s) { return "Cannot open file " + s.path("Garden/Garden.hbp"); }, true}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// A project named *.exe is its own book path: nothing is deleted or written.
TEST_F(PagoraBuildTest, AProjectNamedLikeItsBookIsLeftIntact)
{
    const std::string text = projectText({scratch.path("Garden/index.html")});
    const std::string project = scratch.write("Garden/Guide.exe", text);
    scratch.write("Garden/Guide.ini", "[Options]\r\n");
    std::string out, err;

    EXPECT_EQ(build(shellQuote(project), &out, &err), 1);

    EXPECT_EQ(err, "Cannot create file " + project + "\n");
    EXPECT_EQ(readFile(project), text);
    EXPECT_TRUE(fs::is_empty(scratch.path("tmp")));
}

// An 85-byte project with a huge "Number" and a huge key once took 2.3 GB and
// ended in bad_alloc: its rows are bounded by the lines it holds, so the build
// ends at once with the cabinet writer's message about its empty rows (an
// entry without a name: "Unknown error").
TEST_F(PagoraBuildTest, AProjectWithAHugeNumberAndKeyEndsAtOnce)
{
    const std::string project = scratch.write(
        "Garden/Garden.hbp",
        "[Header]\nNumber=0x7FFFFFFF\n[Files]\n0=" + scratch.path("Garden/index.html") + "\n20000000=x\n");
    std::string out, err;
    EXPECT_EQ(build(shellQuote(project), &out, &err), 1) << err;
    EXPECT_EQ(err, "Unknown error\n");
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
        std::string text;  // expected in stdout (status 0) or stderr
    };
    const std::vector<Case> cases = {
        {"", 2, "Usage: pagora-build PROJECT.hbp"},
        {"a.hbp b.hbp", 2, "Usage: pagora-build PROJECT.hbp"},
        {"--frobnicate a.hbp", 2, "unknown option --frobnicate"},
        {"--help", 0, "Usage: pagora-build PROJECT.hbp"},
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
