// The editor's parts on their own: the colour dialog's HTML text, the find
// and replace dialogs, and the Scintilla adapter of the Find and Replace steps.
#include "tests/common/ScriptedPrompts.h"
#include "workbench/HTMLcdlg.h"
#include "workbench/ScintillaTarget.h"
#include "workbench/TFindDialog.h"
#include "workbench/TPageEditor.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <string>

#include <gtest/gtest.h>

namespace {

struct ColorCase {
    QColor color;
    const char* html;
};

// Each case sets Color directly and reads GetHTMLColor back without showing the dialog; the HSV
// and CMYK cases check that a colour built in another model still comes out as its red, green and
// blue bytes, e.g. hue 120 at full saturation and value gives "#00FF00".
TEST(HTMLcolorDialog, GivesRedGreenBlueAsSixUpperCaseDigits)
{
    const ColorCase cases[] = {
        {QColor(255, 0, 0), "#FF0000"},
        {QColor(0, 0, 255), "#0000FF"},
        {QColor(0x12, 0x34, 0x56), "#123456"},
        {QColor(0xab, 0xcd, 0xef), "#ABCDEF"},
        {QColor(0, 0, 0), "#000000"},
        {QColor::fromHsv(120, 255, 255), "#00FF00"},
        {QColor::fromCmykF(0, 1, 1, 0), "#FF0000"},
    };
    // One dialog serves every case, so each assignment to Color must fully replace the previous
    // colour for the expected texts to hold.
    THTMLcolorDialog dialog;
    for (const ColorCase& c : cases) {
        dialog.Color = c.color;
        EXPECT_EQ(dialog.GetHTMLColor().toStdString(), c.html);
    }
}

// Execute takes the next queued answer: the first gives 0x10, 0x20, 0x30, and the invalid QColor()
// after it stands for a cancel, which makes Execute return false and leaves Color at the earlier
// choice.
TEST(HTMLcolorDialog, StartsBlackAndKeepsTheLastChoice)
{
    // The scripted prompts must outlive both Execute calls, since they answer each colour request
    // and count them, two here, in of("chooseColor").
    ScriptedPrompts scripted;
    THTMLcolorDialog dialog;
    EXPECT_EQ(dialog.GetHTMLColor(), QStringLiteral("#000000"));
    scripted.colorAnswers.enqueue(QColor(0x10, 0x20, 0x30));
    scripted.colorAnswers.enqueue(QColor());
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.GetHTMLColor(), QStringLiteral("#102030"));
    EXPECT_FALSE(dialog.Execute()); // cancelled
    EXPECT_EQ(dialog.GetHTMLColor(), QStringLiteral("#102030"));
    EXPECT_EQ(scripted.of("chooseColor").size(), 2);
}

// The same 300 characters go in three ways (setFindText, setReplaceText and typed keys) and each
// way ends at 255, so the limit holds for typed text as well as for text set from code.
TEST(FindDialogs, TextsHoldAtMost255Characters)
{
    TReplaceDialog dialog;
    const QString longText(300, QLatin1Char('x'));
    dialog.setFindText(longText);
    dialog.setReplaceText(longText);
    EXPECT_EQ(dialog.FindText().size(), 255);
    EXPECT_EQ(dialog.ReplaceText().size(), 255);
    // Cleared first so the typed keys start from an empty field and the count measures only what
    // typing let in.
    dialog.txtFind->clear();
    QTest::keyClicks(dialog.txtFind, longText);
    EXPECT_EQ(dialog.FindText().size(), 255);
}

// Both dialogs are modeless and search down at start; every action button stays disabled while the
// find text is empty and is enabled once it holds one character.
TEST(FindDialogs, ButtonsNeedAFindTextAndReportWhichWasPressed)
{
    TFindDialog find;
    TReplaceDialog replace;
    EXPECT_FALSE(find.isModal());
    EXPECT_FALSE(replace.isModal());
    EXPECT_TRUE(find.Down());
    EXPECT_FALSE(find.btnFindNext->isEnabled());
    EXPECT_FALSE(replace.btnReplace->isEnabled());
    EXPECT_FALSE(replace.btnReplaceAll->isEnabled());
    find.setFindText(QStringLiteral("a"));
    replace.setFindText(QStringLiteral("a"));
    EXPECT_TRUE(find.btnFindNext->isEnabled());
    EXPECT_TRUE(replace.btnReplaceAll->isEnabled());

    QSignalSpy found(&find, &TFindDialog::Find);
    find.btnFindNext->click();
    EXPECT_EQ(found.count(), 1);

    // A replace dialog is also a TFindDialog, so its Find signal is spied through the base class;
    // Replace All and Replace both emit Replace and differ only in ReplaceAll(), while Find Next
    // emits Find, which gives the counts 2 and 1.
    QSignalSpy replaced(&replace, &TReplaceDialog::Replace);
    QSignalSpy replaceFound(&replace, &TFindDialog::Find);
    replace.btnReplaceAll->click();
    EXPECT_TRUE(replace.ReplaceAll());
    replace.btnReplace->click();
    EXPECT_FALSE(replace.ReplaceAll());
    replace.btnFindNext->click();
    EXPECT_EQ(replaced.count(), 2);
    EXPECT_EQ(replaceFound.count(), 1);
}

