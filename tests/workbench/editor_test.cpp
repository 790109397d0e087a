// The page editor and the preview through the real window: opening a row,
// byte-exact save, the tag and colour buttons, printing to PDF and the
// preview of the saved page.
#include "tests/workbench/WindowFixture.h"

#include "components/browserhost/TWebBrowser_V1.h"
#include "workbench/HTMLcdlg.h"
#include "workbench/TPageEditor.h"

#include <Qsci/qsciprinter.h>

#include <QAction>
#include <QImage>
#include <QLineEdit>
#include <QPrinter>
#include <QTabWidget>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

using testing_support::readFile;

// Each test starts with the window shown and active; the helpers drive the file list and the
// editor as a user would, and read the shown message boxes back from the scripted prompts.
struct Editing : WindowFixture {
    // Adds a row for path and double-clicks it, as the author does.
    void doubleClickRow(const std::string& path)
    {
        QTreeWidgetItem* item = w->addRow(path, "1");
        w->lvFiles->clearSelection();
        w->lvFiles->scrollToItem(item);
        // Scrolled into view first, so the centre of the row's visual rectangle lies in the
        // viewport even when earlier cases have filled the list with rows.
        const QPoint at = w->lvFiles->visualItemRect(item).center();
        // QTest's double click is only the second click's events: the first click goes first.
        QTest::mouseClick(w->lvFiles->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(w->lvFiles->viewport(), Qt::LeftButton, {}, at);
    }
    // Types text (letters beyond ASCII included) into the editor.
    void type(const QString& text)
    {
        // Each character goes as a key event whose key code is its upper-case letter and whose
        // text is the character itself, so letters beyond ASCII arrive as typed text.
        for (const QChar ch : text)
            QTest::sendKeyEvent(QTest::Click, w->Editor, Qt::Key(ch.toUpper().unicode()), QString(ch), {});
    }
    // The name must match an object name in the window; a name that matches nothing gives a null
    // pointer here.
    void clickButton(const char* name) { w->findChild<QToolButton*>(name)->click(); }
    // Only the texts of message boxes, in the order shown; titles are read from scripted directly
    // where a test needs them.
    std::vector<QString> messages() const
    {
        std::vector<QString> texts;
        for (const ScriptedPrompts::Shown& s : scripted.of("message"))
            texts.push_back(s.text);
        return texts;
    }
    void SetUp() override { showActive(); }
};

// Opening is decided by extension with case ignored: html, htm, js, css and vbs open, while shtml,
// txt, gif and a bare name "html" with no dot do not.
TEST_F(Editing, OnlyTheFiveEditableTypesOpen)
{
    struct Case {
        const char* name;
        bool opens;
    };
    const Case cases[] = {
        {"page.Html", true}, {"old.HTM", true},    {"code.js", true},    {"look.CSS", true}, {"macro.vbs", true},
        {"pic.gif", false},  {"notes.txt", false}, {"inc.shtml", false}, {"html", false},
    };
    for (const Case& c : cases) {
        // A known text and file name are put back before each case, so a refused row shows as
        // leaving both untouched.
        w->Editor->setText(QStringLiteral("before"));
        w->EditorFile = "/before.html";
        const std::string path = scratch.write(c.name, std::string("content of ") + c.name);
        doubleClickRow(path);
        if (c.opens) {
            EXPECT_EQ(w->Editor->textBytes(), std::string("content of ") + c.name) << c.name;
            EXPECT_EQ(w->EditorFile, path) << c.name;
        } else {
            EXPECT_EQ(w->Editor->text(), QStringLiteral("before")) << c.name;
            EXPECT_EQ(w->EditorFile, "/before.html") << c.name;
        }
    }
    // A refused type is ignored silently: no case shows a message.
    EXPECT_TRUE(messages().empty());
    // The shown tab never changes.
    EXPECT_EQ(w->PageControl2->currentWidget(), w->tsEditor);
}

TEST_F(Editing, OpenPutsTheCaretAtTheStartWithTheModifiedFlagClear)
{
    const std::string path = scratch.write("page.html", "<p>one</p>\n<p>two</p>\n");
    w->Editor->setText(QStringLiteral("x\ny\nz"));
    w->Editor->setCursorPosition(2, 1);
    doubleClickRow(path);
    int line = -1, index = -1;
    w->Editor->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 0);
    EXPECT_EQ(index, 0);
    EXPECT_FALSE(w->Editor->isModified());
    // A fresh page: undo cannot bring the previous text back.
    EXPECT_FALSE(w->Editor->isUndoAvailable());
}

