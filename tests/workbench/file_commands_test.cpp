// The file list commands through the real window: Add File, Add Directory
// with its dialog, Remove File, files and folders dropped onto the list.
#include "tests/workbench/WindowFixture.h"

#include "components/TreeScan/TreeScan.h"
#include "components/project/ProjectFile.h"
#include "platform/widgets/TDirectoryEdit.h"
#include "workbench/uAddDir.h"

#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;

struct FileCommands : WindowFixture {
    // A folder of every kind of entry Add Directory meets.
    std::string mixedFolder()
    {
        scratch.write("site/index.Htm", "12345");
        scratch.write("site/photo.JPEG", "123");
        scratch.write("site/style.css", "1");
        scratch.write("site/notes.txt", "");
        scratch.write("site/app.js", "");
        scratch.write("site/README", "");
        scratch.write("site/sub/inner.htm", "");
        EXPECT_EQ(mkfifo(scratch.path("site/pipe.htm").c_str(), 0644), 0);
        return scratch.path("site");
    }
    // Opens Add Directory with Ctrl+Insert, runs fill on the dialog while it
    // shows, and returns what its list held when it closed.
    QStringList addDirectory(const std::function<void(TfrmAddDirectory*)>& fill)
    {
        QStringList seen;
        bool shown = false;
        whenModalShows<TfrmAddDirectory>([&](TfrmAddDirectory* dialog) {
            shown = true;
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Add Directory"));
            EXPECT_EQ(QApplication::focusWidget(), dialog->deStart->lineEdit());
            EXPECT_EQ(dialog->lbFiles->count(), 0);
            seen = listed(dialog); // before fill closes it
            fill(dialog);
            seen = listed(dialog);
        });
        showActive();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Insert, Qt::ControlModifier);
        EXPECT_TRUE(shown);
        return seen;
    }
    static void type(const QString& text) { QTest::keyClicks(QApplication::focusWidget(), text); }
};

TEST_F(FileCommands, AddFileAddsEachChosenFileAtItsPlaceAlsoOneAlreadyListed)
{
    const std::string c = scratch.write("c.htm", "ccc"), a = scratch.write("a.htm", "a");
    const std::string b = scratch.write("b.gif", "bb");
    scripted.openAnswers.enqueue({q(c), q(a)});
    scripted.openAnswers.enqueue({q(b), q(a)});
    w->AddFile1->trigger();
    w->AddFile1->trigger();
    EXPECT_EQ(rows(*w), (Rows{{a, "1"}, {a, "1"}, {b, "2"}, {c, "3"}}));
    EXPECT_TRUE(scripted.of("message").isEmpty());
}

TEST_F(FileCommands, AddFileStopsAtAFileThatCannotBeOpenedAndDropsItsRow)
{
    const std::string a = scratch.write("a.htm", "a"), d = scratch.write("d.htm", "dd");
    ASSERT_EQ(mkfifo(scratch.path("pipe.htm").c_str(), 0644), 0);
    scripted.openAnswers.enqueue({q(a), q(scratch.path("pipe.htm")), q(d)});
    w->AddFile1->trigger(); // a FIFO is never opened: this returns
    EXPECT_EQ(rows(*w), (Rows{{a, "1"}}));
    ASSERT_EQ(scripted.of("message").size(), 1);
    EXPECT_EQ(scripted.of("message")[0].text.toStdString(), "Cannot open file " + scratch.path("pipe.htm"));
}

TEST_F(FileCommands, FileOfMoreThanTwoGibibytesShowsAndSavesItsTrueSize)
{
    const std::string path = scratch.path("huge.jpg");
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, (off_t(1) << 31) + 5), 0); // sparse: no disk space
    close(fd);
    scripted.openAnswers.enqueue({q(path)});
    w->AddFile1->trigger();
    ASSERT_EQ(w->lvFiles->topLevelItemCount(), 1);
    EXPECT_EQ(w->lvFiles->topLevelItem(0)->text(1), QStringLiteral("2147483653"));
    w->LoadProject(scratch.path("big.hbp"));
    scripted.openAnswers.enqueue({q(path)});
    w->AddFile1->trigger();
    w->Project3->trigger();
    EXPECT_EQ(project::readProject(scratch.path("big.hbp")).at(0).size, "2147483653");
}

