#pragma once
// TfrmMain: the workbench's main window. It holds the project (ProjectFile and
// the rows of lvFiles), the page editor and the preview, and carries every
// command of the workbench as a handler run through runCommand.
// uMain.cpp has the window's events, the wiring of its commands
// (connectActions) and the handlers; uMainForm.cpp assembles the window: the
// menus, the toolbars and the panes (buildMenus, buildLayout).
#include "components/bookcheck/BookCheck.h"
#include "components/project/ProjectFile.h"
#include "components/tvAPIThing/tvAPIThing.h"
#include "workbench/TFileList.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QKeyEvent;
class QMenu;
class QMenuBar;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QToolBar;
class QToolButton;
class QTreeWidgetItem;
class QsciPrinter;
class TAnimatedImage;
class TFindDialog;
class TFindReplace;
class TFormStorage;
class THTMLcolorDialog;
class TMRUManager;
class TPageEditor;
class TProblemsList;
class TReplaceDialog;
class TWebBrowser_V1;

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    // arguments: the command line after the program name (bytes as given).
    explicit TfrmMain(const std::vector<std::string>& arguments = {}, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // The workbench's state.
    std::string ProjectFile; // full path of the project file; empty while untitled
    std::string EditorFile;  // full path of the file in the editor; empty when none
    std::string TempCabPath; // temporary folder + "temp.cab"
    std::string StubPath;    // program folder + "stub.bin"
    std::string OutputFile;  // the book of the last Compile: ProjectFile with ".exe"
    // The project's site folder (absolute): rows below it keep their path
    // below it in the book. Empty for a flat book.
    std::string SiteFolder;

    // Replaces the project with the one in the file at path: clears the
    // editor, the rows and EditorFile, names the project, reads the rows and
    // the site folder (a missing or unreadable file gives none) and puts path
    // at the top of the recent list.
    void LoadProject(const std::string& path);

    // New From Folder's work once the folder is known: the rows of every
    // file below folder, then the project file asked for (proposed beside
    // the folder and named after it); on OK the project replaces the one in
    // the window, its file is written with the rows and the site folder, and
    // a settings file is written beside it when there is none yet, with the
    // site's start page as the main page. A folder without files is reported
    // and nothing changes; so does a cancelled Save dialog. Throws the error
    // of a file below folder that cannot be measured, before anything
    // changes, and that of a project file that cannot be written, with the
    // window's project as it was.
    void NewFromFolder(const std::string& folder);

    // The rows of lvFiles in list order.
    std::vector<project::Row> projectRows() const;
    // Adds a row at its sorted place; returns it.
    QTreeWidgetItem* addRow(const std::string& path, const std::string& size);

    // Runs command; an exception it raises ends it: the busy indicator stops
    // and the exception's text is shown in an error box titled "Pagora".
    void runCommand(const std::function<void()>& command);

    // The window's components, by their names.
    QMenuBar* MainMenu1 = nullptr;
    TAnimatedImage* ActiveImage = nullptr;
    TFileList* lvFiles = nullptr;
    TPageEditor* Editor = nullptr;
    TWebBrowser_V1* Preview = nullptr;
    QTabWidget* PageControl2 = nullptr;
    QWidget* tsEditor = nullptr;
    QWidget* tsPreview = nullptr;
    QStatusBar* StatusBar = nullptr;
    QSplitter* Splitter1 = nullptr;
    // Below the editor and preview: the book check's findings (hidden until
    // a check has something to show).
    QSplitter* Splitter2 = nullptr;
    TProblemsList* pnlProblems = nullptr;
    TMRUManager* MRUManager1 = nullptr;
    TFormStorage* formstor = nullptr;
    THTMLcolorDialog* HTMLcolorDialog1 = nullptr;
    TFindDialog* FindDialog1 = nullptr;
    TReplaceDialog* ReplaceDialog1 = nullptr;
    TtvAPIThing api;

    // Menus and menu items (objectName as the item's name).
    QMenu* File1 = nullptr;
    QMenu* Edit1 = nullptr;
    QMenu* Project1 = nullptr;
    QMenu* Help1 = nullptr;
    QMenu* RecentMenu = nullptr;
    QAction *Project2 = nullptr, *NewFromFolder1 = nullptr, *Project4 = nullptr, *Project3 = nullptr, *N2 = nullptr,
            *Recent1 = nullptr, *N3 = nullptr, *Print1 = nullptr, *PrintSetup1 = nullptr, *N1 = nullptr,
            *Exit1 = nullptr;
    QAction *Cut1 = nullptr, *Copy1 = nullptr, *Paste1 = nullptr, *N4 = nullptr, *Find1 = nullptr, *Replace1 = nullptr;
    QAction *Compile1 = nullptr, *Test1 = nullptr, *CheckBook1 = nullptr, *N8 = nullptr, *AddFile1 = nullptr,
            *AddDirectory1 = nullptr, *RemoveFile1 = nullptr, *N10 = nullptr, *Options1 = nullptr;
    QAction *Contents1 = nullptr, *Index1 = nullptr, *Tutorial1 = nullptr, *N6 = nullptr, *About1 = nullptr;

    // The editor's and the preview's toolbar buttons that have handlers of
    // their own (objectName as the member's name).
    QToolButton *btnSaveEditor = nullptr, *ToolButton20 = nullptr, *ToolButton16 = nullptr, *ToolButton17 = nullptr,
                *ToolButton18 = nullptr, *ToolButton9 = nullptr, *ToolButton10 = nullptr, *ToolButton11 = nullptr;
    QToolButton *ToolButton14 = nullptr, *ToolButton21 = nullptr, *ToolButton22 = nullptr, *ToolButton27 = nullptr;

    // The printer shared by Print and Print Setup (made on first use).
    QsciPrinter& printer();

    // Handlers, in menu order.
    void FormCreate(const std::vector<std::string>& arguments);
    void Project2Click();       // New
    void NewFromFolder1Click(); // New From Folder
    void Project4Click();       // Open
    void Project3Click();       // Save
    void btnPrintClick();       // Print
    void btnPrintSetupClick();  // Print Setup
    void Exit1Click();
    void btnCutClick();
    void btnCopyClick();
    void btnPasteClick();
    void Find1Click();
    void Replace1Click();
    void Compile1Click();
    void Test1Click();
    // Check Book: the book check of the project's rows, site folder and
    // settings file, without writing the book; its findings fill the
    // problems pane, which shows even when there are none (and says so).
    void CheckBook1Click();
    void AddFile1Click();
    void btnAddDirClick();
    void RemoveFile1Click();
    void Options1Click();
    void About1Click();
    void MRUManager1Click(const QString& RecentName);
    // Files and folders dropped onto lvFiles: added as Add File and Add
    // Directory add them. One folder dropped onto an empty workbench (no rows,
    // untitled) makes a project of it instead, as New From Folder does.
    void lvFilesDragDrop(const QStringList& paths);
    // Editor, preview and list events.
    void lvFilesDblClick();
    // Loads the file at path into the editor and names it in EditorFile.
    // Throws files::EFileError "Cannot open file <path>"; the editor and
    // EditorFile then keep the previous page.
    void OpenInEditor(const std::string& path);
    // A finding opened in the problems pane: its file in the editor (see
    // OpenInEditor), the editor's tab shown, the caret at the start of line
    // (the top for 0) and in view. The page already in the editor is not
    // read again while it has unsaved changes: only the caret moves.
    void pnlProblemsOpen(const QString& path, int line);
    void PageControl2Change(int index);
    void btnSaveEditorClick();
    void ToolButton20Click(); // bold
    void ToolButton16Click(); // italic
    void ToolButton17Click(); // underline
    void ToolButton18Click(); // colour
    void ToolButton9Click();  // left paragraph
    void ToolButton10Click(); // centred paragraph
    void ToolButton11Click(); // right paragraph
    void ToolButton14Click(); // preview: refresh
    void ToolButton21Click(); // preview: back
    void ToolButton22Click(); // preview: forward
    void ToolButton27Click(); // preview: stop
    // Find and replace dialog events; Sender is the dialog whose Find Next was pressed.
    void FindDialog1Find(TFindDialog* Sender);
    void ReplaceDialog1Replace();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The window's assembly (uMainForm.cpp).
    void buildMenus();
    void buildLayout();
    QToolButton* toolButton(QToolBar* bar, const QString& name, QAction* action, int size);
    // Connects each command and event to its handler, in menu order (uMain.cpp).
    void connectActions();

    // True when key is the shortcut of an enabled, visible command of this window.
    bool isWindowShortcut(const QKeyEvent* key) const;
    void setCaption();
    // New's naming step: asks for the project file; when confirmed sets
    // ProjectFile, the caption and the recent list. Returns whether confirmed.
    bool nameProject();
    // Adds a row for each path, measured, in order; raises the error of the
    // first that cannot be measured after adding the rows before it.
    void addFiles(const std::vector<std::string>& paths);

    // Compile and Test: the book of the project through book::compile, and
    // the book on disk started as a process of its own.
    void compileBook();
    void testBook();
    // The paths of the rows, in list order.
    std::vector<std::string> rowPaths() const;
    // The book check of the project as it is now: its rows, SiteFolder and
    // settings file.
    std::vector<bookcheck::Finding> checkProject() const;
    // Fills the problems pane with findings and shows it; with none, the pane
    // is emptied and, unless evenWhenNone, hidden.
    void showFindings(const std::vector<bookcheck::Finding>& findings, bool evenWhenNone);
    // Shows the problems pane, with a height of its own.
    void showProblems();
    // Empties the problems pane and hides it (a new project, a Compile
    // that wrote no book).
    void hideFindings();

    std::unique_ptr<QsciPrinter> printer_;
    TFindReplace* findReplace_ = nullptr;
    QList<QAction*> commands_;
    bool placementRestored_ = false;
};