TEST_F(Editing, SaveWritesBackTheSameBytes)
{
    struct Case {
        const char* name;
        std::string bytes;
        const char* shown; // the editor's text, as UTF-8
    };
    // A file that is not valid UTF-8 as a whole is shown one character per byte, so in mixed.htm
    // its UTF-8 pair shows as two characters; the nul.js case has no shown text to compare, only
    // its saved bytes.
    const Case cases[] = {
        {"utf8.html", "<p>Gr\xc3\xbc\xc3\x9f\x65 \xe2\x82\xac</p>\n", "<p>Grüße €</p>\n"},
        {"latin1.html", "<p>caf\xe9 na\xefve</p>\n", "<p>café naïve</p>\n"},
        {"crlf.html", "<p>a</p>\r\n<p>b</p>\r\n", "<p>a</p>\r\n<p>b</p>\r\n"},
        {"mixed.htm", "<p>\xc3\xa9 and \xe9</p>\r\n<p>x</p>\n", "<p>Ã© and é</p>\r\n<p>x</p>\n"},
        {"nul.js", std::string("a\0b\r\n", 5), nullptr},
    };
    for (const Case& c : cases) {
        const std::string path = scratch.write(c.name, c.bytes);
        doubleClickRow(path);
        if (c.shown) {
            EXPECT_EQ(w->Editor->text().toStdString(), c.shown) << c.name;
        }
        // Saving must write the file again, not just leave it alone.
        std::filesystem::remove(path);
        clickButton("btnSaveEditor");
        EXPECT_EQ(readFile(path), c.bytes) << c.name;
    }
    EXPECT_TRUE(messages().empty());
}

TEST_F(Editing, EditsKeepThePagesEncodingAndLineEnds)
{
    // The Latin-1 page with CR LF ends: the typed letter must be written back as one byte and
    // Return must insert CR LF; the UTF-8 page below with LF ends must get a two-byte letter and a
    // bare LF.
    const std::string latin1 = scratch.write("latin1.html", "caf\xe9\r\nend\r\n");
    doubleClickRow(latin1);
    focus(w->Editor);
    w->Editor->setCursorPosition(1, 0);
    type(QStringLiteral("\u00e9t\u00e9"));
    QTest::keyClick(w->Editor, Qt::Key_Return);
    EXPECT_TRUE(w->Editor->isModified());
    clickButton("btnSaveEditor");
    EXPECT_FALSE(w->Editor->isModified());
    EXPECT_EQ(readFile(latin1), "caf\xe9\r\n\xe9t\xe9\r\nend\r\n");

    const std::string utf8 = scratch.write("utf8.html", "\xc3\xa9\n");
    doubleClickRow(utf8);
    w->Editor->setCursorPosition(1, 0);
    type(QStringLiteral("\u00e0"));
    QTest::keyClick(w->Editor, Qt::Key_Return);
    clickButton("btnSaveEditor");
    EXPECT_EQ(readFile(utf8), "\xc3\xa9\n\xc3\xa0\n");
}

TEST_F(Editing, SaveWithNoFileReportsAnEmptyNameAndKeepsTheModifiedFlag)
{
    // No file has been opened, so the message ends right after "Cannot create file " and the
    // modified flag stays set because nothing was saved.
    w->Editor->setText(QStringLiteral("unsaved"));
    ASSERT_TRUE(w->Editor->isModified());
    clickButton("btnSaveEditor");
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0], QStringLiteral("Cannot create file "));
    EXPECT_EQ(scripted.of("message")[0].title, QStringLiteral("Pagora"));
    EXPECT_TRUE(w->Editor->isModified());
}

TEST_F(Editing, SaveToAFolderThatIsGoneReportsThePath)
{
    const std::string path = scratch.write("sub/page.html", "abc");
    doubleClickRow(path);
    // The folder disappears after the page was opened, so the save cannot create the file and its
    // full path is reported.
    std::filesystem::remove_all(scratch.path("sub"));
    w->Editor->setText(QStringLiteral("changed"));
    clickButton("btnSaveEditor");
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].toStdString(), "Cannot create file " + path);
    EXPECT_TRUE(w->Editor->isModified());
}

