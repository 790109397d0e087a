// The project model of the main window: start-up, caption, rows and their
// order, LoadProject, New, Open and Save with the project file.
#include "tests/workbench/WindowFixture.h"

#include "components/project/ProjectFile.h"
#include "platform/files/files.h"
#include "platform/widgets/TMRUManager.h"

#include <QLineEdit>
#include <QWindow>
#include <Qsci/qsciscintilla.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

using testing_support::readFile;
using Rows = std::vector<std::pair<std::string, std::string>>;

// The whole caption the window is expected to show while no project file is named.
const char* const kUntitled = "Untitled - Pagora";

// Gives the window title as std::string, so it can be compared with string literals.
std::string caption(const TfrmMain& window)
{
    return window.windowTitle().toStdString();
}

// Runs fn with the current folder set to dir.
template <class Fn>
void inFolder(const std::string& dir, Fn fn)
{
    // The previous folder is restored afterwards, so later tests resolve relative paths as before.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    fn();
    std::filesystem::current_path(previous);
}

using StartUp = WindowFixture;

// A bare start: no project, an empty list, the cabinet in the temp folder, stub.bin beside the
// program, and the initial size of 696 by 481.
TEST_F(StartUp, WithoutArgumentsTheProjectIsUntitled)
{
    EXPECT_EQ(caption(*w), kUntitled);
    EXPECT_TRUE(w->ProjectFile.empty());
    EXPECT_EQ(w->lvFiles->topLevelItemCount(), 0);
    EXPECT_EQ(w->TempCabPath, files::tempPath() + "temp.cab");
    EXPECT_EQ(w->StubPath, files::programFolder() + "stub.bin");
    EXPECT_EQ(w->size(), QSize(696, 481));
}

TEST_F(StartUp, RelativeFirstArgumentLoadsAgainstTheCurrentFolderAndOthersAreIgnored)
{
    // The [Sizes] entry gives the row its size "42". other.hbp is passed second, and none of its
    // rows may appear.
    scratch.write("books/garden.hbp", "[Header]\r\nNumber=1\r\n[Files]\r\n0=/g/index.html\r\n[Sizes]\r\n0=42\r\n");
    scratch.write("books/other.hbp", "[Header]\r\nNumber=1\r\n[Files]\r\n0=/o/other.html\r\n");
    // The relative argument resolves against the scratch folder, and ProjectFile is expected to be
    // the resulting full path.
    inFolder(scratch.dir(), [&] {
        TfrmMain started({"books/garden.hbp", "books/other.hbp"});
        EXPECT_EQ(caption(started), "garden.hbp - Pagora");
        EXPECT_EQ(started.ProjectFile, scratch.path("books/garden.hbp"));
        EXPECT_EQ(rows(started), (Rows{{"/g/index.html", "42"}}));
    });
}

// A project file that is missing, or is not a regular file (a FIFO would
// block the start until a writer came, /dev/zero would be read without end),
// gives its name and an empty list.
TEST_F(StartUp, MissingOrSpecialProjectFileGivesItsNameAndAnEmptyList)
{
    // A named pipe with mode 0600. The test stops at once if it cannot be made.
    ASSERT_EQ(mkfifo(scratch.path("pipe.hbp").c_str(), 0600), 0);
    for (const std::string& path : {scratch.path("missing.hbp"), scratch.path("pipe.hbp"), std::string("/dev/zero")}) {
        TfrmMain started({path});
        EXPECT_EQ(caption(started), files::fileNamePart(path) + " - Pagora");
        EXPECT_EQ(started.lvFiles->topLevelItemCount(), 0);
    }
    // None of these start-ups may show a message or a dialog.
    EXPECT_TRUE(scripted.shown.isEmpty());
}

