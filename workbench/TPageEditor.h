#pragma once
// TPageEditor: the workbench's page editor, a QScintilla editor set up for
// HTML, style sheets and scripts. Files are bytes: a page is loaded and saved
// byte for byte, whatever its encoding and line endings.
#include <Qsci/qsciscintilla.h>

#include <string>

class QsciPrinter;

class TPageEditor : public QsciScintilla {
    Q_OBJECT
public:
    explicit TPageEditor(QWidget* parent = nullptr);

    // The editor's font: the system's fixed-pitch font, 13 pixels high at
    // dotsPerInch, given in points (the unit QScintilla's styles take).
    static QFont editorFont(int dotsPerInch);

    // Whether a file opens in the editor: its extension, upper-cased, is one
    // of .HTML, .HTM, .JS, .CSS and .VBS.
    static bool opensInEditor(const std::string& path);

    // Replaces the whole text by the bytes of the file at path, with the caret
    // at the start, no undo history and the modified flag clear. Valid UTF-8
    // is shown as UTF-8, anything else one byte per character; new lines take
    // the file's first line ending. Throws files::EFileError "Cannot open file
    // <path>"; the text is then unchanged.
    void loadFromFile(const std::string& path);
    // Writes the whole text to the file at path, replacing it whole (the old
    // file stays until the new one is complete), then clears the modified
    // flag. Throws files::EFileError "Cannot create file <path>" when
    // the file cannot be created (an empty path included) or "Unable to write
    // to <path>" when writing fails; the modified flag then stays as it was.
    void saveToFile(const std::string& path);

    // Puts the caret at the start of the 1-based line, with no selection, and
    // scrolls the text so that the line is in view. Line 0 (none) is the top;
    // a line past the end is the last line.
    void goToLine(int line);

    // The document's bytes, all of them or the selection's.
    std::string textBytes() const;
    std::string selectedBytes() const;
    // Replaces the selection (inserts at the caret when nothing is selected)
    // by bytes; the caret ends after them.
    void replaceSelectionBytes(const std::string& bytes);
    // Puts open before and close after the selection (or both at the caret);
    // the caret ends after close.
    void wrapSelection(const std::string& open, const std::string& close);

    // A text typed in a dialog as the document's bytes, and back.
    std::string bytesOf(const QString& text) const;
    QString textOf(const std::string& bytes) const;

    // Prints the whole text as one job titled title, using each page's whole
    // printable area. Throws std::runtime_error "Unable to print" when the
    // printer cannot be used.
    void printText(QsciPrinter& printer, const QString& title);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fitLineNumbers();
    int lineNumberDigits_ = 0;
};
