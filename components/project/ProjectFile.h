#pragma once
// The project file: INI text with section "Header" (key "Number", the row
// count), "Files" (keys 0..n-1, each row's path) and "Sizes" (keys 0..n-1,
// each row's size text).
#include <string>
#include <vector>

namespace project {

struct Row {
    std::string path;  // the row's caption: a file's full path
    std::string size;  // the size text, shown and saved as it stands
};

// Reads the rows of the project file at path, in key order 0..n-1 (not
// sorted). A missing or unreadable file gives no rows. "Number" is read with
// "0x" hexadecimal (longer than two characters), decimal or "$" hexadecimal,
// else 0; missing keys give empty texts; values are cut at 1023 characters.
// The rows are at most kMaxTrailingEmptyRows more than the key lines of
// "Files" and "Sizes" together (keys past that bound are not read), so a
// huge "Number" or a huge key in a small file neither hangs nor exhausts
// memory.
std::vector<Row> readProject(const std::string& path);

// Rows that a "Number" larger than the keys present may add beyond the
// count of key lines.
inline constexpr int kMaxTrailingEmptyRows = 1024;

// Writes "Number" and keys 0..n-1 of "Files" and "Sizes" in rows' order into
// the file at path, keeping every other key and section, and replaces the file
// once. Throws profile::EIniFileException "Unable to write to <path>"; the old
// file then stays whole.
void writeProject(const std::string& path, const std::vector<Row>& rows);

} // namespace project