// Rows a project file cannot really hold (a NUL would store one file's bytes
// under another name) are left out on loading, and the author is told which.
TEST_F(StartUp, RowsThatCannotBeStoredAreLeftOutWithAMessage)
{
    // The array holds an embedded NUL. sizeof text - 1 drops only the final terminator, so the
    // written file keeps the NUL and the row after it.
    const char text[] = "[Header]\r\nNumber=2\r\n[Files]\r\n0=/g/index.html\0/etc/passwd\r\n1=/g/a.html\r\n";
    const std::string path = scratch.write("nul.hbp", std::string(text, sizeof text - 1));
    TfrmMain started({path});
    EXPECT_EQ(captions(started), (std::vector<std::string>{"/g/a.html"}));
    ASSERT_EQ(scripted.of("message").size(), 1);
    // The refused path appears after kLeftOut, with its NUL written as a backslash and a zero.
    EXPECT_EQ(scripted.of("message")[0].text.toStdString(),
              std::string(project::kLeftOut) + "\n/g/index.html\\0/etc/passwd");
}

using RowOrder = WindowFixture;

TEST_F(RowOrder, RowsFollowTheLocaleCollationWithCaseBreakingTies)
{
    // Code-point order would put every capital first and the accented letter last.
    const std::vector<std::string> scrambled = {"/d/b.html", "/d/B.html", "/d/\xC3\xA4.html",
                                                "/d/A.html", "/d/a.html", "/d/c.html"};
    const std::vector<std::string> expected = {"/d/a.html", "/d/A.html", "/d/\xC3\xA4.html",
                                               "/d/b.html", "/d/B.html", "/d/c.html"};
    // The rows are added out of order. The list must still end up in collation order.
    for (const std::string& path : scrambled)
        w->addRow(path, "1");
    EXPECT_EQ(captions(*w), expected);

    // Loading sorts the same way as adding row by row.
    std::string text = "[Header]\r\nNumber=6\r\n[Files]\r\n";
    for (std::size_t i = 0; i < scrambled.size(); ++i)
        text += std::to_string(i) + "=" + scrambled[i] + "\r\n";
    w->LoadProject(scratch.write("order.hbp", text));
    EXPECT_EQ(captions(*w), expected);
}

// Renaming row a to d moves that row to the end with its size still 1. The current item stays the
// same item object.
TEST_F(RowOrder, EditingACaptionInPlaceResortsAndKeepsTheSize)
{
    w->addRow("/p/a.html", "1");
    w->addRow("/p/b.html", "2");
    w->addRow("/p/c.html", "3");
    // The window is shown and active first, because the test waits for a visible in-place editor.
    showActive();
    QTreeWidgetItem* first = w->lvFiles->topLevelItem(0);
    w->lvFiles->setCurrentItem(first);
    w->lvFiles->editItem(first, 0);
    QLineEdit* edit = nullptr;
    // Polls until the list's QLineEdit child exists and is visible. The lambda stores it in edit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (edit = w->lvFiles->findChild<QLineEdit*>()) && edit->isVisible(); }));
    // Selecting everything makes the typed text replace the caption instead of being added to it.
    edit->selectAll();
    QTest::keyClicks(edit, "/p/d.html");
    QTest::keyClick(edit, Qt::Key_Return);
    // The re-sort can happen after the Return key is handled, so the test waits for d to reach the
    // end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return captions(*w).back() == "/p/d.html"; }));
    EXPECT_EQ(rows(*w), (Rows{{"/p/b.html", "2"}, {"/p/c.html", "3"}, {"/p/d.html", "1"}}));
    EXPECT_EQ(w->lvFiles->currentItem(), first);
}

// A request to edit the size column must open no editor, while the caption column opens one.
TEST_F(RowOrder, OnlyTheCaptionCanBeEditedInPlace)
{
    QTreeWidgetItem* item = w->addRow("/p/a.html", "1");
    showActive();
    w->lvFiles->setCurrentItem(item, 1);
    w->lvFiles->editItem(item, 1);
    // Lets any editor that the request might create appear before the check.
    QApplication::processEvents();
    EXPECT_EQ(w->lvFiles->findChild<QLineEdit*>(), nullptr);
    w->lvFiles->editItem(item, 0);
    EXPECT_NE(w->lvFiles->findChild<QLineEdit*>(), nullptr);
}

