/*
 * Drives the cabinet library under test and also reads its format independently. writeCabinet
 * feeds the sources through FCI with plain POSIX callbacks and returns the cabinet bytes and
 * callback counts. readCabinet runs FDICopy over a cabinet on disk and collects the extracted
 * files in memory along with a trace of notifications. Both keep their settings and counters in
 * file-level globals that each call resets, so calls must not overlap. parse, decodeFolder and
 * referenceChecksum decode CFHEADER, CFFOLDER, CFDATA and CFFILE directly with zlib as a
 * cross-check, and textData and randomData make compressible and incompressible inputs.
 */
#include "tests/common/cabkit.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace cabkit {

namespace {

// ----- writing callbacks: plain POSIX files -----

int nextCabinetCalls = 0;
// Counts filePlaced callbacks during one writeCabinet; it is reset at the start of each call.
int placedCalls = 0;
// The status kind on which status() returns -1, which asks FCI to stop; writeCabinet sets it from
// options.abortOnStatus.
unsigned abortStatus = ~0u;
// While true, nextCabinet refuses every request for another cabinet.
bool refuseNext = true;
// Must end with '/', because tempFile and writeCabinet append bare names to it.
std::string tempFolder;

int filePlaced(cab::PCCAB, char*, long, cab::BOOL, void*)
{
    ++placedCalls;
    return 0;
}
void* allocate(cab::ULONG cb)
{
    return std::malloc(cb);
}
void release(void* p)
{
    std::free(p);
}
cab::INT_PTR openFile(char* name, int oflag, int, int* err, void*)
{
    // Only the access bits pass through. The library's create bit maps to O_CREAT|O_TRUNC, so a
    // reused name starts empty.
    int flags = oflag & cab::kOpenAccessMask;
    if (oflag & cab::kOpenCreate)
        flags |= O_CREAT | O_TRUNC;
    const int fd = ::open(name, flags, 0644);
    *err = fd < 0 ? errno : 0;
    return fd < 0 ? -1 : fd;
}
cab::UINT readFile(cab::INT_PTR hf, void* p, cab::UINT cb, int* err, void*)
{
    const ssize_t n = ::read(static_cast<int>(hf), p, cb);
    *err = n < 0 ? errno : 0;
    return static_cast<cab::UINT>(n);
}
cab::UINT writeFile(cab::INT_PTR hf, void* p, cab::UINT cb, int* err, void*)
{
    const ssize_t n = ::write(static_cast<int>(hf), p, cb);
    *err = n < 0 ? errno : 0;
    return static_cast<cab::UINT>(n);
}
int closeFile(cab::INT_PTR hf, int* err, void*)
{
    *err = 0;
    return ::close(static_cast<int>(hf));
}
long seekFile(cab::INT_PTR hf, long dist, int type, int* err, void*)
{
    *err = 0;
    return ::lseek(static_cast<int>(hf), dist, type);
}
int deleteFile(char* name, int* err, void*)
{
    *err = 0;
    ::unlink(name);
    return 0;
}
// Makes a unique empty file to reserve the name, then passes the name back. It fails when the name
// plus its terminator would not fit in cb bytes.
cab::BOOL tempFile(char* name, int cb, void*)
{
    std::string pattern = tempFolder + "workXXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0 || static_cast<int>(pattern.size()) >= cb)
        return 0;
    ::close(fd);
    std::strcpy(name, pattern.c_str());
    return 1;
}
// Counts requests for another cabinet; returning 0 refuses one and 1 allows it.
cab::BOOL nextCabinet(cab::PCCAB, cab::ULONG, void*)
{
    ++nextCabinetCalls;
    return refuseNext ? 0 : 1;
}
long status(cab::UINT kind, cab::ULONG, cab::ULONG, void*)
{
    return kind == abortStatus ? -1 : 0;
}
// Each source gets the same fixed date, time and attribute values, so the stored values never
// depend on the staged file's own.
cab::INT_PTR openInfo(char* name, cab::USHORT* date, cab::USHORT* time, cab::USHORT* attribs, int* err, void*)
{
    *date = 0x5A21; // 2025-01-01
    *time = 0x6000; // 12:00:00
    *attribs = 0x20;
    const int fd = ::open(name, O_RDONLY);
    *err = fd < 0 ? errno : 0;
    return fd < 0 ? -1 : fd;
}

// Unlike testing_support::readFile, a file that cannot be opened gives an empty string rather than
// an exception.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// ----- reading callbacks: the cabinet from disk, extracted files in memory -----

constexpr cab::INT_PTR kMemoryBase = 1 << 20;
// Handles at or above kMemoryBase stand for entries of memoryFiles, indexed by handle minus
// kMemoryBase; the callbacks below treat lower handles as real descriptors.
std::vector<std::string>* memoryFiles = nullptr;
std::uint64_t* bytesRead = nullptr;
ReadOptions readOptions;
// Null outside readCabinet, so onCallerThread records nothing then.
ReadResult* reading = nullptr;
long filesSeen = 0; // COPY_FILE notifications so far
// Set by readCabinet to its own thread; any callback on another thread clears callerThreadOnly.
std::thread::id callerThread;

// Notes a callback that runs on another thread than FDICopy's caller.
void onCallerThread()
{
    if (reading && std::this_thread::get_id() != callerThread)
        reading->callerThreadOnly = false;
}

void* fdiAlloc(cab::ULONG cb)
{
    return std::malloc(cb);
}
void fdiFree(void* p)
{
    std::free(p);
}
cab::INT_PTR fdiOpen(char* name, int oflag, int)
{
    onCallerThread();
    const int fd = ::open(name, oflag & cab::kOpenAccessMask);
    return fd < 0 ? -1 : fd;
}
// Only positive counts are added, and only while bytesRead points at a running readCabinet's
// result.
cab::UINT fdiRead(cab::INT_PTR hf, void* p, cab::UINT cb)
{
    onCallerThread();
    const ssize_t n = ::read(static_cast<int>(hf), p, cb);
    if (n > 0 && bytesRead)
        *bytesRead += static_cast<std::uint64_t>(n);
    return static_cast<cab::UINT>(n);
}
cab::UINT fdiWrite(cab::INT_PTR hf, void* p, cab::UINT cb)
{
    onCallerThread();
    // A memory handle appends to its string. failWriteAt is compared with the memory index, not
    // filesSeen: with skipEvery 2, seen file 0 is skipped and seen file 1 gets index 0.
    if (hf >= kMemoryBase) {
        const std::size_t file = static_cast<std::size_t>(hf - kMemoryBase);
        if (static_cast<long>(file) == readOptions.failWriteAt)
            return 0;
        (*memoryFiles)[file].append(static_cast<char*>(p), cb);
        return cb;
    }
    return static_cast<cab::UINT>(::write(static_cast<int>(hf), p, cb));
}
int fdiClose(cab::INT_PTR hf)
{
    onCallerThread();
    // Memory handles have nothing to close, and their bytes stay in memoryFiles for
    // CLOSE_FILE_INFO.
    return hf >= kMemoryBase ? 0 : ::close(static_cast<int>(hf));
}
long fdiSeek(cab::INT_PTR hf, long dist, int type)
{
    onCallerThread();
    return ::lseek(static_cast<int>(hf), dist, type);
}
cab::INT_PTR notify(cab::FDINOTIFICATIONTYPE type, cab::PFDINOTIFICATION n)
{
    // pv is the ReadResult that readCabinet passed to FDICopy.
    auto* result = static_cast<ReadResult*>(n->pv);
    onCallerThread();
    // Every notification appends a line of type, name and cb to the trace, before any option can
    // cut the handling short.
    result->trace += std::to_string(type) + " " + (n->psz1 ? n->psz1 : "") + " " + std::to_string(n->cb) + "\n";
    // For COPY_FILE, the returned handle decides what happens: -1 stops FDICopy, 0 skips the file,
    // and a memory handle extracts it.
    if (type == cab::fdintCOPY_FILE) {
        const long file = filesSeen++;
        if (file == readOptions.abortCopyAt)
            return -1;
        // Skips the seen indices 0, k, 2k and so on; with skipEvery 3, files 0 and 3 are skipped
        // and 1, 2 and 4 are copied.
        if (readOptions.skipEvery && file % readOptions.skipEvery == 0)
            return 0;
        Entry e;
        e.name = n->psz1;
        e.cb = n->cb;
        e.date = n->date;
        e.time = n->time;
        e.attribs = n->attribs;
        e.iFolder = n->iFolder;
        result->entries.push_back(e);
        memoryFiles->emplace_back();
        return kMemoryBase + static_cast<cab::INT_PTR>(memoryFiles->size() - 1);
    }
    if (type == cab::fdintCLOSE_FILE_INFO) {
        // filesSeen - 1 is the file whose COPY_FILE came last. On a match the result is 0 instead
        // of 1, and that entry's data is never filled.
        if (readOptions.abortCloseAt >= 0 && filesSeen - 1 == readOptions.abortCloseAt)
            return 0;
        // The handle minus kMemoryBase indexes both entries and memoryFiles, because COPY_FILE
        // grows them together.
        result->entries[static_cast<std::size_t>(n->hf - kMemoryBase)].data =
            (*memoryFiles)[static_cast<std::size_t>(n->hf - kMemoryBase)];
        return 1;
    }
    return 0;
}

// Little-endian reads with a bounds check; u32 goes through u16 so it gets the same check.
std::uint16_t u16(const std::string& b, std::size_t at)
{
    if (at + 2 > b.size())
        throw std::runtime_error("cabinet too short");
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}
std::uint32_t u32(const std::string& b, std::size_t at)
{
    return u16(b, at) | static_cast<std::uint32_t>(u16(b, at + 2)) << 16;
}

} // namespace