// A save that cannot be completed (here the file size limit stops it) is
// reported and leaves the page on disk as it was, never half written.
TEST_F(Editing, AFailedSaveLeavesThePageWhole)
{
    const std::string old = "<html>the page as it was</html>";
    const std::string path = scratch.write("page.html", old);
    doubleClickRow(path);
    w->Editor->setText(QString(5000, QChar('x')));

    // The file size limit is lowered to 1000 bytes under the 5000-character text, and SIGXFSZ is
    // ignored so the oversize write fails with an error instead of ending the process.
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = before;
    limited.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    clickButton("btnSaveEditor");
    // Limit and handler are put back right after the click and before any ASSERT, which returns
    // from the test early on failure and would otherwise leave them in place.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);

    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].toStdString(), "Unable to write to " + path);
    EXPECT_EQ(readFile(path), old);
    EXPECT_TRUE(w->Editor->isModified());
    // Nothing of the attempt is left beside the page.
    for (const auto& entry : std::filesystem::directory_iterator(scratch.dir()))
        EXPECT_NE(entry.path().filename().string().rfind(".page.html", 0), 0u) << entry.path();
}

TEST_F(Editing, AnUnreadableFileKeepsThePreviousPage)
{
    const std::string good = scratch.write("good.html", "good page");
    doubleClickRow(good);
    // Tests run as root, which reads any file: a missing file and a folder
    // with a page's name stand for unreadable ones.
    // A FIFO with a page's name is refused at once instead of blocking the
    // window until something writes into it.
    std::filesystem::create_directories(scratch.path("folder.html"));
    // A FIFO with read and write for the owner only; nothing ever writes into it during the test.
    ASSERT_EQ(mkfifo(scratch.path("pipe.html").c_str(), 0600), 0);
    for (const std::string& bad :
         {scratch.path("missing.html"), scratch.path("folder.html"), scratch.path("pipe.html")}) {
        // Cleared for each path so every bad file must show exactly one message of its own.
        scripted.shown.clear();
        doubleClickRow(bad);
        ASSERT_EQ(messages().size(), 1u);
        EXPECT_EQ(messages()[0].toStdString(), "Cannot open file " + bad);
        EXPECT_EQ(w->Editor->textBytes(), "good page");
        // Save still goes to the page whose text the editor shows.
        EXPECT_EQ(w->EditorFile, good);
    }
}

// Enter on a row does what a double click does; Enter that ends the editing
// of a caption only ends it.
TEST_F(Editing, EnterOnARowOpensItAsADoubleClickDoes)
{
    const std::string page = scratch.write("page.html", "the page");
    QTreeWidgetItem* item = w->addRow(page, "8");
    // Current but not selected, as a list that has just taken the focus.
    w->lvFiles->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
    w->lvFiles->clearSelection();
    focus(w->lvFiles);
    QTest::keyClick(w->lvFiles, Qt::Key_Return);
    EXPECT_EQ(w->EditorFile, page);
    EXPECT_EQ(w->Editor->textBytes(), "the page");

    const std::string other = scratch.write("other.html", "other");
    QTreeWidgetItem* second = w->addRow(other, "5");
    w->lvFiles->setCurrentItem(second);
    // F2 starts editing the caption; the line edit takes the focus asynchronously, hence the wait
    // before End moves to its end and "x" is appended.
    QTest::keyClick(w->lvFiles, Qt::Key_F2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr; }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    QTest::keyClicks(QApplication::focusWidget(), "x");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto listed = captions(*w);
        return std::find(listed.begin(), listed.end(), other + "x") != listed.end();
    }));
    // EditorFile still naming the first page shows that the Return ending the caption edit did not
    // open the edited row.
    EXPECT_EQ(w->EditorFile, page);
    EXPECT_TRUE(scripted.shown.isEmpty());
}

TEST_F(Editing, TagButtonsWithNothingSelectedInsertThePairAtTheCaret)
{
    struct Case {
        const char* button;
        const char* pair;
    };
    // The caret sits between "a" and "b" at index 1, and after the click it must follow the
    // closing tag, e.g. "<B></B>" is 7 characters long, so index 8.
    const Case cases[] = {
        {"ToolButton20", "<B></B>"},
        {"ToolButton16", "<I></I>"},
        {"ToolButton17", "<U></U>"},
        {"ToolButton9", "<P ALIGN=\"LEFT\"></P>"},
        {"ToolButton10", "<P ALIGN=\"CENTER\"></P>"},
        {"ToolButton11", "<P ALIGN=\"RIGHT\"></P>"},
    };
    for (const Case& c : cases) {
        w->Editor->setText(QStringLiteral("ab"));
        w->Editor->setCursorPosition(0, 1);
        clickButton(c.button);
        EXPECT_EQ(w->Editor->textBytes(), std::string("a") + c.pair + "b") << c.button;
        int line = -1, index = -1;
        w->Editor->getCursorPosition(&line, &index);
        EXPECT_EQ(index, 1 + int(std::strlen(c.pair))) << c.button;
    }
}

