#pragma once
// The reader's start-up on files: it takes the book's lock, makes the self
// copy, clears a leftover of an earlier run of the same book, copies the
// archive out and unpacks it. No Qt and no boxes, so that it can run on a
// thread of its own from the program's first moment, while the toolkit, the
// window and its web engine start; the window shows the outcome once it has
// ended.
#include "components/bookfiles/BookFiles.h"
#include "components/cabfiles/cabfiles.h"

#include <mutex>
#include <optional>
#include <pthread.h>
#include <string>
#include <vector>

namespace bookfiles {

class ReaderStart {
public:
    enum class Outcome {
        Unpacked,        // the book is in ExtractDir
        ErrorExtracting, // another copy runs, a file at the reader's names is not this
                         // book's, or ExtractDir is taken or cannot be made
        UnableToExtract, // the cabinet file could not be written
        Failed,          // a step failed: failure() tells why; the steps after it did not run
    };

    // bookPath is the book; empty means the running program, whose bytes
    // are read through /proc/self/exe, which stays valid even when the book
    // file is renamed or removed while it runs. tempDir ends in '/'.
    ReaderStart(const std::string& bookPath, const std::string& tempDir);
    // Waits for steps still running.
    ~ReaderStart();
    ReaderStart(const ReaderStart&) = delete;
    ReaderStart& operator=(const ReaderStart&) = delete;

    // Runs the steps on a thread of their own (here, when no thread can be
    // had). While they run, the cabinet component's system errors are kept
    // rather than shown; finish() gives the program's hook back.
    void start();
    // Waits for the steps (starting them first when start was not called)
    // and returns their outcome.
    Outcome finish();
    // After finish: the text of the failure that stopped the steps, and the
    // system errors they met, in order, as title and text one after another.
    const std::string& failure() const { return failure_; }
    const std::vector<std::string>& systemErrors() const { return systemErrors_; }

    // Removes the self copy and the cabinet file that this start made, and
    // lets go of the lock (the start-up ended early). A start that ends
    // with ErrorExtracting has done so itself.
    void removeOwnFiles();
    // The clean-up: removes the self copy this start made and, when the lock
    // holds a cabinet file it made, every entry of the cabinet (listed
    // through cab) inside ExtractDir, ExtractDir, and the cabinet file; lets
    // go of the lock.
    // Returns false when ExtractDir is still there afterwards.
    bool removeAll(cabfiles::TCABFile& cab);
    // The program is ending before a window took over: waits for the steps
    // and removes whatever they made.
    void abandon();

    const std::string bookPath; // the book's own path, for its names
    const ReaderPaths paths;

    // The step that copies the archive out of the self copy into CabPath;
    // true when the cabinet file is there afterwards.
    bool ExtractCABFile();

private:
    Outcome run();
    static void* steps(void* start);

    std::string copySource_;
    BookLock lock_;
    cabfiles::TCABFile cab_;
    bool ownSelfCopy_ = false;
    bool started_ = false;
    // A pthread rather than std::thread: chosen for the reader's size (std::thread
    // costs its start part about 940 bytes, 450 once packed).
    bool threadMade_ = false;
    pthread_t thread_{};
    Outcome outcome_ = Outcome::Failed;
    std::string failure_;
    std::mutex errorsMutex_;
    std::vector<std::string> systemErrors_;
    // In place of the program's system-error hook from start() to finish().
    std::optional<cabfiles::SystemErrorHook::Scope> keepingErrors_;
};

} // namespace bookfiles
