#include "workbench/TPageEditor.h"

#include "platform/files/files.h"

#include <Qsci/qscilexerhtml.h>
#include <Qsci/qsciprinter.h>

#include <QByteArrayView>
#include <QFontDatabase>
#include <QKeyEvent>

#include <algorithm>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace {

constexpr const char* kUnableToPrint = "Unable to print";

// The line ending a file uses first (LF when it has none).
int eolModeOf(const std::string& bytes)
{
    const std::size_t end = bytes.find_first_of("\r\n");
    if (end == std::string::npos || bytes[end] == '\n')
        return QsciScintillaBase::SC_EOL_LF;
    return end + 1 < bytes.size() && bytes[end + 1] == '\n' ? QsciScintillaBase::SC_EOL_CRLF
                                                            : QsciScintillaBase::SC_EOL_CR;
}

// The file's bytes; a FIFO or device is refused, never waited on.
std::string readAll(const std::string& path)
{
    std::string bytes;
    if (!files::readRegularFile(path, &bytes))
        throw files::EFileError(files::kCannotOpenFile + path);
    return bytes;
}

const QColor kPaper(0xff, 0xff, 0xff);
const QColor kInk(0x00, 0x00, 0x00);

} // namespace

QFont TPageEditor::editorFont(int dotsPerInch)
{
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // QScintilla sizes its styles in points and reads a font's pointSize,
    // which is -1 for a font sized in pixels (its text was then a few
    // pixels high): the 13 pixels are given as points at the resolution.
    fixed.setPointSizeF(13.0 * 72.0 / (dotsPerInch > 0 ? dotsPerInch : 96));
    return fixed;
}

TPageEditor::TPageEditor(QWidget* parent) : QsciScintilla(parent)
{
    // HTML with its embedded style sheets and scripts coloured, in the
    // system's fixed-pitch font, 13 pixels high.
    auto* lexer = new QsciLexerHTML(this);
    const QFont fixed = editorFont(logicalDpiY());
    // Dark text on light paper whatever the desktop's palette: the lexer's
    // colours for tags, attributes and strings are made for light paper, and
    // it would otherwise take the paper and plain text from a dark palette.
    lexer->setDefaultPaper(kPaper);
    lexer->setDefaultColor(kInk);
    lexer->setDefaultFont(fixed);
    lexer->setFont(fixed);
    setLexer(lexer);
    // The editor's own default style keeps the palette's text colour through
    // setLexer; it is set to the same ink and paper directly.
    SendScintilla(SCI_STYLESETFORE, STYLE_DEFAULT, kInk);
    SendScintilla(SCI_STYLESETBACK, STYLE_DEFAULT, kPaper);
    setFont(fixed);
    setMarginsFont(fixed);
    setMarginsBackgroundColor(QColor(0xe8, 0xe8, 0xe8));
    setMarginsForegroundColor(QColor(0x40, 0x40, 0x40));
    setCaretForegroundColor(kInk);
    setUtf8(true);
    // Long lines scroll sideways; scroll bars only when needed.
    setWrapMode(WrapNone);
    SendScintilla(SCI_SETSCROLLWIDTHTRACKING, 1);
    SendScintilla(SCI_SETSCROLLWIDTH, 1);
    // Tab inserts a tab character.
    setIndentationsUseTabs(true);
    setTabIndents(false);
    setBackspaceUnindents(false);
    // The selection stays visible while a find or replace dialog has the focus.
    SendScintilla(SCI_HIDESELECTION, 0);
    SendScintilla(SCI_SETSELBACK, 1, QColor(0xc0, 0xc0, 0xc0));
    setMarginType(0, NumberMargin);
    setMarginLineNumbers(0, true);
    fitLineNumbers();
    connect(this, &QsciScintilla::linesChanged, this, &TPageEditor::fitLineNumbers);
    setEolMode(EolUnix);
}

bool TPageEditor::opensInEditor(const std::string& path)
{
    const std::string ext = files::upperAscii(files::extensionOf(path));
    for (const char* type : {".HTML", ".HTM", ".JS", ".CSS", ".VBS"})
        if (ext == type)
            return true;
    return false;
}

void TPageEditor::fitLineNumbers()
{
    int digits = 1;
    for (int n = lines(); n >= 10; n /= 10)
        ++digits;
    digits = std::max(digits, 3);
    if (digits == lineNumberDigits_)
        return;
    lineNumberDigits_ = digits;
    setMarginWidth(0, QString(digits + 1, QLatin1Char('9')));
}

