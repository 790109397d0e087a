// Compile and Test in the main window: the messages, the busy indicator, the
// book, and that the list's order is the order pagora-build uses.
#include "tests/common/BookBytes.h"
#include "tests/workbench/WindowFixture.h"

#include "bookformat/bookformat.h"
#include "components/project/ProjectFile.h"
#include "platform/cabinet/loader.h"

#include <QAction>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using testing_support::bookEntryNames;
using testing_support::readFile;

struct CompileCommand : WindowFixture {
    std::string project, book;

    void SetUp() override
    {
        cab::resetLoader();
        project = scratch.write("Garden/Garden.hbp", "[Header]\r\nNumber=0\r\n");
        scratch.write("Garden/Garden.ini", "[Options]\r\nCaption=Garden\r\n");
        book = scratch.path("Garden/Garden.exe");
        w->ProjectFile = project;
        // The test program has no stub.bin beside it: a stand-in of the right size.
        w->StubPath = scratch.write("bin/stub.bin", std::string(166400, 'S'));
    }
    void TearDown() override { cab::resetLoader(); }

    void addFile(const std::string& name, const std::string& bytes)
    {
        const std::string path = scratch.write("Garden/" + name, bytes);
        w->addRow(path, std::to_string(bytes.size()));
    }
    // The message boxes shown, as (text, title).
    std::vector<std::pair<std::string, std::string>> messages() const
    {
        std::vector<std::pair<std::string, std::string>> out;
        for (const ScriptedPrompts::Shown& s : scripted.of("message"))
            out.emplace_back(s.text.toStdString(), s.title.toStdString());
        return out;
    }
};

TEST_F(CompileCommand, WritesTheBookInListOrderAndReportsItsSize)
{
    addFile("index.html", "<html>home</html>");
    addFile("pics/Logo.gif", std::string(2000, 'g'));
    addFile("about.html", "<html>about</html>");
    bool busyWhileReporting = false;
    std::int64_t sizeWhileReporting = -1;
    scripted.onShow = [&](const ScriptedPrompts::Shown&) {
        busyWhileReporting = w->ActiveImage->Active();
        sizeWhileReporting = static_cast<std::int64_t>(fs::file_size(book));
    };

    w->Compile1->trigger();

    const std::string bytes = readFile(book);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].first, "Garden.exe\n\rFile Created\n\r" + std::to_string(bytes.size()) + " bytes output");
    EXPECT_EQ(messages()[0].second, "Pagora");
    EXPECT_TRUE(busyWhileReporting);
    EXPECT_EQ(sizeWhileReporting, static_cast<std::int64_t>(bytes.size()));
    EXPECT_FALSE(w->ActiveImage->Active());
    EXPECT_EQ(w->OutputFile, book);
    EXPECT_EQ(bytes.substr(166400, 4), "MSCF");
    const std::vector<std::string> expected = {"Garden.ini", "about.html", "index.html", "Logo.gif"};
    EXPECT_EQ(bookEntryNames(bytes), expected);
    EXPECT_FALSE(fs::exists(w->TempCabPath));
}

TEST_F(CompileCommand, EmptyListDeletesTheOldBookSilently)
{
    scratch.write("Garden/Garden.exe", "old book");

    w->Compile1->trigger();

    EXPECT_FALSE(fs::exists(book));
    EXPECT_TRUE(scripted.shown.isEmpty());
    EXPECT_FALSE(w->ActiveImage->Active());
}

// Each failure shows one box titled "Pagora" with the message, leaves no
// book and the busy indicator off.
TEST_F(CompileCommand, FailuresShowTheirMessageAndLeaveNoBook)
{
    struct Case {
        const char* name;
        std::function<void(CompileCommand&)> arrange;
        std::function<std::string(CompileCommand&)> message;
    };
    const std::vector<Case> cases = {
        {"settings file missing", [](CompileCommand& t) { fs::remove(t.scratch.path("Garden/Garden.ini")); },
         [](CompileCommand&) { return std::string("Failure opening file to be stored in cabinet"); }},
        {"library unavailable", [](CompileCommand&) { cab::setLibraryAvailable(false); },
         [](CompileCommand&) { return std::string("Unable to create cab file"); }},
        {"stub missing", [](CompileCommand& t) { t.w->StubPath = t.scratch.path("bin/none.bin"); },
         [](CompileCommand& t) { return "Cannot open file " + t.scratch.path("bin/none.bin"); }},
        {"book not creatable", [](CompileCommand& t) { fs::create_directories(t.book); },
         [](CompileCommand& t) { return "Cannot create file " + t.book; }},
        // Last: the row it adds stays in the list.
        {"a file name holds a backslash", [](CompileCommand& t) { t.addFile("..\\evil.htm", "page"); },
         [](CompileCommand& t) {
             return "A book cannot hold a file whose name contains a backslash (\\): " +
                    t.scratch.path("Garden/..\\evil.htm");
         }},
    };
    addFile("index.html", "<html>home</html>");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string settings = scratch.write("Garden/Garden.ini", "[Options]\r\n");
        const std::string stub = w->StubPath = scratch.write("bin/stub.bin", std::string(166400, 'S'));
        cab::resetLoader();
        c.arrange(*this);
        scripted.shown.clear();

        w->Compile1->trigger();

        const std::vector<std::pair<std::string, std::string>> expected = {{c.message(*this), "Pagora"}};
        EXPECT_EQ(messages(), expected);
        EXPECT_FALSE(fs::is_regular_file(book));
        EXPECT_FALSE(w->ActiveImage->Active());
        std::error_code ec;
        fs::remove(book, ec);
    }
}