// The adapter on a real editor: byte positions, and letter case folded as
// the document's encoding folds it.
struct AdapterCase {
    const char* name;
    std::string bytes;    // the document
    const char* findText; // UTF-8
    // Byte offset where the search begins; the length passed to find runs from here to the
    // document's end.
    long from;
    // Byte offsets of the match, end exclusive; both are -1 when nothing is found, e.g. "abc abc"
    // from 1 skips the match at 0 and finds 4 to 7.
    long wantStart, wantEnd;
};

TEST(ScintillaTarget, FindsInTheDocumentsOwnBytes)
{
    const AdapterCase cases[] = {
        {"ASCII, other case", "say ABC", "abc", 0, 4, 7},
        {"UTF-8, other case", "gr\xc3\xbc\xc3\x9f GR\xc3\x9c\xc3\x9f", "gr\xc3\xbc\xc3\x9f", 1, 7, 13},
        {"UTF-8, same case", "gr\xc3\xbc\xc3\x9f gr\xc3\xbc\xc3\x9f", "gr\xc3\xbc\xc3\x9f", 1, 7, 13},
        {"Latin-1, same case", "caf\xe9 x caf\xe9", "caf\xc3\xa9", 1, 7, 11},
        {"Latin-1, other case", "x CAF\xc9", "caf\xc3\xa9", 0, 2, 6},
        {"not before from", "abc abc", "abc", 1, 4, 7},
        {"none", "abc", "abd", 0, -1, -1},
    };
    TPageEditor editor;
    for (const AdapterCase& c : cases) {
        // The editor's mode follows whether the bytes are valid UTF-8, so the Latin-1 cases run in
        // single-byte mode and the find text, given as UTF-8, is turned into the document's own
        // bytes by bytesOf before searching.
        editor.setUtf8(QByteArrayView(c.bytes).isValidUtf8());
        // Cleared and refilled through SCI_APPENDTEXT with a byte count, so the document holds
        // exactly c.bytes with no conversion through QString.
        editor.SendScintilla(QsciScintillaBase::SCI_CLEARALL);
        editor.SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, uintptr_t(c.bytes.size()), c.bytes.data());
        ScintillaTarget target(editor);
        const std::string what = editor.bytesOf(QString::fromUtf8(c.findText));
        const findreplace::Range r = target.find(what, c.from, target.textLength() - c.from);
        EXPECT_EQ(r.start, c.wantStart) << c.name;
        EXPECT_EQ(r.end, c.wantEnd) << c.name;
    }
}

// In single-byte mode a Latin-1 letter is one byte, so select(2, 6) covers the four-byte word;
// replacing it with three bytes leaves the caret at 2 + 3 = 5 with nothing selected.
TEST(ScintillaTarget, SelectsAndReplacesBytes)
{
    TPageEditor editor;
    const std::string latin1 = "a caf\xe9 b";
    editor.setUtf8(false);
    editor.SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, uintptr_t(latin1.size()), latin1.data());
    ScintillaTarget target(editor);
    target.select(2, 6);
    EXPECT_EQ(target.selectionStart(), 2);
    EXPECT_EQ(target.selectionLength(), 4);
    EXPECT_EQ(target.selectedText(), "caf\xe9");
    target.replaceSelection("th\xe9");
    EXPECT_EQ(editor.textBytes(), "a th\xe9 b");
    EXPECT_EQ(target.selectionStart(), 5);
    EXPECT_EQ(target.selectionLength(), 0);
}

// The caret goes to the start of a 1-based line, with nothing selected, and
// the line comes into view, whatever the file's line ends.
TEST(PageEditor, GoToLinePutsTheCaretAtTheLinesStartInView)
{
    const struct {
        const char* name;
        const char* eol;
        int line;
        int wantLine; // Scintilla's, from 0
    } cases[] = {
        {"no line: the top", "\n", 0, 0}, {"the first", "\n", 1, 0}, {"far down", "\n", 150, 149},
        {"CR LF", "\r\n", 150, 149},      {"CR", "\r", 150, 149},    {"past the end", "\n", 5000, 200},
        {"back up", "\n", 3, 2},
    };
    TPageEditor editor;
    // Shown and exposed so firstVisibleLine and SCI_LINESONSCREEN describe a real viewport; at 200
    // pixels high only part of the 200 lines fits, so scrolling is needed.
    editor.resize(400, 200);
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    for (const auto& c : cases) {
        std::string bytes;
        for (int i = 0; i < 200; ++i)
            bytes += "<p>" + std::to_string(i) + "</p>" + c.eol;
        editor.setText(QString::fromStdString(bytes));
        editor.SendScintilla(QsciScintillaBase::SCI_SETEOLMODE,
                             std::string(c.eol) == "\n"   ? QsciScintillaBase::SC_EOL_LF
                             : std::string(c.eol) == "\r" ? QsciScintillaBase::SC_EOL_CR
                                                          : QsciScintillaBase::SC_EOL_CRLF);
        // Somewhere else first, with a selection.
        editor.setSelection(100, 1, 100, 3);
        editor.goToLine(c.line);
        int line = -1, index = -1;
        editor.getCursorPosition(&line, &index);
        EXPECT_EQ(line, c.wantLine) << c.name;
        EXPECT_EQ(index, 0) << c.name;
        EXPECT_FALSE(editor.hasSelectedText()) << c.name;
        const int first = editor.firstVisibleLine();
        const long onScreen = editor.SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN);
        EXPECT_GT(onScreen, 0) << c.name;
        // The target line must lie within the visible range, from first up to but not including
        // first + onScreen.
        EXPECT_TRUE(c.wantLine >= first && c.wantLine < first + onScreen)
            << c.name << ": lines " << first << " to " << first + onScreen;
    }
}

} // namespace
