// TfrmMain's window assembly: the menu bar with its commands, the toolbars
// and the panes (project list, editor, preview, the book check's problems),
// each widget under its objectName. The window's events and its handlers are in uMain.cpp.
#include "workbench/uMain.h"

#include "components/browserhost/TWebBrowser_V1.h"
#include "platform/widgets/TAnimatedImage.h"
#include "platform/widgets/TMRUManager.h"
#include "workbench/Glyphs.h"
#include "workbench/HTMLcdlg.h"
#include "workbench/TFileList.h"
#include "workbench/TFindDialog.h"
#include "workbench/TFindReplace.h"
#include "workbench/TPageEditor.h"
#include "workbench/TProblemsList.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

// ---------------------------------------------------------------------------
// Building the window: the menus, the toolbars and the panes

void TfrmMain::buildMenus()
{
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    setMenuBar(MainMenu1);

    // Each command is added to its menu under a Latin-1 object name and stored through slot into
    // the member that names it. It also goes into commands_, which ends up holding every command
    // in creation order, separators and the Recent submenu excluded.
    auto command = [this](QMenu* menu, QAction** slot, const char* name, const QString& caption,
                          const QKeySequence& shortcut) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(shortcut);
        // WindowShortcut lets a command's key fire while the focus is on any widget inside this
        // window, such as the editor or the file list.
        action->setShortcutContext(Qt::WindowShortcut);
        // buildLayout gives many of these actions theme icons afterwards. This keeps those icons
        // on the toolbar buttons and out of the menu rows.
        action->setIconVisibleInMenu(false);
        // Also on the window itself, so the shortcut works whatever the menu bar does.
        addAction(action);
        commands_.append(action);
        *slot = action;
    };
    // Separators are actions too. Keeping them in named members lets the code below disable or
    // hide particular ones.
    auto separator = [](QMenu* menu, QAction** slot, const char* name) {
        QAction* action = menu->addSeparator();
        action->setObjectName(QString::fromLatin1(name));
        *slot = action;
    };
    // The menu and its menu-bar action both get the same object name, so a lookup by name finds
    // the right one either way.
    auto menu = [this](QMenu** slot, const char* name, const QString& caption) {
        QMenu* m = MainMenu1->addMenu(caption);
        m->setObjectName(QString::fromLatin1(name));
        m->menuAction()->setObjectName(QString::fromLatin1(name));
        *slot = m;
    };

    menu(&File1, "File1", QStringLiteral("&File"));
    command(File1, &Project2, "Project2", QStringLiteral("&New"), QKeySequence(Qt::CTRL | Qt::Key_N));
    command(File1, &NewFromFolder1, "NewFromFolder1", QStringLiteral("New From &Folder..."),
            QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    command(File1, &Project4, "Project4", QStringLiteral("&Open"), QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_N));
    command(File1, &Project3, "Project3", QStringLiteral("&Save"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_N));
    separator(File1, &N2, "N2");
    // Recent is a plain submenu, not a command: it is not in commands_ and has no shortcut. Its
    // menu action is kept as Recent1 so that both can be handed to the MRU manager.
    RecentMenu = File1->addMenu(QStringLiteral("&Recent"));
    RecentMenu->setObjectName(QStringLiteral("RecentMenu"));
    Recent1 = RecentMenu->menuAction();
    Recent1->setObjectName(QStringLiteral("Recent1"));
    separator(File1, &N3, "N3");
    N3->setEnabled(false);
    command(File1, &Print1, "Print1", QStringLiteral("&Print..."), QKeySequence(Qt::CTRL | Qt::Key_P));
    command(File1, &PrintSetup1, "PrintSetup1", QStringLiteral("P&rint Setup..."), QKeySequence(Qt::CTRL | Qt::Key_Y));
    separator(File1, &N1, "N1");
    command(File1, &Exit1, "Exit1", QStringLiteral("E&xit"), QKeySequence(Qt::ALT | Qt::Key_F4));

    menu(&Edit1, "Edit1", QStringLiteral("&Edit"));
    command(Edit1, &Cut1, "Cut1", QStringLiteral("Cu&t"), QKeySequence(Qt::CTRL | Qt::Key_X));
    command(Edit1, &Copy1, "Copy1", QStringLiteral("&Copy"), QKeySequence(Qt::CTRL | Qt::Key_C));
    command(Edit1, &Paste1, "Paste1", QStringLiteral("&Paste"), QKeySequence(Qt::CTRL | Qt::Key_V));
    separator(Edit1, &N4, "N4");
    command(Edit1, &Find1, "Find1", QStringLiteral("&Find..."), QKeySequence(Qt::CTRL | Qt::Key_F));
    command(Edit1, &Replace1, "Replace1", QStringLiteral("R&eplace..."), QKeySequence(Qt::CTRL | Qt::Key_H));

    menu(&Project1, "Project1", QStringLiteral("&Project"));
    command(Project1, &Compile1, "Compile1", QStringLiteral("&Compile"), QKeySequence(Qt::Key_F9));
    command(Project1, &Test1, "Test1", QStringLiteral("&Test"), QKeySequence(Qt::CTRL | Qt::Key_F9));
    command(Project1, &CheckBook1, "CheckBook1", QStringLiteral("Check &Book"), QKeySequence(Qt::SHIFT | Qt::Key_F9));
    separator(Project1, &N8, "N8");
    command(Project1, &AddFile1, "AddFile1", QStringLiteral("&Add File"), QKeySequence(Qt::Key_Insert));
    command(Project1, &AddDirectory1, "AddDirectory1", QStringLiteral("A&dd Directory"),
            QKeySequence(Qt::CTRL | Qt::Key_Insert));
    command(Project1, &RemoveFile1, "RemoveFile1", QStringLiteral("&Remove File"),
            QKeySequence(Qt::CTRL | Qt::Key_Delete));
    separator(Project1, &N10, "N10");
    N10->setEnabled(false);
    command(Project1, &Options1, "Options1", QStringLiteral("&Options"), QKeySequence(Qt::Key_F11));

    menu(&Help1, "Help1", QStringLiteral("&Help"));
    command(Help1, &Contents1, "Contents1", QStringLiteral("&Contents"), QKeySequence(Qt::Key_F1));
    command(Help1, &Index1, "Index1", QStringLiteral("&Index"), QKeySequence(Qt::ALT | Qt::Key_F1));
    command(Help1, &Tutorial1, "Tutorial1", QStringLiteral("&Tutorial"), QKeySequence(Qt::SHIFT | Qt::Key_F1));
    separator(Help1, &N6, "N6");
    // Hiding alone would leave the shortcuts these actions put on the window (F1, Alt+F1,
    // Shift+F1) able to fire. A disabled QAction does not trigger, so each one is also disabled.
    for (QAction* hidden : {Contents1, Index1, Tutorial1, N6}) {
        hidden->setVisible(false);
        hidden->setEnabled(false);
    }
    // About1 is added after the loop, so it is the one Help entry that stays visible and enabled.
    command(Help1, &About1, "About1", QStringLiteral("&About..."), QKeySequence(Qt::CTRL | Qt::Key_F1));

    MRUManager1->setRecentMenu(RecentMenu, Recent1);
}