WriteResult writeCabinet(const std::string& folder, const std::vector<Source>& sources, const WriteOptions& options)
{
    WriteResult result;
    // The callbacks read these globals, so each call resets them before FCICreate.
    tempFolder = folder;
    nextCabinetCalls = 0;
    placedCalls = 0;
    abortStatus = options.abortOnStatus;
    refuseNext = options.refuseNextCabinet;
    cab::CCAB ccab;
    ccab.cb = options.cb;
    ccab.cbFolderThresh = options.threshold;
    ccab.iCab = 1;
    ccab.setID = 12345;
    std::strcpy(ccab.szDisk, "CAB");
    std::strcpy(ccab.szCab, "out.cab");
    std::strcpy(ccab.szCabPath, folder.c_str());
    cab::ERF erf;
    cab::HFCI h = cab::FCICreate(&erf, filePlaced, allocate, release, openFile, readFile, writeFile, closeFile,
                                 seekFile, deleteFile, tempFile, &ccab, nullptr);
    if (!h) {
        result.erfOper = erf.erfOper;
        return result;
    }
    bool ok = true;
    // Each source is first written to folder/srcN because FCI reads its input from disk. stored is
    // copied because FCIAddFile takes a non-const char*.
    for (std::size_t i = 0; i < sources.size() && ok; ++i) {
        std::string path = folder + "src" + std::to_string(i);
        std::ofstream(path, std::ios::binary) << sources[i].data;
        std::string stored = sources[i].stored;
        ok = cab::FCIAddFile(h, path.data(), stored.data(), 0, nextCabinet, status, openInfo, options.type);
        // A listed index i ends the current folder after source i is added, so the next source
        // starts a new folder.
        for (std::size_t after : options.flushFolderAfter)
            if (ok && after == i)
                ok = cab::FCIFlushFolder(h, nextCabinet, status);
    }
    if (ok)
        ok = cab::FCIFlushCabinet(h, 0, nextCabinet, status);
    result.ok = ok;
    // erfOper is reported only on failure and is 0 on success.
    result.erfOper = ok ? 0 : erf.erfOper;
    cab::FCIDestroy(h);
    result.nextCabinetCalls = nextCabinetCalls;
    result.placed = placedCalls;
    // out.cab is read back only when the flush succeeded.
    if (ok)
        result.bytes = slurp(folder + "out.cab");
    return result;
}

