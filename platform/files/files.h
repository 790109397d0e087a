#pragma once
// Path rules and byte files shared by both programs.
//
// Paths are byte strings with '/' as the only separator; a colon is an
// ordinary character. The file name part of a path is the text after its
// last '/'; the folder part is the text up to and including it.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace files {

// Raised by ByteFile and the copy helpers; the message is one of the fixed
// texts below with the path filled in.
class EFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* kCannotOpenFile = "Cannot open file ";
inline constexpr const char* kCannotCreateFile = "Cannot create file ";
inline constexpr const char* kUnableToWrite = "Unable to write to ";

// Text after the last '/' (the whole path when there is none).
std::string fileNamePart(const std::string& path);
// Text up to and including the last '/' (empty when there is none).
std::string folderPart(const std::string& path);
// Replaces the text from the last '.' of the file name part to the end by ext
// (which includes its dot, as ".exe"); a name without a dot gets ext appended.
std::string replaceExtension(const std::string& path, const std::string& ext);
// The file name part without its extension (the text up to its last '.').
std::string baseName(const std::string& path);
// The extension of the file name part, dot included, or empty.
std::string extensionOf(const std::string& path);
// Upper-cases the ASCII letters a to z and nothing else.
std::string upperAscii(std::string text);
// Inline for the reader's size: a call costs its start part about 120 bytes.
inline char upperAscii(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
// Whether a and b are the same once a to z are upper-cased in both.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);
// path made absolute against the current folder ("." parts are not folded).
std::string absolutePath(const std::string& path);

bool fileExists(const std::string& path); // a regular file (links followed)
bool directoryExists(const std::string& path);
// Deletes a file; returns whether it is gone. Never throws.
bool deleteFile(const std::string& path);

// The user's temporary folder: $TMPDIR when it names a folder (made
// absolute against the current folder), else /tmp; always with a trailing '/'.
std::string tempPath();
// The file address ("file:///...") of the local file at path, made from its
// bytes: every byte but ASCII letters, digits, "-._~" and '/' is written as
// %XX, so a name that is not UTF-8 (or holds '#', '%', '?' or blanks) keeps
// its bytes. A path that names no file but whose part before its last '#'
// does names that file's part: "page.html#part" gives ".../page.html#part".
std::string fileAddress(const std::string& path);
// The folder of the running program (from /proc/self/exe), with a trailing '/'.
std::string programFolder();
// The running program's own full path.
std::string programPath();

// A byte file over a POSIX descriptor. Moves, never copies; closes on destruction.
class ByteFile {
public:
    ByteFile() = default;
    ~ByteFile();
    ByteFile(ByteFile&& other) noexcept;
    ByteFile& operator=(ByteFile&& other) noexcept;
    ByteFile(const ByteFile&) = delete;
    ByteFile& operator=(const ByteFile&) = delete;

    // Opens an existing regular file for reading through openRegular, so a
    // FIFO or device in its place is refused at once instead of blocking;
    // throws EFileError "Cannot open file <path>".
    static ByteFile openRead(const std::string& path);
    // Creates the file for writing, emptying an existing one; mode is the
    // permission for a new file (less the umask). Throws "Cannot create file <path>".
    static ByteFile create(const std::string& path, unsigned mode = 0666);

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const std::string& path() const { return path_; }

    // Reads up to n bytes; returns the count (0 at the end); -1 on error (errno set).
    long read(void* buffer, std::size_t n);
    // Writes all n bytes (retrying short writes); returns false on error (errno set).
    bool writeAll(const void* buffer, std::size_t n);
    // Moves the position; returns the new position or -1.
    std::int64_t seek(std::int64_t offset, int whence);
    // Current size of the file, or -1.
    std::int64_t size() const;
    // Closes; returns false (errno set) when the close reported an error.
    bool close();

private:
    int fd_ = -1;
    std::string path_;
};

// Writes all n bytes to the descriptor, retrying interrupted and short
// writes. Returns false with errno set (ENOSPC when the system takes nothing).
bool writeAllFd(int fd, const void* buffer, std::size_t n);

// Copies everything from `from` (from its current position) to the end of
// `to`, using the kernel's file copy where it can. Returns the bytes copied,
// or -1 with errno set.
std::int64_t copyRest(ByteFile& from, ByteFile& to);
// The same on plain descriptors: copies from fromFd's position to its end,
// writing at toFd's position. Returns the bytes copied, or -1 with errno set.
std::int64_t copyFdToEnd(int fromFd, int toFd);

// path without its trailing '/' characters ("/" stays "/"). Given to open,
// lstat or rmdir, a trailing '/' makes a link at the last step be followed.
std::string withoutTrailingSlash(std::string path);

// Moves a fresh descriptor above standard input, output and error, closing
// the original. A process started with one of those closed gets it back from
// open(): whatever is printed would then land in that file, and the cabinet
// library reads handle 0 as "skip this file". Returns the descriptor (-1
// stays -1), or -1 with errno set.
int aboveStandardHandles(int fd);

// Reads up to n bytes, retrying a read that a signal interrupted. Returns the
// count (0 at the end), or -1 with errno set.
long readFd(int fd, void* buffer, std::size_t n);
// Reads exactly n bytes at offset (the descriptor's position stays),
// retrying interrupted and short reads. False at the end of the file before
// n bytes, or on an error (errno set).
bool preadAll(int fd, void* buffer, std::size_t n, std::int64_t offset);

// Opens path with the open(2) flags and mode, for a regular file only. The
// open never waits: a FIFO or device in its place would block it (a FIFO
// until a writer comes, some devices for good); anything but a regular file
// is refused with EPERM, and the descriptor is blocking again once it is
// known to be a file. O_CLOEXEC is added and the descriptor kept above the
// standard handles. Returns the descriptor, or -1 with errno set.
int openRegular(const std::string& path, int flags, unsigned mode = 0);
// The same for a file at a fixed name in a folder that other users may
// share: never through a symbolic link at the last step, and only a file
// that this user owns (another user's file is refused with EPERM).
int openOwnRegular(const std::string& path, int flags, unsigned mode = 0);

// Reads the whole regular file at path into bytes (replacing them), through
// openRegular: a FIFO, device, socket or folder is refused, never read.
// Returns false with errno set when the file cannot be opened or read; bytes
// are then empty.
bool readRegularFile(const std::string& path, std::string* bytes);

// The process's file creation mask, read without changing it (from
// /proc/self/status): umask() reads the mask only by setting it, and a file
// another thread created in between would get the wrong permissions.
unsigned currentUmask();

// Replaces the file at path by bytes atomically: a temporary file in the same
// folder is written and synced, then renamed over it, so a full disk or a
// crash leaves the old file whole. A symbolic link stays a link and the file
// it names is replaced; an existing file keeps its permission bits, a new one
// gets 0666 less the umask. Only a regular file (or none) is replaced, and
// only one the user may write. Throws EFileError "Unable to write to <path>".
void replaceFileAtomically(const std::string& path, const std::string& bytes);

} // namespace files
