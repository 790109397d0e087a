#include "components/cabfiles/cabcallbacks.h"

#include "components/cabfiles/DosDate.h"
#include "components/cabfiles/SystemError.h"
#include "components/cabfiles/cabfiles.h"
#include "platform/files/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace cabfiles::detail {

thread_local Progress progress;

namespace {

// The index a SelectionIndex keeps: the entries' Selected flags by
// upper-case name, for the cabinet being read in mode 3 on this thread.
struct Selection {
    const TCABFile* cab = nullptr;
    std::unordered_map<std::string, bool> byName; // the first entry of a name decides, as in IsSelected
};
thread_local Selection selection;

bool isSelected(TCABFile& cab, const std::string& name)
{
    if (selection.cab != &cab)
        return cab.CABFileContents().IsSelected(name);
    const auto it = selection.byName.find(files::upperAscii(name));
    return it != selection.byName.end() && it->second;
}

} // namespace

SelectionIndex::SelectionIndex(const TCABFile& cab)
{
    selection = Selection{};
    if (cab.Mode != 3)
        return;
    const TCABFileContents& contents = cab.CABFileContents();
    for (std::size_t i = 0; i < contents.Count(); ++i)
        selection.byName.emplace(files::upperAscii(contents.Items(i).Name), contents.Items(i).Selected);
    selection.cab = &cab;
}

SelectionIndex::~SelectionIndex()
{
    selection = Selection{};
}

int fciFilePlaced(cab::PCCAB, char*, long, cab::BOOL, void*)
{
    if (progress.cab) {
        ++progress.done;
        // An exception must not cross the library: it stops the build
        // (abort) and is raised again after the context is destroyed.
        try {
            if (progress.cab->OnFilePlaced)
                progress.cab->OnFilePlaced(progress.done, progress.total);
        } catch (...) {
            progress.error = std::current_exception();
            return -1;
        }
    }
    return 0;
}

void* fciAlloc(cab::ULONG cb)
{
    return std::malloc(cb);
}

void fciFree(void* memory)
{
    std::free(memory);
}

cab::INT_PTR fciOpen(char* pszFile, int oflag, int pmode, int* err, void*)
{
    (void)pmode; // new files get the usual 0666 less the umask
    *err = 0;
    // A file to read is a regular file only (a FIFO would block for good);
    // files are created as the caller names them.
    if (!(oflag & cab::kOpenCreate)) {
        const int fd = files::openRegular(pszFile, oflag & cab::kOpenAccessMask);
        return fd < 0 ? -1 : fd;
    }
    const int flags = (oflag & cab::kOpenAccessMask) | O_CREAT | O_TRUNC | O_CLOEXEC;
    const int fd = files::aboveStandardHandles(::open(pszFile, flags, 0666));
    return fd < 0 ? -1 : fd;
}

cab::UINT fciRead(cab::INT_PTR hf, void* memory, cab::UINT cb, int* err, void*)
{
    *err = 0;
    const long n = files::readFd(static_cast<int>(hf), memory, cb);
    if (n < 0) {
        showSystemError(errno);
        return static_cast<cab::UINT>(-1);
    }
    return static_cast<cab::UINT>(n);
}

namespace {
// Writes all cb bytes; the count written, or -1 after the system error message.
cab::UINT writeAll(cab::INT_PTR hf, const void* memory, cab::UINT cb)
{
    if (!files::writeAllFd(static_cast<int>(hf), memory, cb)) {
        showSystemError(errno);
        return static_cast<cab::UINT>(-1);
    }
    return cb;
}

long seekTo(cab::INT_PTR hf, long dist, int seektype)
{
    const int whence = seektype == 1 ? SEEK_CUR : seektype == 2 ? SEEK_END : SEEK_SET;
    const off_t at = ::lseek(static_cast<int>(hf), dist, whence);
    if (at < 0) {
        showSystemError(errno);
        return -1;
    }
    return static_cast<long>(at);
}

int closeHandle(cab::INT_PTR hf)
{
    if (::close(static_cast<int>(hf)) != 0 && errno != EINTR) {
        showSystemError(errno);
        return -1;
    }
    return 0;
}
} // namespace

