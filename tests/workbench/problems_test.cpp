// The book check in the workbench: the problems pane on its own (rows,
// caption, opening a row), and through the real window Compile filling it
// after the book is written, Check Book filling it without writing a book,
// and a finding opened in the editor at its line.
#include "tests/workbench/WindowFixture.h"

#include "bookformat/bookformat.h"
#include "components/bookcheck/BookCheck.h"
#include "components/project/ProjectFile.h"
#include "platform/cabinet/loader.h"
#include "platform/widgets/PathText.h"
#include "workbench/TProblemsList.h"

#include <QHeaderView>
#include <QLabel>
#include <QSignalSpy>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>

#include <algorithm>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using bookcheck::Finding;
using bookcheck::Kind;
using bookcheck::Severity;
using testing_support::readFile;

// The texts of each row of the list, column by column.
std::vector<QStringList> rowTexts(const QTreeWidget* list)
{
    std::vector<QStringList> out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QStringList texts;
        for (int c = 0; c < list->columnCount(); ++c)
            texts << list->topLevelItem(i)->text(c);
        out.push_back(texts);
    }
    return out;
}

// Double clicks row, as a user does.
void doubleClickRow(QTreeWidget* list, int row)
{
    QTreeWidgetItem* item = list->topLevelItem(row);
    ASSERT_NE(item, nullptr);
    list->scrollToItem(item);
    const QRect rect = list->visualItemRect(item);
    ASSERT_TRUE(rect.isValid());
    // QTest's double click is only the second click's events: the first click goes first.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}

// ---------------------------------------------------------------------------
// The pane on its own

Finding finding(Severity severity, const std::string& path, const std::string& page, int line,
                const std::string& address, const std::string& message)
{
    Finding f;
    f.kind = severity == Severity::Note ? Kind::Unreached : Kind::BrokenLink;
    f.severity = severity;
    f.path = path;
    f.page = page;
    f.line = line;
    f.address = address;
    f.message = message;
    return f;
}

TEST(ProblemsPane, CountTextNamesWarningsAndNotes)
{
    const struct {
        std::size_t warnings, notes;
        const char* text;
    } cases[] = {
        {0, 0, "no problems"},
        {1, 0, "1 warning"},
        {2, 0, "2 warnings"},
        {0, 1, "1 note"},
        {0, 3, "3 notes"},
        {1, 1, "1 warning, 1 note"},
        {12, 2, "12 warnings, 2 notes"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TProblemsList::countText(c.warnings, c.notes), QString::fromLatin1(c.text))
            << c.warnings << " " << c.notes;
}

TEST(ProblemsPane, ShowsOneRowPerFindingInTheOrderGiven)
{
    TProblemsList pane;
    EXPECT_EQ(pane.list()->headerItem()->text(0), QStringLiteral("Kind"));
    EXPECT_EQ(pane.list()->headerItem()->text(1), QStringLiteral("Page"));
    EXPECT_EQ(pane.list()->headerItem()->text(2), QStringLiteral("Line"));
    EXPECT_EQ(pane.list()->headerItem()->text(3), QStringLiteral("Problem"));
    EXPECT_EQ(pane.list()->objectName(), QStringLiteral("lvProblems"));

    const std::vector<Finding> findings = {
        finding(Severity::Warning, "/s/site/library/os.html", "library/os.html", 12, "../gone.html",
                "No file of the book is named gone.html"),
        finding(Severity::Warning, "/s/book.ini", "", 0, "start.html", "The start page is not in the book"),
        // A path that is not UTF-8 keeps its bytes.
        finding(Severity::Note, "/s/caf\xE9.html", "caf\xE9.html", 0, "", "No link reaches this page"),
    };
    pane.setFindings(findings);
    const std::vector<QStringList> expected = {
        {"warning", "library/os.html", "12", "No file of the book is named gone.html"},
        // The settings file has no page name: its file name stands in.
        {"warning", "book.ini", "", "The start page is not in the book"},
        {"note", pathText("caf\xE9.html"), "", "No link reaches this page"},
    };
    EXPECT_EQ(rowTexts(pane.list()), expected);
    EXPECT_EQ(pane.caption()->text(), QStringLiteral("Problems: 2 warnings, 1 note"));
    // The whole finding and its address in the tool tip.
    const QString tip = pane.list()->topLevelItem(0)->toolTip(3);
    EXPECT_TRUE(tip.contains(QStringLiteral("/s/site/library/os.html:12"))) << tip.toStdString();
    EXPECT_TRUE(tip.contains(QStringLiteral("../gone.html"))) << tip.toStdString();

    // Set again: replaced, not added to.
    pane.setFindings({findings[1]});
    EXPECT_EQ(rowTexts(pane.list()), std::vector<QStringList>{expected[1]});
    EXPECT_EQ(pane.caption()->text(), QStringLiteral("Problems: 1 warning"));

    pane.setFindings({});
    EXPECT_EQ(pane.list()->topLevelItemCount(), 0);
    EXPECT_EQ(pane.caption()->text(), QStringLiteral("No problems found"));

    pane.setFindings(findings);
    pane.clearFindings(QStringLiteral("gone"));
    EXPECT_EQ(pane.list()->topLevelItemCount(), 0);
    EXPECT_TRUE(pane.findings().empty());
    EXPECT_EQ(pane.caption()->text(), QStringLiteral("gone"));
}

TEST(ProblemsPane, ADoubleClickOrEnterAsksForTheFindingsFileAndLine)
{
    TProblemsList pane;
    pane.resize(600, 200);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    pane.setFindings({
        finding(Severity::Warning, "/s/a.html", "a.html", 7, "x.html", "broken"),
        finding(Severity::Note, "/s/b\xE9.html", "b\xE9.html", 0, "", "unreached"),
    });
    QSignalSpy spy(&pane, &TProblemsList::findingOpenRequested);

    doubleClickRow(pane.list(), 1);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(pathBytes(spy[0][0].toString()), "/s/b\xE9.html");
    EXPECT_EQ(spy[0][1].toInt(), 0);

    pane.list()->setFocus();
    pane.list()->setCurrentItem(pane.list()->topLevelItem(0));
    QTest::keyClick(pane.list(), Qt::Key_Return);
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy[1][0].toString(), QStringLiteral("/s/a.html"));
    EXPECT_EQ(spy[1][1].toInt(), 7);
    // Other keys move in the list, as usual.
    QTest::keyClick(pane.list(), Qt::Key_Down);
    EXPECT_EQ(pane.list()->currentItem(), pane.list()->topLevelItem(1));
    EXPECT_EQ(spy.count(), 2);

    // The close button hides the pane and keeps its rows.
    QTest::mouseClick(pane.closeButton(), Qt::LeftButton);
    EXPECT_FALSE(pane.isVisible());
    EXPECT_EQ(pane.list()->topLevelItemCount(), 2);
}

// ---------------------------------------------------------------------------
// Through the window

// Long enough that its last lines are out of view when it opens.
std::string longPage(int linkLine, const std::string& link)
{
    std::string text;
    for (int line = 1; line < linkLine; ++line)
        text += "<p>line " + std::to_string(line) + "</p>\n";
    text += link + "\n";
    for (int line = 0; line < 100; ++line)
        text += "<p>more</p>\n";
    return text;
}

struct BookCheckWindow : WindowFixture {
    std::string project, settings, book;
    // A start page and a page it links to, which links back: a book without
    // problems.
    std::string index = scratch.write("Book/index.html", "<html>\n<a href=\"about.html\">About</a>\n</html>\n");
    std::string about = scratch.write("Book/about.html", "<html>\n<a href=\"index.html\">Home</a>\n</html>\n");

    void SetUp() override
    {
        cab::resetLoader();
        project = scratch.write("Book/book.hbp", "[Header]\r\nNumber=0\r\n");
        settings = scratch.write("Book/book.ini", "[Options]\r\nMainPage=index.html\r\n");
        book = scratch.path("Book/book.exe");
        w->LoadProject(project);
        w->addRow(index, std::to_string(fs::file_size(index)));
        w->addRow(about, std::to_string(fs::file_size(about)));
        // The test program has no stub.bin beside it: a stand-in of the right size.
        w->StubPath = scratch.write("bin/stub.bin", std::string(166400, 'S'));
    }
    void TearDown() override { cab::resetLoader(); }

    // Makes about.html link to a missing page on line linkLine.
    void breakAbout(int linkLine)
    {
        scratch.write("Book/about.html", longPage(linkLine, "<a href=\"missing.html\">gone</a>"));
    }
    QTreeWidget* list() const { return w->pnlProblems->list(); }
    // The row for the finding at page and line, -1 when none.
    int rowOf(const QString& page, int line) const
    {
        for (int i = 0; i < list()->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = list()->topLevelItem(i);
            if (item->text(1) == page && item->text(2) == (line > 0 ? QString::number(line) : QString()))
                return i;
        }
        return -1;
    }
    // What the book check says of the project as the window holds it.
    std::vector<std::string> expectedFindings() const
    {
        std::vector<std::string> paths;
        for (const project::Row& row : w->projectRows())
            paths.push_back(row.path);
        std::vector<std::string> out;
        for (const Finding& f :
             bookcheck::checkBook(bookcheck::inputFor(paths, w->SiteFolder, book::settingsPathFor(w->ProjectFile))))
            out.push_back(bookcheck::formatFinding(f));
        return out;
    }
    std::vector<std::string> shownFindings() const
    {
        std::vector<std::string> out;
        for (const Finding& f : w->pnlProblems->findings())
            out.push_back(bookcheck::formatFinding(f));
        return out;
    }
    std::vector<std::string> messages() const
    {
        std::vector<std::string> out;
        for (const ScriptedPrompts::Shown& s : scripted.of("message"))
            out.push_back(s.text.toStdString());
        return out;
    }
    int caretLine() const
    {
        int line = -1, index = -1;
        w->Editor->getCursorPosition(&line, &index);
        return line;
    }
    bool lineInView(int line) const
    {
        const int first = w->Editor->firstVisibleLine();
        return line >= first && line < first + w->Editor->SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN);
    }
};

