// A project that keeps a site's folders, through the real window: the Site
// Folder field of the options dialog and the Main Page names it offers,
// Save and Load keeping the site folder, Compile storing the site's paths,
// New From Folder, and a folder dropped onto an empty workbench.
#include "tests/common/BookBytes.h"
#include "tests/workbench/WindowFixture.h"

#include "components/project/ProjectFile.h"
#include "components/site/SiteProject.h"
#include "platform/cabinet/loader.h"
#include "platform/widgets/TDirectoryEdit.h"
#include "platform/widgets/TMRUManager.h"
#include "workbench/TPageEditor.h"
#include "workbench/uOptions.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using testing_support::bookEntryNames;
using testing_support::readFile;
using Rows = std::vector<std::pair<std::string, std::string>>;

QStringList items(const QComboBox* combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

const std::string kDefaultSettings = "[Options]\r\nCaption=\r\nBookTitle=\r\nBookAuthor=\r\nCopyrightOwner=\r\n"
                                     "OwnerWebSite=\r\nMainPage=";
const std::string kDefaultSize = "\r\nFormWidth=480\r\nFormHeight=640\r\n";

struct SiteWindow : WindowFixture {
    // A small site: a start page, a page in a sub-folder, a style sheet in
    // css/; and a page outside it.
    std::string site = scratch.path("w/site");
    std::string index = scratch.write("w/site/index.html", "<title>Home</title>");
    std::string os = scratch.write("w/site/library/os.html", "<p>os</p>");
    std::string css = scratch.write("w/site/css/style.css", "p{}");
    std::string other = scratch.write("w/other.html", "<p>o</p>");

    static void setFolderText(TfrmOptions* d, const std::string& text)
    {
        d->deSiteFolder->lineEdit()->selectAll();
        QTest::keyClicks(d->deSiteFolder->lineEdit(), q(text));
        if (text.empty())
            QTest::keyClick(d->deSiteFolder->lineEdit(), Qt::Key_Delete);
    }

    // A saved project of the four files, without a site folder.
    std::string flatProject()
    {
        const std::string path = scratch.path("w/book.hbp");
        project::writeProject(path, {{other, "8"}, {css, "3"}, {index, "19"}, {os, "9"}}); // in list order
        w->LoadProject(path);
        return path;
    }

    std::vector<std::string> messages() const
    {
        std::vector<std::string> out;
        for (const ScriptedPrompts::Shown& s : scripted.of("message"))
            out.push_back(s.text.toStdString());
        return out;
    }
    // What the window's project is, for comparing before and after a command.
    struct State {
        std::string projectFile, siteFolder, editorFile, caption;
        Rows rows;
        bool operator==(const State& o) const
        {
            return projectFile == o.projectFile && siteFolder == o.siteFolder && editorFile == o.editorFile &&
                   caption == o.caption && rows == o.rows;
        }
    };
    State state() const
    {
        return {w->ProjectFile, w->SiteFolder, w->EditorFile, w->windowTitle().toStdString(), rows(*w)};
    }
    // The scratch folder's files, for seeing that nothing was written.
    std::vector<std::string> filesOnDisk() const
    {
        std::vector<std::string> out;
        for (const auto& entry : fs::recursive_directory_iterator(scratch.dir()))
            if (entry.is_regular_file() && entry.path().string().find("/config/") == std::string::npos)
                out.push_back(entry.path().string() + "=" + readFile(entry.path().string()));
        std::sort(out.begin(), out.end());
        return out;
    }
};

// ---------------------------------------------------------------------------
// The options dialog's Site Folder

TEST_F(SiteWindow, OptionsSetAndClearTheSiteFolderAndTheMainPageListFollows)
{
    const std::string project = flatProject();
    const std::string rowsText = readFile(project);
    ASSERT_TRUE(options([&](TfrmOptions* d) {
        EXPECT_EQ(d->deSiteFolder->text(), QString());
        EXPECT_EQ(items(d->cboMainPage), (QStringList{"other.html", "style.css", "index.html", "os.html"}));
        setFolderText(d, site);
        EXPECT_EQ(items(d->cboMainPage), (QStringList{"other.html", "css/style.css", "index.html", "library/os.html"}));
        // The main page's text stays as it was until one is chosen.
        EXPECT_EQ(d->cboMainPage->currentText(), QStringLiteral("index.html"));
        d->cboMainPage->setCurrentIndex(3);
        alt(Qt::Key_O);
    }));
    EXPECT_EQ(w->SiteFolder, site);
    // Into the project file at once, the rows untouched.
    EXPECT_EQ(readFile(project), "[Header]\r\nNumber=4\r\nSiteFolder=site\r\n" +
                                     rowsText.substr(std::string("[Header]\r\nNumber=4\r\n").size()));
    EXPECT_EQ(readFile(scratch.path("w/book.ini")), kDefaultSettings + "library/os.html" + kDefaultSize);

    ASSERT_TRUE(options([&](TfrmOptions* d) {
        EXPECT_EQ(d->deSiteFolder->text(), q(site));
        EXPECT_EQ(items(d->cboMainPage), (QStringList{"other.html", "css/style.css", "index.html", "library/os.html"}));
        setFolderText(d, "");
        EXPECT_EQ(items(d->cboMainPage), (QStringList{"other.html", "style.css", "index.html", "os.html"}));
        alt(Qt::Key_O);
    }));
    EXPECT_EQ(w->SiteFolder, "");
    EXPECT_EQ(project::readSiteFolder(project), "");
    EXPECT_NE(readFile(project).find("SiteFolder=\r\n"), std::string::npos);
    EXPECT_EQ(project::readProject(project), w->projectRows());
    EXPECT_TRUE(scripted.shown.isEmpty());
}

TEST_F(SiteWindow, TheBrowseButtonAndARelativeTextNameTheFolder)
{
    flatProject();
    scripted.folderAnswers.enqueue(q(site + "/library"));
    ASSERT_TRUE(options([&](TfrmOptions* d) {
        QTest::mouseClick(d->deSiteFolder->browseButton(), Qt::LeftButton);
        EXPECT_EQ(d->deSiteFolder->text(), q(site + "/library"));
        EXPECT_EQ(items(d->cboMainPage), (QStringList{"other.html", "style.css", "index.html", "os.html"}));
        // Taken against the project file's folder.
        setFolderText(d, "site/");
        EXPECT_EQ(items(d->cboMainPage), (QStringList{"other.html", "css/style.css", "index.html", "library/os.html"}));
        alt(Qt::Key_O);
    }));
    EXPECT_EQ(scripted.of("browseFolder").size(), 1);
    EXPECT_EQ(w->SiteFolder, site);
}

// A folder whose name the project file cannot hold is refused while the
// dialog stays open; Cancel then keeps the old folder and writes nothing.
TEST_F(SiteWindow, AFolderNameTheProjectFileCannotHoldIsRefused)
{
    const std::string project = flatProject();
    ASSERT_TRUE(options([&](TfrmOptions* d) {
        setFolderText(d, site);
        alt(Qt::Key_O);
    }));
    const std::vector<std::string> before = filesOnDisk();
    for (const std::string& text : {site + " ", std::string(" ") + site, scratch.path(std::string(1100, 'f'))}) {
        scripted.shown.clear();
        ASSERT_TRUE(options([&](TfrmOptions* d) {
            setFolderText(d, text);
            d->btnOK->click();
            EXPECT_TRUE(d->isVisible()) << text;
            EXPECT_EQ(messages(), std::vector<std::string>{project::kSiteFolderNotStorable}) << text;
            EXPECT_EQ(scripted.of("message").value(0).parent, d);
            d->reject();
        }));
        EXPECT_EQ(w->SiteFolder, site) << text;
        EXPECT_EQ(filesOnDisk(), before) << text;
    }
    EXPECT_EQ(project::readSiteFolder(project), site);
}

// A project whose file is not written yet keeps the folder until its first
// Save; nothing is written before.
TEST_F(SiteWindow, AProjectWithoutItsFileYetKeepsTheFolderForItsFirstSave)
{
    const std::string project = scratch.path("w/new.hbp");
    w->LoadProject(project);
    ASSERT_TRUE(options([&](TfrmOptions* d) {
        setFolderText(d, site);
        alt(Qt::Key_O);
    }));
    EXPECT_EQ(w->SiteFolder, site);
    EXPECT_FALSE(fs::exists(project));
    w->addRow(index, "19");
    w->Project3->trigger();
    EXPECT_EQ(readFile(project),
              "[Header]\r\nNumber=1\r\nSiteFolder=site\r\n[Files]\r\n0=" + index + "\r\n[Sizes]\r\n0=19\r\n");
}

// ---------------------------------------------------------------------------
// Save, Load, New and Compile

TEST_F(SiteWindow, SaveAndLoadKeepTheSiteFolderAndNewClearsIt)
{
    const std::string project = flatProject();
    ASSERT_TRUE(options([&](TfrmOptions* d) {
        setFolderText(d, site);
        alt(Qt::Key_O);
    }));
    w->Project3->trigger();
    EXPECT_EQ(project::readSiteFolder(project), site);

    TfrmMain again({project});
    EXPECT_EQ(again.SiteFolder, site);
    EXPECT_EQ(rows(again), rows(*w));

    // Another project: its own site folder, or none.
    const std::string flat = scratch.write("w/flat.hbp", "[Header]\r\nNumber=0\r\n");
    again.LoadProject(flat);
    EXPECT_EQ(again.SiteFolder, "");
    const std::string elsewhere = scratch.write("x/p.hbp", "[Header]\r\nNumber=0\r\nSiteFolder=../w/site\r\n");
    again.LoadProject(elsewhere);
    EXPECT_EQ(again.SiteFolder, site);

    scripted.saveAnswers.enqueue(q(scratch.path("w/fresh.hbp")));
    again.Project2->trigger();
    EXPECT_EQ(again.SiteFolder, "");
}

TEST_F(SiteWindow, CompileStoresTheSitesPagesUnderTheirPathBelowIt)
{
    cab::resetLoader();
    w->StubPath = scratch.write("bin/stub.bin", std::string(166400, 'S'));
    const std::string project = scratch.write("w/book.hbp", "[Header]\r\nNumber=0\r\nSiteFolder=site\r\n");
    scratch.write("w/book.ini", "[Options]\r\nMainPage=library/os.html\r\n");
    w->LoadProject(project);
    for (const std::string& path : {index, os, css, other})
        w->addRow(path, std::to_string(fs::file_size(path)));
    w->Compile1->trigger();
    ASSERT_EQ(messages().size(), 1u);
    ASSERT_EQ(messages()[0].rfind("book.exe\n\rFile Created", 0), 0u) << messages()[0];
    EXPECT_EQ(bookEntryNames(readFile(scratch.path("w/book.exe"))),
              (std::vector<std::string>{"book.ini", "other.html", "css\\style.css", "index.html", "library\\os.html"}));

    // The same rows without the site folder: the classic flat book.
    scripted.shown.clear();
    ASSERT_TRUE(options([&](TfrmOptions* d) {
        setFolderText(d, "");
        alt(Qt::Key_O);
    }));
    w->Compile1->trigger();
    EXPECT_EQ(bookEntryNames(readFile(scratch.path("w/book.exe"))),
              (std::vector<std::string>{"book.ini", "other.html", "style.css", "index.html", "os.html"}));
    cab::resetLoader();
}

// ---------------------------------------------------------------------------
// New From Folder

TEST_F(SiteWindow, NewFromFolderMakesTheProjectAndItsSettingsFile)
{
    flatProject();
    w->Editor->setText("unsaved page");
    w->EditorFile = other;
    const std::string project = scratch.path("w/site.hbp");
    scripted.folderAnswers.enqueue(q(site));
    scripted.saveAnswers.enqueue(q(project));
    w->NewFromFolder1->trigger();

    ASSERT_EQ(scripted.of("browseFolder").size(), 1);
    ASSERT_EQ(scripted.of("saveFile").size(), 1);
    const Prompts::FileDialog asked = scripted.of("saveFile")[0].options;
    EXPECT_EQ(asked.initialPath, q(project)); // beside the folder, named after it
    EXPECT_EQ(asked.filter, QStringLiteral("Project Files (*.hbp)"));
    EXPECT_EQ(asked.defaultSuffix, QStringLiteral("hbp"));
    EXPECT_TRUE(asked.confirmOverwrite);
    EXPECT_TRUE(messages().empty());

    const Rows expected = {{css, "3"}, {index, "19"}, {os, "9"}};
    EXPECT_EQ(rows(*w), expected);
    EXPECT_EQ(w->ProjectFile, project);
    EXPECT_EQ(w->SiteFolder, site);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("site.hbp - Pagora"));
    EXPECT_EQ(w->MRUManager1->Strings().value(0), q(project));
    EXPECT_TRUE(w->Editor->text().isEmpty());
    EXPECT_TRUE(w->EditorFile.empty());
    EXPECT_FALSE(w->ActiveImage->Active());
    EXPECT_EQ(readFile(project), "[Header]\r\nNumber=3\r\nSiteFolder=site\r\n[Files]\r\n0=" + css + "\r\n1=" + index +
                                     "\r\n2=" + os + "\r\n[Sizes]\r\n0=3\r\n1=19\r\n2=9\r\n");
    EXPECT_EQ(readFile(scratch.path("w/site.ini")), kDefaultSettings + "index.html" + kDefaultSize);
}

