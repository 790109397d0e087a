#include "components/bookbuild/BookBuilder.h"

#include "bookformat/bookformat.h"
#include "components/cabfiles/cabfiles.h"
#include "components/site/Site.h"
#include "platform/files/PrivateTempFolder.h"
#include "platform/files/files.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace book {

namespace {

// The new book, written under a hidden temporary name in the book's own
// folder and renamed over the book only once it is complete and on disk. The
// earlier book stays whole until then: a failed build, or another build of
// the same project at the same time, never leaves half a book. The temporary
// file is removed unless it became the book.
class NewBook {
public:
    explicit NewBook(const std::string& bookPath) : bookPath_(bookPath)
    {
        // ".<book>.XXXXXX", the book's name shortened so that the whole stays
        // within the longest name a folder entry may have.
        const std::string name = files::fileNamePart(bookPath).substr(0, 255 - 8);
        std::string pattern = files::folderPart(bookPath) + "." + name + ".XXXXXX";
        const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0)
            throw files::EFileError(files::kCannotCreateFile + bookPath);
        fd_ = files::aboveStandardHandles(fd);
        // A book is a program: the execute bits, less the umask, as a file
        // created with 0777 gets them (mkostemp makes it 0600).
        if (fd_ < 0 || ::fchmod(fd_, 0777 & ~files::currentUmask()) != 0) {
            if (fd_ >= 0)
                ::close(fd_);
            ::unlink(pattern.c_str());
            throw files::EFileError(files::kCannotCreateFile + bookPath);
        }
        tempPath_ = pattern;
    }
    ~NewBook()
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (!tempPath_.empty())
            ::unlink(tempPath_.c_str());
    }
    NewBook(const NewBook&) = delete;
    NewBook& operator=(const NewBook&) = delete;

    // Appends the rest of `from`; a failed copy is a failed write of the
    // book, whichever side the system reported it on. Returns the bytes copied.
    std::int64_t append(files::ByteFile& from)
    {
        const std::int64_t copied = files::copyFdToEnd(from.fd(), fd_);
        if (copied < 0)
            throw files::EFileError(kUnableToWriteTo + bookPath_);
        return copied;
    }

    // Puts the book in place: its bytes reach the disk and it is closed
    // before it replaces the earlier book in one step.
    void commit()
    {
        const int fd = fd_;
        fd_ = -1;
        const bool written = ::fsync(fd) == 0;
        if (::close(fd) != 0 || !written)
            throw files::EFileError(kUnableToWriteTo + bookPath_);
        if (::rename(tempPath_.c_str(), bookPath_.c_str()) != 0) {
            // A folder in the book's place, a read-only file system and the
            // like: the book cannot be made there. A full disk or a failing
            // one: it could not be written.
            if (errno == ENOSPC || errno == EDQUOT || errno == EIO)
                throw files::EFileError(kUnableToWriteTo + bookPath_);
            throw files::EFileError(files::kCannotCreateFile + bookPath_);
        }
        tempPath_.clear();
        // The new name reaches the disk too; a folder that cannot be synced
        // still holds the book, so nothing is reported.
        std::string folder = files::folderPart(bookPath_);
        const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }

private:
    std::string bookPath_;
    std::string tempPath_; // empty once renamed (or never made)
    int fd_ = -1;
};

// Writes the book: the stub's bytes, then the cabinet's. Returns its size.
std::int64_t writeBook(const std::string& outputFile, const std::string& stubPath, const std::string& cabinetPath)
{
    files::ByteFile stub = files::ByteFile::openRead(stubPath);
    files::ByteFile cabinet = files::ByteFile::openRead(cabinetPath);
    NewBook book(outputFile);
    std::int64_t size = book.append(stub);
    size += book.append(cabinet);
    book.commit();
    return size;
}

// The cabinet's file name: the name part of the path the caller gave, or
// "temp.cab" when that names no file.
std::string cabinetName(const std::string& tempCabPath)
{
    const std::string name = files::fileNamePart(tempCabPath);
    return name.empty() || name == "." || name == ".." ? std::string("temp.cab") : name;
}