TEST_F(BookCheckWindow, CompileShowsABrokenLinkAfterTheBookReport)
{
    breakAbout(4);
    bool listEmptyWhileReporting = false;
    scripted.onShow = [&](const ScriptedPrompts::Shown&) {
        listEmptyWhileReporting = w->pnlProblems->isHidden() && list()->topLevelItemCount() == 0;
    };
    showActive();

    w->Compile1->trigger();

    // The book's report as always, alone, and before the check.
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].rfind("book.exe\n\rFile Created", 0), 0u) << messages()[0];
    EXPECT_TRUE(fs::exists(book));
    EXPECT_TRUE(listEmptyWhileReporting);
    EXPECT_FALSE(w->ActiveImage->Active());

    EXPECT_TRUE(w->pnlProblems->isVisible());
    const int row = rowOf(QStringLiteral("about.html"), 4);
    ASSERT_GE(row, 0);
    EXPECT_EQ(list()->topLevelItem(row)->text(0), QStringLiteral("warning"));
    EXPECT_TRUE(list()->topLevelItem(row)->text(3).contains(QStringLiteral("missing.html")))
        << list()->topLevelItem(row)->text(3).toStdString();
    EXPECT_EQ(shownFindings(), expectedFindings());
    const std::size_t warnings = bookcheck::warningCount(w->pnlProblems->findings());
    EXPECT_EQ(w->pnlProblems->caption()->text(),
              QStringLiteral("Problems: ") +
                  TProblemsList::countText(warnings, w->pnlProblems->findings().size() - warnings));
    EXPECT_TRUE(w->pnlProblems->caption()->text().contains(QStringLiteral("warning")));

    // Fixed and compiled again: the list empties and goes.
    scratch.write("Book/about.html", "<a href=\"index.html\">Home</a>\n");
    w->Compile1->trigger();
    EXPECT_EQ(messages().size(), 2u);
    EXPECT_EQ(list()->topLevelItemCount(), 0);
    EXPECT_TRUE(w->pnlProblems->isHidden());
}

