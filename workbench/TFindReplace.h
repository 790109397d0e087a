#pragma once
// TFindReplace: the editor's Find and Replace commands. It owns the find and
// replace dialogs, opens them with the editor's selection as their text, and
// runs the Find and Replace steps (components/findreplace) on the editor.
#include <QObject>

class TFindDialog;
class TPageEditor;
class TReplaceDialog;
class QWidget;

class TFindReplace : public QObject {
    Q_OBJECT
public:
    // window: the main window, disabled while a Replace step runs; it owns
    // the two dialogs.
    TFindReplace(QWidget* window, TPageEditor* editor);

    TFindDialog* FindDialog1 = nullptr;
    TReplaceDialog* ReplaceDialog1 = nullptr;

    // Opens dialog (modeless, or brings it to the front); a selection of 1 to
    // 29 characters becomes its find text first.
    void open(TFindDialog* dialog);
    // The Find step with source's find text: selects the next match after
    // the selection or sounds the error beep; both dialogs then hold the text.
    // Returns whether a match was found.
    bool find(TFindDialog* source);
    // The Replace step of the replace dialog (Replace or Replace All). While it
    // runs the window is disabled, the cursor is the hourglass and the editor
    // does not redraw; every way out, an exception included, ends that state
    // and repaints the editor once. A Replace All is one undo step.
    void replace();

private:
    void shareFindText(const QString& text);
    QWidget* window_;
    TPageEditor* editor_;
};
