#pragma once
// Where a reader left off in a book, without Qt: the key it is kept under
// from one run to the next, and the page to open again.
#include <string>

namespace bookfiles {

// The key of a book's reading place: its settings' caption and title and
// the size of its archive (the cabinet at archivePath; -1 when it cannot
// be read), never the temporary folder it is unpacked into, which another
// run may name otherwise. A new build of the book with other pages has
// another archive size, and so starts afresh. The key is one group name of
// an INI file: '%', '/', '\' and '|' stand as %25, %2F, %5C and %7C, so
// that nothing in a caption or title makes a subgroup or runs into the
// next part.
std::string readingPlaceKey(const std::string& caption, const std::string& title, const std::string& archivePath);

// The name relative to extractDir (which ends in '/') of path, a file
// inside it; empty for any other path.
std::string pageInside(const std::string& extractDir, const std::string& path);

// The page to open: kept, a page's name relative to extractDir, when it
// names a regular file there (no absolute name, no ".." step out of the
// folder), else mainPage.
std::string pageToOpen(const std::string& extractDir, const std::string& kept, const std::string& mainPage);

} // namespace bookfiles