TEST_F(FileCommands, AddDirectoryAddsTheAcceptedFilesOfTheTypedFolder)
{
    const std::string site = mixedFolder();
    const QStringList seen = addDirectory([&](TfrmAddDirectory* dialog) {
        type(q(site));
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Add Directory"));
        alt(Qt::Key_A);
    });
    // Any case of the six extensions; not .txt, .js, no extension, the
    // sub-folder or the FIFO; in the scanner's order.
    EXPECT_EQ(seen, (QStringList{q(site + "/index.Htm"), q(site + "/photo.JPEG"), q(site + "/style.css")}));
    EXPECT_EQ(rows(*w), (Rows{{site + "/index.Htm", "5"}, {site + "/photo.JPEG", "3"}, {site + "/style.css", "1"}}));
    EXPECT_TRUE(scripted.shown.isEmpty());
}

TEST_F(FileCommands, AddDirectoryCancelledOrEmptyAddsNothing)
{
    const std::string site = mixedFolder();
    const QStringList seen = addDirectory([&](TfrmAddDirectory*) {
        type(q(site));
        alt(Qt::Key_C);
    });
    EXPECT_EQ(seen.size(), 3);
    EXPECT_EQ(w->lvFiles->topLevelItemCount(), 0);

    scratch.write("plain/notes.txt", "");
    EXPECT_TRUE(addDirectory([&](TfrmAddDirectory*) {
                    type(q(scratch.path("plain")));
                    alt(Qt::Key_A);
                }).isEmpty());
    EXPECT_EQ(w->lvFiles->topLevelItemCount(), 0);
    EXPECT_TRUE(scripted.shown.isEmpty());
}

TEST_F(FileCommands, HalfTypedFolderListsTheLongestExistingPart)
{
    scratch.write("top/a.htm", "");
    scratch.write("top/pages/p.htm", "");
    addDirectory([&](TfrmAddDirectory* dialog) {
        type(q(scratch.path("top/pag")));
        EXPECT_EQ(listed(dialog), QStringList{q(scratch.path("top/a.htm"))});
        EXPECT_EQ(dialog->TreeScanner1.InitialDirectory(), scratch.path("top/"));
        type(QStringLiteral("es"));
        EXPECT_EQ(listed(dialog), QStringList{q(scratch.path("top/pages/p.htm"))});
        // "&Search" lists the same again, not twice.
        alt(Qt::Key_S);
        EXPECT_EQ(listed(dialog), QStringList{q(scratch.path("top/pages/p.htm"))});
        alt(Qt::Key_C);
    });
}

TEST_F(FileCommands, BrowseButtonSetsTheFolderAndSearches)
{
    const std::string site = mixedFolder();
    scripted.folderAnswers.enqueue(q(site));
    addDirectory([&](TfrmAddDirectory* dialog) {
        QTest::mouseClick(dialog->deStart->browseButton(), Qt::LeftButton);
        EXPECT_EQ(dialog->deStart->text(), q(site));
        EXPECT_EQ(listed(dialog).size(), 3);
        alt(Qt::Key_A);
    });
    EXPECT_EQ(w->lvFiles->topLevelItemCount(), 3);
    EXPECT_EQ(scripted.of("browseFolder").size(), 1);
}

// A change of the folder text that arrives while the scanner lets events run
// stops that search and searches the new folder; the caption shows
// "Searching" meanwhile.
TEST_F(FileCommands, ChangeDuringASearchEndsWithTheNewFoldersFiles)
{
    scratch.write("one/first.htm", "");
    scratch.write("two/second.htm", "");
    QStringList titles;
    TfrmAddDirectory* open = nullptr;
    const TTreeScanner::ProcessMessagesHook::Scope pause(TTreeScanner::processMessagesHook(), [&] {
        if (!open)
            return;
        titles << open->windowTitle();
        if (open->deStart->text() == q(scratch.path("one")))
            open->deStart->setText(q(scratch.path("two")));
    });
    addDirectory([&](TfrmAddDirectory* dialog) {
        open = dialog;
        dialog->deStart->setText(q(scratch.path("one")));
        open = nullptr;
        EXPECT_EQ(listed(dialog), QStringList{q(scratch.path("two/second.htm"))});
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Add Directory"));
        alt(Qt::Key_A);
    });
    EXPECT_EQ(titles, (QStringList{"Searching", "Searching"}));
    EXPECT_EQ(captions(*w), std::vector<std::string>{scratch.path("two/second.htm")});
}

