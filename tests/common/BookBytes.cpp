#include "tests/common/BookBytes.h"

#include "bookformat/bookformat.h"

#include <stdexcept>

namespace testing_support {

std::vector<std::string> bookEntryNames(const std::string& bytes)
{
    const std::size_t at = static_cast<std::size_t>(book::ArchiveOffset);
    auto u = [&](std::size_t p, int n) {
        if (p + static_cast<std::size_t>(n) > bytes.size())
            throw std::runtime_error("book shorter than its cabinet header says");
        unsigned v = 0;
        for (int i = n - 1; i >= 0; --i)
            v = v << 8 | static_cast<unsigned char>(bytes[p + static_cast<std::size_t>(i)]);
        return v;
    };
    // CFHEADER: coffFiles at 16, cFiles at 28. CFFILE: szName at 16.
    std::vector<std::string> names;
    std::size_t p = at + u(at + 16, 4);
    for (unsigned i = 0, n = u(at + 28, 2); i < n; ++i) {
        const std::size_t end = bytes.find('\0', p + 16);
        if (end == std::string::npos)
            throw std::runtime_error("CFFILE name without its terminator");
        names.push_back(bytes.substr(p + 16, end - p - 16));
        p = end + 1;
    }
    return names;
}

} // namespace testing_support
