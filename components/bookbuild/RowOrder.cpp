#include "components/bookbuild/RowOrder.h"

#include <algorithm>
#include <cstring>

namespace book {

bool rowPathLess(const std::string& a, const std::string& b)
{
    // strcoll follows the program's LC_COLLATE, which both programs take from
    // the user's environment at start (Qt does it for the workbench).
    const int byLocale = std::strcoll(a.c_str(), b.c_str());
    if (byLocale != 0)
        return byLocale < 0;
    return a < b;
}

void sortRowPaths(std::vector<std::string>& paths)
{
    std::stable_sort(paths.begin(), paths.end(), rowPathLess);
}

} // namespace book