TEST_F(FileCommands, RemoveFileDeletesTheSelectedRowOnly)
{
    w->RemoveFile1->trigger(); // empty list
    w->addRow("/r/a.htm", "1");
    w->addRow("/r/b.htm", "2");
    w->RemoveFile1->trigger(); // no selection
    EXPECT_EQ(w->lvFiles->topLevelItemCount(), 2);
    w->lvFiles->setCurrentItem(w->lvFiles->topLevelItem(1));
    w->RemoveFile1->trigger();
    EXPECT_EQ(rows(*w), (Rows{{"/r/a.htm", "1"}}));
    EXPECT_TRUE(scripted.shown.isEmpty());
}

// Drops the local paths onto the list as a file manager would.
bool drop(TfrmMain& window, const QList<QUrl>& urls)
{
    QMimeData data;
    data.setUrls(urls);
    QWidget* target = window.lvFiles->viewport();
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
    return dropped.isAccepted();
}

TEST_F(FileCommands, DroppedFilesAndFoldersAreAddedAsAddFileAndAddDirectoryAddThem)
{
    const std::string site = mixedFolder();
    const std::string notes = scratch.write("notes.txt", "1234");
    showActive();
    ASSERT_TRUE(drop(*w, {QUrl::fromLocalFile(q(notes)), QUrl::fromLocalFile(q(site))}));
    EXPECT_EQ(
        rows(*w),
        (Rows{{notes, "4"}, {site + "/index.Htm", "5"}, {site + "/photo.JPEG", "3"}, {site + "/style.css", "1"}}));
    // Something that is no local file is refused.
    EXPECT_FALSE(drop(*w, {QUrl(QStringLiteral("https://example.org/a.htm"))}));
    EXPECT_EQ(w->lvFiles->topLevelItemCount(), 4);
    // A dropped file that cannot be opened is reported like Add File's.
    ASSERT_TRUE(drop(*w, {QUrl::fromLocalFile(q(site + "/pipe.htm"))}));
    ASSERT_EQ(scripted.of("message").size(), 1);
    EXPECT_EQ(scripted.of("message")[0].text.toStdString(), "Cannot open file " + site + "/pipe.htm");
    EXPECT_EQ(w->lvFiles->topLevelItemCount(), 4);
}

// A file whose name holds a line break could write rows of its own into the
// project file ("a.html<LF>2=secret.txt"): such names get no row and are
// named in one message; the other files are added, and the saved project
// reads back as exactly those rows.
TEST_F(FileCommands, NamesAProjectFileCannotHoldAreNotAdded)
{
    const std::string good = scratch.write("site/good.html", "1");
    scratch.write("site/a.html\n2=secret.txt\n;.html", "22");
    scratch.write("secret.txt", "private");
    w->LoadProject(scratch.path("book.hbp"));
    showActive();
    ASSERT_TRUE(drop(*w, {QUrl::fromLocalFile(q(scratch.path("site")))}));
    EXPECT_EQ(rows(*w), (Rows{{good, "1"}}));
    ASSERT_EQ(scripted.of("message").size(), 1);
    const std::string text = scripted.of("message")[0].text.toStdString();
    EXPECT_EQ(text.rfind(project::kNotAdded, 0), 0u) << text;
    EXPECT_NE(text.find(scratch.path("site/a.html\\n2=secret.txt\\n;.html")), std::string::npos) << text;

    w->Project3->trigger();
    EXPECT_EQ(project::readProject(scratch.path("book.hbp")), (std::vector<project::Row>{{good, "1"}}));
}

} // namespace