TEST_F(Editing, TagButtonsKeepTheSelectedBytes)
{
    // A selection in a single-byte page keeps its bytes inside the tags.
    const std::string path = scratch.write("latin1.html", "x caf\xe9 y");
    doubleClickRow(path);
    // Bytes 2 to 6 cover the four-byte word; wrapping adds three bytes before it and four after,
    // so the caret ends after the closing tag at 2 + 3 + 4 + 4 = 13.
    w->Editor->SendScintilla(QsciScintillaBase::SCI_SETSEL, 2ul, 6l);
    clickButton("ToolButton17");
    EXPECT_EQ(w->Editor->textBytes(), "x <U>caf\xe9</U> y");
    EXPECT_EQ(w->Editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS), 13);
}

TEST_F(Editing, TabTypesATabInPlaceOfTheSelection)
{
    focus(w->Editor);
    w->Editor->setText(QStringLiteral("one\ntwo\nthree"));
    w->Editor->setSelection(0, 1, 1, 2);
    QTest::keyClick(w->Editor, Qt::Key_Tab);
    EXPECT_EQ(w->Editor->text(), QStringLiteral("o\to\nthree"));
    w->Editor->setCursorPosition(1, 0);
    QTest::keyClick(w->Editor, Qt::Key_Tab);
    EXPECT_EQ(w->Editor->text(), QStringLiteral("o\to\n\tthree"));
    // The focus stays in the editor.
    EXPECT_EQ(QApplication::focusWidget(), w->Editor);
}

TEST_F(Editing, ColourButtonInsertsTheChosenColour)
{
    w->Editor->setText(QStringLiteral("color=red;"));
    // Index 6 to 9 selects "red"; the blue answer replaces it with "#0000FF", and the caret then
    // follows the colour at 6 + 7 = 13.
    w->Editor->setSelection(0, 6, 0, 9);
    scripted.colorAnswers.enqueue(QColor(0, 0, 255));
    clickButton("ToolButton18");
    EXPECT_EQ(w->Editor->text(), QStringLiteral("color=#0000FF;"));
    int line = -1, index = -1;
    w->Editor->getCursorPosition(&line, &index);
    EXPECT_EQ(index, 13);

    // Cancelled: nothing changes, and the dialog starts at the last choice.
    w->Editor->setModified(false);
    scripted.colorAnswers.enqueue(QColor());
    clickButton("ToolButton18");
    EXPECT_EQ(w->Editor->text(), QStringLiteral("color=#0000FF;"));
    EXPECT_FALSE(w->Editor->isModified());
    EXPECT_EQ(w->HTMLcolorDialog1->Color, QColor(0, 0, 255));
    EXPECT_EQ(scripted.of("chooseColor").size(), 2);
}

TEST_F(Editing, PrintToPdfHasTheEditorsTextAndTheProjectAsTitle)
{
    // A failure and not a skip, so a machine without the tools cannot pass without checking the
    // PDF.
    if (testing_support::run("command -v pdftotext pdfinfo >/dev/null") != 0)
        GTEST_FAIL() << "pdftotext and pdfinfo (poppler-utils) are needed; see scripts/install-deps.sh";
    const std::string project = scratch.path("books/garden.hbp");
    w->LoadProject(project);
    w->Editor->setText(QStringLiteral("<p>First printed line</p>\n<p>Second line, caf\u00e9</p>\n"));
    // Print always prints the editor, also while the preview is shown.
    w->PageControl2->setCurrentWidget(w->tsPreview);
    const std::string pdf = scratch.path("out.pdf");
    // Printing goes to a PDF file, and the queued true answer accepts the print dialog.
    w->printer().setOutputFormat(QPrinter::PdfFormat);
    w->printer().setOutputFileName(QString::fromStdString(pdf));
    scripted.printAnswers.enqueue(true);
    w->Print1->trigger();
    ASSERT_TRUE(std::filesystem::exists(pdf));
    std::string text, info;
    ASSERT_EQ(testing_support::run("pdftotext -layout " + testing_support::shellQuote(pdf) + " -", &text), 0);
    EXPECT_NE(text.find("<p>First printed line</p>"), std::string::npos) << text;
    EXPECT_NE(text.find("<p>Second line, caf\xc3\xa9</p>"), std::string::npos) << text;
    ASSERT_EQ(testing_support::run("pdfinfo " + testing_support::shellQuote(pdf), &info), 0);
    const std::size_t title = info.find("Title:");
    ASSERT_NE(title, std::string::npos) << info;
    // Skips the six characters of "Title:" and the spaces that pad pdfinfo's column, then takes
    // the value up to the end of the line.
    const std::size_t value = info.find_first_not_of(' ', title + 6);
    EXPECT_EQ(info.substr(value, info.find('\n', value) - value), project);
    EXPECT_FALSE(w->ActiveImage->Active());
    EXPECT_TRUE(messages().empty());
}

