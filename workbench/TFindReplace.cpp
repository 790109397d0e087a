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
    // Replace All stops when the window was closed while messages ran.
    const bool wasVisible = window_->isVisible();
    auto keepGoing = [&] {
        QApplication::processEvents();
        return !QCoreApplication::closingDown() && (!wasVisible || window_->isVisible());
    };
    ScintillaTarget target(*editor_);
    const findreplace::ReplaceResult result =
        findreplace::replace(target, editor_->bytesOf(text), editor_->bytesOf(ReplaceDialog1->ReplaceText()),
                             ReplaceDialog1->ReplaceAll(), keepGoing);
    if (result.searched)
        shareFindText(text);
    if (result.notFound)
        prompts().beep();
}
