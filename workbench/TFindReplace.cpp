#include "workbench/TFindReplace.h"

#include "components/findreplace/FindReplace.h"
#include "platform/widgets/Prompts.h"
#include "workbench/ScintillaTarget.h"
#include "workbench/TFindDialog.h"
#include "workbench/TPageEditor.h"

#include <QApplication>
#include <QPointer>

namespace {

// The state of the window while a Replace step runs, ended by the destructor.
class ReplaceRunning {
public:
    ReplaceRunning(QWidget* window, TPageEditor* editor)
        : window_(window), editor_(editor), focus_(QApplication::focusWidget())
    {
        window_->setEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        editor_->setUpdatesEnabled(false);
        editor_->beginUndoAction();
    }
    ~ReplaceRunning()
    {
        editor_->endUndoAction();
        window_->setEnabled(true);
        QApplication::restoreOverrideCursor();
        editor_->setUpdatesEnabled(true);
        editor_->viewport()->repaint();
        // Disabling the window took the focus away (from the dialog's button
        // or the editor); give it back.
        if (focus_ && focus_->isVisible())
            focus_->setFocus();
    }
    ReplaceRunning(const ReplaceRunning&) = delete;
    ReplaceRunning& operator=(const ReplaceRunning&) = delete;

private:
    QWidget* window_;
    TPageEditor* editor_;
    QPointer<QWidget> focus_;
};

} // namespace

TFindReplace::TFindReplace(QWidget* window, TPageEditor* editor) : QObject(window), window_(window), editor_(editor)
{
    FindDialog1 = new TFindDialog(window);
    FindDialog1->setObjectName(QStringLiteral("FindDialog1"));
    ReplaceDialog1 = new TReplaceDialog(window);
    ReplaceDialog1->setObjectName(QStringLiteral("ReplaceDialog1"));
}

void TFindReplace::open(TFindDialog* dialog)
{
    const QString selected = editor_->selectedText();
    const qsizetype characters = selected.toUcs4().size();
    if (characters >= 1 && characters < 30)
        dialog->setFindText(selected);
    dialog->Execute();
}

void TFindReplace::shareFindText(const QString& text)
{
    // Setting the same text again would move the cursor in a field being typed in.
    if (FindDialog1->FindText() != text)
        FindDialog1->setFindText(text);
    if (ReplaceDialog1->FindText() != FindDialog1->FindText())
        ReplaceDialog1->setFindText(FindDialog1->FindText());
}

bool TFindReplace::find(TFindDialog* source)
{
    // The dialog's match-case, whole-word and direction settings are not
    // consulted: the search always runs forward and ignores letter case.
    const QString text = source->FindText();
    ScintillaTarget target(*editor_);
    const bool found = findreplace::findNext(target, editor_->bytesOf(text));
    if (!found)
        prompts().beep();
    shareFindText(text);
    return found;
}

void TFindReplace::replace()
{
    const ReplaceRunning running(window_, editor_);
    const QString text = ReplaceDialog1->FindText();
    const std::string findText = editor_->bytesOf(text);
    const std::string replaceText = editor_->bytesOf(ReplaceDialog1->ReplaceText());
    ScintillaTarget target(*editor_);
    findreplace::ReplaceResult result;
    if (!ReplaceDialog1->ReplaceAll()) {
        result = findreplace::replace(target, findText, replaceText, false);
    } else {
        // Every change of the editor's text costs time in proportion to the
        // text before it (the editor reports each change to the
        // accessibility layer as a character offset from the start), so
        // Replace All runs on a copy of the text from the selection on and
        // puts the result back in one change.
        const std::int64_t from = target.selectionStart();
        const std::int64_t to = target.textLength();
        const char* bytes =
            reinterpret_cast<const char*>(editor_->SendScintilla(QsciScintillaBase::SCI_GETRANGEPOINTER,
                                                                 static_cast<unsigned long>(from), long(to - from)));
        const bool utf8 = editor_->isUtf8();
        findreplace::ForwardBuffer buffer(from, std::string(bytes, std::size_t(to - from)), from,
                                          target.selectionLength(),
                                          [utf8](const char* begin, const char* end, const std::string& needle) {
                                              return ScintillaTarget::foldedFind(begin, end, needle, utf8);
                                          });
        // Replace All stops when the window was closed while messages ran.
        const bool wasVisible = window_->isVisible();
        auto keepGoing = [&] {
            QApplication::processEvents();
            return !QCoreApplication::closingDown() && (!wasVisible || window_->isVisible());
        };
        // What was replaced stays replaced, also when an error ends the loop.
        auto putBack = [&] {
            if (!buffer.changed())
                return;
            editor_->SendScintilla(QsciScintillaBase::SCI_SETTARGETRANGE, static_cast<unsigned long>(from), long(to));
            const std::string tail = buffer.text();
            editor_->SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, uintptr_t(tail.size()), tail.data());
            target.select(buffer.selectionStart(), buffer.selectionStart() + buffer.selectionLength());
        };
        try {
            result = findreplace::replace(buffer, findText, replaceText, true, keepGoing);
        } catch (...) {
            putBack();
            throw;
        }
        putBack();
    }
    if (result.searched)
        shareFindText(text);
    if (result.notFound)
        prompts().beep();
}
