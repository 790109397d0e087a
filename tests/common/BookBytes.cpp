#include "tests/common/BookBytes.h"

#include "bookformat/bookformat.h"
#include "tests/common/cabkit.h"

namespace testing_support {

std::vector<std::string> bookEntryNames(const std::string& bytes)
{
    std::vector<std::string> names;
    for (const cabkit::FileEntry& e : cabkit::parse(bytes.substr(static_cast<std::size_t>(book::ArchiveOffset))).files)
        names.push_back(e.name);
    return names;
}

} // namespace testing_support