// The settings file names the site's start page; one already there is left
// as it is.
TEST_F(SiteWindow, NewFromFolderWritesASettingsFileOnlyWhereThereIsNone)
{
    const struct {
        const char* label;
        const char* startPage;   // renamed from index.html, or nullptr to keep it
        const char* oldSettings; // nullptr: none
        std::string settings;
    } cases[] = {
        {"index.html", nullptr, nullptr, kDefaultSettings + "index.html" + kDefaultSize},
        {"index.htm", "index.htm", nullptr, kDefaultSettings + "index.htm" + kDefaultSize},
        {"no start page", "home.html", nullptr, kDefaultSettings + "index.html" + kDefaultSize},
        {"settings kept", nullptr, "[Options]\nCaption=Mine\n", "[Options]\nCaption=Mine\n"},
    };
    std::string start = index;
    for (const auto& c : cases) {
        const std::string now = c.startPage ? site + "/" + c.startPage : index;
        fs::rename(start, now);
        start = now;
        fs::remove(scratch.path("w/site.ini"));
        if (c.oldSettings)
            scratch.write("w/site.ini", c.oldSettings);
        scripted.folderAnswers.enqueue(q(site));
        scripted.saveAnswers.enqueue(q(scratch.path("w/site.hbp")));
        w->NewFromFolder1->trigger();
        EXPECT_EQ(readFile(scratch.path("w/site.ini")), c.settings) << c.label;
        EXPECT_EQ(w->lvFiles->topLevelItemCount(), 3) << c.label;
    }
}

