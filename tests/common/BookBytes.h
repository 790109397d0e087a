#pragma once
// Reading a compiled book's bytes in tests, apart from the code under test.
#include <string>
#include <vector>

namespace testing_support {

// The szName of every CFFILE record of the cabinet that starts at the book's
// archive offset, in record order.
std::vector<std::string> bookEntryNames(const std::string& bookBytes);

} // namespace testing_support