ReadResult readCabinet(const std::string& path, const ReadOptions& options)
{
    ReadResult result;
    std::vector<std::string> memory;
    memoryFiles = &memory;
    readOptions = options;
    reading = &result;
    filesSeen = 0;
    callerThread = std::this_thread::get_id();
    cab::ERF erf;
    // options.threads is in force only for this FDICreate call and is set back to 0 straight
    // after.
    cab::setDecompressionThreads(options.threads);
    cab::HFDI h = cab::FDICreate(fdiAlloc, fdiFree, fdiOpen, fdiRead, fdiWrite, fdiClose, fdiSeek, cab::cpu80386, &erf);
    cab::setDecompressionThreads(0);
    if (!h) {
        reading = nullptr;
        return result;
    }
    bytesRead = &result.bytesRead;
    const int fd = ::open(path.c_str(), O_RDONLY);
    cab::FDICABINETINFO info;
    // The header check runs on a separate descriptor before the copy, and isCabinet is false when
    // the file cannot be opened.
    result.isCabinet = fd >= 0 && cab::FDIIsCabinet(h, fd, &info);
    if (fd >= 0)
        ::close(fd);
    // FDICopy takes the name and folder separately, and the folder keeps its trailing '/'. With no
    // '/', rfind gives npos, and npos + 1 wraps to 0, so the name is the whole path and the folder
    // is empty.
    const std::size_t slash = path.rfind('/');
    std::string name = path.substr(slash + 1);
    std::string folder = path.substr(0, slash + 1);
    result.ok = cab::FDICopy(h, name.data(), folder.data(), 0, notify, nullptr, &result);
    result.erfOper = erf.erfOper;
    cab::FDIDestroy(h);
    // The raw buffers are returned too, including those of files whose entry data was never
    // filled.
    result.written = memory;
    // Pointers to this call's locals are cleared so no later callback can reach them.
    memoryFiles = nullptr;
    bytesRead = nullptr;
    reading = nullptr;
    return result;
}