// Project files and what LoadProject makes of them.
struct LoadCase {
    // Shown with each failed expectation, to identify the case.
    const char* name;
    const char* text;
    // The number of rows the list must hold after loading.
    std::size_t rowCount;
    Rows firstRows; // the first rows in list order
};

using LoadProject = WindowFixture;

TEST_F(LoadProject, ReadsTheRowsOfTheFile)
{
    // Number alone sets how many rows there are. With 0x10 there are 16 rows: two named and 14
    // with empty captions, and empty captions sort first. With $3 the first two rows are empty and
    // the third is /x/a.htm. A negative, missing or malformed count gives no rows even though
    // [Files] lists one. Sizes go with the key of their file, so key 1, /x/a.htm, keeps size 10.
    const LoadCase cases[] = {
        {"hex count with 0x", "[Header]\r\nNumber=0x10\r\n[Files]\r\n0=/x/a.htm\r\n1=/x/b.htm\r\n", 16, {{"", ""}}},
        {"hex count with $", "[header]\r\nnumber=$3\r\n[files]\r\n0=/x/a.htm\r\n", 3, {{"", ""}, {"", ""}}},
        {"negative count", "[Header]\r\nNumber=-2\r\n[Files]\r\n0=/x/a.htm\r\n", 0, {}},
        {"missing count", "[Files]\r\n0=/x/a.htm\r\n", 0, {}},
        {"malformed count", "[Header]\r\nNumber=two\r\n[Files]\r\n0=/x/a.htm\r\n", 0, {}},
        {"keys out of order",
         "[Header]\r\nNumber=3\r\n[Files]\r\n2=/x/b.htm\r\n0=/x/c.htm\r\n1=/x/a.htm\r\n"
         "[Sizes]\r\n0=30\r\n1=10\r\n2=20\r\n",
         3,
         {{"/x/a.htm", "10"}, {"/x/b.htm", "20"}, {"/x/c.htm", "30"}}},
        {"duplicates",
         "[Header]\r\nNumber=2\r\n[Files]\r\n0=/x/a.htm\r\n1=/x/a.htm\r\n[Sizes]\r\n0=1\r\n1=2\r\n",
         2,
         {{"/x/a.htm", "1"}, {"/x/a.htm", "2"}}},
        {"missing sizes", "[Header]\r\nNumber=1\r\n[Files]\r\n0=/x/a.htm\r\n", 1, {{"/x/a.htm", ""}}},
    };
    for (const LoadCase& c : cases) {
        // The same file name is rewritten for each case. Each load must replace the rows of the
        // previous case.
        w->LoadProject(scratch.write("case.hbp", c.text));
        const Rows got = rows(*w);
        ASSERT_EQ(got.size(), c.rowCount) << c.name;
        // Only the first firstRows.size() rows are compared.
        EXPECT_EQ(Rows(got.begin(), got.begin() + long(c.firstRows.size())), c.firstRows) << c.name;
    }
}

// Loading drops the editor's unsaved text and its file, and names the project.
TEST_F(LoadProject, ClearsTheEditorAndNamesTheProject)
{
    w->Editor->setText("unsaved page");
    w->EditorFile = "/x/page.html";
    // Number=0 gives an empty list, but the caption still takes the file's name.
    const std::string path = scratch.write("garden.hbp", "[Header]\r\nNumber=0\r\n");
    w->LoadProject(path);
    EXPECT_TRUE(w->Editor->text().isEmpty());
    EXPECT_TRUE(w->EditorFile.empty());
    EXPECT_EQ(w->ProjectFile, path);
    EXPECT_EQ(caption(*w), "garden.hbp - Pagora");
}

// The caption shows the name as it stands: "[*]" is no modified mark here.
TEST_F(LoadProject, ShowsTheProjectNameLiterallyInTheCaption)
{
    w->LoadProject(scratch.write("Notes [*] x.hbp", ""));
    // winId creates the native window, so the title can be read from the QWindow the platform
    // shows.
    w->winId();
    ASSERT_NE(w->windowHandle(), nullptr);
    EXPECT_EQ(w->windowHandle()->title(), QStringLiteral("Notes [*] x.hbp - Pagora"));
}

