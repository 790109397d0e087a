/*
 * Implements Prompts with modal Qt dialogs. The qtprompts helpers build each message box or file
 * dialog and map its result, and the private QtPrompts class only shows them and returns what they
 * give, so those decisions can be checked without a dialog open. prompts() returns whatever
 * promptsHook holds, else one static QtPrompts, and messagesToStderr adds an echo to standard
 * error in front of each message box.
 */
#include "platform/widgets/Prompts.h"

#include "platform/widgets/LiteralTitle.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>

#include <cstdio>

namespace qtprompts {

std::unique_ptr<QMessageBox> makeMessageBox(QWidget* parent, const QString& text, const QString& title,
                                            Prompts::Icon icon, Prompts::Buttons buttons)
{
    auto box = std::make_unique<QMessageBox>(parent);
    box->setWindowTitle(literalTitle(title));
    // Texts hold file names and line breaks: shown as they stand, never as
    // rich text (a name like "<b>x.hbp" must not turn bold).
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    switch (icon) {
    case Prompts::Icon::None:
        box->setIcon(QMessageBox::NoIcon);
        break;
    case Prompts::Icon::Information:
        box->setIcon(QMessageBox::Information);
        break;
    case Prompts::Icon::Warning:
        box->setIcon(QMessageBox::Warning);
        break;
    case Prompts::Icon::Error:
        box->setIcon(QMessageBox::Critical);
        break;
    case Prompts::Icon::Question:
        box->setIcon(QMessageBox::Question);
        break;
    }
    switch (buttons) {
    case Prompts::Buttons::Ok:
        box->setStandardButtons(QMessageBox::Ok);
        break;
    case Prompts::Buttons::OkCancel:
        box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case Prompts::Buttons::YesNo:
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    case Prompts::Buttons::YesNoCancel:
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    return box;
}

Prompts::Answer answerFor(int result, Prompts::Buttons buttons)
{
    // exec() returns the standard button pressed; any other value falls to the default, e.g. a
    // YesNo box then answers No.
    switch (result) {
    case QMessageBox::Ok:
        return Prompts::Answer::Ok;
    case QMessageBox::Yes:
        return Prompts::Answer::Yes;
    case QMessageBox::No:
        return Prompts::Answer::No;
    case QMessageBox::Cancel:
        return Prompts::Answer::Cancel;
    default:
        // Closing the box by its frame counts as its escape button.
        return buttons == Prompts::Buttons::Ok      ? Prompts::Answer::Ok
               : buttons == Prompts::Buttons::YesNo ? Prompts::Answer::No
                                                    : Prompts::Answer::Cancel;
    }
}

std::unique_ptr<QFileDialog> makeFileDialog(QWidget* parent, const Prompts::FileDialog& options, bool save)
{
    // Title, start path and filter go to the constructor; the default suffix is set for open and
    // save alike.
    auto dialog = std::make_unique<QFileDialog>(parent, options.title, options.initialPath, options.filter);
    dialog->setDefaultSuffix(options.defaultSuffix);
    if (save) {
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        // The option says not to ask, so it takes the negation: confirmOverwrite false turns the
        // question off.
        dialog->setOption(QFileDialog::DontConfirmOverwrite, !options.confirmOverwrite);
        return dialog;
    }
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // Qt offers several files only when all of them exist; a single name
    // may be typed freely unless the command insists that it exists.
    if (options.multiSelect)
        dialog->setFileMode(QFileDialog::ExistingFiles);
    else
        dialog->setFileMode(options.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog->setOption(QFileDialog::ReadOnly, false);
    return dialog;
}

} // namespace qtprompts

namespace {

// The Qt dialogs, shown modally.
class QtPrompts final : public Prompts {
public:
    Answer message(QWidget* parent, const QString& text, const QString& title, Icon icon, Buttons buttons) override
    {
        // The line is written and flushed before exec(), which blocks until the box is answered,
        // so a watching terminal or test sees it while the box still waits.
        if (messagesToStderr().get()) {
            std::fprintf(stderr, "%s: %s\n", title.toLocal8Bit().constData(), text.toLocal8Bit().constData());
            std::fflush(stderr);
        }
        const std::unique_ptr<QMessageBox> box = qtprompts::makeMessageBox(parent, text, title, icon, buttons);
        // The box lives only for this call, and its result is mapped with the same buttons it was
        // built with, so a frame close follows the escape rule.
        return qtprompts::answerFor(box->exec(), buttons);
    }

    QStringList openFiles(QWidget* parent, const FileDialog& options) override
    {
        const std::unique_ptr<QFileDialog> dialog = qtprompts::makeFileDialog(parent, options, false);
        // A rejected dialog yields an empty list, which callers read as cancelled.
        if (dialog->exec() != QDialog::Accepted)
            return {};
        return dialog->selectedFiles();
    }

    QString saveFile(QWidget* parent, const FileDialog& options) override
    {
        const std::unique_ptr<QFileDialog> dialog = qtprompts::makeFileDialog(parent, options, true);
        // An accepted dialog with no selected file also counts as cancelled, and first() is only
        // reached on a non-empty list.
        if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
            return {};
        return dialog->selectedFiles().first();
    }

    QString browseFolder(QWidget* parent, const QString& title, const QString& start) override
    {
        return QFileDialog::getExistingDirectory(parent, title, start);
    }

    bool print(QWidget* parent, QPrinter* printer) override
    {
        QPrintDialog dialog(printer, parent);
        return dialog.exec() == QDialog::Accepted;
    }

    bool printSetup(QWidget* parent, QPrinter* printer) override
    {
        QPageSetupDialog dialog(printer, parent);
        return dialog.exec() == QDialog::Accepted;
    }

    bool chooseColor(QWidget* parent, QColor* color) override
    {
        // getColor returns an invalid colour on cancel, so *color is written only for a real
        // choice and otherwise keeps the caller's value.
        const QColor chosen = QColorDialog::getColor(*color, parent);
        if (!chosen.isValid())
            return false;
        *color = chosen;
        return true;
    }

    void beep() override { QApplication::beep(); }
};

} // namespace

Prompts& prompts()
{
    // Made on first call and kept even while a hook is installed; the hook is read on every call,
    // so installing or clearing it takes effect for the next prompt.
    static QtPrompts qtPrompts;
    Prompts* installed = promptsHook().get();
    return installed ? *installed : qtPrompts;
}

Hook<Prompts*>& promptsHook()
{
    // A function-local static is built on first use, so the hook exists before anything reads it,
    // whatever the order of static initialisation.
    static Hook<Prompts*> installed;
    return installed;
}

Hook<bool>& messagesToStderr()
{
    static Hook<bool> on;
    return on;
}