// With an action, the button takes the action's icon and enabled state and triggers the action
// when clicked. With nullptr, the caller sets the icon and any behaviour itself.
QToolButton* TfrmMain::toolButton(QToolBar* bar, const QString& name, QAction* action, int size)
{
    auto* button = new QToolButton(bar);
    button->setObjectName(name);
    if (action)
        button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    // A positive size makes the button square and leaves a 4-pixel border around the icon: 40
    // gives a 40x40 button with a 32x32 icon, and 22 gives 14x14. A size of 0 leaves the button at
    // Qt's default size.
    if (size > 0) {
        button->setFixedSize(size, size);
        button->setIconSize(QSize(size - 8, size - 8));
    }
    // A widget placed with addWidget, rather than addAction, lets each button carry its own object
    // name and fixed size.
    bar->addWidget(button);
    return button;
}

namespace {

// An 8-pixel gap between toolbar groups.
void addGap(QToolBar* bar, const QString& name, bool enabled = true)
{
    auto* gap = new QWidget(bar);
    gap->setObjectName(name);
    gap->setFixedWidth(8);
    // A disabled gap is passed where it sits between disabled buttons.
    gap->setEnabled(enabled);
    bar->addWidget(gap);
}

QToolBar* makeToolBar(QWidget* parent, const QString& name)
{
    auto* bar = new QToolBar(parent);
    bar->setObjectName(name);
    // The bars sit in ordinary layouts and cannot be moved or floated off. PreventContextMenu
    // keeps a right-click on them from reaching a parent's context menu as well.
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setContextMenuPolicy(Qt::PreventContextMenu);
    return bar;
}

} // namespace