// A file the cabinet writer cannot read (a folder in a listed file's place):
// the system's message comes first, in a warning box of its own titled
// "Error" and owned by no window, then the failure's report.
TEST_F(CompileCommand, ASystemErrorIsShownBeforeTheFailure)
{
    addFile("index.html", "<html>home</html>");
    // A regular file whose read fails: this process's memory read from
    // address 0, where nothing is mapped.
    w->addRow("/proc/self/mem", "0");

    w->Compile1->trigger();

    const std::vector<std::pair<std::string, std::string>> expected = {
        {std::strerror(EIO), "Error"},
        {"Failure reading file to be stored in cabinet", "Pagora"},
    };
    ASSERT_EQ(messages(), expected);
    const QList<ScriptedPrompts::Shown> shown = scripted.of("message");
    EXPECT_EQ(shown[0].icon, Prompts::Icon::Warning);
    EXPECT_EQ(shown[0].parent, nullptr);
    EXPECT_EQ(shown[1].icon, Prompts::Icon::Error);
    EXPECT_FALSE(fs::exists(book));
    EXPECT_FALSE(fs::exists(w->TempCabPath));
    EXPECT_FALSE(w->ActiveImage->Active());
}

// An untitled project has no book: Compile touches nothing, not even a book
// named ".exe" in the current folder.
TEST_F(CompileCommand, DoesNothingWithoutAProject)
{
    addFile("index.html", "<html>home</html>");
    const fs::path before = fs::current_path();
    fs::current_path(scratch.path("Garden"));
    const std::string stray = scratch.write("Garden/.exe", "not ours");
    scratch.write("Garden/.ini", "[Options]\r\n");
    w->ProjectFile.clear();

    w->Compile1->trigger();

    fs::current_path(before);
    EXPECT_TRUE(readFile(stray) == "not ours") << "the file named .exe was replaced";
    EXPECT_TRUE(scripted.shown.isEmpty());
    EXPECT_TRUE(w->OutputFile.empty());
    EXPECT_FALSE(fs::exists(w->TempCabPath));
    EXPECT_FALSE(w->ActiveImage->Active());
}

// The same project compiled by the window and by pagora-build, from the same
// folder, gives the same entry order: absolute and relative rows, case, digits,
// accents and punctuation.
TEST_F(CompileCommand, ListOrderIsTheOrderOfTheHeadlessCompiler)
{
    // The test depends on both (tests/workbench/CMakeLists.txt): a missing
    // one is a broken build, never a reason to pass without comparing.
    const std::string pagoraBuild = testing_support::binaryDir() + "/bin/pagora-build";
    ASSERT_TRUE(fs::exists(pagoraBuild)) << pagoraBuild;
    ASSERT_TRUE(fs::exists(testing_support::binaryDir() + "/bin/stub.bin"));
    const std::vector<std::string> names = {"b.htm",       "B.htm",  "a.htm",   "_x.htm",
                                            "10.htm",      "9.htm",  "ete.htm", "\xc3\xa9t\xc3\xa9.htm",
                                            "z-1.htm",     "z.htm",  "z_1.htm", "pics/a1.gif",
                                            "Pics/b1.gif", "z.1.htm"};
    std::vector<project::Row> rows;
    for (const std::string& name : names) {
        rows.push_back({scratch.write("Garden/" + name, name), ""});
    }
    // Relative rows are taken against the current folder: as written they sort
    // after the absolute ones ('/' before letters), made absolute they would not.
    scratch.write("Garden/rel/c2.htm", "c2");
    scratch.write("Garden/d2.htm", "d2");
    rows.push_back({"rel/c2.htm", ""});
    rows.push_back({"d2.htm", ""});
    std::reverse(rows.begin(), rows.end());
    project::writeProject(project, rows);

    const fs::path before = fs::current_path();
    fs::current_path(scratch.path("Garden"));
    w->LoadProject(project);
    w->Compile1->trigger();
    fs::current_path(before);
    ASSERT_TRUE(fs::exists(book)) << (scripted.shown.isEmpty() ? "" : scripted.shown.back().text.toStdString());
    const std::vector<std::string> fromWindow = bookEntryNames(readFile(book));
    ASSERT_EQ(fromWindow.size(), names.size() + 3);
    EXPECT_EQ(fromWindow.back(), "c2.htm"); // "rel/c2.htm", after "d2.htm"
    fs::remove(book);

    std::string output;
    // The window's tests collate as en_US (main.cpp); so does pagora-build here.
    const int status =
        testing_support::run("cd " + testing_support::shellQuote(scratch.path("Garden")) + " && LC_ALL=en_US.UTF-8 " +
                                 testing_support::shellQuote(pagoraBuild) + " Garden.hbp",
                             &output);
    ASSERT_EQ(status, 0) << output;
    EXPECT_EQ(bookEntryNames(readFile(book)), fromWindow);
}

