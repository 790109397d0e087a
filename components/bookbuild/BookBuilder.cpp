#include "components/bookbuild/BookBuilder.h"

#include "bookformat/bookformat.h"
#include "components/cabfiles/cabfiles.h"
#include "platform/cabinet/cabinet.h"
#include "platform/files/PrivateTempFolder.h"
#include "platform/files/files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace book {

namespace {

// Appends the rest of `from` to the book; a failed copy is a failed write of
// the book, whichever side the system reported it on.
std::int64_t appendTo(files::ByteFile& book, files::ByteFile& from)
{
    const std::int64_t copied = files::copyRest(from, book);
    if (copied < 0)
        throw files::EFileError(kUnableToWriteTo + book.path());
    return copied;
}

// Writes the book: the stub's bytes, then the cabinet's. Returns its size.
std::int64_t writeBook(const std::string& outputFile, const std::string& stubPath,
                       const std::string& tempCabPath)
{
    files::ByteFile stub = files::ByteFile::openRead(stubPath);
    // A book is a program: created with the execute bits, less the umask.
    files::ByteFile book = files::ByteFile::create(outputFile, 0777);
    try {
        std::int64_t size = appendTo(book, stub);
        stub.close();
        files::ByteFile cabinet = files::ByteFile::openRead(tempCabPath);
        size += appendTo(book, cabinet);
        cabinet.close();
        if (!book.close())
            throw files::EFileError(kUnableToWriteTo + outputFile);
        return size;
    } catch (...) {
        // An incomplete book would start and fail in the reader; the message
        // tells the user the book was not written, so none is left behind.
        book.close();
        files::deleteFile(outputFile);
        throw;
    }
}

// The temporary cabinet has a fixed name in a folder that other users may
// share. Before the cabinet writer empties and writes it, make sure it is a
// regular file of our own: never a link planted there, never another user's
// file. A refusal fails as the cabinet writer would, "Could not create
// cabinet file". Returns whether the file was created here.
bool claimTempCabinet(cabfiles::TCABFile& cab, const std::string& path)
{
    int fd = files::openOwnRegular(path, O_WRONLY | O_CREAT | O_EXCL, 0600);
    const bool created = fd >= 0;
    if (fd < 0 && errno == EEXIST)
        fd = files::openOwnRegular(path, O_WRONLY);
    if (fd < 0)
        cab.RaiseCabinetError(cab::FCIERR_CAB_FILE, 0);
    ::close(fd);
    return created;
}

// True when both paths name one existing file.
bool sameFile(const std::string& a, const std::string& b)
{
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Refuses a file whose stored name (its file name part) holds the archive's
// folder separator.
void checkStoredName(const std::string& path)
{
    if (files::fileNamePart(path).find('\\') != std::string::npos)
        throw EBookError(kBackslashInName + path);
}

// True when path is a regular file (not followed through a link) of no bytes.
bool isEmptyFile(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
}

} // namespace

CompileResult compile(const std::string& projectFile, const std::vector<std::string>& rowPaths,
                      const std::string& stubPath, const std::string& tempCabPath,
                      const CompileProgress& progress)
{
    CompileResult result;
    result.outputFile = bookPathFor(projectFile);
    // A project whose name ends in ".exe" is its own book path (and a link
    // may make them one file): deleting the old book or writing the new one
    // would destroy the project.
    if (result.outputFile == projectFile || sameFile(result.outputFile, projectFile))
        throw files::EFileError(files::kCannotCreateFile + result.outputFile);
    // The archive keeps only each file's name, and '\\' is its folder
    // separator: such a name would unpack into a sub-folder, or out of reach.
    checkStoredName(settingsPathFor(projectFile));
    for (const std::string& path : rowPaths)
        checkStoredName(path);

    cabfiles::TCABFile cab;
    cab.CABFileContents().Clear();
    if (files::fileExists(result.outputFile))
        files::deleteFile(result.outputFile);
    if (rowPaths.empty()) {
        result.status = CompileResult::Status::EmptyList;
        return result;
    }

    // The settings file comes first, whether or not the options were ever
    // saved: a missing one fails the build in the cabinet writer.
    cab.CABFileContents().Add().Name = settingsPathFor(projectFile);
    for (const std::string& path : rowPaths)
        cab.CABFileContents().Add().Name = path;
    cab.TargetPath = files::folderPart(tempCabPath);
    cab.CABFile = tempCabPath;
    // The cabinet library's working files go in a folder of our own, never in
    // whatever folder happens to be current (it may not be writable).
    const files::PrivateTempFolder workFolder("pagora-");
    cab.WorkFolder = workFolder.path();
    if (progress)
        cab.OnFilePlaced = progress;

    const bool claimed = claimTempCabinet(cab, tempCabPath);
    bool created = false;
    try {
        created = cab.CreateCabinet();
    } catch (...) {
        // A failure before the cabinet was written (a file to store that
        // cannot be opened or read) leaves the claimed file empty: it holds
        // nothing and is removed; a partly written cabinet is left as it is.
        if (isEmptyFile(tempCabPath))
            files::deleteFile(tempCabPath);
        throw;
    }
    if (!created) {
        // Nothing is written without the library: not even the claim.
        if (claimed)
            files::deleteFile(tempCabPath);
        result.status = CompileResult::Status::LibraryUnavailable;
        return result;
    }

    result.size = writeBook(result.outputFile, stubPath, tempCabPath);
    result.status = CompileResult::Status::Created;
    files::deleteFile(tempCabPath);
    return result;
}

std::string compileReport(const CompileResult& result)
{
    return files::fileNamePart(result.outputFile) + "\n\r" + "File Created" + "\n\r" +
           std::to_string(result.size) + " bytes output";
}

} // namespace book