TEST_F(SiteWindow, NewFromFolderCancelledAtEitherStepChangesNothing)
{
    flatProject();
    w->EditorFile = other;
    const State before = state();
    const std::vector<std::string> disk = filesOnDisk();

    w->NewFromFolder1->trigger(); // the folder browser cancelled
    EXPECT_EQ(scripted.of("saveFile").size(), 0);
    scripted.folderAnswers.enqueue(q(site));
    w->NewFromFolder1->trigger(); // the Save dialog cancelled
    EXPECT_EQ(scripted.of("saveFile").size(), 1);

    EXPECT_EQ(state(), before);
    EXPECT_EQ(filesOnDisk(), disk);
    EXPECT_TRUE(messages().empty());
    EXPECT_FALSE(w->ActiveImage->Active());
}

// A folder that holds no file, or is not there, is named in a message
// before any project file is asked for.
TEST_F(SiteWindow, NewFromFolderOfAFolderWithoutFilesSaysSoAndChangesNothing)
{
    flatProject();
    fs::create_directories(scratch.path("empty/sub/deeper"));
    scratch.write("empty/.hidden/x.html", "in a hidden folder");
    const State before = state();
    const std::vector<std::string> disk = filesOnDisk();
    for (const std::string& folder : {scratch.path("empty"), scratch.path("missing")}) {
        scripted.shown.clear();
        scripted.folderAnswers.enqueue(q(folder));
        w->NewFromFolder1->trigger();
        EXPECT_EQ(messages(), std::vector<std::string>{site::kFolderHoldsNoFile + folder});
        EXPECT_EQ(scripted.of("saveFile").size(), 0);
        EXPECT_EQ(state(), before);
        EXPECT_EQ(filesOnDisk(), disk);
    }
}