// A project named *.exe is its own book path: Compile stops with the
// message before deleting anything, and the project stays as it was.
TEST_F(CompileCommand, AProjectNamedLikeItsBookIsNeverDestroyed)
{
    const std::string page = scratch.write("Garden/index.html", "<html>home</html>");
    const std::string text = "[Header]\r\nNumber=1\r\n[Files]\r\n0=" + page + "\r\n[Sizes]\r\n0=17\r\n";
    const std::string named = scratch.write("Garden/Guide.exe", text);
    scratch.write("Garden/Guide.ini", "[Options]\r\n");
    w->LoadProject(named);

    w->Compile1->trigger();

    const std::vector<std::pair<std::string, std::string>> expected = {{"Cannot create file " + named, "Pagora"}};
    EXPECT_EQ(messages(), expected);
    EXPECT_EQ(readFile(named), text);
    EXPECT_FALSE(w->ActiveImage->Active());
}

struct TestCommand : CompileCommand {
    // A book that notes each start, with the folder it runs in, in starts.txt
    // of that folder.
    std::string writeBook(const std::string& name = "Garden.exe")
    {
        const std::string path = scratch.write("Garden/" + name, "#!/bin/sh\necho \"$(pwd) $0\" >> starts.txt\n");
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }
    std::string starts() const
    {
        const std::string path = scratch.path("Garden/starts.txt");
        return fs::exists(path) ? readFile(path) : std::string();
    }
};

TEST_F(TestCommand, StartsTheBookInItsFolderWithoutWaiting)
{
    writeBook();

    w->Test1->trigger();

    EXPECT_FALSE(w->ActiveImage->Active());
    ASSERT_TRUE(QTest::qWaitFor([&] { return starts().find('\n') != std::string::npos; }, 10000));
    const std::string folder = fs::canonical(scratch.path("Garden")).string();
    EXPECT_EQ(starts(), folder + " " + fs::canonical(book).string() + "\n");
    EXPECT_TRUE(scripted.shown.isEmpty());
}

// Linux allows any bytes in a name: a book whose path is not valid UTF-8
// still starts.
TEST_F(TestCommand, StartsABookWhosePathIsNotUtf8)
{
    w->ProjectFile = scratch.write("Garden/Gard\xE9n.hbp", "");
    const std::string latin1Book = writeBook("Gard\xE9n.exe");

    w->Test1->trigger();

    ASSERT_TRUE(QTest::qWaitFor([&] { return starts().find('\n') != std::string::npos; }, 10000));
    EXPECT_NE(starts().find(" " + fs::canonical(latin1Book).string() + "\n"), std::string::npos) << starts();
}

TEST_F(TestCommand, DoesNothingWithoutAProjectOrABook)
{
    // Run from the project's folder, where a project without a name would
    // find its book as ".exe".
    const fs::path before = fs::current_path();
    fs::current_path(scratch.path("Garden"));
    // No book yet.
    w->Test1->trigger();
    // A book, but no project.
    writeBook(".exe");
    writeBook();
    w->ProjectFile.clear();
    w->Test1->trigger();
    EXPECT_FALSE(w->ActiveImage->Active());
    EXPECT_TRUE(scripted.shown.isEmpty());

    // Then one real start: once it has left its line, the commands before it
    // would have left theirs.
    w->ProjectFile = project;
    w->Test1->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return starts().find("Garden.exe\n") != std::string::npos; }, 10000));
    fs::current_path(before);
    const std::string lines = starts();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
}

} // namespace