TEST_F(LoadProject, KeepsBytesThatAreNotUtf8)
{
    // The path holds a single byte that is not valid UTF-8. The row must keep it, and Save
    // (Project3) must write it back byte for byte.
    const std::string latin1Path = "/x/caf\xE9.html";
    const std::string path =
        scratch.write("bytes.hbp", "[Header]\r\nNumber=1\r\n[Files]\r\n0=" + latin1Path + "\r\n[Sizes]\r\n0=7\r\n");
    w->LoadProject(path);
    EXPECT_EQ(rows(*w), (Rows{{latin1Path, "7"}}));
    w->Project3->trigger();
    EXPECT_EQ(readFile(path), "[Header]\r\nNumber=1\r\n[Files]\r\n0=" + latin1Path + "\r\n[Sizes]\r\n0=7\r\n");
}

using Save = WindowFixture;

TEST_F(Save, RoundTripsThroughTheWindow)
{
    const std::string path = scratch.path("book.hbp");
    // The queued answer is what the New command's naming dialog returns.
    scripted.saveAnswers.enqueue(QString::fromStdString(path));
    // New only names the project book.hbp. The file is first written by Save below.
    w->Project2->trigger(); // New
    w->addRow("/w/b.html", "20");
    w->addRow("/w/a.html", "10");
    // Two rows share a caption. They are saved in the order they were added, size 20 before 21.
    w->addRow("/w/b.html", "21");
    w->Project3->trigger(); // Save
    EXPECT_EQ(readFile(path), "[Header]\r\nNumber=3\r\n[Files]\r\n0=/w/a.html\r\n1=/w/b.html\r\n2=/w/b.html\r\n"
                              "[Sizes]\r\n0=10\r\n1=20\r\n2=21\r\n");
    // A fresh window started on the saved file must show the same rows.
    TfrmMain again({path});
    EXPECT_EQ(rows(again), rows(*w));
    EXPECT_EQ(caption(again), "book.hbp - Pagora");
}

// Save rewrites Number and keys 0 and 1. Keys 2 to 4 and [Other] stay as they were, and reloading
// reads only the first Number keys.
TEST_F(Save, ShorterListKeepsStaleKeysAndOtherSections)
{
    const std::string path =
        scratch.write("five.hbp",
                      "[Header]\r\nNumber=5\r\n[Files]\r\n0=/f/a\r\n1=/f/b\r\n2=/f/c\r\n3=/f/d\r\n4=/f/e\r\n"
                      "[Sizes]\r\n0=1\r\n1=2\r\n2=3\r\n3=4\r\n4=5\r\n[Other]\r\nkept=yes\r\n");
    w->LoadProject(path);
    for (int i = 0; i < 3; ++i) {
        // The top row is removed each time, so a, b and c go in turn.
        w->lvFiles->setCurrentItem(w->lvFiles->topLevelItem(0));
        w->RemoveFile1->trigger();
    }
    w->Project3->trigger();
    EXPECT_EQ(readFile(path), "[Header]\r\nNumber=2\r\n[Files]\r\n0=/f/d\r\n1=/f/e\r\n2=/f/c\r\n3=/f/d\r\n4=/f/e\r\n"
                              "[Sizes]\r\n0=4\r\n1=5\r\n2=3\r\n3=4\r\n4=5\r\n[Other]\r\nkept=yes\r\n");
    w->LoadProject(path);
    EXPECT_EQ(rows(*w), (Rows{{"/f/d", "4"}, {"/f/e", "5"}}));
}