// The page opens in the editor with the caret at the start of the line and
// the line in view; Enter does the same as a double click.
TEST_F(BookCheckWindow, ADoubleClickOpensThePageAtTheFindingsLine)
{
    breakAbout(90);
    showActive();
    w->Compile1->trigger();
    const int row = rowOf(QStringLiteral("about.html"), 90);
    ASSERT_GE(row, 0);
    {
        // The preview tab is in front (without loading a page into it).
        const QSignalBlocker quiet(w->PageControl2);
        w->PageControl2->setCurrentWidget(w->tsPreview);
    }

    doubleClickRow(list(), row);

    EXPECT_EQ(w->EditorFile, scratch.path("Book/about.html"));
    EXPECT_EQ(w->Editor->textBytes(), readFile(scratch.path("Book/about.html")));
    EXPECT_EQ(w->PageControl2->currentWidget(), w->tsEditor);
    EXPECT_EQ(caretLine(), 89);
    EXPECT_FALSE(w->Editor->hasSelectedText());
    EXPECT_TRUE(QTest::qWaitFor([&] { return lineInView(89); })) << w->Editor->firstVisibleLine();
    EXPECT_FALSE(lineInView(0));
    EXPECT_EQ(scripted.of("message").size(), 1); // the book's report only

    // Back to the top, then Enter on the row.
    w->Editor->setCursorPosition(0, 0);
    w->Editor->ensureLineVisible(0);
    focus(list());
    list()->setCurrentItem(list()->topLevelItem(row));
    QTest::keyClick(list(), Qt::Key_Return);
    EXPECT_EQ(caretLine(), 89);
    EXPECT_TRUE(QTest::qWaitFor([&] { return lineInView(89); }));
}

