// Find and Replace through the real window: the Edit menu's keys, the
// modeless dialogs' buttons, the error beep, and the window's state while a
// Replace step runs.
#include "tests/workbench/WindowFixture.h"

#include <vector>

#include "workbench/TFindDialog.h"
#include "workbench/TPageEditor.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <stdexcept>

namespace {

// Shows the window active before each test so key clicks reach the editor. The helpers set and
// read the editor's selection through Scintilla, whose positions are byte offsets into the page.
struct FindReplace : WindowFixture {
    void SetUp() override { showActive(); }
    // SCI_SETSEL takes the anchor and then the caret, so equal values leave only a caret and no
    // selection.
    void setText(const std::string& bytes, long selStart, long selEnd)
    {
        w->Editor->setText(QString::fromStdString(bytes));
        w->Editor->SendScintilla(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(selStart), selEnd);
    }
    long selStart() const { return w->Editor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART); }
    long selEnd() const { return w->Editor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND); }
    // Counts the beeps recorded so far by the scripted prompts, so tests compare against a running
    // total.
    int beeps() const { return int(scripted.of("beep").size()); }
};

// Ctrl+F and Ctrl+H both take the selection as the find text only if it is at most 29 characters
// long. A 30-character selection leaves the previous text in place.
TEST_F(FindReplace, ASelectionOfUpTo29CharactersBecomesTheFindText)
{
    const std::string text29(29, 'q');
    const std::string text30(30, 'r');
    struct Case {
        Qt::Key key;
        TFindDialog* dialog;
    };
    // Runs the same checks for the Find dialog and then the Replace dialog.
    for (const Case& c : {Case{Qt::Key_F, w->FindDialog1}, Case{Qt::Key_H, w->ReplaceDialog1}}) {
        c.dialog->setFindText(QStringLiteral("previous"));
        // The page is 30 r's, a space and 29 q's (60 characters), so 0 to 30 selects exactly the
        // 30 r's.
        setText(text30 + " " + text29, 0, 30);
        focus(w->Editor);
        QTest::keyClick(w->Editor, c.key, Qt::ControlModifier);
        ASSERT_TRUE(c.dialog->isVisible());
        EXPECT_EQ(c.dialog->FindText(), QStringLiteral("previous"));
        c.dialog->hide();

        // 31 to 60 selects exactly the 29 q's after the space.
        setText(text30 + " " + text29, 31, 60);
        focus(w->Editor);
        QTest::keyClick(w->Editor, c.key, Qt::ControlModifier);
        EXPECT_EQ(c.dialog->FindText().toStdString(), text29);
        // Modeless: the window stays usable while the dialog is open.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        c.dialog->hide();
    }
    // Nothing selected keeps the text as well.
    setText("abc", 1, 1);
    w->Find1->trigger();
    EXPECT_EQ(w->FindDialog1->FindText().toStdString(), text29);
}

// Match case, whole word and Up are all set, yet Find Next stops at "abc" at 0, inside "xabcx" at
// 5..8 (not a whole word) and at "ABC" at 10..13 (other case), moving forward each time.
TEST_F(FindReplace, FindNextIgnoresTheDialogsOptionsAndNeverWraps)
{
    setText("abc xabcx ABC", 0, 0);
    w->Find1->trigger();
    w->FindDialog1->setFindText(QStringLiteral("abc"));
    w->FindDialog1->chkMatchCase->setChecked(true);
    w->FindDialog1->chkWholeWord->setChecked(true);
    w->FindDialog1->rbUp->setChecked(true);
    const std::pair<long, long> expected[] = {{0, 3}, {5, 8}, {10, 13}};
    for (const auto& [start, end] : expected) {
        w->FindDialog1->btnFindNext->click();
        EXPECT_EQ(selStart(), start);
        EXPECT_EQ(selEnd(), end);
    }
    EXPECT_EQ(beeps(), 0);
    // At the end: the error beep, the selection stays, no wrapping round.
    w->FindDialog1->btnFindNext->click();
    EXPECT_EQ(beeps(), 1);
    EXPECT_EQ(selStart(), 10);
    EXPECT_EQ(selEnd(), 13);
    EXPECT_TRUE(scripted.of("message").isEmpty());
}

// Find Next in either dialog shares its text with the other dialog. "TWO" matches "two" at 4
// without regard to case.
TEST_F(FindReplace, BothDialogsOfferTheLastSearchedText)
{
    setText("one two", 0, 0);
    w->Replace1->trigger();
    w->ReplaceDialog1->setFindText(QStringLiteral("TWO"));
    w->ReplaceDialog1->btnFindNext->click();
    EXPECT_EQ(selStart(), 4);
    EXPECT_EQ(w->FindDialog1->FindText(), QStringLiteral("TWO"));

    w->Find1->trigger();
    w->FindDialog1->setFindText(QStringLiteral("zzz"));
    w->FindDialog1->btnFindNext->click(); // not found: the text is shared all the same
    EXPECT_EQ(w->ReplaceDialog1->FindText(), QStringLiteral("zzz"));
    EXPECT_EQ(beeps(), 1);
}

