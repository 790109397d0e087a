#include "components/TreeScan/TreeScan.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string foldCase(const std::string& text)
{
    std::string folded = text;
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return folded;
}

// One collection of a folder's entries: sorted without regard to case, and
// unless keepCaseVariants without names that differ from one held only in
// case (of those, the first in byte order stays, so the choice does not
// depend on the listing order).
template <class Entry>
void sortCollection(std::vector<Entry>& entries, bool keepCaseVariants)
{
    std::vector<std::pair<std::string, Entry>> keyed;
    keyed.reserve(entries.size());
    for (Entry& e : entries)
        keyed.emplace_back(foldCase(e.name), std::move(e));
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second.name < b.second.name;
    });
    entries.clear();
    for (std::size_t i = 0; i < keyed.size(); ++i)
        if (keepCaseVariants || i == 0 || keyed[i].first != keyed[i - 1].first)
            entries.push_back(std::move(keyed[i].second));
}

bool matchesMask(const std::string& mask, const std::string& name)
{
    if (mask == "*.*" || mask == "*")
        return true;
    if (mask.empty())
        return false;
    return fnmatch(mask.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
}

struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};

std::string currentFolder()
{
    std::vector<char> buffer(4096);
    while (!getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE)
            return "/";
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

struct FileEntry {
    std::string name;
    std::int64_t size = 0;
};

struct FolderEntry {
    std::string name;
};

} // namespace

// What one scan remembers across folders: the folders it has visited, by
// device and inode, so that a symbolic link back up the tree ends.
struct TTreeScanner::Walk {
    std::set<std::pair<dev_t, ino_t>> visited;
};

TTreeScanner::ProcessMessagesHook& TTreeScanner::processMessagesHook()
{
    static ProcessMessagesHook hook;
    return hook;
}

void TTreeScanner::fire(const TNotifyEvent& event)
{
    if (event && keepScanning_)
        event(*this);
}

bool TTreeScanner::Scan()
{
    if (searchInProgress_)
        return false;
    // Reset also when a handler's exception ends the scan.
    struct InProgress {
        bool& flag;
        explicit InProgress(bool& f) : flag(f) { flag = true; }
        ~InProgress() { flag = false; }
    } inProgress(searchInProgress_);

    fileFound_.clear();
    fileSize_ = 0;
    if (initialDirectory_.empty())
        initialDirectory_ = currentFolder();
    if (initialDirectory_.back() != '/')
        initialDirectory_ += '/';
    keepScanning_ = true;
    Walk walk;
    scanDirectory(walk, initialDirectory_);
    return true;
}

void TTreeScanner::scanDirectory(Walk& walk, const std::string& folder)
{
    if (const std::function<void()> hook = processMessagesHook().get())
        hook();
    if (!keepScanning_)
        return;

    // Opened before any event, so that a folder met again through a link is
    // skipped without a word. O_DIRECTORY: a path swapped for a FIFO fails at
    // once instead of blocking.
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    std::unique_ptr<DIR, DirCloser> dir;
    if (fd >= 0) {
        struct stat st {};
        if (fstat(fd, &st) == 0 && !walk.visited.insert({st.st_dev, st.st_ino}).second) {
            close(fd);
            return;
        }
        dir.reset(fdopendir(fd));
        if (!dir)
            close(fd);
    }

    fileSize_ = 0;
    fileFound_ = folder;
    fire(OnDirectoryFound);

    std::vector<FolderEntry> folders;
    {
        std::vector<FileEntry> fileList;
        while (dir && keepScanning_) {
            errno = 0;
            const dirent* entry = readdir(dir.get());
            if (!entry)
                break;
            const std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            // Links are followed: a link to a folder is a folder, a link to a
            // file a file; a broken link is neither.
            struct stat st {};
            if (fstatat(dirfd(dir.get()), entry->d_name, &st, 0) != 0)
                continue;
            if (S_ISDIR(st.st_mode)) {
                if (name[0] != '.')
                    folders.push_back({name});
            } else if (S_ISREG(st.st_mode) && matchesMask(fileMask_, name)) {
                fileList.push_back({name, std::int64_t(st.st_size)});
            }
        }
        dir.reset();
        sortCollection(fileList, keepCaseVariants_);
        sortCollection(folders, keepCaseVariants_);

        for (const FileEntry& file : fileList) {
            if (!keepScanning_)
                return;
            fileFound_ = folder + file.name;
            fileSize_ = file.size;
            fire(OnFileFound);
        }
    } // the file list goes before the first sub-folder is entered
    fileSize_ = 0;

    for (const FolderEntry& sub : folders) {
        if (!keepScanning_)
            return;
        const std::string path = folder + sub.name + "/";
        if (recursive_) {
            scanDirectory(walk, path);
        } else {
            fileFound_ = path;
            fire(OnDirectoryFound);
        }
    }
    folders.clear();
    fire(OnDirectoryDone);
}