// A finding in the settings file opens it; one without a line opens its file
// at the top.
TEST_F(BookCheckWindow, FindingsInTheSettingsFileAndWithoutALineOpenTheirFile)
{
    scratch.write("Book/book.ini", "[Options]\r\nCaption=Book\r\nMainPage=start.html\r\n");
    showActive();
    w->CheckBook1->trigger();
    const std::vector<Finding>& found = w->pnlProblems->findings();
    const auto inSettings =
        std::find_if(found.begin(), found.end(), [&](const Finding& f) { return f.path == settings; });
    ASSERT_NE(inSettings, found.end());
    const int settingsLine = inSettings->line;
    const int row = int(inSettings - found.begin());
    EXPECT_EQ(list()->topLevelItem(row)->text(1), QStringLiteral("book.ini"));

    doubleClickRow(list(), row);
    EXPECT_EQ(w->EditorFile, settings);
    EXPECT_EQ(w->Editor->textBytes(), readFile(settings));
    EXPECT_EQ(caretLine(), settingsLine > 0 ? settingsLine - 1 : 0);

    // A finding without a line, opened with the caret further down.
    w->pnlProblems->setFindings({finding(Severity::Note, about, "about.html", 0, "", "No link reaches this page")});
    w->OpenInEditor(about);
    w->Editor->setCursorPosition(2, 1);
    doubleClickRow(list(), 0);
    EXPECT_EQ(w->EditorFile, about);
    EXPECT_EQ(caretLine(), 0);
    EXPECT_TRUE(scripted.shown.isEmpty());
}

// The page being edited keeps its unsaved changes: only the caret moves. A
// file that cannot be opened is reported, and the editor keeps its page.
TEST_F(BookCheckWindow, OpeningAFindingNeverLosesEditsOrTheEditorsPage)
{
    breakAbout(30);
    showActive();
    w->CheckBook1->trigger();
    const int row = rowOf(QStringLiteral("about.html"), 30);
    ASSERT_GE(row, 0);
    w->OpenInEditor(about);
    w->Editor->setCursorPosition(0, 0);
    w->Editor->insert(QStringLiteral("<!-- edited -->"));
    ASSERT_TRUE(w->Editor->isModified());
    const std::string edited = w->Editor->textBytes();

    doubleClickRow(list(), row);
    EXPECT_EQ(w->Editor->textBytes(), edited);
    EXPECT_TRUE(w->Editor->isModified());
    EXPECT_EQ(caretLine(), 29);

    // Saved, it is read again from the file.
    w->btnSaveEditorClick();
    scratch.write("Book/about.html", "changed on disk\n");
    doubleClickRow(list(), row);
    EXPECT_EQ(w->Editor->textBytes(), "changed on disk\n");
    EXPECT_EQ(caretLine(), 1); // the last line: the file has no line 30 now

    const std::string gone = scratch.path("Book/gone.html");
    w->pnlProblems->setFindings({finding(Severity::Warning, gone, "gone.html", 3, "", "unreadable")});
    doubleClickRow(list(), 0);
    EXPECT_EQ(messages(), std::vector<std::string>{"Cannot open file " + gone});
    EXPECT_EQ(w->EditorFile, about);
    EXPECT_EQ(w->Editor->textBytes(), "changed on disk\n");
}

// Check Book: the findings without a book; a clean project says so in the
// pane's caption, with no box.
TEST_F(BookCheckWindow, CheckBookFillsTheListWithoutWritingABook)
{
    breakAbout(5);
    scratch.write("Book/book.exe", "old book");
    showActive();
    focus(w->Editor);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F9, Qt::ShiftModifier);

    EXPECT_EQ(readFile(book), "old book");
    EXPECT_FALSE(fs::exists(w->TempCabPath));
    EXPECT_TRUE(scripted.shown.isEmpty());
    EXPECT_TRUE(w->pnlProblems->isVisible());
    EXPECT_GE(rowOf(QStringLiteral("about.html"), 5), 0);
    EXPECT_EQ(shownFindings(), expectedFindings());
    EXPECT_FALSE(w->ActiveImage->Active());

    // Clean again: an empty list that says so, still shown.
    scratch.write("Book/about.html", "<a href=\"index.html\">Home</a>\n");
    w->CheckBook1->trigger();
    EXPECT_TRUE(w->pnlProblems->isVisible());
    EXPECT_EQ(list()->topLevelItemCount(), 0);
    EXPECT_EQ(w->pnlProblems->caption()->text(), QStringLiteral("No problems found"));
    EXPECT_TRUE(scripted.shown.isEmpty());
    EXPECT_EQ(readFile(book), "old book");
}

