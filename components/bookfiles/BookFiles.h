#pragma once
// The reader's files in the temporary folder: its paths, the lock that tells
// a running copy from a leftover, the copies it makes, and the removals of its
// clean-up. No Qt: the window calls these and shows the results.
//
// The temporary folder may be shared with other users, so every file at a
// fixed name is opened without following a symbolic link and refused when
// another user owns it, the unpacking folder is made with mode 0700, and
// nothing is ever deleted outside the unpacking folder.
#include "components/cabfiles/cabfiles.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace bookfiles {

// An input/output failure; the message is the system's text for the error.
class EInOutError : public std::runtime_error {
public:
    explicit EInOutError(int code);
    int code() const { return code_; }
    // Throws EInOutError(code). Every failing step calls this one place
    // rather than throwing itself, which keeps each to a call: chosen for
    // the size of the reader, which must fit its fixed room in the book.
    [[noreturn]] static void raise(int code);

private:
    int code_;
};

// The reader's paths for the running book bookPath in tempDir (ending in '/').
struct ReaderPaths {
    std::string TempDir;
    std::string SelfCopyPath; // TempDir + the book's file name
    std::string CabPath;      // TempDir + the file name with the extension ".cab"
    std::string ExtractDir;   // TempDir + the file name without its extension, + '/'
    std::string SettingsName; // the file name with the extension ".ini"
};
ReaderPaths readerPaths(const std::string& tempDir, const std::string& bookPath);

// The title of the reader's messages: the book's file name up to its first dot.
std::string messageTitle(const std::string& bookPath);

// An advisory lock (flock) on CabPath, held from start-up until the clean-up
// has removed the book's files. flock belongs to the open file, so the
// cabinet component opening and closing CabPath by name does not drop it.
// The reader writes only to a cabinet file that the lock made: a file found
// at CabPath may be the user's, and is held open for reading only.
class BookLock {
public:
    enum class State { None, Held, HeldByAnother, Failed };

    BookLock() = default;
    ~BookLock();
    BookLock(const BookLock&) = delete;
    BookLock& operator=(const BookLock&) = delete;

    // Locks the file at path without waiting: a file already there is opened
    // for reading only; when there is none, a new one is made (mode 0600).
    // Held: this process has it; HeldByAnother: another process has it;
    // Failed: the file cannot be had (a link, another user's file, no
    // permission); error() then holds errno.
    State acquire(const std::string& path);
    // Replaces the held file, found at path and proven this book's leftover,
    // by a new one: the name is unlinked and the file made anew, so that
    // another name of the old file keeps its bytes. The old file stays
    // locked until the new one is, so that a copy of the book starting
    // meanwhile finds one or the other held. Failed (the lock let go) when
    // the name no longer leads to the held file or the new one cannot be had.
    State renew(const std::string& path);
    // Unlocks and closes.
    void release();

    State state() const { return state_; }
    bool held() const { return state_ == State::Held; }
    int error() const { return error_; }
    int fd() const { return fd_; }
    // Whether the held file is one this lock made (acquire found nothing at
    // path, or renew): the only kind that is written to or deleted.
    bool madeFile() const { return madeFile_; }

private:
    int fd_ = -1;
    int error_ = 0;
    bool madeFile_ = false;
    State state_ = State::None;
};

// What copySelf found at the self copy's name, and so did.
enum class SelfCopy {
    Made,   // a new file with the book's bytes: this reader's, to delete later
    IsBook, // the book itself lies there: it is read where it is, and kept
    Taken,  // a file that is not provably this book's: left as it is
};
// Copies the book at source (the running program: /proc/self/exe) to a new
// file at selfCopyPath. A file already there is replaced only when it holds
// exactly the book's bytes (a leftover of a reader that did not end
// normally): it is unlinked, never written through. Throws EInOutError when
// the name cannot be opened (a link, a FIFO, another user's file) or the new
// file cannot be made or written (what was made of it is removed).
SelfCopy copySelf(const std::string& source, const std::string& selfCopyPath);
// Copies everything from book::ArchiveOffset of the file at selfCopyPath into
// the locked cabinet file (emptied first), with the kernel's file copy.
// Returns the bytes copied. Throws EInOutError when a step fails or when the
// lock does not hold a file it made (with the error that kept it from being had).
std::int64_t copyArchive(const std::string& selfCopyPath, BookLock& cab);

// Makes the folder (one level, mode 0700); false when it exists or cannot be made.
bool makeExtractDir(const std::string& dir);
// Deletes the file dir + name, where name is an archive entry name ('\' or '/'
// between folders), read as extraction reads it: "." and empty folder parts
// name the same folder. Refuses (false) the names extraction refuses (empty,
// absolute, with a ".." part), a name whose last part is "." , a folder on
// the way that is a link, and a dir that is a link or belongs to another
// user; never throws. The folders on the way are removed, deepest first,
// when they are empty, also when the file itself was not there.
bool deleteInside(const std::string& dir, const std::string& name);
// Removes the (empty) folder; returns whether it is gone afterwards.
bool removeFolder(const std::string& dir);
// Whether anything is at path (a link counts, and is not followed).
bool pathPresent(const std::string& path);

// Whether the file that cab holds locked has exactly the bytes of the book
// archive of the book at bookPath (everything from book::ArchiveOffset): the
// proof that a cabinet file found at CabPath was left there by this book.
// An empty archive proves nothing. Reads both in blocks, never whole.
bool holdsArchiveOf(const std::string& bookPath, const BookLock& cab);

// Clean-up steps: sets cab's CABFile to cabPath and lists it (refilling its
// CABFileContents), deletes each entry inside dir with the folders it
// implies, and removes dir. Returns
// whether dir is gone afterwards.
bool clearExtractDir(cabfiles::TCABFile& cab, const std::string& cabPath, const std::string& dir);

} // namespace bookfiles
