#pragma once
// Building a book: the settings file and the project's files go into a
// temporary cabinet, then the book is written as the stub's bytes followed by
// that cabinet. The workbench's Compile command and the headless compiler
// (pagora-build) both call compile(); neither has a copy of its steps.
#include "platform/files/files.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace book {

// Shown when the cabinet library is not available.
inline constexpr const char* kUnableToCreateCab = "Unable to create cab file";
// Raised (as files::EFileError, the book's path appended) when the book cannot
// be written to the end.
inline constexpr const char* kUnableToWriteTo = files::kUnableToWrite;

// Raised when the project cannot make a book; the message is a fixed text
// with a path filled in.
class EBookError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raised (as EBookError, the path appended) for a file whose name holds a
// backslash, or in a site book whose path below the site folder holds one:
// the archive would read it as a folder separator.
inline constexpr const char* kBackslashInName = "A book cannot hold a file whose name contains a backslash (\\): ";

// Raised (as EBookError, the value appended in quotes) when SOURCE_DATE_EPOCH
// is set but is not a count of seconds.
inline constexpr const char* kBadSourceDateEpoch =
    "SOURCE_DATE_EPOCH must be a whole number of seconds since 1970 in decimal digits; it is set to ";

// The moment of a reproducible book: the environment variable
// SOURCE_DATE_EPOCH (seconds since 1970-01-01 00:00 UTC), read afresh on
// each call; nothing when it is not set. A value that is not a plain
// non-negative decimal number (empty, a sign, blanks, other characters, too
// large for a time) raises EBookError kBadSourceDateEpoch: such a build
// fails, as the reproducible-builds convention asks, rather than quietly
// making a book that differs from the one it was meant to match.
std::optional<std::time_t> sourceDateEpoch();

struct CompileResult {
    enum class Status {
        EmptyList,          // the list was empty: the old book was deleted, nothing else done
        LibraryUnavailable, // the cabinet library is missing: nothing written, an earlier book kept
        Created,            // the book was written, closed and put in place
    };
    Status status = Status::EmptyList;
    std::string outputFile; // the book's path (set in every case)
    std::int64_t size = 0;  // Created: the book's size in bytes
};

// Called after each entry has been placed in the cabinet: entries done so far
// and the count of entries (the settings file included).
using CompileProgress = std::function<void(std::size_t done, std::size_t total)>;

// Builds the book of the project file projectFile (the project path with the
// extension ".exe"):
//  - refuses, before anything is deleted or written, a project that is its
//    own book path (files::EFileError "Cannot create file <book>") and a file
//    to store (the settings file or a row) whose name holds a backslash
//    (EBookError kBackslashInName + path);
//  - with rowPaths empty, deletes an existing book (a failed deletion is not
//    reported) and ends there (Status::EmptyList);
//  - packs the settings file (the project path with ".ini", whether it exists
//    or not) and then every path of rowPaths, in the given order, into a
//    cabinet named as the file name of tempCabPath (its folder is not used)
//    in a private folder made fresh in the temporary folder, where the
//    cabinet library's working files go too. That folder is removed with
//    everything in it when the build ends, successful or not, so builds at
//    the same time never share a cabinet, and whatever lies at tempCabPath
//    is never touched;
//  - writes the new book beside the old one, under a hidden temporary name
//    (".<book>.XXXXXX" in the book's folder): the bytes of stubPath followed
//    by the cabinet's bytes, with the execute bits (0777 less the umask);
//    syncs and closes it, then renames it over the book path. Until then the
//    earlier book stays as it was; a link in the book's place is replaced,
//    never followed.
// On every failure (an exception, or Status::LibraryUnavailable) an earlier
// book is left byte for byte as it was, and neither the temporary book nor
// the private folder remains.
// rowPaths are taken in the order given: the caller sorts them as its list
// shows them, or with sortRowPaths (components/roworder). Every file opened
// here is closed again, also when an exception ends the build.
// Throws cabfiles::ECABFileError from the cabinet writer, files::EFileError
// "Cannot open file <stubPath>", "Cannot create file <book>" when the book
// cannot be made in its folder (the folder is missing or not writable, or a
// folder is in the book's place), and "Unable to write to <book>" when
// writing the book's bytes fails (a full disk, for one): the messages name
// the book, never the temporary file.
//
// siteFolder (absolute, or empty): rows below it are stored under their path
// relative to it, '\\' between the names (site::storedName); the settings
// file and every other row keep their file name alone. An empty siteFolder
// makes exactly the flat book above.
//
// Each entry's date and time is its file's modification time in local time.
// With SOURCE_DATE_EPOCH set (sourceDateEpoch()) it is that time but never
// later than the epoch, in UTC, so that the book's bytes depend only on the
// files' bytes and stored names, the settings and the program; a malformed
// value raises EBookError before anything is deleted or written.
CompileResult compile(const std::string& projectFile, const std::vector<std::string>& rowPaths,
                      const std::string& stubPath, const std::string& tempCabPath, const CompileProgress& progress = {},
                      const std::string& siteFolder = {});

// What a book is made of, for a build that has no project file (pagora-build
// --site): the book's path, the settings file stored first under its file
// name (which the reader looks for: the book's base name with ".ini"), the
// rows in order and the site folder. compile() is this with the project's
// paths filled in; everything it says holds here.
struct BookPlan {
    std::string outputFile;
    std::string settingsFile;
    std::vector<std::string> rowPaths;
    std::string siteFolder;
};
CompileResult compileBook(const BookPlan& plan, const std::string& stubPath, const std::string& tempCabPath,
                          const CompileProgress& progress = {});

// The report of a created book: the book's file name, "\n\r", "File Created",
// "\n\r", the size in decimal digits and " bytes output".
std::string compileReport(const CompileResult& result);

} // namespace book
