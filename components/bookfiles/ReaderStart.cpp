#include "components/bookfiles/ReaderStart.h"

#include "platform/files/files.h"

#include <ctime>

namespace bookfiles {

ReaderStart::ReaderStart(const std::string& book, const std::string& tempDir)
    : bookPath(book.empty() ? files::programPath() : book), paths(readerPaths(tempDir, bookPath)),
      copySource_(book.empty() ? "/proc/self/exe" : book)
{
}

ReaderStart::~ReaderStart()
{
    // Also puts back the system-error hook it stood in for, which points here.
    if (started_)
        finish();
}

void ReaderStart::start()
{
    started_ = true;
    // Boxes cannot be shown from another thread, nor before the toolkit runs.
    keepingErrors_.emplace(cabfiles::systemErrorHook(), [this](const std::string& text, const std::string& title) {
        std::lock_guard<std::mutex> lock(errorsMutex_);
        systemErrors_.push_back(title);
        systemErrors_.push_back(text);
    });
    // The time zone is read here, once (the first local time does it): the
    // thread then dates the files without reading the environment, which
    // the program's other threads may change meanwhile (Qt does as it starts).
    const std::time_t epoch = 0;
    std::tm zone;
    localtime_r(&epoch, &zone);
    threadMade_ = pthread_create(&thread_, nullptr, steps, this) == 0;
    if (!threadMade_)
        steps(this);
}

void* ReaderStart::steps(void* start)
{
    auto* self = static_cast<ReaderStart*>(start);
    try {
        self->outcome_ = self->run();
        // Blocked, the start keeps nothing of its own, nor the lock, while
        // the window tells the user.
        if (self->outcome_ == Outcome::ErrorExtracting)
            self->removeOwnFiles();
    } catch (const std::exception& e) {
        self->failure_ = e.what();
        self->outcome_ = Outcome::Failed;
    }
    return nullptr;
}

ReaderStart::Outcome ReaderStart::finish()
{
    if (!started_)
        start();
    if (threadMade_)
        pthread_join(thread_, nullptr);
    threadMade_ = false;
    keepingErrors_.reset();
    return outcome_;
}

// The lock on CabPath is taken first: held by another process, the book is
// open in another copy, whose files are left alone. Any file found at the
// reader's names was not made by this start and may be the user's own; it is
// used only when proven to be this book's leftover (a reader that did not
// end normally left it), and else never touched, blocking the start like a
// running copy. The proofs: the file at CabPath holds exactly this book's
// archive; the file at SelfCopyPath holds exactly the book's bytes; a folder
// at ExtractDir is the leftover's only beside a proven cabinet, whose listing
// the clean-up's own steps clear it with. A proven file is replaced by a new
// one, never written through. A link, a FIFO or another user's file at
// either name stops the start with the system's text.
ReaderStart::Outcome ReaderStart::run()
{
    const BookLock::State lock = lock_.acquire(paths.CabPath);
    if (lock == BookLock::State::HeldByAnother)
        return Outcome::ErrorExtracting;
    if (lock != BookLock::State::Held)
        EInOutError::raise(lock_.error());
    const bool leftover = !lock_.madeFile();
    if (leftover ? !holdsArchiveOf(copySource_, lock_) : pathPresent(paths.ExtractDir))
        return Outcome::ErrorExtracting;
    const SelfCopy self = copySelf(copySource_, paths.SelfCopyPath);
    if (self == SelfCopy::Taken)
        return Outcome::ErrorExtracting;
    ownSelfCopy_ = self == SelfCopy::Made;
    if (leftover) {
        // The cabinet left by the earlier reader tells what it unpacked.
        if (pathPresent(paths.ExtractDir) && !clearExtractDir(cab_, paths.CabPath, paths.ExtractDir))
            return Outcome::ErrorExtracting;
        if (lock_.renew(paths.CabPath) != BookLock::State::Held)
            return Outcome::ErrorExtracting;
    }
    if (!ExtractCABFile())
        return Outcome::UnableToExtract;
    if (!makeExtractDir(paths.ExtractDir))
        return Outcome::ErrorExtracting;
    cab_.TargetPath = paths.ExtractDir;
    cab_.CABFile = paths.CabPath;
    cab_.ExtractAll();
    return Outcome::Unpacked;
}

// Copies the archive, from ArchiveOffset of the self copy to its end, into
// CabPath. The kernel's file copy stands in for copying 1024-byte blocks;
// the bytes written are the same.
bool ReaderStart::ExtractCABFile()
{
    copyArchive(paths.SelfCopyPath, lock_);
    return files::fileExists(paths.CabPath);
}

void ReaderStart::removeOwnFiles()
{
    if (ownSelfCopy_)
        files::deleteFile(paths.SelfCopyPath);
    ownSelfCopy_ = false;
    if (lock_.held() && lock_.madeFile())
        files::deleteFile(paths.CabPath);
    lock_.release();
}

// Only a cabinet file this reader made tells what it unpacked: without one
// (no lock, or a cabinet found and not yet replaced) the folder is not its own.
bool ReaderStart::removeAll(cabfiles::TCABFile& cab)
{
    const bool cleared = !(lock_.held() && lock_.madeFile()) || clearExtractDir(cab, paths.CabPath, paths.ExtractDir);
    removeOwnFiles();
    return cleared;
}

void ReaderStart::abandon()
{
    const Outcome outcome = finish();
    if (outcome == Outcome::Unpacked || outcome == Outcome::Failed)
        removeAll(cab_);
    else
        removeOwnFiles();
}

} // namespace bookfiles