// Names the project file cannot hold get no row and are named in one
// message, as Add Directory does; a site of nothing else makes no project.
TEST_F(SiteWindow, NewFromFolderLeavesOutNamesTheProjectFileCannotHold)
{
    const std::string odd = scratch.write("w/site/a.html\n2=x", "22");
    scripted.folderAnswers.enqueue(q(site));
    scripted.saveAnswers.enqueue(q(scratch.path("w/site.hbp")));
    w->NewFromFolder1->trigger();
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].rfind(project::kNotAdded, 0), 0u);
    EXPECT_NE(messages()[0].find(scratch.path("w/site/a.html\\n2=x")), std::string::npos);
    EXPECT_EQ(project::readProject(scratch.path("w/site.hbp")).size(), 3u);

    scripted.shown.clear();
    const std::string only = scratch.write("odd/b.html\r", "1");
    scripted.folderAnswers.enqueue(q(scratch.path("odd")));
    w->NewFromFolder1->trigger();
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].rfind(project::kNotAdded, 0), 0u);
    EXPECT_EQ(scripted.of("saveFile").size(), 0);
    EXPECT_EQ(w->ProjectFile, scratch.path("w/site.hbp"));
}

// A project file that cannot be written is reported; the window keeps the
// project it had.
TEST_F(SiteWindow, NewFromFolderThatCannotWriteTheProjectKeepsTheOldOne)
{
    flatProject();
    const State before = state();
    scripted.folderAnswers.enqueue(q(site));
    scripted.saveAnswers.enqueue(q(scratch.path("no/such/folder/site.hbp")));
    w->NewFromFolder1->trigger();
    EXPECT_EQ(messages(), std::vector<std::string>{"Unable to write to " + scratch.path("no/such/folder/site.hbp")});
    EXPECT_EQ(state(), before);
    EXPECT_FALSE(fs::exists(scratch.path("no")));
    EXPECT_FALSE(w->ActiveImage->Active());
}