void TPageEditor::keyPressEvent(QKeyEvent* event)
{
    // Tab types a tab character in place of the selection, also when the
    // selection spans lines (where the editor would indent them).
    const bool spansLines = SendScintilla(SCI_LINEFROMPOSITION, SendScintilla(SCI_GETSELECTIONSTART)) !=
                            SendScintilla(SCI_LINEFROMPOSITION, SendScintilla(SCI_GETSELECTIONEND));
    if (event->key() == Qt::Key_Tab && event->modifiers() == Qt::NoModifier && spansLines && !isReadOnly() &&
        !SendScintilla(SCI_SELECTIONISRECTANGLE)) {
        replaceSelectionBytes("\t");
        event->accept();
        return;
    }
    QsciScintilla::keyPressEvent(event);
}

void TPageEditor::loadFromFile(const std::string& path)
{
    // Read everything first: a file that cannot be read leaves the text as it was.
    const std::string bytes = readAll(path);
    setUtf8(QByteArrayView(bytes).isValidUtf8());
    SendScintilla(SCI_SETEOLMODE, eolModeOf(bytes));
    // Appending takes a length, so bytes after a NUL are kept too.
    SendScintilla(SCI_CLEARALL);
    SendScintilla(SCI_APPENDTEXT, uintptr_t(bytes.size()), bytes.data());
    SendScintilla(SCI_EMPTYUNDOBUFFER);
    SendScintilla(SCI_GOTOPOS, 0);
    setModified(false);
}

void TPageEditor::saveToFile(const std::string& path)
{
    // The file must be one that can be created or written (an empty name, a
    // missing folder or a folder in its place cannot); opening it touches no
    // byte of what is there.
    const bool existed = files::fileExists(path);
    const int fd = files::openRegular(path, O_WRONLY | O_CREAT, 0666);
    if (fd < 0)
        throw files::EFileError(files::kCannotCreateFile + path);
    ::close(fd);
    // The page is replaced whole (a new file beside it, then renamed over
    // it), so a full disk or a crash never leaves half a page: the old page
    // stays until the new one is complete.
    try {
        files::replaceFileAtomically(path, textBytes());
    } catch (const files::EFileError&) {
        // A file made only for this save goes again rather than stay empty.
        if (!existed)
            files::deleteFile(path);
        throw;
    }
    setModified(false);
}

void TPageEditor::goToLine(int line)
{
    // Scintilla counts lines from 0, takes a line past the end as the last, and
    // scrolls the caret's line into view.
    const long target = line > 0 ? long(line) - 1 : 0;
    SendScintilla(SCI_GOTOLINE, static_cast<unsigned long>(target));
}

std::string TPageEditor::textBytes() const
{
    const long length = SendScintilla(SCI_GETTEXTLENGTH);
    if (length <= 0)
        return {};
    const auto* text = reinterpret_cast<const char*>(SendScintilla(SCI_GETRANGEPOINTER, 0ul, length));
    return std::string(text, std::size_t(length));
}

std::string TPageEditor::selectedBytes() const
{
    const long start = SendScintilla(SCI_GETSELECTIONSTART);
    const long length = SendScintilla(SCI_GETSELECTIONEND) - start;
    if (length <= 0)
        return {};
    const auto* text =
        reinterpret_cast<const char*>(SendScintilla(SCI_GETRANGEPOINTER, static_cast<unsigned long>(start), length));
    return std::string(text, std::size_t(length));
}

void TPageEditor::replaceSelectionBytes(const std::string& bytes)
{
    const long start = SendScintilla(SCI_GETSELECTIONSTART);
    const long end = SendScintilla(SCI_GETSELECTIONEND);
    SendScintilla(SCI_SETTARGETRANGE, static_cast<unsigned long>(start), end);
    SendScintilla(SCI_REPLACETARGET, uintptr_t(bytes.size()), bytes.data());
    SendScintilla(SCI_GOTOPOS, static_cast<unsigned long>(start + long(bytes.size())));
}

void TPageEditor::wrapSelection(const std::string& open, const std::string& close)
{
    replaceSelectionBytes(open + selectedBytes() + close);
}

std::string TPageEditor::bytesOf(const QString& text) const
{
    return (isUtf8() ? text.toUtf8() : text.toLatin1()).toStdString();
}

QString TPageEditor::textOf(const std::string& bytes) const
{
    const QByteArray data = QByteArray::fromStdString(bytes);
    return isUtf8() ? QString::fromUtf8(data) : QString::fromLatin1(data);
}

void TPageEditor::printText(QsciPrinter& printer, const QString& title)
{
    printer.setDocName(title);
    printer.setFullPage(false);
    if (!printer.printRange(this))
        throw std::runtime_error(kUnableToPrint);
}
