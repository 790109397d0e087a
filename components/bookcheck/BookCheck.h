#pragma once
// The book check: what will not work in a book, found before a reader finds
// it. It looks at the names the book will really hold (flat or below the
// site folder, as the writer stores them) and at the bytes of its pages and
// style sheets, and reports
//  - links and resources that lead to no file of the book (href, src,
//    srcset, <link>, <object data>, <iframe>, <form action>, and style
//    sheets' url() and @import, also in style attributes and <style>);
//  - a link that matches a stored file only when letter case is ignored;
//  - two rows stored under the same name, and which one the book holds;
//  - a start page that is not in the book;
//  - a #fragment that names no id (or <a name>) in its target page;
//  - pages that no link reaches from the start page (notes).
// Addresses with a scheme (http:, mailto:, javascript:, data:, ...) or a
// host (//host/...) are not files of the book. No Qt: the workbench and
// pagora-build both call it.
#include <cstddef>
#include <string>
#include <vector>

namespace bookcheck {

enum class Kind {
    BrokenLink,       // the address leads to no file the book holds
    CaseMismatch,     // ... except one whose name differs only in letter case
    NameClash,        // two rows stored under one name: one is lost
    MissingStartPage, // the settings' MainPage is not among the stored names
    MissingFragment,  // the #fragment names no id or name in the target page
    Unreached,        // a page no link reaches from the start page
};

enum class Severity { Warning, Note };

struct Finding {
    Kind kind = Kind::BrokenLink;
    Severity severity = Severity::Warning;
    std::string path;    // the source file the finding is in (a row's path, or the settings file)
    std::string page;    // that file's name in the book ('/' between folders); empty for the settings file
    int line = 0;        // 1-based line of the address in that file; 0 when the finding has no line
    std::string address; // the address as written (entities decoded, nothing else); empty when none
    std::string message; // what is wrong, in one sentence
};

// One file of the book: where its bytes are read from, and the name it is
// stored under with '/' between folders (site::pageName).
struct BookFile {
    std::string path;
    std::string name;
};

struct Input {
    std::vector<BookFile> files; // the rows, in the book's order
    std::string settingsPath;    // the settings file (stored first, flat)
    std::string settingsName;    // its stored name
    std::string mainPage;        // the settings' MainPage as the reader opens it
};

// The input for a project's book: each row under the name the writer stores
// it by (siteFolder empty: flat), the settings file at settingsPath stored
// under its file name, and the MainPage the reader will read from it.
Input inputFor(const std::vector<std::string>& rowPaths, const std::string& siteFolder,
               const std::string& settingsPath);

// Checks the book; findings in a stable order: by file in book order, then
// by line, then book-wide ones (name clashes, the start page), then notes.
// A file that cannot be read is a finding of its own (BrokenLink, line 0),
// never an exception.
std::vector<Finding> checkBook(const Input& input);

// "path:line: warning: message" (":line" left out for line 0; "note" for
// notes): the form that editors and CI logs turn into links.
std::string formatFinding(const Finding& finding);

// How many findings are warnings.
std::size_t warningCount(const std::vector<Finding>& findings);

} // namespace bookcheck
