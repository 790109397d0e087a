#pragma once
// Test books without the workbench: a front part of ArchiveOffset bytes (the
// real stub.bin, or zero bytes) followed by a cabinet that gcab writes, flat,
// MSZIP-compressed, with the settings file first.
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

struct BookFile {
    std::string name; // stored name
    std::string bytes;
};

// Writes bytes to path, creating its folders.
void writeBytes(const std::string& path, const std::string& bytes);
// Settings file text (section "Options", CR LF) with the given keys.
std::string settingsText(const std::vector<std::pair<std::string, std::string>>& keys);
// A page with a title.
std::string titledPage(const std::string& title);
// Writes a cabinet of the files to cabPath with gcab; throws on failure.
void writeCabinet(const std::string& cabPath, const std::vector<BookFile>& files);
// Writes front + the cabinet of files to bookPath; returns the book's bytes.
// front is padded with zero bytes to ArchiveOffset when shorter.
std::string writeBook(const std::string& bookPath, std::string front, const std::vector<BookFile>& files);

} // namespace testing_support
