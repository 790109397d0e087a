// The main window's command table: menu items, shortcuts acting on the whole
// window, toolbar buttons, the recent-projects menu, the placement store, the
// busy indicator and the error report.
#include "tests/workbench/WindowFixture.h"

#include "platform/widgets/TFormStorage.h"
#include "platform/widgets/TMRUManager.h"
#include "workbench/uAbout.h"
#include "workbench/uAddDir.h"

#include <QAction>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <Qsci/qsciscintilla.h>

#include <filesystem>
#include <fstream>

namespace {

// One row of the command table. The shortcut and caption tests walk every row, so a command added
// here is checked for its caption, its shortcut and its button with no further code.
struct Command {
    // The QAction's object name, looked up with findChild. Failure messages in the loops below
    // name the row by it.
    const char* item;
    const char* caption;
    const char* shortcut; // portable text of QKeySequence, empty for none
    const char* button;   // toolbar button sharing the item's action, or empty
};

// The shortcut test presses these keys top to bottom. The list of dialog kinds it expects at its
// end follows this order, so moving a row means changing that list too.
const Command kCommands[] = {
    {"Project2", "&New", "Ctrl+N", "btnNew"},
    {"NewFromFolder1", "New From &Folder...", "Ctrl+Shift+F", ""},
    {"Project4", "&Open", "Ctrl+Shift+N", "btnOpen"},
    {"Project3", "&Save", "Ctrl+Alt+N", "btnSave"},
    {"Print1", "&Print...", "Ctrl+P", "btnPrint"},
    {"PrintSetup1", "P&rint Setup...", "Ctrl+Y", "btnPrintSetup"},
    {"Exit1", "E&xit", "Alt+F4", ""},
    {"Cut1", "Cu&t", "Ctrl+X", "btnCut"},
    {"Copy1", "&Copy", "Ctrl+C", "btnCopy"},
    {"Paste1", "&Paste", "Ctrl+V", "btnPaste"},
    {"Find1", "&Find...", "Ctrl+F", ""},
    {"Replace1", "R&eplace...", "Ctrl+H", ""},
    {"Compile1", "&Compile", "F9", "btnCompile"},
    {"Test1", "&Test", "Ctrl+F9", "btnTest"},
    {"CheckBook1", "Check &Book", "Shift+F9", ""},
    {"AddFile1", "&Add File", "Ins", "btnAddFile"},
    {"AddDirectory1", "A&dd Directory", "Ctrl+Ins", "btnAddDir"},
    {"RemoveFile1", "&Remove File", "Ctrl+Del", "btnRemoveFile"},
    {"Options1", "&Options", "F11", "RxSpeedButton1"},
    {"About1", "&About...", "Ctrl+F1", "btnAbout"},
};

// Names of a menu's entries in order ("-" marks where a separator has no name).
QStringList entryNames(const QMenu* menu)
{
    QStringList names;
    // Separators are QActions too, so they appear in the result under their own object names (N1,
    // N2 and so on) between the commands.
    for (const QAction* a : menu->actions())
        names << a->objectName();
    return names;
}

// Closes the about box once it is shown, noting whether the indicator ran meanwhile.
void closeAboutWhenShown(TfrmMain* w, bool* sawAbout, bool* busyMeanwhile)
{
    // A zero-delay single shot runs only once an event loop processes it. Here that is the about
    // box's modal loop, after the box has become the active modal widget. The lambda copies its
    // pointers because it outlives this call.
    QTimer::singleShot(0, [=] {
        auto* about = qobject_cast<TfrmAbout*>(QApplication::activeModalWidget());
        *sawAbout = about != nullptr;
        *busyMeanwhile = w->ActiveImage->Active();
        // Accepting ends the modal loop, so the key press that opened the box can return.
        if (about)
            about->accept();
    });
}

using CommandTable = WindowFixture;

TEST_F(CommandTable, EveryItemHasItsCaptionShortcutAndButton)
{
    for (const Command& c : kCommands) {
        auto* action = w->findChild<QAction*>(c.item);
        ASSERT_NE(action, nullptr) << c.item;
        EXPECT_EQ(action->text(), QString::fromUtf8(c.caption)) << c.item;
        // Both sides are built by QKeySequence from the same portable text. An empty shortcut
        // therefore matches an action with no shortcut.
        EXPECT_EQ(action->shortcut(), QKeySequence(QString::fromLatin1(c.shortcut))) << c.item;
        // An empty name starts with its terminating zero, so only rows that name a button get the
        // button checks.
        if (*c.button) {
            auto* button = w->findChild<QToolButton*>(c.button);
            ASSERT_NE(button, nullptr) << c.button;
            // The button must carry this very QAction, so that triggering or disabling the item
            // acts on the button as well.
            EXPECT_EQ(button->defaultAction(), action) << c.button;
            // A button may have text only if its style keeps the text from showing.
            EXPECT_TRUE(button->text().isEmpty() || button->toolButtonStyle() == Qt::ToolButtonIconOnly);
        }
    }
}

TEST_F(CommandTable, MenusHoldTheirEntriesInOrder)
{
    QStringList menus;
    for (const QAction* a : w->MainMenu1->actions())
        menus << a->text();
    // Top-level menus are compared by caption. The entries inside them are compared by object
    // name.
    EXPECT_EQ(menus, (QStringList{"&File", "&Edit", "&Project", "&Help"}));
    EXPECT_EQ(entryNames(w->File1), (QStringList{"Project2", "NewFromFolder1", "Project4", "Project3", "N2", "Recent1",
                                                 "N3", "Print1", "PrintSetup1", "N1", "Exit1"}));
    EXPECT_EQ(entryNames(w->Edit1), (QStringList{"Cut1", "Copy1", "Paste1", "N4", "Find1", "Replace1"}));
    EXPECT_EQ(entryNames(w->Project1), (QStringList{"Compile1", "Test1", "CheckBook1", "N8", "AddFile1",
                                                    "AddDirectory1", "RemoveFile1", "N10", "Options1"}));
    EXPECT_EQ(entryNames(w->Help1), (QStringList{"Contents1", "Index1", "Tutorial1", "N6", "About1"}));
    EXPECT_EQ(w->Recent1->text(), QStringLiteral("&Recent"));
    // N3 and N10 are separators expected to be disabled.
    EXPECT_FALSE(w->N3->isEnabled());
    EXPECT_FALSE(w->N10->isEnabled());
    // Contents, Index, Tutorial and the N6 separator exist in the Help menu but must stay hidden.
    // About is the only entry left in view.
    QStringList visibleHelp;
    for (const QAction* a : w->Help1->actions())
        if (a->isVisible())
            visibleHelp << a->text();
    EXPECT_EQ(visibleHelp, QStringList{"&About..."});
}

TEST_F(CommandTable, LayoutHasItsNamedParts)
{
    for (const char* name :
         {"pnlTools",     "ToolBar1",      "ActiveImage",  "pnlProject",   "ToolBar4",     "lvFiles",
          "Splitter1",    "pnlEditing",    "PageControl2", "tsEditor",     "ToolBar2",     "Editor",
          "StatusBar",    "tsPreview",     "ToolBar3",     "Preview",      "Splitter2",    "pnlProblems",
          "lvProblems",   "btnSaveEditor", "ToolButton20", "ToolButton16", "ToolButton17", "ToolButton18",
          "ToolButton9",  "ToolButton10",  "ToolButton11", "ToolButton14", "ToolButton21", "ToolButton22",
          "ToolButton27", "ToolButton23"})
        EXPECT_NE(w->findChild<QWidget*>(name), nullptr) << name;
    EXPECT_EQ(w->PageControl2->tabText(0), QStringLiteral("&Editor"));
    EXPECT_EQ(w->PageControl2->tabText(1), QStringLiteral("&Preview"));
    EXPECT_EQ(w->PageControl2->currentWidget(), w->tsEditor);
    EXPECT_EQ(w->lvFiles->headerItem()->text(0), QStringLiteral("Filename"));
    EXPECT_EQ(w->lvFiles->headerItem()->text(1), QStringLiteral("Size"));
    // The first column's width is fixed at 150. The Size column takes the rest.
    EXPECT_EQ(w->lvFiles->columnWidth(0), 150);
    EXPECT_EQ(w->lvFiles->selectionMode(), QAbstractItemView::SingleSelection);
    // ToolButton23 is present in the layout but starts disabled.
    EXPECT_FALSE(w->findChild<QToolButton*>("ToolButton23")->isEnabled());
}

// Every command, reached by its shortcut pressed in the editor.
TEST_F(CommandTable, ShortcutsReachEveryCommandFromTheEditor)
{
    // Window-wide shortcuts fire only while the window is active, hence the showing and activation
    // before any key is sent.
    showActive();
    for (const Command& c : kCommands) {
        if (std::string(c.item) == "Exit1")
            continue; // closes the window: its own test below
        // Focus is set again on each pass, because a dialog opened by the previous command may
        // have taken it away.
        focus(w->Editor);
        auto* action = w->findChild<QAction*>(c.item);
        // A new spy is made for each command, so a count of one belongs to this key alone.
        QSignalSpy spy(action, &QAction::triggered);
        bool sawAbout = false;
        bool busy = false;
        // The about box and the add-directory dialog are modal and would block the key press. Each
        // is scheduled to close itself before the keys are sent.
        if (std::string(c.item) == "About1")
            closeAboutWhenShown(w.get(), &sawAbout, &busy);
        if (std::string(c.item) == "AddDirectory1")
            whenModalShows<TfrmAddDirectory>([](TfrmAddDirectory* d) { d->reject(); });
        const QKeySequence keys(QString::fromLatin1(c.shortcut));
        QTest::keySequence(QApplication::focusWidget(), keys);
        // Exactly one trigger is expected. The editor must not consume the key (Ins, Ctrl+Del and
        // the clipboard keys are its own), and no second action may share it.
        EXPECT_EQ(spy.count(), 1) << c.item;
        // Offscreen, no window manager gives the window back its activation
        // when a dialog closes.
        if (std::string(c.item) == "AddDirectory1")
            showActive();
        if (std::string(c.item) == "About1") {
            EXPECT_TRUE(sawAbout);
            // The indicator was running while the about box was open and stops once it has closed.
            EXPECT_TRUE(busy);
            EXPECT_FALSE(w->ActiveImage->Active());
        }
    }
    // Dialogs the shortcuts opened, in order.
    QStringList kinds;
    // Every prompt the scripted prompts answered, whether a file dialog, a message or a print
    // dialog, is recorded in the order it was shown.
    for (const auto& s : scripted.shown)
        kinds << s.kind;
    EXPECT_EQ(kinds, (QStringList{"saveFile", "browseFolder", "openFiles", "saveFile", "message", "print", "printSetup",
                                  "openFiles"}));
}

TEST_F(CommandTable, InsertInTheEditorRunsAddFile)
{
    const std::string page = scratch.write("pages/index.html", "<p>12345</p>");
    // The queued answer is what the open-files prompt returns, so no real dialog appears.
    scripted.openAnswers.enqueue({QString::fromStdString(page)});
    showActive();
    focus(w->Editor);
    w->Editor->setText("abc");
    QTest::keyClick(w->Editor, Qt::Key_Insert);
    ASSERT_EQ(scripted.of("openFiles").size(), 1);
    const Prompts::FileDialog options = scripted.of("openFiles")[0].options;
    EXPECT_EQ(options.filter, QStringLiteral("HTML Files (*.html *.htm);;Images (*.gif *.jpg *.jpeg)"));
    EXPECT_TRUE(options.multiSelect);
    // The size column holds the file's length in bytes: "<p>12345</p>" is 12 characters, giving
    // "12".
    EXPECT_EQ(rows(*w), (std::vector<std::pair<std::string, std::string>>{{page, "12"}}));
    // The editor did not take the key for itself (overtype stays off).
    EXPECT_FALSE(w->Editor->overwriteMode());
    QTest::keyClicks(w->Editor, "x");
    // With overtype off, x is inserted before "abc" at the cursor. Overtype would have replaced
    // the a and given "xbc".
    EXPECT_EQ(w->Editor->text(), QStringLiteral("xabc"));
}

TEST_F(CommandTable, CtrlDeleteInTheEditorRemovesTheSelectedRowNotAWord)
{
    w->addRow("/r/a.html", "1");
    w->addRow("/r/b.html", "2");
    showActive();
    w->lvFiles->setCurrentItem(w->lvFiles->topLevelItem(0));
    focus(w->Editor);
    w->Editor->setText("first second");
    w->Editor->setCursorPosition(0, 0);
    QTest::keyClick(w->Editor, Qt::Key_Delete, Qt::ControlModifier);
    // Row 0 (a.html) was the current item, so only b.html remains.
    EXPECT_EQ(captions(*w), std::vector<std::string>{"/r/b.html"});
    // The text is unchanged, so the editor's own delete-word-right did not also run on the key.
    EXPECT_EQ(w->Editor->text(), QStringLiteral("first second"));
}

TEST_F(CommandTable, ClipboardKeysActOnTheEditorWhileTheListHasTheFocus)
{
    w->addRow("/r/a.html", "1");
    showActive();
    w->Editor->setText("hello world");
    w->Editor->setSelection(0, 0, 0, 5);
    focus(w->lvFiles);
    QTest::keyClick(w->lvFiles, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("hello"));
    // Cut takes "hello" out of "hello world", leaving " world" (a leading space and five letters).
    QTest::keyClick(w->lvFiles, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(w->Editor->text(), QStringLiteral(" world"));
    // Index 6 is the end of " world", so the paste appends.
    w->Editor->setCursorPosition(0, 6);
    QTest::keyClick(w->lvFiles, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(w->Editor->text(), QStringLiteral(" worldhello"));
    // The clipboard keys acted on the editor without taking the focus from the list.
    EXPECT_EQ(QApplication::focusWidget(), w->lvFiles);
}

// A caption being renamed in place keeps its own editing keys: the clipboard
// keys and Ctrl+Delete act in the field, not on the page or the list.
TEST_F(CommandTable, ARenameFieldKeepsItsOwnEditingKeys)
{
    w->addRow("/r/a.html", "1");
    showActive();
    w->Editor->setText("page text");
    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    QTreeWidgetItem* item = w->lvFiles->topLevelItem(0);
    w->lvFiles->setCurrentItem(item);
    w->lvFiles->editItem(item, 0);
    QLineEdit* field = nullptr;
    // The in-place editor is waited for until it appears and holds the focus, rather than assumed
    // to exist at once.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        return field != nullptr;
    }));
    field->selectAll();
    // With everything in the field selected, the paste replaces it, so the field holds exactly the
    // clipboard text.
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QStringLiteral("pasted"));
    // Ctrl+Delete in the field must neither remove the list's row nor delete a word in the page.
    QTest::keyClick(field, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(w->Editor->text(), QStringLiteral("page text"));
    EXPECT_EQ(w->lvFiles->topLevelItemCount(), 1);
}