// Reads CFHEADER, then each CFFOLDER's blocks, then the CFFILE records from coffFiles. Any set
// flag throws, because reserve fields or linked-cabinet names would shift the offsets assumed
// here.
Parsed parse(const std::string& b)
{
    Parsed p{};
    if (b.size() < 36 || b.compare(0, 4, "MSCF") != 0)
        throw std::runtime_error("no cabinet header");
    p.cbCabinet = u32(b, 8);
    p.coffFiles = u32(b, 16);
    p.versionMinor = static_cast<std::uint8_t>(b[24]);
    p.versionMajor = static_cast<std::uint8_t>(b[25]);
    p.cFolders = u16(b, 26);
    p.cFiles = u16(b, 28);
    p.flags = u16(b, 30);
    p.setID = u16(b, 32);
    p.iCabinet = u16(b, 34);
    if (p.flags != 0)
        throw std::runtime_error("flags set");
    for (std::size_t i = 0; i < p.cFolders; ++i) {
        // CFFOLDER records are 8 bytes each, straight after the 36-byte header; folder 2 starts at
        // 36 + 16 = 52.
        const std::size_t at = 36 + 8 * i;
        Folder f{u32(b, at), u16(b, at + 4), u16(b, at + 6), {}};
        std::size_t block = f.coffCabStart;
        for (std::size_t k = 0; k < f.cCFData; ++k) {
            // Each block is an 8-byte header followed by cbData payload bytes. Its offset in b is
            // kept, and the next block starts at block + 8 + cbData.
            Block d{u32(b, block), u16(b, block + 4), u16(b, block + 6), {}, block};
            if (block + 8 + d.cbData > b.size())
                throw std::runtime_error("block past the end");
            d.payload = b.substr(block + 8, d.cbData);
            block += 8 + d.cbData;
            f.blocks.push_back(d);
        }
        p.folders.push_back(f);
    }
    std::size_t at = p.coffFiles;
    for (std::size_t i = 0; i < p.cFiles; ++i) {
        FileEntry e{u32(b, at), u32(b, at + 4), u16(b, at + 8), u16(b, at + 10), u16(b, at + 12), u16(b, at + 14), {},
                    at};
        // A CFFILE record is 16 fixed bytes and a NUL-terminated name, and the next record starts
        // just after the NUL.
        const std::size_t end = b.find('\0', at + 16);
        if (end == std::string::npos)
            throw std::runtime_error("name without terminator");
        e.name = b.substr(at + 16, end - at - 16);
        at = end + 1;
        p.files.push_back(e);
    }
    return p;
}

