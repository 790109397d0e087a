#include "components/cabfiles/cabfiles.h"

#include "bookformat/bookformat.h"
#include "components/cabfiles/cabcallbacks.h"
#include "platform/cabinet/cabinet.h"
#include "platform/cabinet/loader.h"
#include "platform/files/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <iostream>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace cabfiles {

namespace {

// The library's error table, indexed by erfOper.
const char* const kErrorTexts[] = {
    "No error",
    "Failure opening file to be stored in cabinet",
    "Failure reading file to be stored in cabinet",
    "Insufficient memory in FCI",
    "Could not create a temporary file",
    "Unknown compression type",
    "Could not create cabinet file",
    "Client requested abort",
    "Failure compressing data",
};
constexpr const char* kUnknownError = "Unknown error";
constexpr const char* kErrorTitle = "Error";
constexpr std::size_t kSystemTextLimit = 1024;

// Module handles 0 to 31 mean "no module".
constexpr cab::HMODULE kNoModule = 31;

std::mutex hookMutex;
SystemErrorHook systemErrorHook;

void showSystemError(int code)
{
    if (code == 0)
        return;
    std::string text = std::strerror(code);
    if (text.size() > kSystemTextLimit)
        text.resize(kSystemTextLimit);
    SystemErrorHook hook;
    {
        std::lock_guard<std::mutex> lock(hookMutex);
        hook = systemErrorHook;
    }
    if (hook)
        hook(text, kErrorTitle);
    else
        std::cerr << kErrorTitle << ": " << text << '\n';
}

// The cabinet being written on this thread, for the progress hook. The
// library's context pointer is the TCABFile too, but only the file-placed
// callback could use it; the progress lives here with its count and error.
struct Progress {
    TCABFile* cab = nullptr;
    std::size_t done = 0;
    std::size_t total = 0;
    std::exception_ptr error;   // thrown by OnFilePlaced; raised again once the context is gone
};
thread_local Progress progress;

// The entries' Selected flags by upper-case name, for the cabinet being read
// in mode 3 on this thread: a cabinet may hold 65535 files, and asking
// IsSelected for each would compare every name with every other.
struct Selection {
    const TCABFile* cab = nullptr;
    std::unordered_map<std::string, bool> byName;   // the first entry of a name decides, as in IsSelected
};
thread_local Selection selection;

class SelectionIndex {
public:
    explicit SelectionIndex(const TCABFile& cab)
    {
        selection = Selection{};
        if (cab.Mode != 3)
            return;
        const TCABFileContents& contents = cab.CABFileContents();
        for (std::size_t i = 0; i < contents.Count(); ++i)
            selection.byName.emplace(files::upperAscii(contents.Items(i).Name), contents.Items(i).Selected);
        selection.cab = &cab;
    }
    ~SelectionIndex() { selection = Selection{}; }
    SelectionIndex(const SelectionIndex&) = delete;
    SelectionIndex& operator=(const SelectionIndex&) = delete;
};

bool isSelected(TCABFile& cab, const std::string& name)
{
    if (selection.cab != &cab)
        return cab.CABFileContents().IsSelected(name);
    const auto it = selection.byName.find(files::upperAscii(name));
    return it != selection.byName.end() && it->second;
}

// Holds one load of the cabinet library for the length of a call.
class Library {
public:
    Library() : handle_(cab::LoadLibrary(cab::kLibraryName)) {}
    ~Library()
    {
        if (handle_)
            cab::FreeLibrary(handle_);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    bool loaded() const { return handle_ != 0; }
    // The module handle, or 0 when there is none.
    cab::HMODULE module() const
    {
        const cab::HMODULE m = cab::GetModuleHandle(cab::kLibraryName);
        return m > kNoModule ? m : 0;
    }
    template <typename Fn>
    Fn entry(cab::HMODULE module, const char* name) const
    {
        return reinterpret_cast<Fn>(cab::GetProcAddress(module, name));
    }

private:
    cab::HMODULE handle_;
};

bool sameName(const std::string& a, const std::string& b)
{
    return files::upperAscii(a) == files::upperAscii(b);
}

bool copyName(char* target, std::size_t size, const std::string& text)
{
    if (text.size() >= size)
        return false;
    std::memcpy(target, text.c_str(), text.size() + 1);
    return true;
}

} // namespace

void setSystemErrorHook(SystemErrorHook hook)
{
    std::lock_guard<std::mutex> lock(hookMutex);
    systemErrorHook = std::move(hook);
}

bool safeEntryPath(const std::string& stored, std::string& path)
{
    path = stored;
    for (char& ch : path)
        if (ch == '\\')
            ch = '/';
    if (path.empty() || path.front() == '/' || path.back() == '/')
        return false;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (path.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

// ----- TCABFileContents -----

TCABFileEntry& TCABFileContents::Add()
{
    items_.push_back(std::make_unique<TCABFileEntry>());
    return *items_.back();
}

TCABFileEntry& TCABFileContents::Items(std::size_t index)
{
    return *items_.at(index);
}

const TCABFileEntry& TCABFileContents::Items(std::size_t index) const
{
    return *items_.at(index);
}

bool TCABFileContents::IsSelected(const std::string& name) const
{
    for (const auto& item : items_)
        if (sameName(item->Name, name))
            return item->Selected;
    return false;
}

// ----- TCABFile -----

TCABFile::TCABFile() : contents_(std::make_unique<TCABFileContents>(this)) {}

TCABFile::~TCABFile() = default;

namespace {

// The library error table's message for erfOper.
const char* cabinetErrorText(int erfOper)
{
    constexpr int known = static_cast<int>(sizeof kErrorTexts / sizeof kErrorTexts[0]);
    return erfOper >= 0 && erfOper < known ? kErrorTexts[erfOper] : kUnknownError;
}

} // namespace

void TCABFile::RaiseCabinetError(int erfOper, int erfType)
{
    (void)erfType;
    throw ECABFileError(cabinetErrorText(erfOper));
}

void TCABFile::ShowSystemError(int code)
{
    showSystemError(code);
}

bool TCABFile::CreateCabinet()
{
    Library library;
    if (!library.loaded())
        return false;
    const cab::HMODULE module = library.module();
    if (!module)
        return false;

    cab::CCAB ccab{};
    ccab.cb = static_cast<cab::ULONG>(book::kLargestCabinet);
    ccab.cbFolderThresh = static_cast<cab::ULONG>(book::kFolderThreshold);
    ccab.cbReserveCFHeader = 0;
    ccab.cbReserveCFFolder = 0;
    ccab.cbReserveCFData = 0;
    ccab.iCab = 1;
    ccab.iDisk = 0;
    ccab.fFailOnIncompressible = 0;
    ccab.setID = static_cast<cab::USHORT>(book::kCabinetSetId);
    std::strcpy(ccab.szDisk, "CAB");

    const auto fciCreate = library.entry<cab::FCICreateFn>(module, "FCICreate");
    const auto fciAddFile = library.entry<cab::FCIAddFileFn>(module, "FCIAddFile");
    const auto fciFlushCabinet = library.entry<cab::FCIFlushCabinetFn>(module, "FCIFlushCabinet");
    // Looked up with the others, though a cabinet is only ever flushed whole.
    library.entry<cab::FCIFlushFolderFn>(module, "FCIFlushFolder");
    const auto fciDestroy = library.entry<cab::FCIDestroyFn>(module, "FCIDestroy");
    if (!fciCreate || !fciAddFile || !fciFlushCabinet || !fciDestroy)
        return false;

    // The record holds at most 255 bytes for each part; a longer path would be
    // cut off and the cabinet written somewhere else.
    if (!copyName(ccab.szCab, sizeof ccab.szCab, files::fileNamePart(CABFile)) ||
        !copyName(ccab.szCabPath, sizeof ccab.szCabPath, files::folderPart(CABFile)))
        RaiseCabinetError(cab::FCIERR_CAB_FILE, 0);

    cab::ERF erf;
    cab::HFCI context = fciCreate(&erf, detail::fciFilePlaced, detail::fciAlloc, detail::fciFree, detail::fciOpen,
                                  detail::fciRead, detail::fciWrite, detail::fciClose, detail::fciSeek,
                                  detail::fciDelete, detail::fciTempFile, &ccab, this);
    if (!context)
        RaiseCabinetError(erf.erfOper, erf.erfType);

    // On an error the context is destroyed before raising, so that its
    // working files do not stay behind in the current directory.
    auto failWith = [&](const cab::ERF& e, const std::string& file) {
        const std::exception_ptr error = progress.error;
        progress = Progress{};
        const cab::ERF copy = e;
        fciDestroy(context);
        if (error)
            std::rethrow_exception(error);
        throw ECABFileError(cabinetErrorText(copy.erfOper), file);
    };

    progress = Progress{this, 0, contents_->Count(), nullptr};
    for (std::size_t i = 0; i < contents_->Count(); ++i) {
        const std::string& name = contents_->Items(i).Name;
        std::string source = files::absolutePath(name);
        const std::string& storedAs = contents_->Items(i).StoredAs;
        std::string stored = storedAs.empty() ? files::fileNamePart(name) : storedAs;
        if (!fciAddFile(context, source.data(), stored.data(), 0, detail::fciNextCabinet, detail::fciStatus,
                        detail::fciOpenInfo, cab::tcompTYPE_MSZIP))
            failWith(erf, source);
    }
    if (!fciFlushCabinet(context, 0, detail::fciNextCabinet, detail::fciStatus))
        failWith(erf, std::string());
    progress = Progress{};
    fciDestroy(context);
    return true;
}

std::int32_t TCABFile::ExtractAll()
{
    Mode = 1;
    return ProcessCabinet();
}

std::int32_t TCABFile::ListContents()
{
    contents_->Clear();
    Mode = 0;
    return ProcessCabinet();
}

std::int32_t TCABFile::ProcessCabinet()
{
    int fd = files::openRegular(CABFile, O_RDONLY);
    if (fd < 0)
        return -1;
    ::close(fd);

    Library library;
    if (!library.loaded())
        return -1;
    const cab::HMODULE module = library.module();
    if (!module)
        return -1;
    const auto fdiCreate = library.entry<cab::FDICreateFn>(module, "FDICreate");
    const auto fdiIsCabinet = library.entry<cab::FDIIsCabinetFn>(module, "FDIIsCabinet");
    const auto fdiCopy = library.entry<cab::FDICopyFn>(module, "FDICopy");
    const auto fdiDestroy = library.entry<cab::FDIDestroyFn>(module, "FDIDestroy");
    if (!fdiCreate || !fdiIsCabinet || !fdiCopy || !fdiDestroy)
        return -1;

    cab::ERF erf;
    cab::HFDI context = fdiCreate(detail::fdiAlloc, detail::fdiFree, detail::fdiOpen, detail::fdiRead,
                                  detail::fdiWrite, detail::fdiClose, detail::fdiSeek, cab::cpu80386, &erf);
    if (!context)
        return -1;

    bool isCabinet = false;
    fd = files::openRegular(CABFile, O_RDONLY);
    if (fd >= 0) {
        cab::FDICABINETINFO info;
        isCabinet = fdiIsCabinet(context, fd, &info) != 0;
        ::close(fd);
    }
    if (isCabinet) {
        std::string name = files::fileNamePart(CABFile);
        std::string folder = files::withoutTrailingSlash(files::folderPart(files::absolutePath(CABFile)));
        if (folder != "/")
            folder += '/';
        SelectionIndex index(*this);
        fdiCopy(context, name.data(), folder.data(), 0, detail::fdiNotify, nullptr, this);
    }
    return fdiDestroy(context) ? 0 : -1;
}

// ----- callbacks -----

namespace detail {

void toDosDateTime(std::time_t t, std::uint16_t& date, std::uint16_t& time, bool utc)
{
    std::tm tm{};
    if (!(utc ? gmtime_r(&t, &tm) : localtime_r(&t, &tm)) || tm.tm_year < 80) {
        date = (0 << 9) | (1 << 5) | 1;   // 1980-01-01
        time = 0;
        return;
    }
    if (tm.tm_year > 207) {
        date = static_cast<std::uint16_t>((127 << 9) | (12 << 5) | 31);   // 2107-12-31
        time = static_cast<std::uint16_t>((23 << 11) | (59 << 5) | 29);   // 23:59:58
        return;
    }
    date = static_cast<std::uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    // A leap second (60) still fits the 5-bit field as 30.
    time = static_cast<std::uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

bool fromDosDateTime(std::uint16_t date, std::uint16_t time, std::time_t& t)
{
    const int year = 1980 + (date >> 9);
    const int month = (date >> 5) & 0x0F;
    const int day = date & 0x1F;
    const int hour = time >> 11;
    const int minute = (time >> 5) & 0x3F;
    const int second = (time & 0x1F) * 2;
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59)
        return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (day > kDays[month - 1] + (month == 2 && leap ? 1 : 0))
        return false;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // The local time less the zone's offset: the offset of two days before
    // or of two days after, whichever gives a moment that has this local
    // time (the earlier when both do: a time the clock showed twice), else,
    // as mktime does, the offset of before (a time the clock skipped).
    // Unlike mktime, localtime_r reads the zone (TZ) only once per process,
    // so that a thread unpacking does not read the environment while
    // another thread changes it.
    const std::time_t asUtc = timegm(&tm);
    bool found = false;
    for (int side = 0; side < 2; ++side) {
        const std::time_t probe = side ? asUtc + 172800 : asUtc - 172800;
        if (!localtime_r(&probe, &tm))
            return false;
        const std::time_t at = asUtc - tm.tm_gmtoff;
        if (!side)
            t = at;
        if (!localtime_r(&at, &tm))
            return false;
        if (asUtc - tm.tm_gmtoff == at && (!found || at < t)) {
            t = at;
            found = true;
        }
    }
    return true;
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
    (void)pmode;   // new files get the usual 0666 less the umask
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
        name.clear();   // the library's open then fails: "Could not create a temporary file"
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

cab::INT_PTR fciOpenInfo(char* pszName, cab::USHORT* pdate, cab::USHORT* ptime, cab::USHORT* pattribs,
                         int* err, void* pv)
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
        const int fd = files::aboveStandardHandles(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
        return fd < 0 ? -1 : fd;
    }
    if (fdint == cab::fdintCLOSE_FILE_INFO) {
        std::time_t t;
        if (fromDosDateTime(pfdin->date, pfdin->time, t)) {
            struct timespec times[2];
            times[0].tv_sec = 0;
            times[0].tv_nsec = UTIME_OMIT;   // last access stays
            times[1].tv_sec = t;
            times[1].tv_nsec = 0;
            ::futimens(static_cast<int>(pfdin->hf), times);
        }
        closeHandle(pfdin->hf);
        return 1;
    }
    return 0;
}

} // namespace detail

} // namespace cabfiles