// True when both paths name one existing file.
bool sameFile(const std::string& a, const std::string& b)
{
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Refuses a file whose stored name (its file name part, or its path below
// the site folder) holds the archive's folder separator in a name of its own.
void checkStoredName(const std::string& path, const std::string& siteFolder)
{
    const std::string own = site::isInside(path, siteFolder)
                                ? site::normalPath(path).substr(site::normalPath(siteFolder).size())
                                : files::fileNamePart(path);
    if (own.find('\\') != std::string::npos)
        throw EBookError(kBackslashInName + path);
}

} // namespace

std::optional<std::time_t> sourceDateEpoch()
{
    const char* value = std::getenv("SOURCE_DATE_EPOCH");
    if (!value)
        return std::nullopt;
    const std::string text = value;
    // Digits only: strtoll would also take blanks, a sign and "0x".
    constexpr std::time_t kLargest = std::numeric_limits<std::time_t>::max();
    std::time_t seconds = 0;
    bool valid = !text.empty();
    for (const char ch : text) {
        if (ch < '0' || ch > '9' || seconds > (kLargest - (ch - '0')) / 10) {
            valid = false;
            break;
        }
        seconds = seconds * 10 + (ch - '0');
    }
    if (!valid)
        throw EBookError(kBadSourceDateEpoch + ("\"" + text + "\""));
    return seconds;
}

CompileResult compile(const std::string& projectFile, const std::vector<std::string>& rowPaths,
                      const std::string& stubPath, const std::string& tempCabPath, const CompileProgress& progress,
                      const std::string& siteFolder)
{
    // A project whose name ends in ".exe" is its own book path (and a link
    // may make them one file): replacing or deleting the old book would
    // destroy the project.
    const std::string outputFile = bookPathFor(projectFile);
    if (outputFile == projectFile || sameFile(outputFile, projectFile))
        throw files::EFileError(files::kCannotCreateFile + outputFile);
    return compileBook({outputFile, settingsPathFor(projectFile), rowPaths, siteFolder}, stubPath, tempCabPath,
                       progress);
}

CompileResult compileBook(const BookPlan& plan, const std::string& stubPath, const std::string& tempCabPath,
                          const CompileProgress& progress)
{
    const std::vector<std::string>& rowPaths = plan.rowPaths;
    CompileResult result;
    result.outputFile = plan.outputFile;
    // Read before anything is deleted or written: a malformed value fails
    // the build and leaves an earlier book as it was.
    const std::optional<std::time_t> epoch = sourceDateEpoch();
    // The archive keeps each file's name (or its path below the site
    // folder), and '\\' is its folder separator: such a name would unpack
    // into a sub-folder, or out of reach. The settings file is always stored
    // under its name alone, where the reader looks for it.
    checkStoredName(plan.settingsFile, std::string());
    for (const std::string& path : rowPaths)
        checkStoredName(path, plan.siteFolder);

    // Compiling an empty list deletes the old book: there is nothing to make
    // a new one of.
    if (rowPaths.empty()) {
        if (files::fileExists(result.outputFile))
            files::deleteFile(result.outputFile);
        result.status = CompileResult::Status::EmptyList;
        return result;
    }

    cabfiles::TCABFile cab;
    cab.CABFileContents().Clear();
    // The settings file comes first, whether or not the options were ever
    // saved: a missing one fails the build in the cabinet writer.
    cab.CABFileContents().Add().Name = plan.settingsFile;
    for (const std::string& path : rowPaths) {
        cabfiles::TCABFileEntry& entry = cab.CABFileContents().Add();
        entry.Name = path;
        if (site::isInside(path, plan.siteFolder))
            entry.StoredAs = site::storedName(path, plan.siteFolder);
    }
    // The cabinet and the cabinet library's working files go in a folder of
    // this build's own, made fresh and open to no one else: builds running at
    // the same time (two workbenches share one temp.cab path) never meet
    // there, nothing planted in a shared temporary folder is followed, and
    // the current folder (which may not be writable) is never used. The
    // folder goes with everything in it when the build ends, also on failure.
    const files::PrivateTempFolder workFolder("pagora-");
    const std::string cabinetPath = workFolder.path() + cabinetName(tempCabPath);
    cab.TargetPath = workFolder.path();
    cab.CABFile = cabinetPath;
    cab.WorkFolder = workFolder.path();
    cab.TimeLimit = epoch;
    if (progress)
        cab.OnFilePlaced = progress;

    // Nothing is written without the library, and the earlier book stays.
    if (!cab.CreateCabinet()) {
        result.status = CompileResult::Status::LibraryUnavailable;
        return result;
    }

    result.size = writeBook(result.outputFile, stubPath, cabinetPath);
    result.status = CompileResult::Status::Created;
    return result;
}

std::string compileReport(const CompileResult& result)
{
    return files::fileNamePart(result.outputFile) + "\n\r" + "File Created" + "\n\r" + std::to_string(result.size) +
           " bytes output";
}

} // namespace book