TEST_F(Editing, PrintCancelledPrintsNothing)
{
    const std::string pdf = scratch.path("none.pdf");
    w->printer().setOutputFormat(QPrinter::PdfFormat);
    w->printer().setOutputFileName(QString::fromStdString(pdf));
    w->Editor->setText(QStringLiteral("text"));
    w->Print1->trigger(); // the print dialog is cancelled
    EXPECT_FALSE(std::filesystem::exists(pdf));
    // No print answer is queued here: one print prompt is shown and no file is written.
    EXPECT_EQ(scripted.of("print").size(), 1);
}

// Runs a script in the preview's page and waits for its result.
QVariant evaluate(TWebBrowser_V1* preview, const QString& script)
{
    QVariant result;
    bool done = false;
    // runJavaScript answers through its callback later, so the wait polls for done for up to 20
    // seconds before result is read.
    preview->view()->page()->runJavaScript(script, [&](const QVariant& v) {
        result = v;
        done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
    return result;
}

TEST_F(Editing, PreviewShowsTheSavedPageWithItsRelativePicture)
{
    // A 7 by 5 picture referred to by a relative URL: a naturalWidth of 7 shows that img/dot.png
    // was resolved against the saved page's folder.
    QImage picture(7, 5, QImage::Format_RGB32);
    picture.fill(Qt::green);
    std::filesystem::create_directories(scratch.path("site/img"));
    ASSERT_TRUE(picture.save(QString::fromStdString(scratch.path("site/img/dot.png"))));
    const std::string page =
        scratch.write("site/page.html", "<html><head><title>Saved</title></head><body><p id=t>saved text</p>"
                                        "<img id=pic src=\"img/dot.png\"></body></html>");
    doubleClickRow(page);
    // The editor's text is changed but not saved; the preview must show the file on disk, whose
    // title is "Saved".
    w->Editor->setText(QStringLiteral("<html><head><title>Unsaved</title></head><body>unsaved</body></html>"));
    w->PageControl2->setCurrentWidget(w->tsPreview);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->Preview->LocationName() == QStringLiteral("Saved"); }, 20000))
        << w->Preview->LocationName().toStdString();
    EXPECT_EQ(w->Preview->LocationURL(), QUrl::fromLocalFile(QString::fromStdString(page)));
    EXPECT_EQ(evaluate(w->Preview, QStringLiteral("document.getElementById('t').textContent")).toString(),
              QStringLiteral("saved text"));
    // Polled because the picture can finish loading after the title has appeared.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return evaluate(w->Preview, QStringLiteral("document.getElementById('pic').naturalWidth")).toInt() == 7;
        },
        20000));
    // Back with no earlier page and Stop say nothing; Refresh reloads.
    w->findChild<QToolButton*>("ToolButton21")->click();
    w->findChild<QToolButton*>("ToolButton22")->click();
    w->findChild<QToolButton*>("ToolButton27")->click();
    w->findChild<QToolButton*>("ToolButton14")->click();
    EXPECT_TRUE(messages().empty());
    // Switching back to the editor changes nothing there.
    w->PageControl2->setCurrentWidget(w->tsEditor);
    EXPECT_TRUE(w->Editor->text().contains(QStringLiteral("unsaved")));
}

TEST_F(Editing, PreviewWithNoFileShowsAnEmptyPageQuietly)
{
    // With no file opened the preview goes to about:blank and shows no message.
    w->PageControl2->setCurrentWidget(w->tsPreview);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return w->Preview->LocationURL() == QUrl(QStringLiteral("about:blank")); }, 20000));
    EXPECT_TRUE(messages().empty());
}

} // namespace