TEST_F(CommandTable, HiddenHelpKeysDoNothing)
{
    showActive();
    focus(w->Editor);
    QList<QSignalSpy*> spies;
    // QSignalSpy cannot be copied, so each spy is made on the heap. They are deleted in the loop
    // that sums their counts.
    for (QAction* a : w->findChildren<QAction*>())
        spies.append(new QSignalSpy(a, &QAction::triggered));
    QTest::keyClick(w->Editor, Qt::Key_F1);
    QTest::keyClick(w->Editor, Qt::Key_F1, Qt::AltModifier);
    QTest::keyClick(w->Editor, Qt::Key_F1, Qt::ShiftModifier);
    int triggered = 0;
    for (QSignalSpy* s : spies) {
        triggered += s->count();
        delete s;
    }
    EXPECT_EQ(triggered, 0);
    // F1 and its variants must not open any prompt or modal dialog either.
    EXPECT_TRUE(scripted.shown.isEmpty());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(CommandTable, AltF4ExitsAndStoresThePlacement)
{
    showActive();
    focus(w->lvFiles);
    QTest::keyClick(w->lvFiles, Qt::Key_F4, Qt::AltModifier);
    EXPECT_FALSE(w->isVisible());
    // Exiting by the shortcut runs the same store-on-close path as closing the window does.
    EXPECT_TRUE(w->formstor->Saved());
    EXPECT_TRUE(std::filesystem::exists(TFormStorage::StorePath().toStdString()));
}

TEST_F(CommandTable, BusyIndicatorOfPrintAndPrintSetup)
{
    bool busy = true;
    // The hook runs each time a scripted prompt is shown and samples the indicator at that moment.
    scripted.onShow = [&](const ScriptedPrompts::Shown&) { busy = w->ActiveImage->Active(); };
    w->Print1->trigger(); // cancelled: never busy
    EXPECT_FALSE(busy);
    EXPECT_FALSE(w->ActiveImage->Active());
    // Reset, so that a true left over from the print prompt cannot pass the setup check.
    busy = false;
    w->PrintSetup1->trigger();
    // The indicator ran while the setup prompt was up and stopped once it closed.
    EXPECT_TRUE(busy);
    EXPECT_FALSE(w->ActiveImage->Active());
}

TEST_F(CommandTable, AddFileOfAnUnreadableFileReportsItAndAddsNoRow)
{
    const std::string missing = scratch.path("gone.html");
    const std::string page = scratch.write("page.html", "abc");
    // Both paths come from one selection. The readable one is added, and the missing one gives one
    // error message without stopping the readable one.
    scripted.openAnswers.enqueue({QString::fromStdString(page), QString::fromStdString(missing)});
    w->AddFile1->trigger();
    EXPECT_EQ(captions(*w), std::vector<std::string>{page});
    ASSERT_EQ(scripted.of("message").size(), 1);
    EXPECT_EQ(scripted.of("message")[0].text.toStdString(), "Cannot open file " + missing);
    EXPECT_EQ(scripted.of("message")[0].icon, Prompts::Icon::Error);
}

TEST_F(CommandTable, TagButtonsWrapTheSelection)
{
    struct Case {
        const char* button;
        const char* result;
    };
    const Case cases[] = {
        {"ToolButton20", "say <B>hello</B>"},
        {"ToolButton16", "say <I>hello</I>"},
        {"ToolButton17", "say <U>hello</U>"},
        {"ToolButton9", "say <P ALIGN=\"LEFT\">hello</P>"},
        {"ToolButton10", "say <P ALIGN=\"CENTER\">hello</P>"},
        {"ToolButton11", "say <P ALIGN=\"RIGHT\">hello</P>"},
    };
    for (const Case& c : cases) {
        w->Editor->setText("say hello");
        w->Editor->setSelection(0, 4, 0, 9);
        w->findChild<QToolButton*>(c.button)->click();
        EXPECT_EQ(w->Editor->text().toStdString(), c.result) << c.button;
    }
    // With nothing selected, the tag pair is inserted empty. The expected cursor index 7 equals
    // the length of "<B></B>", the end of the inserted text.
    w->Editor->setText("");
    w->findChild<QToolButton*>("ToolButton20")->click();
    int line = 0, index = 0;
    w->Editor->getCursorPosition(&line, &index);
    EXPECT_EQ(w->Editor->text(), QStringLiteral("<B></B>"));
    EXPECT_EQ(index, 7);
}

TEST_F(CommandTable, AboutBoxShowsTheProductAndClosesWithOk)
{
    QString title;
    QSize size;
    QStringList texts;
    bool okIsDefault = false;
    // The same zero-delay queuing as closeAboutWhenShown, so the inspection runs inside the box's
    // modal loop.
    QTimer::singleShot(0, [&] {
        auto* about = qobject_cast<TfrmAbout*>(QApplication::activeModalWidget());
        ASSERT_NE(about, nullptr);
        title = about->windowTitle();
        size = about->size();
        for (const char* name : {"ProductName", "Version", "Comments"})
            texts << about->findChild<QLabel*>(name)->text();
        auto* ok = about->findChild<QPushButton*>("OKButton");
        okIsDefault = ok->isDefault() && ok->text() == QStringLiteral("OK");
        ok->click();
    });
    w->About1->trigger();
    EXPECT_EQ(title, QStringLiteral("About"));
    EXPECT_EQ(size, QSize(298, 213));
    EXPECT_EQ(texts, (QStringList{"Pagora", "Version 1.0",
                                  "Please read the Readme file that came with this installation for details on "
                                  "this program"}));
    EXPECT_TRUE(okIsDefault);
    // Pressing OK closed the modal box, and no modal widget is left.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // Made for the command and destroyed when it closed.
    EXPECT_EQ(w->findChild<TfrmAbout*>(), nullptr);
}

using RecentMenu = WindowFixture;

QStringList recentCaptions(const TfrmMain& w)
{
    QStringList out;
    for (const QAction* a : w.RecentMenu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

TEST_F(RecentMenu, LoadAndNewPutTheProjectOnTopOnce)
{
    // An empty recent list leaves the Recent item disabled.
    EXPECT_FALSE(w->Recent1->isEnabled());
    const std::string a = scratch.write("a.hbp", "");
    const std::string b = scratch.write("b.hbp", "");
    w->LoadProject(a);
    w->LoadProject(b);
    // Reloading a moves its one entry back to the top instead of adding a second entry. The list
    // goes [a], then [b, a], then [a, b].
    w->LoadProject(a);
    const std::string c = scratch.path("c.hbp");
    scripted.saveAnswers.enqueue(QString::fromStdString(c));
    // New asks where to save through the queued answer c, and c goes on top: [c, a, b].
    w->Project2->trigger();
    EXPECT_TRUE(w->Recent1->isEnabled());
    // Entries are numbered from &0, which makes each digit the entry's mnemonic.
    EXPECT_EQ(recentCaptions(*w), (QStringList{QString::fromStdString("&0 " + c), QString::fromStdString("&1 " + a),
                                               QString::fromStdString("&2 " + b)}));
}

TEST_F(RecentMenu, ChoosingAnExistingEntryLoadsIt)
{
    // The project file is INI text: a header giving one file, and that file under [Files].
    const std::string a = scratch.write("a.hbp", "[Header]\r\nNumber=1\r\n[Files]\r\n0=/a/page.htm\r\n");
    w->LoadProject(a);
    // The entry chosen below, at index 1, is expected to be a's, pushed down by this later load.
    w->LoadProject(scratch.path("other.hbp"));
    w->RecentMenu->actions().at(1)->trigger();
    // Waited for rather than checked at once, since the load that follows the choice may not be
    // done when trigger returns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->windowTitle() == QStringLiteral("a.hbp - Pagora"); }));
    EXPECT_EQ(captions(*w), std::vector<std::string>{"/a/page.htm"});
    // The chosen entry goes back to the top of the list.
    EXPECT_EQ(w->MRUManager1->Strings().first().toStdString(), a);
}

TEST_F(RecentMenu, ChoosingAMissingFileRemovesOnlyThatEntry)
{
    const std::string a = scratch.write("a.hbp", "[Header]\r\nNumber=1\r\n[Files]\r\n0=/a/page.htm\r\n");
    // Added first, so after loading a the list is [a, gone] and index 1 is the missing file.
    w->MRUManager1->Add(QString::fromStdString(scratch.path("gone.hbp")));
    w->LoadProject(a);
    ASSERT_EQ(w->MRUManager1->Strings().size(), 2);
    w->RecentMenu->actions().at(1)->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->MRUManager1->Strings().size() == 1; }));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("a.hbp - Pagora"));
    EXPECT_EQ(captions(*w), std::vector<std::string>{"/a/page.htm"});
    // A missing file is dropped with no message, and the loaded project stays as it was.
    EXPECT_TRUE(scripted.shown.isEmpty());

    // Removing the last entry disables the menu item.
    std::filesystem::remove(a);
    // With a's file now deleted, index 0 is a missing entry as well. Its removal empties the list.
    w->RecentMenu->actions().at(0)->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->MRUManager1->Strings().isEmpty(); }));
    EXPECT_FALSE(w->Recent1->isEnabled());
}

