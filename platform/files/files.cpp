/*
 * Splits and rewrites '/'-separated byte paths, tests for and deletes files, and wraps POSIX
 * descriptors in ByteFile, whose factories throw EFileError when an open fails. readFd, preadAll,
 * writeAllFd and copyFdToEnd retry EINTR and short transfers, and the ByteFile methods and
 * copyRest pass their descriptor to them. openRegular and openOwnRegular share openChecked, which
 * opens without blocking, moves the descriptor above 0 to 2 and checks the file's type before
 * restoring blocking mode. readRegularFile builds on that check, and replaceFileAtomically writes
 * a synced sibling temporary file and then renames it over its target.
 */
#include "platform/files/files.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

std::string fileNamePart(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folderPart(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string replaceExtension(const std::string& path, const std::string& ext)
{
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    // A dot in a folder name belongs to no extension: "v1.2/readme" with ".txt" gives
    // "v1.2/readme.txt".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path + ext;
    return path.substr(0, dot) + ext;
}

std::string baseName(const std::string& path)
{
    const std::string name = fileNamePart(path);
    // Only the name part is searched, so "a.tar.gz" gives "a.tar", and ".profile" gives an empty
    // string.
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string extensionOf(const std::string& path)
{
    const std::string name = fileNamePart(path);
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string upperAscii(std::string text)
{
    for (char& c : text)
        c = upperAscii(c);
    return text;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    // Upper-casing maps each byte to exactly one byte, so strings of different lengths can never
    // match.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upperAscii(a[i]) != upperAscii(b[i]))
            return false;
    return true;
}

std::string absolutePath(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    char buf[PATH_MAX];
    // When getcwd fails, the relative path comes back unchanged.
    if (!getcwd(buf, sizeof buf))
        return path;
    std::string cwd(buf);
    // At the root, getcwd gives "/", so no second slash is added: "a" becomes "/a".
    if (cwd.empty() || cwd.back() != '/')
        cwd += '/';
    return cwd + path;
}

bool fileExists(const std::string& path)
{
    struct stat st;
    // stat follows links, so a link to a regular file counts, while a dangling link or a folder
    // gives false.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool directoryExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool deleteFile(const std::string& path)
{
    // A file that is already missing counts as deleted, so deleting it twice succeeds. Any other
    // unlink error gives false.
    return unlink(path.c_str()) == 0 || errno == ENOENT;
}

std::string tempPath()
{
    std::string dir;
    // Made absolute here, once: a relative $TMPDIR would otherwise name
    // another folder for every program that changes its current folder, and
    // make addresses of files in it that lead nowhere.
    if (const char* t = std::getenv("TMPDIR"); t && *t && directoryExists(t))
        dir = absolutePath(t);
    else
        dir = "/tmp";
    // Both branches give a non-empty string, so back() is valid here.
    if (dir.back() != '/')
        dir += '/';
    return dir;
}

std::string fileAddress(const std::string& path)
{
    std::string target = path, fragment;
    const auto hash = path.rfind('#');
    // The split happens only when the whole path names no regular file, the part before the last
    // '#' does, and '#' is not the first byte. A real file named "a#b" therefore keeps its '#' as
    // %23.
    if (!fileExists(path) && hash != std::string::npos && hash > 0 && fileExists(path.substr(0, hash))) {
        target = path.substr(0, hash);
        fragment = path.substr(hash + 1);
    }
    const auto escaped = [](const std::string& bytes, bool slashes) {
        static const char* const kHex = "0123456789ABCDEF";
        std::string out;
        for (const char c : bytes) {
            const auto b = static_cast<unsigned char>(c);
            // Letters, digits and "-._~" are the URI unreserved characters. Every other byte
            // becomes '%' and its two hex nibbles, so a space (0x20) gives %20.
            if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' || b == '.' ||
                b == '_' || b == '~' || (slashes && b == '/')) {
                out += c;
            } else {
                out += '%';
                out += kHex[b >> 4];
                out += kHex[b & 15];
            }
        }
        return out;
    };
    std::string address = "file://" + escaped(absolutePath(target), true);
    // A shorter target means the '#' split happened. The fragment is escaped without sparing '/',
    // which becomes %2F.
    if (target.size() != path.size())
        address += "#" + escaped(fragment, false);
    return address;
}

std::string programPath()
{
    char buf[PATH_MAX];
    // readlink writes no terminating NUL, so the string is built from the count n. On failure both
    // this and programFolder give empty strings.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return std::string();
    return std::string(buf, static_cast<std::size_t>(n));
}

std::string programFolder()
{
    return folderPart(programPath());
}

ByteFile::~ByteFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

ByteFile::ByteFile(ByteFile&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_))
{
    // Other is left at -1, so its destructor does not close the descriptor now owned here.
    other.fd_ = -1;
}

ByteFile& ByteFile::operator=(ByteFile&& other) noexcept
{
    // Without the self-move check, the descriptor would be closed and then kept as if open.
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
    }
    return *this;
}

ByteFile ByteFile::openRead(const std::string& path)
{
    ByteFile f;
    f.fd_ = openRegular(path, O_RDONLY);
    if (f.fd_ < 0)
        throw EFileError(kCannotOpenFile + path);
    f.path_ = path;
    return f;
}

ByteFile ByteFile::create(const std::string& path, unsigned mode)
{
    ByteFile f;
    // The mode is used only when O_CREAT makes a new file, less the umask. An existing file is
    // emptied and keeps its bits.
    f.fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (f.fd_ < 0)
        throw EFileError(kCannotCreateFile + path);
    f.path_ = path;
    return f;
}

long readFd(int fd, void* buffer, std::size_t n)
{
    for (;;) {
        const ssize_t r = ::read(fd, buffer, n);
        // Only EINTR is retried. Any other result, including -1 with errno set, goes back to the
        // caller.
        if (r < 0 && errno == EINTR)
            continue;
        return static_cast<long>(r);
    }
}

bool preadAll(int fd, void* buffer, std::size_t n, std::int64_t offset)
{
    char* p = static_cast<char*>(buffer);
    while (n > 0) {
        // pread leaves the descriptor's position alone, so the offset advances by hand. If n is
        // 100 and a read returns 60, the next call asks for 40 at offset + 60. A return of 0 means
        // end of file, which gives false.
        const ssize_t r = ::pread(fd, p, n, static_cast<off_t>(offset));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        p += r;
        n -= static_cast<std::size_t>(r);
        offset += r;
    }
    return true;
}

long ByteFile::read(void* buffer, std::size_t n)
{
    return readFd(fd_, buffer, n);
}

bool writeAllFd(int fd, const void* buffer, std::size_t n)
{
    const char* p = static_cast<const char*>(buffer);
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            // A write that takes nothing would loop forever, so it is reported as ENOSPC.
            if (w == 0)
                errno = ENOSPC;
            return false;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

bool ByteFile::writeAll(const void* buffer, std::size_t n)
{
    return writeAllFd(fd_, buffer, n);
}

std::int64_t ByteFile::seek(std::int64_t offset, int whence)
{
    return static_cast<std::int64_t>(::lseek(fd_, static_cast<off_t>(offset), whence));
}

std::int64_t ByteFile::size() const
{
    struct stat st;
    if (fd_ < 0 || fstat(fd_, &st) != 0)
        return -1;
    return static_cast<std::int64_t>(st.st_size);
}

bool ByteFile::close()
{
    if (fd_ < 0)
        return true;
    const int r = ::close(fd_);
    // fd_ is cleared even when close fails, so neither a second close() nor the destructor closes
    // that number again.
    fd_ = -1;
    return r == 0;
}

std::int64_t copyFdToEnd(int fromFd, int toFd)
{
    std::int64_t total = 0;
    // The kernel copies within the page cache (or shares extents) without
    // passing the bytes through user space.
    for (;;) {
        // Null offsets use and advance both descriptors' own positions, at most 1 GiB per call.
        const ssize_t n = copy_file_range(fromFd, nullptr, toFd, nullptr, 1 << 30, 0);
        if (n > 0) {
            total += n;
            continue;
        }
        // Some file systems (proc-like, some FUSE) answer 0 for a file that
        // is not empty: then the plain loop below decides.
        if (n == 0 && total > 0)
            return total;
        // With nothing copied yet, an answer of 0 may mean an empty file or a file system that
        // reports 0. The read loop below then decides.
        if (n == 0)
            break;
        if (errno == EINTR)
            continue;
        // These errors mean no kernel copy is possible for this pair, so the fallback is used only
        // before any bytes have moved. After a partial copy they give -1.
        if (total == 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP))
            break;
        return -1;
    }
    // total is 0 whenever this loop starts, since the loop above breaks only before copying
    // anything.
    char buf[1 << 16];
    for (;;) {
        const long r = readFd(fromFd, buf, sizeof buf);
        if (r < 0)
            return -1;
        if (r == 0)
            return total;
        if (!writeAllFd(toFd, buf, static_cast<std::size_t>(r)))
            return -1;
        total += r;
    }
}

std::int64_t copyRest(ByteFile& from, ByteFile& to)
{
    return copyFdToEnd(from.fd(), to.fd());
}

std::string withoutTrailingSlash(std::string path)
{
    // Keeping one byte leaves "/" as "/": "a//" gives "a" and "//" gives "/".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

int aboveStandardHandles(int fd)
{
    if (fd < 0 || fd > 2)
        return fd;
    // F_DUPFD_CLOEXEC takes the lowest free number from 3 up. errno is saved across close, so a
    // failed duplicate reports its own error and returns -1.
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    const int error = errno;
    ::close(fd);
    errno = error;
    return moved;
}

namespace {

int openChecked(const std::string& path, int flags, unsigned mode, bool ownOnly)
{
    // O_NONBLOCK lets the open of a FIFO return at once instead of waiting for a writer.
    // O_NOFOLLOW makes a link at the last step fail.
    flags |= O_NONBLOCK | O_CLOEXEC;
    if (ownOnly)
        flags |= O_NOFOLLOW;
    const int fd = aboveStandardHandles(::open(path.c_str(), flags, static_cast<mode_t>(mode)));
    if (fd < 0)
        return -1;
    struct stat st;
    int error = 0;
    // The checks use the open descriptor, not the path, so the file checked is the one opened.
    if (fstat(fd, &st) != 0)
        error = errno;
    else if (!S_ISREG(st.st_mode))
        error = EPERM;
    else if (ownOnly && st.st_uid != geteuid())
        error = EPERM;
    if (!error) {
        const int fl = fcntl(fd, F_GETFL);
        // Clears O_NONBLOCK again, so later reads and writes on the file block as usual.
        if (fl < 0 || fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0)
            error = errno;
    }
    if (error) {
        ::close(fd);
        // errno is restored after close, so the caller sees the cause, for example EPERM for the
        // wrong type or owner.
        errno = error;
        return -1;
    }
    return fd;
}

} // namespace

int openRegular(const std::string& path, int flags, unsigned mode)
{
    return openChecked(path, flags, mode, false);
}

int openOwnRegular(const std::string& path, int flags, unsigned mode)
{
    return openChecked(path, flags, mode, true);
}

bool readRegularFile(const std::string& path, std::string* bytes)
{
    bytes->clear();
    const int fd = openRegular(path, O_RDONLY);
    if (fd < 0)
        return false;
    struct stat st;
    // The size only sets the reserve, and a file that grows is still read to its end.
    if (fstat(fd, &st) == 0 && st.st_size > 0)
        bytes->reserve(static_cast<std::size_t>(st.st_size));
    char buffer[1 << 16];
    long n;
    while ((n = readFd(fd, buffer, sizeof buffer)) > 0)
        bytes->append(buffer, static_cast<std::size_t>(n));
    // errno is captured before close can change it. It is used only when a read failed.
    const int error = errno;
    ::close(fd);
    if (n < 0) {
        bytes->clear();
        errno = error;
        return false;
    }
    return true;
}

unsigned currentUmask()
{
    std::string status;
    if (readRegularFile("/proc/self/status", &status)) {
        // The leading newline anchors the match at a line start, and the +7 skips it. The octal
        // value "0022" gives 022.
        const std::size_t at = status.find("\nUmask:");
        if (at != std::string::npos)
            return static_cast<unsigned>(std::strtoul(status.c_str() + at + 7, nullptr, 8)) & 0777;
    }
    // Used only when /proc cannot be read: umask can be read only by setting it, so the old mask
    // is put straight back.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

void replaceFileAtomically(const std::string& path, const std::string& bytes)
{
    const std::string error = kUnableToWrite + path;
    // Write through a link to the file it names, so the link stays a link.
    std::string target = path;
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // realpath resolves every link in the chain, so target is the final file. A dangling link
        // throws.
        char* real = realpath(path.c_str(), nullptr);
        if (!real)
            throw EFileError(error);
        target = real;
        std::free(real);
    }
    const bool existed = stat(target.c_str(), &st) == 0;
    if (existed && !S_ISREG(st.st_mode))
        throw EFileError(error);
    // A file the user may not write stays as it is, as it would on a direct write.
    if (existed && access(target.c_str(), W_OK) != 0)
        throw EFileError(error);

    // The temporary file sits in the target's own folder, so rename stays within one file system.
    // "/d/a.ini" gives "/d/.a.ini.XXXXXX", whose Xs mkostemp replaces.
    std::string temp = folderPart(target) + "." + fileNamePart(target) + ".XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        throw EFileError(error);

    mode_t mode;
    if (existed) {
        mode = st.st_mode & 07777;
    } else {
        // mkostemp creates its file 0600, so a new file needs fchmod. With a umask of 022 this
        // gives 0644.
        mode = 0666 & ~currentUmask();
    }
    // Each step runs only if the ones before it succeeded, but close always runs. rename replaces
    // the target only after the data is synced.
    bool ok = fchmod(fd, mode) == 0 && writeAllFd(fd, bytes.data(), bytes.size());
    if (ok)
        ok = fsync(fd) == 0;
    if (::close(fd) != 0)
        ok = false;
    if (ok)
        ok = rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        // On any failure the temporary file is removed and the target is left untouched.
        unlink(temp.c_str());
        throw EFileError(error);
    }
}

} // namespace files