TEST_F(BookCheckWindow, ACleanProjectCompilesWithAnEmptyHiddenList)
{
    ASSERT_EQ(expectedFindings(), std::vector<std::string>{});
    showActive();
    w->Compile1->trigger();
    EXPECT_TRUE(fs::exists(book));
    EXPECT_EQ(messages().size(), 1u);
    EXPECT_EQ(list()->topLevelItemCount(), 0);
    EXPECT_TRUE(w->pnlProblems->isHidden());
}

// The check takes the project's site folder: a page below it is named by its
// path there, and its links are taken from that folder.
TEST_F(BookCheckWindow, TheCheckUsesTheSiteFolder)
{
    const std::string os = scratch.write("Book/site/library/os.html", "<p>os</p>\n<a href=\"../index.html\">up</a>\n"
                                                                      "<a href=\"../nowhere.html\">x</a>\n");
    const std::string start = scratch.write("Book/site/index.html", "<a href=\"library/os.html\">os</a>\n");
    project::writeProject(project, {{os, "1"}, {start, "1"}}, scratch.path("Book/site"));
    w->LoadProject(project);
    ASSERT_EQ(w->SiteFolder, scratch.path("Book/site"));
    showActive();
    w->CheckBook1->trigger();
    EXPECT_GE(rowOf(QStringLiteral("library/os.html"), 3), 0);
    EXPECT_EQ(rowOf(QStringLiteral("library/os.html"), 2), -1); // ../index.html is in the book
    EXPECT_EQ(shownFindings(), expectedFindings());
}

// The list belongs to the project it was made for: another project (Open,
// New) empties and hides it. An untitled project has no book to check.
TEST_F(BookCheckWindow, AnotherProjectEmptiesTheListAndUntitledHasNoCheck)
{
    breakAbout(5);
    w->CheckBook1->trigger();
    ASSERT_GT(list()->topLevelItemCount(), 0);
    w->LoadProject(scratch.write("Other/other.hbp", "[Header]\r\nNumber=0\r\n"));
    EXPECT_EQ(list()->topLevelItemCount(), 0);
    EXPECT_TRUE(w->pnlProblems->isHidden());

    w->LoadProject(project);
    w->CheckBook1->trigger();
    ASSERT_GT(list()->topLevelItemCount(), 0);
    scripted.saveAnswers.enqueue(QString::fromStdString(scratch.path("Other/new.hbp")));
    w->Project2->trigger();
    EXPECT_EQ(list()->topLevelItemCount(), 0);
    EXPECT_TRUE(w->pnlProblems->isHidden());

    TfrmMain untitled;
    untitled.addRow(about, "1");
    showActive(&untitled);
    untitled.CheckBook1->trigger();
    EXPECT_TRUE(untitled.pnlProblems->isVisible());
    EXPECT_EQ(untitled.pnlProblems->list()->topLevelItemCount(), 0);
    EXPECT_EQ(untitled.pnlProblems->caption()->text(),
              QStringLiteral("An untitled project has no book to check: save it first"));
    EXPECT_EQ(scripted.of("message").size(), 0);
}

// The pane sits below the editor and preview, in the editing side of the
// window, hidden until a check fills it.
TEST_F(BookCheckWindow, ThePaneSitsBelowTheEditorAndPreview)
{
    EXPECT_EQ(w->Splitter2->orientation(), Qt::Vertical);
    EXPECT_EQ(w->Splitter2->widget(0), w->PageControl2);
    EXPECT_EQ(w->Splitter2->widget(1), w->pnlProblems);
    EXPECT_EQ(w->pnlProblems->objectName(), QStringLiteral("pnlProblems"));
    EXPECT_TRUE(w->pnlProblems->isHidden());
    breakAbout(5);
    showActive();
    w->CheckBook1->trigger();
    ASSERT_TRUE(w->pnlProblems->isVisible());
    // The pages keep most of the height.
    const QList<int> sizes = w->Splitter2->sizes();
    EXPECT_GT(sizes[1], 0);
    EXPECT_GT(sizes[0], sizes[1]);
}

} // namespace