cab::UINT fciWrite(cab::INT_PTR hf, void* memory, cab::UINT cb, int* err, void*)
{
    *err = 0;
    return writeAll(hf, memory, cb);
}

int fciClose(cab::INT_PTR hf, int* err, void*)
{
    *err = 0;
    return closeHandle(hf);
}

long fciSeek(cab::INT_PTR hf, long dist, int seektype, int* err, void*)
{
    *err = 0;
    return seekTo(hf, dist, seektype);
}

int fciDelete(char* pszFile, int* err, void*)
{
    *err = 0;
    ::unlink(pszFile);
    return 0;
}

cab::BOOL fciTempFile(char* pszTempName, int cbTempName, void* pv)
{
    // The working files go in the writer's WorkFolder (the current folder
    // when it is empty). mkstemp creates the file exclusively under an
    // unpredictable name, so nothing else can have placed a file or link
    // there first.
    const auto* owner = static_cast<const TCABFile*>(pv);
    std::string name = (owner && !owner->WorkFolder.empty() ? owner->WorkFolder : std::string("./")) + "CABXXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd >= 0)
        ::close(fd);
    if (fd >= 0 && name.size() >= static_cast<std::size_t>(std::max(cbTempName, 0))) {
        // A name cut to fit would be another file: give none instead.
        ::unlink(name.c_str());
        name.clear();
    }
    if (fd < 0)
        name.clear(); // the library's open then fails: "Could not create a temporary file"
    if (cbTempName > 0) {
        std::strncpy(pszTempName, name.c_str(), static_cast<std::size_t>(cbTempName) - 1);
        pszTempName[cbTempName - 1] = 0;
    }
    return 1;
}

cab::BOOL fciNextCabinet(cab::PCCAB pccab, cab::ULONG, void*)
{
    std::snprintf(pccab->szCab, sizeof pccab->szCab, "FOO%d", pccab->iCab);
    return 0;
}

long fciStatus(cab::UINT typeStatus, cab::ULONG, cab::ULONG, void*)
{
    return typeStatus <= cab::statusCabinet ? 0 : -1;
}

cab::INT_PTR fciOpenInfo(char* pszName, cab::USHORT* pdate, cab::USHORT* ptime, cab::USHORT* pattribs, int* err,
                         void* pv)
{
    // Only regular files are stored, and opening one never waits: a FIFO or
    // device listed in a project would block the open, and then every read,
    // for good. Anything else fails as a file that cannot be opened.
    const int fd = files::openRegular(pszName, O_RDONLY);
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return -1;
    }
    *err = 0;
    // A reproducible book stores no moment later than the writer's limit,
    // and in UTC: the same files give the same dates wherever and whenever
    // they are packed.
    const auto* owner = static_cast<const TCABFile*>(pv);
    if (owner && owner->TimeLimit)
        toDosDateTime(std::min(st.st_mtime, *owner->TimeLimit), *pdate, *ptime, true);
    else
        toDosDateTime(st.st_mtime, *pdate, *ptime);
    // Attributes as the system the format comes from keeps them: read-only
    // when the owner may not write, hidden for a name starting with '.', and
    // the archive bit, which a file there normally carries. Never execute or
    // the UTF-8-name bit.
    cab::USHORT attribs = 0x20;
    if (!(st.st_mode & S_IWUSR))
        attribs |= 0x01;
    if (files::fileNamePart(pszName).rfind('.', 0) == 0)
        attribs |= 0x02;
    *pattribs = attribs & 0x27;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return fd;
}

void* fdiAlloc(cab::ULONG cb)
{
    return std::malloc(cb);
}

void fdiFree(void* pv)
{
    std::free(pv);
}

cab::INT_PTR fdiOpen(char* pszFile, int oflag, int)
{
    const int fd = files::openRegular(pszFile, oflag & cab::kOpenAccessMask);
    return fd < 0 ? -1 : fd;
}