// A project path that is not valid UTF-8 keeps its bytes through the recent
// list: stored, read back at the next start, and loaded when chosen.
TEST_F(RecentMenu, KeepsAProjectPathThatIsNotUtf8)
{
    // The byte 0xE9 on its own is not valid UTF-8, so this name cannot round-trip through a UTF-8
    // string.
    const std::string latin1 = scratch.write("caf\xE9.hbp", "[Header]\r\nNumber=1\r\n[Files]\r\n0=/a/page.htm\r\n");
    const std::string plain = scratch.write("plain.hbp", "");
    w->LoadProject(latin1);
    // Loaded last, plain is on top (Item_0) and the non-UTF-8 path is second.
    w->LoadProject(plain);
    showActive();
    w->close();
    ASSERT_TRUE(w->formstor->Saved());

    // A second window reads the store written by the first one's close.
    TfrmMain again;
    showActive(&again);
    ASSERT_EQ(again.MRUManager1->Strings().size(), 2);
    // The plain path is stored as text, as before.
    QSettings store(TFormStorage::StorePath(), QSettings::IniFormat);
    // Only the plain path is checked as text. The other one's stored form is not, and it is proven
    // only by loading it back.
    EXPECT_EQ(store.value("Pagora/TfrmMain.MRUManager1/Item_0").toString().toStdString(), plain);
    again.RecentMenu->actions().at(1)->trigger();
    // The loaded path must equal the original bytes exactly, not a re-encoded copy of them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return again.ProjectFile == latin1; }));
    EXPECT_EQ(captions(again), std::vector<std::string>{"/a/page.htm"});
    EXPECT_EQ(again.MRUManager1->Strings().size(), 2);
}