// The list holds a (size 1, from key 1) and b (size 2). Save gives key 0 to a and key 1 to b, but
// each line stays where it stood in the file, so the line "1=" now holds /u/b.
TEST_F(Save, RenumbersKeysThatWereOutOfOrder)
{
    const std::string path =
        scratch.write("unsorted.hbp",
                      "[Header]\r\nNumber=2\r\n[Files]\r\n1=/u/a\r\n0=/u/b\r\n[Sizes]\r\n0=2\r\n1=1\r\n");
    w->LoadProject(path);
    w->Project3->trigger();
    EXPECT_EQ(readFile(path), "[Header]\r\nNumber=2\r\n[Files]\r\n1=/u/b\r\n0=/u/a\r\n[Sizes]\r\n0=1\r\n1=2\r\n");
}

// Save of an untitled project: the naming step names the project and keeps
// its rows, which are then written.
struct UntitledCase {
    const char* name;
    // Whether rows are added before Save.
    bool withRows;
    // Whether the naming dialog gets an answer or is cancelled.
    bool confirmName;
    bool fileWritten;
    // Whether a "Nothing To Save" message is expected.
    bool nothingToSave;
};

TEST_F(Save, UntitledProject)
{
    // Naming runs whether or not there are rows, so a confirmed name changes the caption even with
    // no rows. A file is written only when rows exist. An empty list always gets one message.
    const UntitledCase cases[] = {
        {"rows, name confirmed", true, true, true, false},
        {"rows, naming cancelled", true, false, false, false},
        {"no rows, name confirmed", false, true, false, true},
        {"no rows, naming cancelled", false, false, false, true},
    };
    for (const UntitledCase& c : cases) {
        // Each case gets a fresh folder and an untitled window, so no case sees the file or state
        // of an earlier one.
        testing_support::Scratch folder;
        w = std::make_unique<TfrmMain>();
        scripted.shown.clear();
        const std::string path = folder.path("named.hbp");
        if (c.withRows) {
            w->addRow("/n/b.html", "2");
            w->addRow("/n/a.html", "1");
        }
        if (c.confirmName)
            scripted.saveAnswers.enqueue(QString::fromStdString(path));
        // This starts true, so the test fails if no save dialog is ever shown.
        bool busyWhileNaming = true;
        // Records whether the busy indicator is on when the save dialog appears.
        scripted.onShow = [&](const ScriptedPrompts::Shown& s) {
            if (s.kind == "saveFile")
                busyWhileNaming = w->ActiveImage->Active();
        };
        w->Project3->trigger();
        // The callback captures this iteration's locals, so it is cleared before they go out of
        // scope.
        scripted.onShow = nullptr;

        EXPECT_FALSE(busyWhileNaming) << c.name;
        EXPECT_FALSE(w->ActiveImage->Active()) << c.name;
        // The rows stay whether the naming is confirmed or cancelled.
        EXPECT_EQ(w->lvFiles->topLevelItemCount(), c.withRows ? 2 : 0) << c.name;
        EXPECT_EQ(caption(*w), c.confirmName ? "named.hbp - Pagora" : kUntitled) << c.name;
        EXPECT_EQ(std::filesystem::exists(path), c.fileWritten) << c.name;
        if (c.fileWritten) {
            EXPECT_EQ(readFile(path), "[Header]\r\nNumber=2\r\n[Files]\r\n0=/n/a.html\r\n1=/n/b.html\r\n"
                                      "[Sizes]\r\n0=1\r\n1=2\r\n")
                << c.name;
        }
        const auto messages = scripted.of("message");
        ASSERT_EQ(messages.size(), c.nothingToSave ? 1 : 0) << c.name;
        if (c.nothingToSave) {
            EXPECT_EQ(messages[0].text, QStringLiteral("Nothing To Save"));
            EXPECT_EQ(messages[0].title, QStringLiteral("Pagora"));
        }
    }
}

TEST_F(Save, UnwritableFileIsReportedAndStopsTheBusyIndicator)
{
    // The folder does not exist, so writing must fail.
    const std::string path = scratch.path("no/such/folder/p.hbp");
    // Loading a missing file still names the project, as at start-up, so Save writes without
    // asking for a name.
    w->LoadProject(path);
    w->addRow("/e/a.html", "1");
    w->Project3->trigger();
    const auto messages = scripted.of("message");
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].text.toStdString(), "Unable to write to " + path);
    EXPECT_EQ(messages[0].title, QStringLiteral("Pagora"));
    EXPECT_EQ(messages[0].icon, Prompts::Icon::Error);
    EXPECT_FALSE(w->ActiveImage->Active());
    // A failed write must stop the busy indicator and keep the rows.
    EXPECT_EQ(w->lvFiles->topLevelItemCount(), 1);
}