// Each of the three a's becomes "aa", and the inserted text is not searched again. The search then
// passes the end and beeps once.
TEST_F(FindReplace, ReplaceAllOfAByAaOnAaaGivesSixLettersAndOneBeep)
{
    setText("aaa", 0, 0);
    w->Replace1->trigger();
    w->ReplaceDialog1->setFindText(QStringLiteral("a"));
    w->ReplaceDialog1->setReplaceText(QStringLiteral("aa"));
    w->ReplaceDialog1->btnReplaceAll->click();
    EXPECT_EQ(w->Editor->text(), QStringLiteral("aaaaaa"));
    EXPECT_EQ(beeps(), 1);
    EXPECT_TRUE(w->isEnabled());
    // The whole Replace All is one step to undo.
    w->Editor->undo();
    EXPECT_EQ(w->Editor->text(), QStringLiteral("aaa"));
}

// Replace only replaces the selection when it is exactly the find text. Otherwise it replaces the
// next match after it, and beeps when there is none. "Foo" versus "foo" counts as not exact.
TEST_F(FindReplace, ReplaceCases)
{
    struct Case {
        const char* name;
        const char* text;
        long selStart, selEnd;
        const char* findText;
        const char* wantText;
        int beeps;
    };
    const Case cases[] = {
        {"Foo selected, find text foo: the next match is replaced", "Foo foo", 0, 3, "foo", "Foo X", 0},
        {"Foo selected, no later match: a beep and nothing replaced", "Foo", 0, 3, "foo", "Foo", 1},
        {"an unrelated word and no later match stays", "word other", 0, 4, "zzz", "word other", 1},
        {"an exact selection is replaced at once", "foo foo", 4, 7, "foo", "foo X", 0},
        {"a match before the caret is never replaced", "foo bar", 4, 4, "foo", "foo bar", 1},
    };
    // One replace text serves every case.
    w->Replace1->trigger();
    w->ReplaceDialog1->setReplaceText(QStringLiteral("X"));
    for (const Case& c : cases) {
        // Clears the record so each case's beep count starts at zero.
        scripted.shown.clear();
        setText(c.text, c.selStart, c.selEnd);
        w->ReplaceDialog1->setFindText(QString::fromUtf8(c.findText));
        w->ReplaceDialog1->btnReplace->click();
        EXPECT_EQ(w->Editor->text().toStdString(), c.wantText) << c.name;
        EXPECT_EQ(beeps(), c.beeps) << c.name;
    }
}

// The caret at 4 leaves the leading "Foo" untouched. The three later spellings are replaced, then
// one beep marks the end.
TEST_F(FindReplace, ReplaceAllGoesFromTheCaretToTheEndInEveryLetterCase)
{
    setText("Foo 1 FOO 2 foo 3 fOo", 4, 4);
    w->Replace1->trigger();
    w->ReplaceDialog1->setFindText(QStringLiteral("foo"));
    w->ReplaceDialog1->setReplaceText(QStringLiteral("bar"));
    w->ReplaceDialog1->btnReplaceAll->click();
    EXPECT_EQ(w->Editor->text(), QStringLiteral("Foo 1 bar 2 bar 3 bar"));
    EXPECT_EQ(beeps(), 1);
}

// The find text is typed as UTF-8 in both cases, while the second page stores the same words in
// its own single-byte encoding. The wanted bytes show all three words replaced whatever their
// case.
TEST_F(FindReplace, LetterCaseBeyondAToZIsIgnoredInUtf8AndLatin1Pages)
{
    struct Case {
        const char* file;
        std::string bytes;
        const char* findText; // as typed
        std::string want;
    };
    const Case cases[] = {
        {"utf8.html", "\xc3\x89t\xc3\xa9 \xc3\xa9t\xc3\xa9 \xc3\x89T\xc3\x89", "\xc3\xa9t\xc3\xa9", "x x x"},
        {"latin1.html", "\xc9t\xe9 \xe9t\xe9 \xc9T\xc9", "\xc3\xa9t\xc3\xa9", "x x x"},
    };
    w->Replace1->trigger();
    w->ReplaceDialog1->setReplaceText(QStringLiteral("x"));
    for (const Case& c : cases) {
        w->OpenInEditor(scratch.write(c.file, c.bytes));
        w->ReplaceDialog1->setFindText(QString::fromUtf8(c.findText));
        w->ReplaceDialog1->btnReplaceAll->click();
        // Compares raw bytes, so the page's own encoding must survive the replacement.
        EXPECT_EQ(w->Editor->textBytes(), c.want) << c.file;
    }
    // One beep per Replace All, when it runs past the last match.
    EXPECT_EQ(beeps(), 2);
}

