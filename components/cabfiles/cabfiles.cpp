/*
 * TCABFile writes a cabinet from its contents list (CreateCabinet) and reads one (ProcessCabinet,
 * which ListContents and ExtractAll run after setting Mode). Library holds the cabinet library
 * loaded for a single call, and each entry point is looked up by name. Writing passes the fci
 * callbacks with this as context and fills the per-thread progress for the file-placed hook.
 * Errors are turned into ECABFileError after the context is destroyed. Reading first checks that
 * the file is a cabinet, then lets fdiNotify list or extract each entry by Mode, with a
 * SelectionIndex alive for the copy. sameName and safeEntryPath are the naming rules the callbacks
 * share.
 */
#include "components/cabfiles/cabfiles.h"

#include "bookformat/bookformat.h"
#include "components/cabfiles/cabcallbacks.h"
#include "platform/cabinet/cabinet.h"
#include "platform/cabinet/loader.h"
#include "platform/files/files.h"

#include <cstring>
#include <exception>
#include <fcntl.h>
#include <unistd.h>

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

// Module handles 0 to 31 mean "no module".
constexpr cab::HMODULE kNoModule = 31;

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

    // Looks the module up again by name rather than using the load handle; a handle of 31 or less
    // counts as none.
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

// Copies only when the text and its terminating zero fit: for size 256, a 255-byte text fits,
// while a 256-byte one returns false and leaves target untouched.
bool copyName(char* target, std::size_t size, const std::string& text)
{
    if (text.size() >= size)
        return false;
    std::memcpy(target, text.c_str(), text.size() + 1);
    return true;
}

} // namespace

bool detail::sameName(const std::string& a, const std::string& b)
{
    return files::upperAscii(a) == files::upperAscii(b);
}

// Refuses an empty path, one starting or ending in '/', and any part that is exactly "..". For
// example, "a/../b" and "..\x" fail, while "a..b", "./a" and "a//b" pass, with '\' already turned
// into '/'.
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
    // Each entry is held by its own pointer, so references returned by Add and Items stay valid
    // when the list grows.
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

// A linear search in which the first entry whose name matches without ASCII case decides; a name
// not listed is not selected.
bool TCABFileContents::IsSelected(const std::string& name) const
{
    for (const auto& item : items_)
        if (detail::sameName(item->Name, name))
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
    // Any erfOper outside the nine table entries, negative ones included, gives "Unknown error".
    return erfOper >= 0 && erfOper < known ? kErrorTexts[erfOper] : kUnknownError;
}

} // namespace

void TCABFile::RaiseCabinetError(int erfOper, int erfType)
{
    (void)erfType;
    throw ECABFileError(cabinetErrorText(erfOper));
}

bool TCABFile::CreateCabinet()
{
    // The library stays loaded until this returns or throws, so the entry points looked up below
    // stay valid. A missing library or entry point returns false, whereas a library error throws.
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
        // The OnFilePlaced exception is taken before progress is reset, since the reset clears it.
        // When it is set, fciFilePlaced returned -1 and the library failed, so that exception is
        // raised instead of the library's text.
        const std::exception_ptr error = detail::progress.error;
        detail::progress = detail::Progress{};
        const cab::ERF copy = e;
        fciDestroy(context);
        if (error)
            std::rethrow_exception(error);
        throw ECABFileError(cabinetErrorText(copy.erfOper), file);
    };

    // The total is the entry count, so for three entries OnFilePlaced sees (1,3), (2,3) and (3,3).
    detail::progress = detail::Progress{this, 0, contents_->Count(), nullptr};
    for (std::size_t i = 0; i < contents_->Count(); ++i) {
        const std::string& name = contents_->Items(i).Name;
        std::string source = files::absolutePath(name);
        const std::string& storedAs = contents_->Items(i).StoredAs;
        // With StoredAs empty, "docs/a.htm" is stored as "a.htm".
        std::string stored = storedAs.empty() ? files::fileNamePart(name) : storedAs;
        if (!fciAddFile(context, source.data(), stored.data(), 0, detail::fciNextCabinet, detail::fciStatus,
                        detail::fciOpenInfo, cab::tcompTYPE_MSZIP))
            failWith(erf, source);
    }
    if (!fciFlushCabinet(context, 0, detail::fciNextCabinet, detail::fciStatus))
        failWith(erf, std::string());
    // Cleared before destroying on success too, so a later cabinet on this thread starts from
    // nothing.
    detail::progress = detail::Progress{};
    fciDestroy(context);
    return true;
}

std::int32_t TCABFile::ExtractAll()
{
    // Mode stays 1 after the call.
    Mode = 1;
    return ProcessCabinet();
}

std::int32_t TCABFile::ListContents()
{
    // Cleared first, so listing twice does not append every entry again.
    contents_->Clear();
    Mode = 0;
    return ProcessCabinet();
}

// Returns -1 when CABFile is not an openable regular file, the library or an entry point is
// missing, or no context is made. Otherwise the result is fdiDestroy's, so a file that is not a
// cabinet lists nothing and still gives 0.
std::int32_t TCABFile::ProcessCabinet()
{
    // Checked before loading the library, so a missing or non-regular file costs no load.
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
    cab::HFDI context = fdiCreate(detail::fdiAlloc, detail::fdiFree, detail::fdiOpen, detail::fdiRead, detail::fdiWrite,
                                  detail::fdiClose, detail::fdiSeek, cab::cpu80386, &erf);
    if (!context)
        return -1;

    bool isCabinet = false;
    // Opened again, since fdiIsCabinet reads through the descriptor as a handle.
    fd = files::openRegular(CABFile, O_RDONLY);
    if (fd >= 0) {
        cab::FDICABINETINFO info;
        isCabinet = fdiIsCabinet(context, fd, &info) != 0;
        ::close(fd);
    }
    if (isCabinet) {
        // fdiCopy takes the name and the folder apart, the folder absolute and ending in exactly
        // one '/': "/tmp/b/x.cab" gives "x.cab" and "/tmp/b/", and "/x.cab" gives "/".
        std::string name = files::fileNamePart(CABFile);
        std::string folder = files::withoutTrailingSlash(files::folderPart(files::absolutePath(CABFile)));
        if (folder != "/")
            folder += '/';
        // The index lives only for the copy; its destructor clears the per-thread selection
        // afterwards.
        detail::SelectionIndex index(*this);
        fdiCopy(context, name.data(), folder.data(), 0, detail::fdiNotify, nullptr, this);
    }
    return fdiDestroy(context) ? 0 : -1;
}

} // namespace cabfiles
