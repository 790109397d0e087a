#pragma once
// The order in which a project's rows are listed, and so stored in a book:
// by the user's locale collation (LC_COLLATE), paths that collate equal
// ordered by their bytes, so upper and lower case never tie.
#include <string>
#include <vector>

namespace book {

// True when row path a is listed before b.
bool rowPathLess(const std::string& a, const std::string& b);
// Sorts paths into list order (stable, so equal paths keep their order).
void sortRowPaths(std::vector<std::string>& paths);

} // namespace book
