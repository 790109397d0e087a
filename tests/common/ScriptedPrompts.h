#pragma once
// A Prompts that answers from a script and records what was shown, for tests.
// Unscripted dialogs are cancelled; unscripted message boxes answer Ok.
#include "platform/widgets/Prompts.h"

#include <QColor>
#include <QList>
#include <QQueue>
#include <QString>
#include <QStringList>

#include <functional>

class ScriptedPrompts : public Prompts {
public:
    struct Shown {
        QString
            kind; // "message", "openFiles", "saveFile", "browseFolder", "print", "printSetup", "chooseColor", "beep"
        QString text;  // message text, or the dialog's title
        QString title; // message title
        Icon icon = Icon::None;
        FileDialog options;
        QWidget* parent = nullptr;   // the window that owns the message box or print dialog
        QPrinter* printer = nullptr; // the print dialog's printer, for onShow to choose on
    };


    QQueue<Answer> messageAnswers;
    QQueue<QStringList> openAnswers;
    QQueue<QString> saveAnswers;
    QQueue<QString> folderAnswers;
    QQueue<bool> printAnswers;
    QQueue<bool> printSetupAnswers;
    QQueue<QColor> colorAnswers; // an invalid colour cancels
    QList<Shown> shown;
    // Called as each prompt is shown, to look at the program's state meanwhile
    // (or to make the print dialog's choices on its printer).
    std::function<void(const Shown&)> onShow;

    void record(const Shown& s)
    {
        shown.append(s);
        if (onShow)
            onShow(s);
    }

    // The shown entries of one kind.
    QList<Shown> of(const QString& kind) const
    {
        QList<Shown> r;
        for (const Shown& s : shown)
            if (s.kind == kind)
                r.append(s);
        return r;
    }

    Answer message(QWidget* parent, const QString& text, const QString& title, Icon icon, Buttons) override
    {
        record({"message", text, title, icon, {}, parent});
        return messageAnswers.isEmpty() ? Answer::Ok : messageAnswers.dequeue();
    }
    QStringList openFiles(QWidget*, const FileDialog& options) override
    {
        record({"openFiles", options.title, {}, Icon::None, options});
        return openAnswers.isEmpty() ? QStringList() : openAnswers.dequeue();
    }
    QString saveFile(QWidget*, const FileDialog& options) override
    {
        record({"saveFile", options.title, {}, Icon::None, options});
        return saveAnswers.isEmpty() ? QString() : saveAnswers.dequeue();
    }
    QString browseFolder(QWidget*, const QString& title, const QString&) override
    {
        record({"browseFolder", title, {}, Icon::None, {}});
        return folderAnswers.isEmpty() ? QString() : folderAnswers.dequeue();
    }
    bool print(QWidget* parent, QPrinter* printer) override
    {
        record({"print", {}, {}, Icon::None, {}, parent, printer});
        return !printAnswers.isEmpty() && printAnswers.dequeue();
    }
    bool printSetup(QWidget*, QPrinter*) override
    {
        record({"printSetup", {}, {}, Icon::None, {}});
        return !printSetupAnswers.isEmpty() && printSetupAnswers.dequeue();
    }
    bool chooseColor(QWidget*, QColor* color) override
    {
        record({"chooseColor", {}, {}, Icon::None, {}});
        if (colorAnswers.isEmpty())
            return false;
        const QColor c = colorAnswers.dequeue();
        if (!c.isValid())
            return false;
        *color = c;
        return true;
    }
    void beep() override { record({"beep", {}, {}, Icon::None, {}}); }

private:
    // The program's prompts while these live (set last, once all the rest is
    // made); the prompts they stood in for come back after.
    const Hook<Prompts*>::Scope installed_{promptsHook(), this};
};
