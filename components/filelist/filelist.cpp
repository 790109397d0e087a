/*
 * Turns user picks into file list rows and search results. A drop goes through filesToAdd, which
 * expands each folder with acceptedFilesIn; that runs a TTreeScanner set up by setUpFolderSearch,
 * whose callback filters by isAcceptedFile unless allTypes is on. measureFiles then turns paths
 * into rows, sizing each with FileSizeOf, and sets aside paths that project::isStorablePath
 * refuses. searchFolderFor works on its own, probing the file system one folder part at a time.
 */
#include "components/filelist/filelist.h"

#include "components/TreeScan/TreeScan.h"
#include "platform/files/files.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace filelist {

namespace {

[[noreturn]] void cannotOpen(const std::string& path)
{
    throw files::EFileError(files::kCannotOpenFile + path);
}

} // namespace

std::int64_t FileSizeOf(const std::string& path)
{
    // Only a regular file is opened at all, and the open never waits on a
    // FIFO or device in its place.
    const int fd = files::openRegular(path, O_RDONLY);
    if (fd < 0)
        cannotOpen(path);
    struct stat st {};
    const bool ok = fstat(fd, &st) == 0;
    // The descriptor is closed before the result is checked, so a failing fstat does not leak it.
    close(fd);
    if (!ok)
        cannotOpen(path);
    // The size comes from fstat on the descriptor that was opened, so it belongs to the same
    // regular file that openRegular accepted.
    return std::int64_t(st.st_size);
}

Measured measureFiles(const std::vector<std::string>& paths)
{
    Measured out;
    out.rows.reserve(paths.size());
    // Any exception ends the loop, and the rows built so far are kept. For paths a, b (cannot be
    // opened), c: rows holds a, failure holds b's error, and c is never measured.
    try {
        for (const std::string& path : paths) {
            if (project::isStorablePath(path))
                out.rows.push_back({path, std::to_string(FileSizeOf(path))});
            else
                out.refused.push_back(path);
        }
    } catch (const std::exception&) {
        out.failure = std::current_exception();
    }
    return out;
}

bool isAcceptedFile(const std::string& path)
{
    const std::string name = files::fileNamePart(path);
    // The last dot decides: "x.tar.htm" gives ".HTM" and is taken, "a.htm.bak" gives ".BAK" and is
    // not, "README" has no dot and is not. A name ".css" counts as extension ".CSS".
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return false;
    const std::string ext = files::upperAscii(name.substr(dot));
    for (const char* accepted : {".HTM", ".HTML", ".JPG", ".JPEG", ".GIF", ".CSS"})
        if (ext == accepted)
            return true;
    return false;
}

std::string searchFolderFor(const std::string& text)
{
    // Grow the folder part by part while it names an existing folder.
    std::string found = text.size() && text[0] == '/' ? "/" : "";
    std::string trying = found;
    std::size_t start = found.size();
    while (start < text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string part = text.substr(start, end - start);
        start = end + 1;
        if (part.empty())
            continue; // "a//b" names the same folder as "a/b"
        // The separator is added only after a real part, so the root "/" never becomes "//".
        if (!trying.empty() && trying.back() != '/')
            trying += '/';
        trying += part;
        if (!files::directoryExists(trying))
            break;
        found = trying;
    }
    if (found.empty())
        return "/";
    if (found.back() != '/')
        found += '/';
    return found;
}

void setUpFolderSearch(TTreeScanner& scanner, const SearchChoices& choices,
                       std::function<void(const std::string&)> accepted)
{
    scanner.setFileMask("*.*");
    scanner.setRecursive(choices.subFolders);
    // On Linux Index.htm and index.htm are two files; the classic search
    // keeps only one of them, a search for a whole site keeps both.
    scanner.setKeepCaseVariants(choices.subFolders || choices.allTypes);
    // allTypes is copied and accepted is moved in, so the callback depends on neither choices nor
    // the caller's function object.
    scanner.OnFileFound = [allTypes = choices.allTypes, accepted = std::move(accepted)](TTreeScanner& sender) {
        if (allTypes || isAcceptedFile(sender.FileFound()))
            accepted(sender.FileFound());
    };
}

void setUpFolderSearch(TTreeScanner& scanner, std::function<void(const std::string&)> accepted)
{
    setUpFolderSearch(scanner, SearchChoices{}, std::move(accepted));
}

std::vector<std::string> acceptedFilesIn(const std::string& folder, const SearchChoices& choices)
{
    std::vector<std::string> out;
    TTreeScanner scanner;
    // out is captured by reference; this is sound only because scanner dies at the end of this
    // call.
    setUpFolderSearch(scanner, choices, [&out](const std::string& path) { out.push_back(path); });
    scanner.setInitialDirectory(folder);
    scanner.Scan();
    return out;
}

std::vector<std::string> filesToAdd(const std::vector<std::string>& dropped)
{
    std::vector<std::string> out;
    for (const std::string& path : dropped) {
        if (files::directoryExists(path)) {
            // Default choices apply, so a dropped folder contributes only its own accepted files,
            // not those of its sub-folders.
            const std::vector<std::string> found = acceptedFilesIn(path);
            out.insert(out.end(), found.begin(), found.end());
        } else {
            out.push_back(path);
        }
    }
    return out;
}

std::vector<std::string> fileNames(const std::vector<project::Row>& rows)
{
    std::vector<std::string> names;
    names.reserve(rows.size());
    for (const project::Row& row : rows)
        names.push_back(files::fileNamePart(row.path));
    return names;
}

} // namespace filelist
