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
    // Also takes the system-error hook, which points here, back.
    if (started_)
        finish();
}

void ReaderStart::start()
{
    started_ = true;
    // Boxes cannot be shown from another thread, nor before the toolkit runs.
    cabfiles::setSystemErrorHook([this](const std::string& text, const std::string& title) {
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
    if (!finished_)
        cabfiles::setSystemErrorHook({});
    finished_ = true;
    return outcome_;
}

// The lock on CabPath is taken first: held by another process, the book is
// open in another copy, whose files are left alone. Held by us, an
// ExtractDir that is already there is a leftover of this book only when the
// file at CabPath holds exactly this book's archive (a reader that did not
// end normally left both): the clean-up's own steps clear it with that
// cabinet's listing before the book is unpacked again. Anything else there
// is not known to be the reader's, may be the user's own, and is never
// touched, CabPath included; it blocks the start like a running copy.
ReaderStart::Outcome ReaderStart::run()
{
    if (lock_.acquire(paths.CabPath) == BookLock::State::HeldByAnother)
        return Outcome::ErrorExtracting;
    ownCab_ = lock_.madeFile();
    ownSelfCopy_ = copySelf(copySource_, paths.SelfCopyPath);
    if (pathPresent(paths.ExtractDir)) {
        // The cabinet left by the earlier reader tells what it unpacked.
        if (!ownCab_ && holdsArchiveOf(copySource_, lock_)) {
            ownCab_ = true;
            clearExtractDir(cab_, paths.CabPath, paths.ExtractDir);
        }
        if (pathPresent(paths.ExtractDir))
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
    ownCab_ = ownCab_ || lock_.held();
    copyArchive(paths.SelfCopyPath, lock_);
    return files::fileExists(paths.CabPath);
}

void ReaderStart::removeOwnFiles()
{
    if (ownSelfCopy_)
        files::deleteFile(paths.SelfCopyPath);
    ownSelfCopy_ = false;
    if (lock_.held() && ownCab_)
        files::deleteFile(paths.CabPath);
    lock_.release();
}

// Without the lock (the cabinet file could not be had) the folder and
// cabinet are not this reader's.
bool ReaderStart::removeAll(cabfiles::TCABFile& cab)
{
    const bool cleared = !lock_.held() || clearExtractDir(cab, paths.CabPath, paths.ExtractDir);
    // Holding the lock, the cabinet file is this reader's to delete.
    ownCab_ = true;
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
