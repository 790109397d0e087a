#include "workbench/ScintillaTarget.h"

#include "workbench/TPageEditor.h"

std::int64_t ScintillaTarget::selectionStart() const
{
    return editor_.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART);
}

std::int64_t ScintillaTarget::selectionLength() const
{
    return editor_.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND) - selectionStart();
}

std::int64_t ScintillaTarget::textLength() const
{
    return editor_.SendScintilla(QsciScintillaBase::SCI_GETTEXTLENGTH);
}

std::string ScintillaTarget::selectedText() const
{
    return editor_.selectedBytes();
}

findreplace::Range ScintillaTarget::find(const std::string& text, std::int64_t start, std::int64_t length)
{
    // No search flags: letter case ignored (folded as the document's
    // encoding folds it), matches inside words, forward.
    editor_.SendScintilla(QsciScintillaBase::SCI_SETSEARCHFLAGS, 0ul);
    editor_.SendScintilla(QsciScintillaBase::SCI_SETTARGETRANGE, static_cast<unsigned long>(start),
                          long(start + length));
    const long at = editor_.SendScintilla(QsciScintillaBase::SCI_SEARCHINTARGET, uintptr_t(text.size()), text.data());
    if (at < 0)
        return {};
    return {at, editor_.SendScintilla(QsciScintillaBase::SCI_GETTARGETEND)};
}

void ScintillaTarget::select(std::int64_t start, std::int64_t end)
{
    editor_.SendScintilla(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(start), long(end));
    editor_.SendScintilla(QsciScintillaBase::SCI_SCROLLRANGE, static_cast<unsigned long>(end), long(start));
}

void ScintillaTarget::replaceSelection(const std::string& text)
{
    editor_.replaceSelectionBytes(text);
}