using Placement = WindowFixture;

TEST_F(Placement, StoredOnCloseAndRestoredOnFirstShow)
{
    const std::string a = scratch.write("a.hbp", "");
    w->LoadProject(a);
    showActive();
    const QRect placed(20, 25, 640, 420);
    w->setGeometry(placed);
    // The focused control is stored by object name, as ActiveControl.
    focus(w->lvFiles);
    w->close();
    ASSERT_TRUE(w->formstor->Saved());

    QSettings store(TFormStorage::StorePath(), QSettings::IniFormat);
    EXPECT_EQ(store.value("Pagora/TfrmMain.MRUManager1/Item_0").toString().toStdString(), a);
    EXPECT_EQ(store.value("Pagora/ActiveControl").toString(), QStringLiteral("lvFiles"));

    // Started with another project: the stored list is read at the first
    // showing, and the project of the command line stays on top of it.
    const std::string b = scratch.write("b.hbp", "");
    // The window is built with b as its command-line project.
    TfrmMain again({b});
    showActive(&again);
    // The stored geometry is applied at the first showing.
    EXPECT_EQ(again.geometry(), placed);
    EXPECT_EQ(again.focusWidget(), again.lvFiles);
    // The stored list is merged under the command-line project, which stays on top: [b, a].
    EXPECT_EQ(again.MRUManager1->Strings(), (QStringList{QString::fromStdString(b), QString::fromStdString(a)}));
    EXPECT_TRUE(again.Recent1->isEnabled());
}

