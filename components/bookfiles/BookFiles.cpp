#include "components/bookfiles/BookFiles.h"

#include "bookformat/bookformat.h"
#include "components/cabfiles/cabfiles.h"
#include "platform/files/files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bookfiles {

namespace {

// A descriptor closed on every way out.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

// A file or folder of this user, as fstat describes it.
bool ownedBySelf(const struct stat& st)
{
    return st.st_uid == geteuid();
}

// Whether the open file fd is the one at path (a link there is not followed).
bool isAt(int fd, const std::string& path)
{
    struct stat held, named;
    return fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

// Whether the size bytes of a from aFrom are those of b from its start.
// Block by block, so that a large book is never held in memory at once.
bool sameBytes(int a, off_t aFrom, int b, off_t size)
{
    constexpr std::size_t kBlock = 1 << 16;
    std::vector<char> x(kBlock), y(kBlock);
    for (off_t at = 0; at < size;) {
        const std::size_t n = static_cast<std::size_t>(std::min<off_t>(kBlock, size - at));
        if (!files::preadAll(a, x.data(), n, aFrom + at) || !files::preadAll(b, y.data(), n, at) ||
            std::memcmp(x.data(), y.data(), n) != 0)
            return false;
        at += static_cast<off_t>(n);
    }
    return true;
}

// Makes a new file at path (mode 0600, O_EXCL: never one that is there) and
// locks it. Returns the descriptor, or -1 with errno set; EEXIST when
// something is at path, and also when another process took the lock on the
// new file before us: a copy of the book starting at the same moment, which
// lets go of a file it did not make and cannot prove its own. The file is
// then removed again, so that trying anew makes another.
int makeLocked(const std::string& path)
{
    const int fd = files::openOwnRegular(path, O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) == 0)
        return fd;
    ::unlink(path.c_str());
    ::close(fd);
    errno = EEXIST;
    return -1;
}

} // namespace

EInOutError::EInOutError(int code) : std::runtime_error(std::strerror(code)), code_(code) {}

void EInOutError::raise(int code)
{
    throw EInOutError(code);
}

ReaderPaths readerPaths(const std::string& tempDir, const std::string& bookPath)
{
    ReaderPaths p;
    const std::string name = files::fileNamePart(bookPath);
    p.TempDir = tempDir;
    p.SelfCopyPath = tempDir + name;
    p.CabPath = tempDir + files::replaceExtension(name, ".cab");
    p.ExtractDir = tempDir + files::baseName(name) + "/";
    p.SettingsName = files::replaceExtension(name, ".ini");
    return p;
}

std::string messageTitle(const std::string& bookPath)
{
    const std::string name = files::fileNamePart(bookPath);
    return name.substr(0, name.find('.'));
}

BookLock::~BookLock()
{
    release();
}

BookLock::State BookLock::acquire(const std::string& path)
{
    release();
    // The file may be removed by the copy that held it between our open and
    // our lock; then the lock is on a name-less file and guards nothing, so
    // open again until the locked file is the one at path.
    for (int attempt = 0; attempt < 16; ++attempt) {
        int fd = files::openOwnRegular(path, O_RDONLY);
        const bool made = fd < 0 && errno == ENOENT;
        if (made) {
            fd = makeLocked(path);
            if (fd < 0 && errno == EEXIST)
                continue; // made by someone else in between: open that one
        }
        if (fd < 0) {
            error_ = errno;
            return state_ = State::Failed;
        }
        if (!made && flock(fd, LOCK_EX | LOCK_NB) != 0) {
            error_ = errno;
            ::close(fd);
            return state_ = (error_ == EWOULDBLOCK ? State::HeldByAnother : State::Failed);
        }
        if (isAt(fd, path)) {
            fd_ = fd;
            error_ = 0;
            madeFile_ = made;
            return state_ = State::Held;
        }
        ::close(fd);
    }
    error_ = EAGAIN;
    return state_ = State::Failed;
}

