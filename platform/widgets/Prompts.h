#pragma once
// Prompts: the one seam through which a program shows message boxes and
// standard dialogs and sounds the error beep. The real implementation shows Qt
// dialogs; tests install a scripted one that answers and records.
#include "platform/hooks/Hooks.h"

#include <QString>
#include <QStringList>

#include <memory>

class QWidget;
class QPrinter;
class QColor;
class QFileDialog;
class QMessageBox;

class Prompts {
public:
    enum class Icon { None, Information, Warning, Error, Question };
    enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
    enum class Answer { Ok, Cancel, Yes, No };

    // Options of a file dialog, as the command sets them up.
    struct FileDialog {
        QString title;
        QString filter;        // Qt filter text, e.g. "Project Files (*.hbp)"
        QString defaultSuffix; // appended to a name typed without extension ("hbp")
        QString initialPath;
        bool multiSelect = false;      // open: several files may be chosen
        bool mustExist = false;        // open: the file must exist
        bool confirmOverwrite = false; // save: ask before replacing
    };

    virtual ~Prompts() = default;

    // A message box; returns the button pressed.
    virtual Answer message(QWidget* parent, const QString& text, const QString& title, Icon icon = Icon::None,
                           Buttons buttons = Buttons::Ok) = 0;
    // File-open dialog: the chosen files (empty when cancelled).
    virtual QStringList openFiles(QWidget* parent, const FileDialog& options) = 0;
    // File-save dialog: the chosen path (empty when cancelled).
    virtual QString saveFile(QWidget* parent, const FileDialog& options) = 0;
    // Folder browser: the chosen folder (empty when cancelled).
    virtual QString browseFolder(QWidget* parent, const QString& title, const QString& start) = 0;
    // Print dialog for printer; false when cancelled.
    virtual bool print(QWidget* parent, QPrinter* printer) = 0;
    // Printer-setup dialog for printer; false when cancelled.
    virtual bool printSetup(QWidget* parent, QPrinter* printer) = 0;
    // Colour dialog; false when cancelled.
    virtual bool chooseColor(QWidget* parent, QColor* color) = 0;
    // The error beep.
    virtual void beep() = 0;
};

// The program's prompts: the ones installed, else the Qt implementation.
Prompts& prompts();
// The prompts (not owned) installed in place of the Qt implementation; null
// by default (platform/hooks/Hooks.h).
Hook<Prompts*>& promptsHook();
// Whether the Qt prompts also write each message to standard error, as
// "<title>: <text>" on a line of its own, before the box shows: a program
// started from a terminal or a script then shows its messages there too.
// Off until the program turns it on (the reader does; its tests read these
// lines).
Hook<bool>& messagesToStderr();

// What the Qt implementation decides before and after showing a dialog, apart
// from showing it: the default prompts build their dialogs with these, and
// the tests look at them without a modal dialog open.
namespace qtprompts {

// The message box for message(): title, text, icon and buttons set, not shown.
// Title and text show as they stand: plain text, and a "[*]" in the title
// stays (Qt would take it for the place of the modified mark).
std::unique_ptr<QMessageBox> makeMessageBox(QWidget* parent, const QString& text, const QString& title,
                                            Prompts::Icon icon, Prompts::Buttons buttons);
// The answer for the box's result (the standard button pressed); any other
// result (the box closed by its frame) counts as its escape button: Ok, No or
// Cancel.
Prompts::Answer answerFor(int result, Prompts::Buttons buttons);
// The file dialog for openFiles() (save false) or saveFile() (save true),
// set up from options, not shown.
std::unique_ptr<QFileDialog> makeFileDialog(QWidget* parent, const Prompts::FileDialog& options, bool save);

} // namespace qtprompts