// Every QAction member used below comes from buildMenus, so buildMenus must already have run, or
// the icon loop dereferences null pointers.
void TfrmMain::buildLayout()
{
    // Pictures by their names in the desktop's icon theme (Glyphs.h has the
    // program's own set for a desktop without one).
    const std::pair<QAction*, const char*> pictures[] = {{Project2, "document-new"},
                                                         {Project4, "document-open"},
                                                         {Project3, "document-save"},
                                                         {Print1, "document-print"},
                                                         {PrintSetup1, "document-page-setup"},
                                                         {Cut1, "edit-cut"},
                                                         {Copy1, "edit-copy"},
                                                         {Paste1, "edit-paste"},
                                                         {Compile1, "system-run"},
                                                         {Test1, "media-playback-start"},
                                                         {Options1, "document-properties"},
                                                         {About1, "help-about"},
                                                         {AddFile1, "list-add"},
                                                         {AddDirectory1, "folder-new"},
                                                         {RemoveFile1, "list-remove"}};
    // Only these fifteen commands get pictures. Find1, Replace1, CheckBook1, NewFromFolder1 and
    // Exit1 have none, so no button shows them.
    for (const auto& [action, name] : pictures)
        action->setIcon(themeIcon(name));

    // All margins and spacing are 0 down through the nested layouts, so the panes meet edge to
    // edge and only the splitter handles divide them.
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("pnlMain"));
    auto* mainLayout = new QVBoxLayout(central);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    setCentralWidget(central);

    // Top: the main toolbar and the busy indicator.
    auto* pnlTools = new QWidget(central);
    pnlTools->setObjectName(QStringLiteral("pnlTools"));
    // pnlTools has a fixed height of 50 and the indicator panel is 50x50. The indicator is
    // therefore a square the full height of the strip, and the 40-pixel buttons fit inside it.
    pnlTools->setFixedHeight(50);
    auto* toolsLayout = new QHBoxLayout(pnlTools);
    toolsLayout->setContentsMargins(0, 0, 0, 0);
    toolsLayout->setSpacing(0);
    QToolBar* ToolBar1 = makeToolBar(pnlTools, QStringLiteral("ToolBar1"));
    toolButton(ToolBar1, QStringLiteral("btnNew"), Project2, 40);
    addGap(ToolBar1, QStringLiteral("ToolButton1"));
    toolButton(ToolBar1, QStringLiteral("btnOpen"), Project4, 40);
    toolButton(ToolBar1, QStringLiteral("btnSave"), Project3, 40);
    addGap(ToolBar1, QStringLiteral("ToolButton2"));
    toolButton(ToolBar1, QStringLiteral("btnPrint"), Print1, 40);
    toolButton(ToolBar1, QStringLiteral("btnPrintSetup"), PrintSetup1, 40);
    addGap(ToolBar1, QStringLiteral("ToolButton3"));
    toolButton(ToolBar1, QStringLiteral("btnCut"), Cut1, 40);
    toolButton(ToolBar1, QStringLiteral("btnCopy"), Copy1, 40);
    toolButton(ToolBar1, QStringLiteral("btnPaste"), Paste1, 40);
    addGap(ToolBar1, QStringLiteral("ToolButton4"));
    toolButton(ToolBar1, QStringLiteral("btnCompile"), Compile1, 40);
    toolButton(ToolBar1, QStringLiteral("btnTest"), Test1, 40);
    toolButton(ToolBar1, QStringLiteral("RxSpeedButton1"), Options1, 40);
    addGap(ToolBar1, QStringLiteral("ToolButton5"));
    toolButton(ToolBar1, QStringLiteral("btnAbout"), About1, 40);
    // Stretch 1 gives the toolbar all the spare width, which pushes pnlActive to the right end of
    // the strip.
    toolsLayout->addWidget(ToolBar1, 1);

    auto* pnlActive = new QWidget(pnlTools);
    pnlActive->setObjectName(QStringLiteral("pnlActive"));
    pnlActive->setFixedSize(50, 50);
    ActiveImage = TAnimatedImage::inBlackPanel(pnlActive, QMargins(0, 0, 0, 0));
    ActiveImage->setObjectName(QStringLiteral("ActiveImage"));
    toolsLayout->addWidget(pnlActive);
    mainLayout->addWidget(pnlTools);

    Splitter1 = new QSplitter(Qt::Horizontal, central);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(3);
    // With collapsing off, dragging a handle cannot shrink a pane to zero width and make it
    // vanish.
    Splitter1->setChildrenCollapsible(false);
    mainLayout->addWidget(Splitter1, 1);

    // Left: the project's rows.
    auto* pnlProject = new QWidget(Splitter1);
    pnlProject->setObjectName(QStringLiteral("pnlProject"));
    auto* projectLayout = new QVBoxLayout(pnlProject);
    projectLayout->setContentsMargins(0, 0, 0, 0);
    projectLayout->setSpacing(0);
    QToolBar* ToolBar4 = makeToolBar(pnlProject, QStringLiteral("ToolBar4"));
    ToolBar4->setContentsMargins(2, 2, 2, 2);
    // The project pane's buttons use the smaller 22-pixel size, which gives 14x14 icons.
    toolButton(ToolBar4, QStringLiteral("btnAddFile"), AddFile1, 22);
    addGap(ToolBar4, QStringLiteral("ToolButton6"));
    toolButton(ToolBar4, QStringLiteral("btnAddDir"), AddDirectory1, 22);
    addGap(ToolBar4, QStringLiteral("ToolButton7"));
    toolButton(ToolBar4, QStringLiteral("btnRemoveFile"), RemoveFile1, 22);
    projectLayout->addWidget(ToolBar4);

    lvFiles = new TFileList(pnlProject);
    lvFiles->setObjectName(QStringLiteral("lvFiles"));
    projectLayout->addWidget(lvFiles, 1);
    // This only sets a starting width. The splitter sizes set at the end of this method decide the
    // real width.
    pnlProject->resize(185, pnlProject->height());

    // Right: editor and preview, and below them the book check's problems
    // (the whole width the pages have, for the message column).
    auto* pnlEditing = new QWidget(Splitter1);
    pnlEditing->setObjectName(QStringLiteral("pnlEditing"));
    auto* editingLayout = new QVBoxLayout(pnlEditing);
    editingLayout->setContentsMargins(0, 0, 0, 0);
    Splitter2 = new QSplitter(Qt::Vertical, pnlEditing);
    Splitter2->setObjectName(QStringLiteral("Splitter2"));
    Splitter2->setHandleWidth(3);
    Splitter2->setChildrenCollapsible(false);
    editingLayout->addWidget(Splitter2);
    // The vertical splitter stacks the tab widget (index 0) above the problems list (index 1).
    PageControl2 = new QTabWidget(Splitter2);
    PageControl2->setObjectName(QStringLiteral("PageControl2"));
    Splitter2->addWidget(PageControl2);
    pnlProblems = new TProblemsList(Splitter2);
    pnlProblems->setObjectName(QStringLiteral("pnlProblems"));
    Splitter2->addWidget(pnlProblems);
    // Extra height goes to the pages only, so the problems list keeps its own height when the
    // window grows.
    Splitter2->setStretchFactor(0, 1);
    Splitter2->setStretchFactor(1, 0);
    // The problems list is hidden at start, so the pages fill the whole height until it is shown.
    pnlProblems->hide();

    tsEditor = new QWidget(PageControl2);
    tsEditor->setObjectName(QStringLiteral("tsEditor"));
    auto* editorLayout = new QVBoxLayout(tsEditor);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    editorLayout->setSpacing(0);
    QToolBar* ToolBar2 = makeToolBar(tsEditor, QStringLiteral("ToolBar2"));
    // Editor toolbar buttons take no action and size 0: they keep the default size, and their
    // clicks are not tied to any command here.
    auto editorButton = [&](const char* name, const QIcon& icon) {
        QToolButton* b = toolButton(ToolBar2, QString::fromLatin1(name), nullptr, 0);
        b->setIcon(icon);
        return b;
    };
    btnSaveEditor = editorButton("btnSaveEditor", themeIcon("document-save"));
    addGap(ToolBar2, QStringLiteral("ToolButton24"));
    ToolButton20 = editorButton("ToolButton20", themeIcon("format-text-bold"));
    ToolButton16 = editorButton("ToolButton16", themeIcon("format-text-italic"));
    ToolButton17 = editorButton("ToolButton17", themeIcon("format-text-underline"));
    addGap(ToolBar2, QStringLiteral("ToolButton8"));
    ToolButton18 = editorButton("ToolButton18", swatchGlyph(Qt::red));
    addGap(ToolBar2, QStringLiteral("ToolButton15"));
    ToolButton9 = editorButton("ToolButton9", themeIcon("format-justify-left"));
    ToolButton10 = editorButton("ToolButton10", themeIcon("format-justify-center"));
    ToolButton11 = editorButton("ToolButton11", themeIcon("format-justify-right"));
    editorLayout->addWidget(ToolBar2);

    Editor = new TPageEditor(tsEditor);
    Editor->setObjectName(QStringLiteral("Editor"));
    HTMLcolorDialog1 = new THTMLcolorDialog(this);
    HTMLcolorDialog1->setObjectName(QStringLiteral("HTMLcolorDialog1"));
    // TFindReplace is given the editor, so Editor must be created first. Its two dialogs are
    // copied into the window's own members.
    findReplace_ = new TFindReplace(this, Editor);
    FindDialog1 = findReplace_->FindDialog1;
    ReplaceDialog1 = findReplace_->ReplaceDialog1;
    editorLayout->addWidget(Editor, 1);
    // The status bar belongs to the Editor tab, not to the main window. It shows only while that
    // tab is open, and a size grip there would sit away from the window corner.
    StatusBar = new QStatusBar(tsEditor);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setSizeGripEnabled(false);
    editorLayout->addWidget(StatusBar);
    PageControl2->addTab(tsEditor, QStringLiteral("&Editor"));

    tsPreview = new QWidget(PageControl2);
    tsPreview->setObjectName(QStringLiteral("tsPreview"));
    auto* previewLayout = new QVBoxLayout(tsPreview);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    previewLayout->setSpacing(0);
    QToolBar* ToolBar3 = makeToolBar(tsPreview, QStringLiteral("ToolBar3"));
    // Preview buttons are first made at default size and then fixed at 27x26, so unlike the other
    // toolbar buttons they are not square.
    auto previewButton = [&](const char* name, const QIcon& icon) {
        QToolButton* b = toolButton(ToolBar3, QString::fromLatin1(name), nullptr, 0);
        b->setFixedSize(27, 26);
        b->setIcon(icon);
        return b;
    };
    ToolButton14 = previewButton("ToolButton14", themeIcon("view-refresh"));
    addGap(ToolBar3, QStringLiteral("ToolButton19"));
    ToolButton21 = previewButton("ToolButton21", themeIcon("go-previous"));
    ToolButton22 = previewButton("ToolButton22", themeIcon("go-next"));
    addGap(ToolBar3, QStringLiteral("ToolButton13"));
    ToolButton27 = previewButton("ToolButton27", themeIcon("process-stop"));
    addGap(ToolBar3, QStringLiteral("ToolButton12"), false);
    // The home button is not kept in any member and is disabled at creation, so nothing in this
    // file can turn it on.
    previewButton("ToolButton23", themeIcon("go-home"))->setEnabled(false);
    previewLayout->addWidget(ToolBar3);
    Preview = new TWebBrowser_V1(tsPreview);
    Preview->setObjectName(QStringLiteral("Preview"));
    previewLayout->addWidget(Preview, 1);
    PageControl2->addTab(tsPreview, QStringLiteral("&Preview"));
    // This makes the Editor tab the one shown at start.
    PageControl2->setCurrentWidget(tsEditor);

    // The order of adding sets the indices: 0 is the project pane and 1 is the editing side.
    // Stretch 0 and 1 then send any extra width to the editing side.
    Splitter1->addWidget(pnlProject);
    Splitter1->addWidget(pnlEditing);
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    // The second size is the rest of a 696-pixel width: 696 - 185 for the project pane - 3 for the
    // handle = 508.
    Splitter1->setSizes({185, 696 - 185 - 3});
}