BookLock::State BookLock::renew(const std::string& path)
{
    const int old = fd_;
    fd_ = -1;
    // Checked just before the unlink: only the file held is ever removed.
    if (old >= 0 && isAt(old, path) && ::unlink(path.c_str()) == 0)
        fd_ = makeLocked(path);
    error_ = fd_ < 0 ? errno : 0;
    madeFile_ = fd_ >= 0;
    if (old >= 0)
        ::close(old); // lets go of its lock
    return state_ = madeFile_ ? State::Held : State::Failed;
}

void BookLock::release()
{
    if (fd_ >= 0) {
        flock(fd_, LOCK_UN);
        ::close(fd_);
    }
    fd_ = -1;
    state_ = State::None;
    madeFile_ = false;
}

SelfCopy copySelf(const std::string& source, const std::string& selfCopyPath)
{
    Fd from(files::aboveStandardHandles(::open(source.c_str(), O_RDONLY | O_CLOEXEC)));
    struct stat book, found;
    if (from.fd < 0 || fstat(from.fd, &book) != 0)
        EInOutError::raise(errno);
    {
        Fd there(files::openOwnRegular(selfCopyPath, O_RDONLY));
        if (there.fd < 0 && errno != ENOENT)
            EInOutError::raise(errno);
        if (there.fd >= 0) {
            if (fstat(there.fd, &found) != 0)
                EInOutError::raise(errno);
            // A book that lies in the temporary folder under its own name
            // is its own self copy.
            if (found.st_dev == book.st_dev && found.st_ino == book.st_ino)
                return SelfCopy::IsBook;
            // Anything but exactly the book's bytes may be the user's own;
            // an empty file tells nothing about whose it is.
            if (found.st_size == 0 || found.st_size != book.st_size || !sameBytes(from.fd, 0, there.fd, found.st_size))
                return SelfCopy::Taken;
            // A leftover of this book: its name is unlinked and the copy made
            // anew, never written through, so that another name of the old
            // file keeps its bytes.
            if (!isAt(there.fd, selfCopyPath) || ::unlink(selfCopyPath.c_str()) != 0)
                return SelfCopy::Taken;
        }
    }
    Fd to(files::openOwnRegular(selfCopyPath, O_WRONLY | O_CREAT | O_EXCL, 0600));
    if (to.fd < 0)
        EInOutError::raise(errno);
    if (files::copyFdToEnd(from.fd, to.fd) < 0) {
        const int error = errno;
        ::unlink(selfCopyPath.c_str());
        EInOutError::raise(error);
    }
    return SelfCopy::Made;
}

std::int64_t copyArchive(const std::string& selfCopyPath, BookLock& cab)
{
    if (!cab.held() || !cab.madeFile())
        EInOutError::raise(cab.error() ? cab.error() : EBADF);
    Fd from(files::openOwnRegular(selfCopyPath, O_RDONLY));
    if (from.fd < 0)
        EInOutError::raise(errno);
    if (ftruncate(cab.fd(), 0) != 0 || lseek(cab.fd(), 0, SEEK_SET) < 0)
        EInOutError::raise(errno);
    if (lseek(from.fd, book::ArchiveOffset, SEEK_SET) < 0)
        EInOutError::raise(errno);
    if (files::copyFdToEnd(from.fd, cab.fd()) < 0)
        EInOutError::raise(errno);
    const off_t size = lseek(cab.fd(), 0, SEEK_END);
    return size < 0 ? 0 : static_cast<std::int64_t>(size);
}

bool makeExtractDir(const std::string& dir)
{
    return ::mkdir(dir.c_str(), 0700) == 0;
}