cab::UINT fdiRead(cab::INT_PTR hf, void* pv, cab::UINT cb)
{
    const long n = files::readFd(static_cast<int>(hf), pv, cb);
    return n < 0 ? static_cast<cab::UINT>(-1) : static_cast<cab::UINT>(n);
}

cab::UINT fdiWrite(cab::INT_PTR hf, void* pv, cab::UINT cb)
{
    return writeAll(hf, pv, cb);
}

int fdiClose(cab::INT_PTR hf)
{
    return closeHandle(hf);
}

long fdiSeek(cab::INT_PTR hf, long dist, int seektype)
{
    return seekTo(hf, dist, seektype);
}

// Makes target itself when it is missing (its last level only), then every
// missing folder level of relative (a safeEntryPath folder part, ending in
// '/', or empty) below it, level by level, so that an entry "a/b/c.htm"
// unpacks when neither a/ nor a/b/ was made before. Levels only ever go
// downwards from target: safeEntryPath has refused "..". A failure shows
// when the file is created.
void makeFolders(const std::string& target, const std::string& relative)
{
    const std::string top = files::withoutTrailingSlash(target);
    if (!top.empty() && !files::directoryExists(top))
        ::mkdir(top.c_str(), 0777);
    for (std::size_t end = relative.find('/'); end != std::string::npos; end = relative.find('/', end + 1)) {
        if (end == 0 || relative[end - 1] == '/')
            continue; // an empty part: "a//b" is a/b
        const std::string level = target + relative.substr(0, end);
        if (!files::directoryExists(level))
            ::mkdir(level.c_str(), 0777);
    }
}

// The pass over each file. Mode 0 lists; 1 extracts everything; 2 the entry
// named ExtractName; 3 the entries whose IsSelected is true (the caller sets
// Mode, ExtractName and Selected, then runs ProcessCabinet); any other mode
// skips every file. Names are listed and compared with '\' turned into '/'.
// A DOS date and time that form no valid date list as DateTime 0, and the
// extracted file then keeps the time it was written at.
cab::INT_PTR fdiNotify(cab::FDINOTIFICATIONTYPE fdint, cab::PFDINOTIFICATION pfdin)
{
    if (fdint == cab::fdintCOPY_FILE) {
        TCABFile& cab = *static_cast<TCABFile*>(pfdin->pv);
        std::string name = pfdin->psz1;
        for (char& ch : name)
            if (ch == '\\')
                ch = '/';
        switch (cab.Mode) {
        case 0: {
            TCABFileEntry& entry = cab.CABFileContents().Add();
            entry.Name = name;
            entry.Size = static_cast<std::int32_t>(pfdin->cb);
            entry.DosDate = pfdin->date;
            entry.DosTime = pfdin->time;
            if (!fromDosDateTime(pfdin->date, pfdin->time, entry.DateTime))
                entry.DateTime = 0;
            return 0;
        }
        case 1:
            break;
        case 2:
            if (!sameName(name, cab.ExtractName))
                return 0;
            break;
        case 3:
            if (!isSelected(cab, name))
                return 0;
            break;
        default:
            return 0;
        }
        // An entry that would land outside TargetPath is a file that cannot
        // be created: the pass stops there.
        std::string relative;
        if (!cabfiles::safeEntryPath(pfdin->psz1, relative))
            return -1;
        makeFolders(cab.TargetPath, files::folderPart(relative));
        const std::string target = cab.TargetPath + relative;
        const int fd =
            files::aboveStandardHandles(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
        return fd < 0 ? -1 : fd;
    }
    if (fdint == cab::fdintCLOSE_FILE_INFO) {
        std::time_t t;
        if (fromDosDateTime(pfdin->date, pfdin->time, t)) {
            struct timespec times[2];
            times[0].tv_sec = 0;
            times[0].tv_nsec = UTIME_OMIT; // last access stays
            times[1].tv_sec = t;
            times[1].tv_nsec = 0;
            ::futimens(static_cast<int>(pfdin->hf), times);
        }
        closeHandle(pfdin->hf);
        return 1;
    }
    return 0;
}

} // namespace cabfiles::detail
