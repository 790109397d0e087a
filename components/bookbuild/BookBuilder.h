#pragma once
// Building a book: the settings file and the project's files go into a
// temporary cabinet, then the book is written as the stub's bytes followed by
// that cabinet. The workbench's Compile command and the headless compiler
// (pagora-build) both call compile(); neither has a copy of its steps.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace book {

// Shown when the cabinet library is not available.
inline constexpr const char* kUnableToCreateCab = "Unable to create cab file";
// Raised (as files::EFileError, the path appended) when the book cannot be
// written to the end.
inline constexpr const char* kUnableToWriteTo = "Unable to write to ";

// Raised when the project cannot make a book; the message is a fixed text
// with a path filled in.
class EBookError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raised (as EBookError, the path appended) for a file whose name holds a
// backslash: the archive would read it as a folder separator.
inline constexpr const char* kBackslashInName =
    "A book cannot hold a file whose name contains a backslash (\\): ";

struct CompileResult {
    enum class Status {
        EmptyList,           // the list was empty: the old book was deleted, nothing else done
        LibraryUnavailable,  // the cabinet library is missing: no book, nothing written
        Created,             // the book was written and closed
    };
    Status status = Status::EmptyList;
    std::string outputFile;  // the book's path (set in every case)
    std::int64_t size = 0;   // Created: the book's size in bytes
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
//  - deletes an existing book first (a failed deletion is not reported);
//  - with rowPaths empty, ends there (Status::EmptyList);
//  - packs the settings file (the project path with ".ini", whether it exists
//    or not) and then every path of rowPaths, in the given order, into the
//    cabinet tempCabPath; the cabinet library's working files go in a
//    private folder in the temporary folder, removed afterwards;
//  - writes the book: the bytes of stubPath followed by the cabinet's bytes,
//    with the execute bits (0777 less the umask), and deletes tempCabPath.
// rowPaths are taken in the order given: the caller sorts them as its list
// shows them (sortRowPaths). Every file opened here is closed again, also
// when an exception ends the build.
// Throws cabfiles::ECABFileError from the cabinet writer (a temporary
// cabinet left empty is deleted first; a partly written one may remain), files::EFileError "Cannot open file <stubPath>",
// "Cannot create file <book>", and "Unable to write to <book>" when copying
// into the book fails (the incomplete book is then deleted).
CompileResult compile(const std::string& projectFile, const std::vector<std::string>& rowPaths,
                      const std::string& stubPath, const std::string& tempCabPath,
                      const CompileProgress& progress = {});

// The report of a created book: the book's file name, "\n\r", "File Created",
// "\n\r", the size in decimal digits and " bytes output".
std::string compileReport(const CompileResult& result);

} // namespace book
