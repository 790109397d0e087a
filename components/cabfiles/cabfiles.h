#pragma once
// TCABFile: the cabinet archive component. The writing side packs a list of
// files into one MSZIP cabinet (CreateCabinet); the reading side lists and
// unpacks a cabinet (ListContents, ExtractAll, ProcessCabinet). Both sides
// reach the cabinet library through its loader, by entry-point name, on every
// call, and all file access goes through the component's own callbacks.
#include "platform/hooks/Hooks.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace cabfiles {

// Raised with one message of the library's error table. When the failure
// came while a file was being added, File() names that file's source path,
// for callers that can show more than the fixed message (the command line).
class ECABFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    ECABFileError(const std::string& message, std::string file) : std::runtime_error(message), file_(std::move(file)) {}
    const std::string& File() const { return file_; }

private:
    std::string file_;
};

// An entry name as a path below the target folder: '\' becomes '/'. False for
// names that must never be written: empty, absolute, with a ".." part, or
// with an empty last part. Extraction writes, and the reader's clean-up
// deletes, only what this accepts.
bool safeEntryPath(const std::string& stored, std::string& path);

class TCABFile;

class TCABFileEntry {
public:
    std::string Name;          // writing: source path; reading: the name stored in the archive
    std::string StoredAs;      // writing: the name to store, '\\' between folders; empty: Name's file name part
    std::int32_t Size = 0;     // reading: uncompressed size
    std::time_t DateTime = 0;  // reading: the entry's DOS date and time as local time; 0 when they form no valid date
    std::uint16_t DosDate = 0; // reading: the raw DOS date and time as stored
    std::uint16_t DosTime = 0;
    bool Selected = false; // reading, mode 3: extract this entry
};

class TCABFileContents {
public:
    explicit TCABFileContents(TCABFile* owner) : owner_(owner) {}
    TCABFile* Owner() const { return owner_; }

    TCABFileEntry& Add();                    // appends a new, empty entry
    TCABFileEntry& Items(std::size_t index); // the entry at index
    const TCABFileEntry& Items(std::size_t index) const;
    std::size_t Count() const { return items_.size(); }
    void Clear() { items_.clear(); }
    // Selected of the first entry whose Name equals name (ASCII letters
    // compared without case); false when none does.
    bool IsSelected(const std::string& name) const;

private:
    TCABFile* owner_;
    std::vector<std::unique_ptr<TCABFileEntry>> items_;
};

class TCABFile {
public:
    TCABFile();
    ~TCABFile();
    TCABFile(const TCABFile&) = delete;
    TCABFile& operator=(const TCABFile&) = delete;

    TCABFileContents& CABFileContents() { return *contents_; }
    const TCABFileContents& CABFileContents() const { return *contents_; }

    std::string CABFile;     // path of the cabinet file
    std::string ExtractName; // mode 2: the one entry to extract
    std::string TargetPath;  // folder for extracted entries, ending in '/'; empty: the current folder
    std::uint8_t Mode = 0;   // 0 list, 1 extract all, 2 extract ExtractName, 3 extract the selected
    std::string WorkFolder; // writing: folder for the library's working files, ending in '/'; empty: the current folder
    // Writing: when set (a reproducible book), each entry's date and time is
    // its file's modification time but never later than this moment, taken
    // in UTC, so that neither the time zone nor a file touched since changes
    // the cabinet. Unset: the modification time as local time.
    std::optional<std::time_t> TimeLimit;

    // Writing side. Writes every entry of CABFileContents into the cabinet
    // CABFile. Returns false, writing nothing, when the cabinet library or one
    // of its entry points is unavailable; throws ECABFileError when the
    // library reports a failure.
    bool CreateCabinet();
    // Throws ECABFileError with the message for erfOper (erfType is unused).
    [[noreturn]] void RaiseCabinetError(int erfOper, int erfType);

    // Reading side. Each returns 0 or -1.
    std::int32_t ExtractAll();     // Mode 1
    std::int32_t ListContents();   // clears the entries, Mode 0
    std::int32_t ProcessCabinet(); // one pass in the current Mode

    // Reports a system error code (errno) through the program's hook; nothing for 0.
    void ShowSystemError(int code);

    // Optional: called after each file has been placed in the cabinet, with
    // the count placed so far and the count of entries (a progress display).
    std::function<void(std::size_t done, std::size_t total)> OnFilePlaced;

private:
    std::unique_ptr<TCABFileContents> contents_;
};

// The message box behind ShowSystemError (platform/hooks/Hooks.h): core code
// never shows anything itself. Receives the system's text for the code and the
// title "Error". Without one, the text goes to standard error.
using SystemErrorFn = std::function<void(const std::string& text, const std::string& title)>;
using SystemErrorHook = Hook<SystemErrorFn>;
SystemErrorHook& systemErrorHook();

} // namespace cabfiles
