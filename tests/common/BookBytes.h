#pragma once
// Reading a compiled book's bytes in tests, apart from the code under test.
#include <string>
#include <vector>

namespace testing_support {

// The szName of every CFFILE record of the cabinet that starts at the book's
// archive offset, in record order.
std::vector<std::string> bookEntryNames(const std::string& bookBytes);

// What is wrong with a book's bytes: empty when they are stub followed by one
// cabinet that runs to their end and that cabextract -t finds whole (every
// block's checksum, every file's size). The cabinet is written to
// scratchCab for cabextract.
std::string bookFault(const std::string& bytes, const std::string& stub, const std::string& scratchCab);

} // namespace testing_support
