#include "reader/BookFiles.h"

#include "bookformat/bookformat.h"
#include "components/cabfiles/cabfiles.h"
#include "platform/files/files.h"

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

// A regular file or folder of this user, as fstat describes it.
bool ownedBySelf(const struct stat& st)
{
    return st.st_uid == geteuid();
}

// Opens a file at a fixed name for writing without following a link and
// without truncating first, then checks that it is this user's regular file.
// Returns the descriptor, or -1 with errno set.
int openOwnFile(const std::string& path, int flags)
{
    const int fd = ::open(path.c_str(), flags | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !ownedBySelf(st)) {
        ::close(fd);
        errno = EPERM;
        return -1;
    }
    return fd;
}

// path without trailing '/': with one, open, lstat and rmdir resolve a
// link at the last step instead of seeing the link.
std::string withoutSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

EInOutError::EInOutError(int code) : std::runtime_error(std::strerror(code)), code_(code) {}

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
        const int fd = openOwnFile(path, O_RDWR);
        if (fd < 0) {
            error_ = errno;
            return state_ = State::Failed;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            error_ = errno;
            ::close(fd);
            return state_ = (error_ == EWOULDBLOCK ? State::HeldByAnother : State::Failed);
        }
        struct stat locked, named;
        if (fstat(fd, &locked) == 0 && lstat(path.c_str(), &named) == 0 && locked.st_dev == named.st_dev &&
            locked.st_ino == named.st_ino) {
            fd_ = fd;
            error_ = 0;
            return state_ = State::Held;
        }
        ::close(fd);
    }
    error_ = EAGAIN;
    return state_ = State::Failed;
}

void BookLock::release()
{
    if (fd_ >= 0) {
        flock(fd_, LOCK_UN);
        ::close(fd_);
    }
    fd_ = -1;
    state_ = State::None;
}

// Copies from the position of `from` to the end into `to` with the kernel's
// file copy, falling back to a buffer where the kernel cannot copy between
// the two. Returns false with errno set.
bool copyToEnd(int from, int to)
{
    bool copied = false;
    for (;;) {
        const ssize_t n = copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
        if (n > 0) {
            copied = true;
            continue;
        }
        if (n == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (!copied && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP))
            break;
        return false;
    }
    char buf[1 << 16];
    for (;;) {
        const ssize_t r = ::read(from, buf, sizeof buf);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return false;
        if (r == 0)
            return true;
        for (ssize_t done = 0; done < r;) {
            const ssize_t w = ::write(to, buf + done, static_cast<size_t>(r - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                if (w == 0)
                    errno = EIO;
                return false;
            }
            done += w;
        }
    }
}

bool copySelf(const std::string& source, const std::string& selfCopyPath)
{
    Fd from(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (from.fd < 0)
        return false;
    // A book that lies in the temporary folder under its own name is its own
    // self copy: it is neither emptied nor counted as a copy to delete.
    // (Opening the running program for writing fails anyway, ETXTBSY.)
    Fd to(openOwnFile(selfCopyPath, O_WRONLY));
    if (to.fd < 0)
        return false;
    struct stat a, b;
    if (fstat(from.fd, &a) == 0 && fstat(to.fd, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino)
        return false;
    if (ftruncate(to.fd, 0) == 0)
        copyToEnd(from.fd, to.fd);
    return true;
}

std::int64_t copyArchive(const std::string& selfCopyPath, BookLock& cab)
{
    if (!cab.held())
        throw EInOutError(cab.error() ? cab.error() : EBADF);
    Fd from(::open(selfCopyPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (from.fd < 0)
        throw EInOutError(errno);
    struct stat st;
    if (fstat(from.fd, &st) != 0)
        throw EInOutError(errno);
    if (!S_ISREG(st.st_mode) || !ownedBySelf(st))
        throw EInOutError(EPERM);
    if (ftruncate(cab.fd(), 0) != 0 || lseek(cab.fd(), 0, SEEK_SET) < 0)
        throw EInOutError(errno);
    if (lseek(from.fd, book::ArchiveOffset, SEEK_SET) < 0)
        throw EInOutError(errno);
    if (!copyToEnd(from.fd, cab.fd()))
        throw EInOutError(errno);
    const off_t size = lseek(cab.fd(), 0, SEEK_END);
    return size < 0 ? 0 : static_cast<std::int64_t>(size);
}

bool makeExtractDir(const std::string& dir)
{
    return ::mkdir(dir.c_str(), 0700) == 0;
}

bool deleteInside(const std::string& dir, const std::string& name)
{
    std::vector<std::string> parts;
    std::string part;
    for (char c : name + '/') {
        if (c == '/' || c == '\\') {
            if (part.empty() || part == "." || part == "..")
                return false; // absolute, doubled separator, or a step out of dir
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    int fd = ::open(withoutSlash(dir).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !ownedBySelf(st)) {
        ::close(fd);
        return false;
    }
    // Walk the folders of the name one by one, never through a link.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const int next = ::openat(fd, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(fd);
        if (next < 0)
            return false;
        fd = next;
    }
    const bool ok = ::unlinkat(fd, parts.back().c_str(), 0) == 0;
    ::close(fd);
    return ok;
}

bool removeFolder(const std::string& dir)
{
    const std::string p = withoutSlash(dir);
    struct stat st;
    if (lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ownedBySelf(st))
        ::rmdir(p.c_str());
    return !pathPresent(dir);
}

bool pathPresent(const std::string& path)
{
    struct stat st;
    return lstat(withoutSlash(path).c_str(), &st) == 0;
}

std::vector<std::string> listCabinet(const std::string& cabPath)
{
    cabfiles::TCABFile cab;
    cab.CABFile = cabPath;
    cab.ListContents();
    std::vector<std::string> names;
    for (std::size_t i = 0; i < cab.CABFileContents().Count(); ++i)
        names.push_back(cab.CABFileContents().Items(i).Name);
    return names;
}

bool clearExtractDir(const std::string& cabPath, const std::string& dir)
{
    for (const std::string& name : listCabinet(cabPath))
        deleteInside(dir, name);
    return removeFolder(dir);
}

} // namespace bookfiles
