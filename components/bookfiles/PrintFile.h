#pragma once
// A page the reader prints to a PDF file, without Qt: the file name it
// offers for the page, and the page's title written into the file, which
// the web engine leaves without one.
#include <string>
#include <string_view>

namespace bookfiles {

// The file name offered for a page printed to PDF: the page's whole title
// (UTF-8) with ".pdf" after it. Each character that cannot stand in a file
// name becomes '_': '/' and NUL, which Linux refuses, and \ : * ? " < > |
// and the control characters, which other systems refuse, so that the file
// can be copied there as it is. A name longer than 255 bytes, the most a
// Linux file system takes, is cut at the end of a character. An empty title
// gives "print.pdf".
std::string pdfFileName(const std::string& title);

// The document name that makes the print dialog offer pdfFileName(title):
// the dialog takes the document's name up to its last full stop followed
// by more than white space, adds ".pdf", and takes a '/' for a folder. That
// is the title itself for a title it reads right (the print job is named
// after the document too), else the file name.
std::string pdfDialogName(const std::string& title);

// Writes title (UTF-16, as the window holds it) as the title in the document information of the PDF
// file at path, keeping the information already there (the producer, the
// dates). The change is appended to the file as an update, the way PDF
// allows, so that the bytes written before stay as they are. Returns false,
// the file unchanged, when it cannot be read or written, or when it has no
// classic cross-reference table with a document information dictionary
// that holds no title yet (the engine's PDF files have one).
bool setPdfTitle(const std::string& path, std::u16string_view title);

} // namespace bookfiles
