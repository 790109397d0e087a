#pragma once
// INI files with the semantics of the platform's private-profile routines:
// section and key names match without regard to ASCII case; string reads are
// cut at 1023 characters; a write replaces a value where it stands, appends a
// new key to the end of its section and a new section to the end of the file,
// and never removes anything; lines end in CR LF; every write replaces the file
// atomically (a temporary file beside it, then rename), so a failed or
// interrupted write leaves the old file whole.
#include "platform/files/files.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace profile {

// Raised when a file cannot be written: "Unable to write to <path>".
class EIniFileException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* kUnableToWrite = files::kUnableToWrite;
inline constexpr std::size_t kMaxValueLength = 1023;

// value cut to at most kMaxValueLength bytes; a UTF-8 character that the cut
// would split is left out whole.
std::string cutValue(const std::string& value);

// How readInteger turns text into a number.
enum class IntegerRule {
    // Decimal, or hexadecimal after "0x"/"0X" (only when the text is longer
    // than two characters); anything else gives the default.
    DecimalOrHex,
    // As DecimalOrHex, and also hexadecimal after a leading "$".
    DecimalOrHexOrDollar,
};

// Parses text by the rule; returns false when it is not a 32-bit integer.
bool parseInteger(const std::string& text, IntegerRule rule, std::int32_t* out);

// One INI file. The file is read and parsed once, when the object is made
// (a missing or unreadable file, and anything but a regular file, reads as
// empty). Reads and writes then work on
// that parsed copy.
//
// Writes: with WriteMode::Immediate every write replaces the file at once, as
// the platform's routines do. With WriteMode::Deferred the writes of one
// operation are gathered and updateFile() replaces the file once; a failure
// there leaves the old file whole. Nothing is written by the destructor.
class IniFile {
public:
    enum class WriteMode { Immediate, Deferred };

    explicit IniFile(std::string path, WriteMode mode = WriteMode::Immediate);
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    const std::string& fileName() const { return path_; }

    // The value, cut to 1023 characters, or def when the section or key is missing.
    std::string readString(const std::string& section, const std::string& key, const std::string& def) const;
    std::int32_t readInteger(const std::string& section, const std::string& key, std::int32_t def,
                             IntegerRule rule = IntegerRule::DecimalOrHex) const;
    bool sectionExists(const std::string& section) const;
    bool valueExists(const std::string& section, const std::string& key) const;
    // The key names of a section, in file order (first occurrence of each).
    std::vector<std::string> readSection(const std::string& section) const;

    // Throws EIniFileException "Unable to write to <path>" when the file cannot be replaced.
    void writeString(const std::string& section, const std::string& key, const std::string& value);
    void writeInteger(const std::string& section, const std::string& key, std::int32_t value);

    // Replaces the file with the gathered writes, if there are any.
    void updateFile();
    bool hasPendingWrites() const { return dirty_; }

    // The file's text as it would be written now.
    std::string text() const;

private:
    struct Data;
    std::string path_;
    WriteMode mode_;
    bool dirty_ = false;
    std::unique_ptr<Data> d_;
};

// The values of keys in one section of the INI file at path, read by
// IniFile's rules (the first section of that name, the first line of each
// key in it, values trimmed and cut at 1023 characters) in one pass over the
// file, a block at a time. Nothing of the file is kept but the values:
// memory stays within a block and the values whatever the file's size or
// shape (a settings file of millions of lines, or one line of gigabytes),
// and the reading ends with the section. A missing file, or anything but a
// regular file, has no values.
struct SectionValues {
    std::vector<bool> found;         // found[i]: keys[i] has a line in the section
    std::vector<std::string> values; // values[i]: its value ("" when not found)
};
SectionValues readSectionValues(const std::string& path, const std::string& section,
                                const std::vector<std::string>& keys);

} // namespace profile
