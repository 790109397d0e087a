#pragma once
// The core of the file list commands (Add File, Add Directory, a drop onto
// the list): measuring a file, the extensions a folder search accepts, the
// folder that a half-typed folder text names, and what a drop adds.
#include "components/project/ProjectFile.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

class TTreeScanner;

namespace filelist {

// The length of the regular file at path in bytes, 64 bits wide (a file of
// 2 GiB or more keeps its true size). Never blocks: a FIFO, socket, device or
// folder is not opened and counts as a file that cannot be opened. Throws
// files::EFileError "Cannot open file <path>".
std::int64_t FileSizeOf(const std::string& path);

// Rows for paths, in order, each with its size text measured by FileSizeOf.
// A path that a project file cannot hold (project::isStorablePath) gets no
// row and is listed in refused, for the caller to report. Measuring stops at
// the first path that cannot be measured: rows holds the rows before it and
// failure its error, for the caller to add and then raise.
struct Measured {
    std::vector<project::Row> rows;
    std::vector<std::string> refused;
    std::exception_ptr failure;
};
Measured measureFiles(const std::vector<std::string>& paths);

// Whether Add Directory takes the file: its extension (from the last '.' of
// its name), with a to z upper-cased, is one of .HTM .HTML .JPG .JPEG .GIF .CSS.
bool isAcceptedFile(const std::string& path);

// The folder that a folder text names, ending in '/': the longest leading
// part of text, taken part by part, that names an existing folder; "/" when
// no part does (also for an empty text). A relative text is taken against the
// current folder and stays relative.
std::string searchFolderFor(const std::string& text);

// Add Directory's two choices. Both off (the default) is the classic search:
// the folder alone, the six extensions of isAcceptedFile.
struct SearchChoices {
    // The whole tree below the folder: hidden folders are skipped and a link
    // loop ends (TTreeScanner's walk).
    bool subFolders = false;
    // Every file, whatever its extension (or none).
    bool allTypes = false;
};

// Sets scanner up as Add Directory's search with choices: mask "*.*",
// recursive with subFolders, and accepted(path) called for each file found
// that the choices take (every file with allTypes, else those isAcceptedFile
// takes). With either choice on, names that differ only in case are all
// kept, so no file of a site is lost; with both off such a name is dropped
// as in the classic search.
void setUpFolderSearch(TTreeScanner& scanner, const SearchChoices& choices,
                       std::function<void(const std::string&)> accepted);
// The classic search: both choices off.
void setUpFolderSearch(TTreeScanner& scanner, std::function<void(const std::string&)> accepted);

// The files of folder that the choices take, in the scanner's order (a
// folder's files before its sub-folders' files): what Add Directory's search
// lists. By default the accepted files of folder alone, not its sub-folders.
std::vector<std::string> acceptedFilesIn(const std::string& folder, const SearchChoices& choices = {});

// What a drop of paths onto the list adds, in order: a file as it is (as Add
// File adds it), a folder as its accepted files (as Add Directory adds them,
// not recursive); a path that is neither is passed on so that measuring it
// reports it.
std::vector<std::string> filesToAdd(const std::vector<std::string>& dropped);

// The file name part of each row's path, in row order, duplicates kept: the
// options dialog's Main Page choices.
std::vector<std::string> fileNames(const std::vector<project::Row>& rows);

} // namespace filelist