// ---------------------------------------------------------------------------
// A folder dropped onto the workbench

// Drops the local paths onto the list as a file manager would.
void drop(TfrmMain& window, const std::vector<std::string>& paths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const std::string& path : paths)
        urls << QUrl::fromLocalFile(q(path));
    data.setUrls(urls);
    QWidget* target = window.lvFiles->viewport();
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
}

TEST_F(SiteWindow, OneFolderDroppedOntoAnEmptyWorkbenchMakesAProjectOfIt)
{
    const std::string project = scratch.path("w/site.hbp");
    scripted.saveAnswers.enqueue(q(project));
    showActive();
    drop(*w, {site});
    EXPECT_EQ(scripted.of("browseFolder").size(), 0);
    ASSERT_EQ(scripted.of("saveFile").size(), 1);
    EXPECT_EQ(scripted.of("saveFile")[0].options.initialPath, q(project));
    EXPECT_EQ(rows(*w), (Rows{{css, "3"}, {index, "19"}, {os, "9"}}));
    EXPECT_EQ(w->ProjectFile, project);
    EXPECT_EQ(w->SiteFolder, site);
    EXPECT_EQ(project::readSiteFolder(project), site);
    EXPECT_EQ(readFile(scratch.path("w/site.ini")), kDefaultSettings + "index.html" + kDefaultSize);

    // Cancelled: nothing changes.
    TfrmMain fresh;
    showActive(&fresh);
    drop(fresh, {site});
    EXPECT_EQ(fresh.lvFiles->topLevelItemCount(), 0);
    EXPECT_TRUE(fresh.ProjectFile.empty());
}

// Anything else dropped is added as before: onto a list with rows, onto a
// named project, more than one folder, a file.
TEST_F(SiteWindow, OtherDropsAddFilesAsBefore)
{
    const struct {
        const char* label;
        bool withRow;
        bool named;
        std::vector<std::string> dropped;
        Rows added; // beside the row already there
    } cases[] = {
        {"onto rows", true, false, {site}, {{index, "19"}}},
        {"onto a named project", false, true, {site}, {{index, "19"}}},
        {"two folders", false, false, {site, site + "/library"}, {{index, "19"}, {os, "9"}}},
        {"a file", false, false, {css}, {{css, "3"}}},
    };
    for (const auto& c : cases) {
        TfrmMain window;
        if (c.named)
            window.LoadProject(scratch.path("w/named.hbp"));
        Rows expected = c.added;
        if (c.withRow) {
            window.addRow(other, "8");
            expected.insert(expected.begin(), {other, "8"});
        }
        showActive(&window);
        drop(window, c.dropped);
        EXPECT_EQ(rows(window), expected) << c.label;
        EXPECT_TRUE(window.SiteFolder.empty()) << c.label;
    }
    EXPECT_EQ(scripted.of("saveFile").size(), 0);
    EXPECT_EQ(scripted.of("browseFolder").size(), 0);
}

} // namespace
