#pragma once
// The project file: INI text with section "Header" (key "Number", the row
// count, and for a project that keeps a site's folders "SiteFolder", that
// folder relative to the project file's folder), "Files" (keys 0..n-1, each
// row's path) and "Sizes" (keys 0..n-1, each row's size text).
#include <string>
#include <vector>

namespace project {

struct Row {
    std::string path; // the row's caption: a file's full path
    std::string size; // the size text, shown and saved as it stands
    bool operator==(const Row& other) const { return path == other.path && size == other.size; }
};

// Reads the rows of the project file at path, in key order 0..n-1 (not
// sorted). A missing or unreadable file gives no rows. A row whose path
// isStorablePath refuses (a NUL or CR in a hand-edited or damaged file) is
// left out and its path added to refused, when given. "Number" is read with
// "0x" hexadecimal (longer than two characters), decimal or "$" hexadecimal,
// else 0; missing keys give empty texts; values are cut at 1023 characters.
// The rows are at most kMaxTrailingEmptyRows more than the key lines of
// "Files" and "Sizes" together (keys past that bound are not read), so a
// huge "Number" or a huge key in a small file neither hangs nor exhausts
// memory.
std::vector<Row> readProject(const std::string& path, std::vector<std::string>* refused = nullptr);

// Rows that a "Number" larger than the keys present may add beyond the
// count of key lines.
inline constexpr int kMaxTrailingEmptyRows = 1024;

// Writes "Number" and keys 0..n-1 of "Files" and "Sizes" in rows' order into
// the file at path, keeping every other key and section, and replaces the file
// once. Throws profile::EIniFileException "Unable to write to <path>"; the old
// file then stays whole.
//
// siteFolder (absolute, or empty for none) is written as "SiteFolder",
// relative to path's folder. An empty one is written (as an empty value) only
// when the file already holds the key, so that a project that never had a
// site folder is written as it always was. A site folder whose relative
// text isStorablePath refuses raises std::invalid_argument with
// kSiteFolderNotStorable, before anything is written.
void writeProject(const std::string& path, const std::vector<Row>& rows, const std::string& siteFolder = {});

// The site folder of the project file at path, absolute ("SiteFolder" taken
// against the file's folder); empty when the key is missing or empty.
std::string readSiteFolder(const std::string& path);

// Sets "SiteFolder" of the project file at path to siteFolder (by the rules
// of writeProject) and nothing else: the rows and every other key stay as
// they are, and the file is replaced once. An empty siteFolder in a file
// without the key writes nothing. Throws std::invalid_argument with
// kSiteFolderNotStorable before anything is written, and
// profile::EIniFileException "Unable to write to <path>"; the old file then
// stays whole.
void writeSiteFolder(const std::string& path, const std::string& siteFolder);

// Whether a path can stand in a project file and read back as the same
// path. An INI line cannot hold a line break (LF, or CR, which ends a line
// for other readers) nor a NUL, which ends the path for the file system while
// the rest stays in the book's name; a blank or tab at either end is trimmed
// away on reading, and a value is cut at 1023 characters. A name with a line
// break could otherwise write rows of its own into the file: "a<LF>2=x".
bool isStorablePath(const std::string& path);

// The message for paths that a project file cannot hold: lead, then each
// path on a line of its own with its line breaks, tabs and NULs shown as \n,
// \r, \t and \0; at most kMaxListedPaths of them, then how many more.
std::string unstorableMessage(const char* lead, const std::vector<std::string>& paths);
inline constexpr std::size_t kMaxListedPaths = 10;
inline constexpr const char* kNotAdded =
    "These files were not added: a project file cannot hold a name with a line break or a NUL character, "
    "with a blank at either end, or longer than 1023 characters.";
inline constexpr const char* kSiteFolderNotStorable =
    "A project file cannot keep this site folder: its name holds a line break or a NUL character, a blank at "
    "either end, or is longer than 1023 characters.";
inline constexpr const char* kLeftOut =
    "These rows of the project file were left out: a project file cannot hold a name with a line break or a "
    "NUL character, with a blank at either end, or longer than 1023 characters.";

} // namespace project
