#pragma once
// Prompts: the one seam through which a program shows message boxes and
// standard dialogs and sounds the error beep. The real implementation shows Qt
// dialogs; tests install a scripted one that answers and records.
#include <QString>
#include <QStringList>

class QWidget;
class QPrinter;
class QColor;

class Prompts {
public:
    enum class Icon { None, Information, Warning, Error, Question };
    enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
    enum class Answer { Ok, Cancel, Yes, No };

    // Options of a file dialog, as the command sets them up.
    struct FileDialog {
        QString title;
        QString filter;           // Qt filter text, e.g. "Project Files (*.hbp)"
        QString defaultSuffix;    // appended to a name typed without extension ("hbp")
        QString initialPath;
        bool multiSelect = false; // open: several files may be chosen
        bool mustExist = false;   // open: the file must exist
        bool confirmOverwrite = false; // save: ask before replacing
    };

    virtual ~Prompts() = default;

    // A message box; returns the button pressed.
    virtual Answer message(QWidget* parent, const QString& text, const QString& title,
                           Icon icon = Icon::None, Buttons buttons = Buttons::Ok) = 0;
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

// The program's prompts. Defaults to the Qt implementation.
Prompts& prompts();
// Installs p (not owned) as the program's prompts; nullptr restores the default.
void setPrompts(Prompts* p);