TEST_F(Placement, UnwritableStoreIsReportedAndTheWindowStillCloses)
{
    std::filesystem::create_directories(scratch.path("config"));
    // A plain file sits where the store expects its directory, so the settings file under it
    // cannot be written.
    std::ofstream(scratch.path("config/Vantro")) << "in the way";
    showActive();
    w->close();
    // The failed write is reported once as a message, and the window closes anyway.
    EXPECT_FALSE(w->isVisible());
    ASSERT_EQ(scripted.of("message").size(), 1);
    EXPECT_EQ(scripted.of("message")[0].text.toStdString(),
              "Unable to write to " + scratch.path("config/Vantro/Pagora.conf"));
}

} // namespace

// With no icon theme at all, every toolbar button still shows a picture of
// the program's own, and no button shows a caption.
TEST(ToolbarPictures, EveryButtonHasAPictureWithoutAnIconTheme)
{
    testing_support::Scratch scratch;
    const QString oldTheme = QIcon::themeName();
    const QStringList oldPaths = QIcon::themeSearchPaths();
    // An empty scratch directory as the only search path, together with a theme name that does not
    // exist there, leaves no theme for icons to come from.
    QIcon::setThemeSearchPaths({QString::fromStdString(scratch.dir())});
    QIcon::setThemeName(QStringLiteral("no-such-theme"));
    {
        // Scoped so the window is destroyed before the global icon settings are put back.
        TfrmMain window;
        int checked = 0;
        for (const QToolButton* button : window.findChildren<QToolButton*>()) {
            // Not Qt's own: the tab bar's scroll arrows, the toolbars' overflow buttons.
            if (!qobject_cast<QToolBar*>(button->parentWidget()) ||
                button->objectName().startsWith(QLatin1String("qt_")))
                continue;
            // Only buttons placed on the program's toolbars are counted, so the total can be
            // checked below.
            ++checked;
            EXPECT_FALSE(button->icon().isNull()) << button->objectName().toStdString();
            EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly) << button->objectName().toStdString();
        }
        EXPECT_EQ(checked, 28); // 12 main, 3 project, 8 editor, 5 preview
    }
    // The theme settings are global to the process, and other tests would see the empty theme
    // unless they are restored here.
    QIcon::setThemeName(oldTheme);
    QIcon::setThemeSearchPaths(oldPaths);
}