// Find Next stops at exactly the matches that Replace All replaces, over a
// table of pages: letters beyond A to Z (the Kelvin sign folds to k, the long
// s to s), both encodings, line ends and a NUL in the page.
TEST_F(FindReplace, FindNextStopsWhereReplaceAllReplaces)
{
    struct Case {
        const char* file;
        std::string bytes;
        const char* findText;
    };
    const Case cases[] = {
        {"kelvin.html", "5\xe2\x84\xaa, 5k, 5K", "k"},
        {"long-s.html", "Ma\xc5\xbf\xc5\xbf and mass", "ss"},
        {"accents.html", "\xc3\x89t\xc3\xa9\r\n\xc3\xa9T\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
        {"latin1.html", "\xc9t\xe9 \xe9t\xe9", "\xc3\xa9t\xc3\xa9"},
        {"nul.html", std::string("ab\0AB", 5), "ab"},
    };
    for (const Case& c : cases) {
        // Find Next from the start: every match, in order.
        w->OpenInEditor(scratch.write(c.file, c.bytes));
        w->Find1->trigger();
        w->FindDialog1->setFindText(QString::fromUtf8(c.findText));
        std::vector<std::pair<long, long>> found;
        const int beepsBefore = beeps();
        // At most 10 clicks, so a search that never beeps cannot loop forever. The click that
        // beeps records no span.
        for (int i = 0; i < 10 && beeps() == beepsBefore; ++i) {
            w->FindDialog1->btnFindNext->click();
            if (beeps() == beepsBefore)
                found.emplace_back(selStart(), selEnd());
        }
        w->FindDialog1->close();

        // Replace All from the start, each match by a marker: the markers
        // stand where Find Next stopped.
        w->OpenInEditor(scratch.path(c.file));
        w->Replace1->trigger();
        w->ReplaceDialog1->setFindText(QString::fromUtf8(c.findText));
        w->ReplaceDialog1->setReplaceText(QStringLiteral("@"));
        w->ReplaceDialog1->btnReplaceAll->click();
        w->ReplaceDialog1->close();
        // Replaces the found spans from last to first so earlier offsets stay valid. For example,
        // in "ab\0AB" with spans 0..2 and 3..5, replacing 3..5 and then 0..2 gives "@\0@".
        std::string expected = c.bytes;
        for (auto it = found.rbegin(); it != found.rend(); ++it)
            expected.replace(std::size_t(it->first), std::size_t(it->second - it->first), "@");
        // Guards against a pass where neither command matched anything.
        EXPECT_FALSE(found.empty()) << c.file;
        EXPECT_EQ(w->Editor->textBytes(), expected) << c.file;
    }
}

// The beep sounds inside the Replace All step, so the hook sees the window as it is mid-step. It
// then throws to check that the disabled window, wait cursor and frozen redraw are all undone.
TEST_F(FindReplace, TheWindowIsBlockedWhileReplacingAndRestoredAfterAnError)
{
    setText("abc abc", 0, 0);
    w->Replace1->trigger();
    w->ReplaceDialog1->setFindText(QStringLiteral("abc"));
    w->ReplaceDialog1->setReplaceText(QStringLiteral("x"));
    bool enabledMeanwhile = true, hourglass = false, redrawMeanwhile = true;
    // Reacts only to the beep, so the error message shown afterwards is recorded normally instead
    // of throwing again.
    scripted.onShow = [&](const ScriptedPrompts::Shown& s) {
        if (s.kind != QLatin1String("beep"))
            return;
        enabledMeanwhile = w->isEnabled();
        hourglass = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        redrawMeanwhile = w->Editor->updatesEnabled();
        // An error inside the step, as a failing platform call would raise.
        throw std::runtime_error("Something failed");
    };
    w->ReplaceDialog1->btnReplaceAll->click();
    EXPECT_FALSE(enabledMeanwhile);
    EXPECT_TRUE(hourglass);
    EXPECT_FALSE(redrawMeanwhile);
    // Restored before the error reaches the report.
    EXPECT_TRUE(w->isEnabled());
    EXPECT_TRUE(w->ReplaceDialog1->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(w->Editor->updatesEnabled());
    // The thrown text reaches the user as exactly one message.
    const auto messages = scripted.of("message");
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].text, QStringLiteral("Something failed"));
    // Both matches were replaced before the final beep threw, and they stay replaced.
    EXPECT_EQ(w->Editor->text(), QStringLiteral("x x"));
}

} // namespace
