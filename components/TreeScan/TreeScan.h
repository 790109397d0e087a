#pragma once
// TTreeScanner: walks a folder, and with Recursive the tree below it, and
// reports every folder and every file whose name matches FileMask through
// three events, in a fixed order. Within each visit of a folder:
//   OnDirectoryFound (FileFound = the folder, ending in '/'),
//   OnFileFound for each matching file in sorted order (FileFound = its
//     path, FileSize = its size),
//   then for each sub-folder in sorted order: with Recursive its whole visit,
//     without it an OnDirectoryFound (FileFound = the sub-folder + '/'),
//   OnDirectoryDone (FileFound still holds the last path set).
// Names are sorted without regard to case; a name that differs from one
// already held only in case is dropped. Sub-folders whose name begins with
// '.' (hidden) are never visited nor reported. Only regular files (or links
// to them) are reported; nothing is ever opened, so FIFOs, sockets and
// devices cannot block a scan. A folder reached a second time through a
// symbolic link is not visited again, so a link loop ends. A folder that is
// missing or cannot be listed fires its OnDirectoryFound and OnDirectoryDone
// with nothing between.
//
// Before each folder is listed the scanner lets waiting window messages run
// through the hook the program sets (processMessagesHook), so a scan can
// be stopped (StopScan) from another event. A second Scan started on the same
// scanner while one runs is refused. An exception from an event handler ends
// the scan and reaches the caller.
#include "platform/hooks/Hooks.h"

#include <cstdint>
#include <functional>
#include <string>

class TTreeScanner {
public:
    using TNotifyEvent = std::function<void(TTreeScanner& sender)>;

    TTreeScanner() = default;
    TTreeScanner(const TTreeScanner&) = delete;
    TTreeScanner& operator=(const TTreeScanner&) = delete;

    TNotifyEvent OnFileFound;
    TNotifyEvent OnDirectoryFound;
    TNotifyEvent OnDirectoryDone;

    // The path being reported: a folder (ending in '/') or a file.
    const std::string& FileFound() const { return fileFound_; }
    // The size of the file being reported in bytes (64 bits, so a file of
    // 2 GiB or more is not shown negative); 0 in folder events.
    std::int64_t FileSize() const { return fileSize_; }
    bool SearchInProgress() const { return searchInProgress_; }

    // Where a scan starts; empty means the current folder. A scan rewrites it
    // to its normalised form, ending in '/'.
    const std::string& InitialDirectory() const { return initialDirectory_; }
    void setInitialDirectory(const std::string& folder) { initialDirectory_ = folder; }
    // Wildcard pattern for file names, matched without regard to case ("*.*"
    // and "*" match every name, also one without a dot); empty matches none.
    const std::string& FileMask() const { return fileMask_; }
    void setFileMask(const std::string& mask) { fileMask_ = mask; }
    bool Recursive() const { return recursive_; }
    void setRecursive(bool recursive) { recursive_ = recursive; }
    // Keeps, and reports, names that differ from another only in case, each
    // after the other in byte order (off by default: such a name is dropped).
    // A whole site taken into a book must not lose a file to its neighbour.
    bool KeepCaseVariants() const { return keepCaseVariants_; }
    void setKeepCaseVariants(bool keep) { keepCaseVariants_ = keep; }

    // Runs a whole scan, firing the events from within. Returns false, doing
    // nothing, when a scan of this scanner is already running.
    bool Scan();
    // Asks the running scan to stop: no further event fires and it returns.
    void StopScan() { keepScanning_ = false; }

    // The hook that lets waiting window messages run (once per folder); none
    // by default. The program sets it once (platform/hooks/Hooks.h).
    using ProcessMessagesHook = Hook<std::function<void()>>;
    static ProcessMessagesHook& processMessagesHook();

private:
    struct Walk;
    void scanDirectory(Walk& walk, const std::string& folder);
    void fire(const TNotifyEvent& event);

    std::string fileFound_;
    std::int64_t fileSize_ = 0;
    std::string initialDirectory_;
    std::string fileMask_;
    bool searchInProgress_ = false;
    bool recursive_ = true;
    bool keepCaseVariants_ = false;
    bool keepScanning_ = false;
};