namespace {

// The parts of an archive entry name as extraction reads it ('\\' or '/'
// between folders; "." and empty folder parts name the same folder). False
// for what extraction refuses and for a name whose last part names a folder.
bool entryParts(const std::string& name, std::vector<std::string>& parts)
{
    std::string relative;
    if (!cabfiles::safeEntryPath(name, relative))
        return false;
    parts.clear();
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = std::min(relative.find('/', start), relative.size());
        const std::string part = relative.substr(start, end - start);
        if (part == "..")
            return false;
        if (end == relative.size()) {
            if (part.empty() || part == ".")
                return false; // names a folder, not a file
            parts.push_back(part);
            return true;
        }
        if (!part.empty() && part != ".")
            parts.push_back(part);
        start = end + 1;
    }
}

// The folders parts[0..levels) below dir, opened one by one and never through
// a link: the result holds dir's descriptor first, then one per level walked.
// Fewer than levels + 1 descriptors when a level is missing or a link, or
// none when dir is a link or belongs to another user. The caller closes them.
std::vector<int> openLevels(const std::string& dir, const std::vector<std::string>& parts, std::size_t levels)
{
    std::vector<int> folders;
    const int fd = ::open(files::withoutTrailingSlash(dir).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return folders;
    struct stat st;
    if (fstat(fd, &st) != 0 || !ownedBySelf(st)) {
        ::close(fd);
        return folders;
    }
    folders.push_back(fd);
    for (std::size_t i = 0; i < levels; ++i) {
        const int next = ::openat(folders.back(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0)
            break;
        folders.push_back(next);
    }
    return folders;
}

} // namespace

bool deleteInside(const std::string& dir, const std::string& name)
{
    // The same reading of the name as extraction's, so that whatever was
    // extracted can be deleted.
    std::vector<std::string> parts;
    if (!entryParts(name, parts))
        return false;
    std::vector<int> folders = openLevels(dir, parts, parts.size() - 1);
    if (folders.empty())
        return false;
    const bool ok = folders.size() == parts.size() && ::unlinkat(folders.back(), parts.back().c_str(), 0) == 0;
    // The folders the entry implies go too, deepest first, once they are
    // empty: also when its file was not there to delete (an entry that never
    // unpacked may still have left its folders). A folder that still holds a
    // file (another entry's, or one the reader did not unpack) stays; the
    // last entry below a folder takes it, and the folders below it go first
    // in their own entries' turns, so dir itself can be removed at the end.
    for (std::size_t i = folders.size() - 1; i > 0; --i) {
        ::close(folders[i]);
        ::unlinkat(folders[i - 1], parts[i - 1].c_str(), AT_REMOVEDIR);
    }
    ::close(folders[0]);
    return ok;
}

bool removeFolder(const std::string& dir)
{
    const std::string p = files::withoutTrailingSlash(dir);
    struct stat st;
    if (lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ownedBySelf(st))
        ::rmdir(p.c_str());
    return !pathPresent(dir);
}

bool pathPresent(const std::string& path)
{
    struct stat st;
    return lstat(files::withoutTrailingSlash(path).c_str(), &st) == 0;
}

bool holdsArchiveOf(const std::string& bookPath, const BookLock& cab)
{
    if (!cab.held())
        return false;
    Fd book(files::openRegular(bookPath, O_RDONLY));
    struct stat bookStat, cabStat;
    if (book.fd < 0 || fstat(book.fd, &bookStat) != 0 || fstat(cab.fd(), &cabStat) != 0)
        return false;
    // An empty archive tells nothing about whose the file is.
    if (cabStat.st_size == 0 || bookStat.st_size - book::ArchiveOffset != cabStat.st_size)
        return false;
    return sameBytes(book.fd, book::ArchiveOffset, cab.fd(), cabStat.st_size);
}

bool clearExtractDir(cabfiles::TCABFile& cab, const std::string& cabPath, const std::string& dir)
{
    cab.CABFile = cabPath;
    cab.ListContents();
    for (std::size_t i = 0; i < cab.CABFileContents().Count(); ++i)
        deleteInside(dir, cab.CABFileContents().Items(i).Name);
    return removeFolder(dir);
}

} // namespace bookfiles
