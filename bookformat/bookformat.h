#pragma once
// The book: the reader program's bytes, padded to ArchiveOffset, followed
// directly by one cabinet archive whose first entry is the settings file.
// The settings file is INI text with one section "Options".
#include <cstdint>
#include <string>

namespace book {

// Byte offset of the archive inside a book; stub.bin is exactly this long.
// reader/CMakeLists.txt reads the number from this line to pad stub.bin,
// so the line keeps this form.
inline constexpr std::int64_t ArchiveOffset = 166400;

// The settings file's section and keys.
inline constexpr const char* kOptions = "Options";
inline constexpr const char* kCaption = "Caption";
inline constexpr const char* kBookTitle = "BookTitle";
inline constexpr const char* kBookAuthor = "BookAuthor";
inline constexpr const char* kCopyrightOwner = "CopyrightOwner";
inline constexpr const char* kOwnerWebSite = "OwnerWebSite";
inline constexpr const char* kMainPage = "MainPage";
inline constexpr const char* kFormWidth = "FormWidth";
inline constexpr const char* kFormHeight = "FormHeight";

// The reader's defaults.
inline constexpr const char* kReaderUntitled = "Untitled Pagora Document";
inline constexpr const char* kReaderMainPage = "Index.html";
inline constexpr const char* kReaderHomePage = "about:blank";
inline constexpr std::int32_t kReaderFormWidth = 640;
inline constexpr std::int32_t kReaderFormHeight = 480;

// The options dialog's values for missing keys.
inline constexpr const char* kDialogMainPage = "index.html";
inline constexpr std::int32_t kDialogFormWidth = 480;
inline constexpr std::int32_t kDialogFormHeight = 640;

// Cabinet parameters of every book archive.
inline constexpr std::int32_t kCabinetSetId = 12345;
inline constexpr std::int32_t kLargestCabinet = 0x7FFFFFF;
inline constexpr std::int32_t kFolderThreshold = 900000;

// What the reader takes from a settings file, in the order it reads them.
struct ReaderSettings {
    std::string OwnerWebSite = kReaderHomePage;
    std::string CopyrightOwner;
    std::string BookTitle = kReaderUntitled;
    std::int32_t FormWidth = kReaderFormWidth;
    std::int32_t FormHeight = kReaderFormHeight;
    std::string Caption = kReaderUntitled;
    std::string MainPage = kReaderMainPage;
};

// What the options dialog shows and writes: all eight keys, in the order it
// writes them, with the dialog's own values for missing keys.
struct DialogSettings {
    std::string Caption;
    std::string BookTitle;
    std::string BookAuthor;
    std::string CopyrightOwner;
    std::string OwnerWebSite;
    std::string MainPage = kDialogMainPage;
    std::int32_t FormWidth = kDialogFormWidth;
    std::int32_t FormHeight = kDialogFormHeight;
};

// Reads the dialog's settings from the INI file at path, by the same rules as
// readReaderSettings but with the dialog's defaults. Never fails.
DialogSettings readDialogSettings(const std::string& path);
// Writes all eight keys, changed or not, in the order of DialogSettings (new
// keys are appended in that order), replacing the file once. Throws
// profile::EIniFileException "Unable to write to <path>"; the file then
// stays as it was.
void writeDialogSettings(const std::string& path, const DialogSettings& settings);

// Reads the reader's settings from the INI file at path; a missing file or key
// gives the default, strings are cut at 1023 characters, integers are decimal
// or "0x" hexadecimal (anything else gives the default).
ReaderSettings readReaderSettings(const std::string& path);

// The settings file of a project: the project path with the extension ".ini".
std::string settingsPathFor(const std::string& projectFile);
// The book of a project: the project path with the extension ".exe".
std::string bookPathFor(const std::string& projectFile);

} // namespace book