using NewAndOpen = WindowFixture;

// New is pointed at an existing project. It must clear the list and the editor, take the name, and
// put it first in the recent-files list, yet leave the file unchanged.
TEST_F(NewAndOpen, NewNamesAnEmptyProjectAndWritesNothing)
{
    w->addRow("/n/a.html", "1");
    w->Editor->setText("text");
    w->EditorFile = "/n/a.html";
    const std::string existing = scratch.write("old.hbp", "[Header]\r\nNumber=1\r\n[Files]\r\n0=/old\r\n");
    scripted.saveAnswers.enqueue(QString::fromStdString(existing));
    w->Project2->trigger();
    ASSERT_EQ(scripted.of("saveFile").size(), 1);
    const Prompts::FileDialog options = scripted.of("saveFile")[0].options;
    EXPECT_EQ(options.filter, QStringLiteral("Project Files (*.hbp)"));
    EXPECT_EQ(options.defaultSuffix, QStringLiteral("hbp"));
    // New writes nothing, so its dialog does not ask before choosing an existing file.
    EXPECT_FALSE(options.confirmOverwrite);
    EXPECT_EQ(w->lvFiles->topLevelItemCount(), 0);
    EXPECT_TRUE(w->Editor->text().isEmpty());
    EXPECT_TRUE(w->EditorFile.empty());
    EXPECT_EQ(caption(*w), "old.hbp - Pagora");
    EXPECT_EQ(readFile(existing), "[Header]\r\nNumber=1\r\n[Files]\r\n0=/old\r\n");
    EXPECT_EQ(w->MRUManager1->Strings().value(0).toStdString(), existing);
}

TEST_F(NewAndOpen, CancelledNewChangesNothing)
{
    w->addRow("/n/a.html", "1");
    // No answer is queued, so the naming dialog is cancelled.
    w->Project2->trigger();
    EXPECT_EQ(w->lvFiles->topLevelItemCount(), 1);
    EXPECT_EQ(caption(*w), kUntitled);
}

TEST_F(NewAndOpen, OpenLoadsTheFirstChosenFileWhileBusy)
{
    const std::string a = scratch.write("a.hbp", "[Header]\r\nNumber=1\r\n[Files]\r\n0=/a/x.htm\r\n");
    const std::string b = scratch.write("b.hbp", "[Header]\r\nNumber=1\r\n[Files]\r\n0=/b/y.htm\r\n");
    // Two files are chosen, and only the first is loaded.
    scripted.openAnswers.enqueue({QString::fromStdString(a), QString::fromStdString(b)});
    bool busyInDialog = false;
    // Records whether the busy indicator is on while the open dialog shows.
    scripted.onShow = [&](const ScriptedPrompts::Shown&) { busyInDialog = w->ActiveImage->Active(); };
    w->Project4->trigger();
    EXPECT_TRUE(busyInDialog);
    EXPECT_FALSE(w->ActiveImage->Active());
    EXPECT_EQ(captions(*w), std::vector<std::string>{"/a/x.htm"});
    EXPECT_EQ(caption(*w), "a.hbp - Pagora");
    EXPECT_EQ(scripted.of("openFiles")[0].options.filter, QStringLiteral("Project Files (*.hbp)"));

    // Cancelled: busy during the dialog, off afterwards, nothing changed.
    busyInDialog = false;
    // No answer is queued this time, so the dialog is cancelled.
    w->Project4->trigger();
    EXPECT_TRUE(busyInDialog);
    EXPECT_FALSE(w->ActiveImage->Active());
    EXPECT_EQ(caption(*w), "a.hbp - Pagora");
}

} // namespace