std::string decodeFolder(const Folder& folder)
{
    std::string out;
    for (const Block& block : folder.blocks) {
        // typeCompress 0 means the blocks are stored as is. Any other type is decoded as MSZIP:
        // "CK" followed by raw deflate.
        if (folder.typeCompress == 0) {
            out += block.payload;
            continue;
        }
        if (block.payload.compare(0, 2, "CK") != 0)
            throw std::runtime_error("no CK signature");
        z_stream z{};
        // Window bits of -15 select raw deflate with a 32 KB window and no zlib header.
        if (inflateInit2(&z, -15) != Z_OK)
            throw std::runtime_error("inflateInit2");
        // Blocks share history. Up to the last 32768 decoded bytes are set as the dictionary, so
        // back-references across block boundaries resolve.
        if (!out.empty()) {
            const std::size_t n = std::min<std::size_t>(out.size(), 32768);
            inflateSetDictionary(&z, reinterpret_cast<const Bytef*>(out.data() + out.size() - n), static_cast<uInt>(n));
        }
        std::string buf(block.cbUncomp, '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.payload.data() + 2));
        z.avail_in = static_cast<uInt>(block.payload.size() - 2);
        z.next_out = reinterpret_cast<Bytef*>(buf.data());
        z.avail_out = static_cast<uInt>(buf.size());
        const int rc = inflate(&z, Z_FINISH);
        inflateEnd(&z);
        // A block must end its deflate stream and fill exactly cbUncomp bytes.
        if (rc != Z_STREAM_END || z.avail_out != 0)
            throw std::runtime_error("block does not inflate to cbUncomp");
        out += buf;
    }
    return out;
}

// XORs the payload as little-endian 32-bit words and folds any last 1 to 3 bytes in big-endian
// order, so a tail of 01 02 gives 0x0102. It then folds in cbData's and cbUncomp's low 16 bits the
// same way.
std::uint32_t referenceChecksum(const std::string& payload, std::uint16_t cbUncomp)
{
    auto fold = [](const unsigned char* p, std::size_t n, std::uint32_t s) {
        std::size_t i = 0;
        for (; i + 4 <= n; i += 4)
            s ^= p[i] | p[i + 1] << 8 | p[i + 2] << 16 | static_cast<std::uint32_t>(p[i + 3]) << 24;
        std::uint32_t t = 0;
        for (; i < n; ++i)
            t = (t << 8) | p[i];
        return s ^ t;
    };
    const std::uint32_t s = fold(reinterpret_cast<const unsigned char*>(payload.data()), payload.size(), 0);
    // payload.size() stands for cbData here, and only its low 16 bits enter.
    const unsigned char sizes[4] = {static_cast<unsigned char>(payload.size()),
                                    static_cast<unsigned char>(payload.size() >> 8),
                                    static_cast<unsigned char>(cbUncomp), static_cast<unsigned char>(cbUncomp >> 8)};
    return fold(sizes, 4, s);
}

std::string textData(std::size_t n, unsigned seed)
{
    // Short repeating fragments make the output compress well. The 9 below must equal the array's
    // length.
    static const char* words[] = {"<p>", "the ", "garden ", "path ", "</p>\n", "rose ", "leaf ", "<a href=\"x.html\">",
                                  "</a>"};
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < n)
        s += words[rng() % 9];
    // The last fragment can overshoot n, so resize trims to exactly n.
    s.resize(n);
    return s;
}

std::string randomData(std::size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    // Each byte is the low 8 bits of one draw.
    for (char& c : s)
        c = static_cast<char>(rng());
    return s;
}

} // namespace cabkit
