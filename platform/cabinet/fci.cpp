// The cabinet writer (FCI side of the cabinet library).
//
// Data flows like this: FCIAddFile reads a source file through the caller's
// read callback into 32 KiB chunks. Each full chunk becomes one CFDATA block,
// compressed with MSZIP on a small pool of worker threads; the main thread
// writes the finished blocks in order to the context's working file (named by
// the caller's temporary-file callback). FCIFlushCabinet then writes the
// cabinet: CFHEADER, the CFFOLDER and CFFILE tables kept in memory, and the
// blocks copied back from the working file. Memory therefore stays bounded by
// the few chunks in flight plus the file table, whatever the input size.
//
// Each block is compressed on its own deflate stream with the previous block
// of its folder (always a full 32768 bytes) as preset dictionary, so block k
// depends only on the raw bytes of blocks k-1 and k: blocks compress in any
// order on any thread, and the cabinet is the same whatever the thread count
// or timing.
#include "platform/cabinet/cabinet.h"
#include "platform/cabinet/format.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace cab {

namespace {

// Level 5 with the previous block as dictionary: on real web content (HTML
// documentation with pictures) about 20% faster than level 6 for 0.6% more
// output, and still 3-7% smaller than blocks compressed at the default level
// without history.
constexpr int kLevel = 5;
constexpr std::size_t kBlock = format::kBlockSize;
// A deflate stream of one block never exceeds this (deflateBound for 32768
// bytes is about 32800); the stored fallback keeps the payload within 32780.
constexpr std::size_t kOutCapacity = format::data::size + 2 + kBlock + 1024;
constexpr std::size_t kCopyChunk = 1 << 16;
constexpr unsigned kAttribExec = 0x40;

// One block on its way through the pipeline.
struct Slot {
    unsigned char dict[kBlock];
    std::size_t dictLen = 0;
    unsigned char in[kBlock];
    std::size_t inLen = 0;
    unsigned char out[kOutCapacity]; // the whole CFDATA: header + payload
    std::size_t outLen = 0;
    bool stored = false; // the stored fallback was used
    bool ready = false;
    bool failed = false;
};

// Builds the CFDATA block for slot.in: MSZIP "CK" + raw deflate with the
// previous block as dictionary, or uncompressed for tcompTYPE_NONE.
void compressSlot(z_stream& z, Slot& s, bool mszip)
{
    unsigned char* payload = s.out + format::data::size;
    std::size_t cbData = 0;
    s.stored = false;
    if (!mszip) {
        std::memcpy(payload, s.in, s.inLen);
        cbData = s.inLen;
    } else {
        payload[0] = 'C';
        payload[1] = 'K';
        bool ok = deflateReset(&z) == Z_OK;
        if (ok && s.dictLen > 0)
            ok = deflateSetDictionary(&z, s.dict, static_cast<uInt>(s.dictLen)) == Z_OK;
        if (ok) {
            z.next_in = s.in;
            z.avail_in = static_cast<uInt>(s.inLen);
            z.next_out = payload + 2;
            z.avail_out = static_cast<uInt>(kOutCapacity - format::data::size - 2);
            ok = deflate(&z, Z_FINISH) == Z_STREAM_END;
        }
        if (!ok) {
            s.failed = true;
            return;
        }
        cbData = 2 + z.total_out;
        if (cbData > format::kMszipLimit) {
            // Incompressible data: one final stored deflate block (BFINAL=1,
            // BTYPE=00, LEN, NLEN) keeps the payload within the MSZIP limit.
            const std::uint32_t len = static_cast<std::uint32_t>(s.inLen);
            payload[2] = 0x01;
            format::put16(payload + 3, len);
            format::put16(payload + 5, ~len & 0xFFFF);
            std::memcpy(payload + 7, s.in, s.inLen);
            cbData = 7 + s.inLen;
            s.stored = true;
        }
    }
    format::put16(s.out + format::data::cbData, static_cast<std::uint32_t>(cbData));
    format::put16(s.out + format::data::cbUncomp, static_cast<std::uint32_t>(s.inLen));
    format::put32(s.out + format::data::csum,
                  format::blockChecksum(payload, cbData, static_cast<std::uint32_t>(s.inLen)));
    s.outLen = format::data::size + cbData;
}

// Worker threads that compress submitted slots. Only zlib runs on them: every
// callback is called from the caller's thread.
class Pool {
public:
    // Throws std::system_error when a thread cannot be started and
    // std::bad_alloc when memory for one cannot be had, after stopping the
    // threads already started: no destructor runs for a constructor that
    // throws, and a joinable std::thread destroyed ends the program.
    explicit Pool(unsigned threads)
    {
        try {
            for (unsigned i = 0; i < threads; ++i)
                workers_.emplace_back([this] { run(); });
        } catch (...) {
            stop();
            throw;
        }
    }
    ~Pool() { stop(); }
    void submit(Slot* s, bool mszip)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            s->ready = false;
            s->failed = false;
            queue_.push_back({s, mszip});
        }
        work_.notify_one();
    }
    void wait(Slot* s)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [s] { return s->ready; });
    }

private:
    struct Job {
        Slot* slot;
        bool mszip;
    };
    // Has the workers end once the queue is empty, and joins them.
    void stop()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        work_.notify_all();
        for (std::thread& t : workers_)
            t.join();
    }
    void run()
    {
        z_stream z{};
        const bool zok = deflateInit2(&z, kLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                work_.wait(lock, [this] { return stop_ || !queue_.empty(); });
                if (queue_.empty())
                    break;
                job = queue_.front();
                queue_.pop_front();
            }
            if (zok)
                compressSlot(z, *job.slot, job.mszip);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                job.slot->failed = job.slot->failed || !zok;
                job.slot->ready = true;
            }
            done_.notify_all();
        }
        if (zok)
            deflateEnd(&z);
    }

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable done_;
    std::deque<Job> queue_;
    bool stop_ = false;
};

std::atomic<unsigned> requestedThreads{0};

unsigned workerCount()
{
    const unsigned n = requestedThreads.load() ? requestedThreads.load() : std::thread::hardware_concurrency();
    return std::clamp(n, 1u, 8u);
}

} // namespace

struct FciContext {
    PERF perf = nullptr;
    PFNFCIFILEPLACED filePlaced = nullptr;
    PFNFCIALLOC alloc = nullptr;
    PFNFCIFREE release = nullptr;
    PFNFCIOPEN open = nullptr;
    PFNFCIREAD read = nullptr;
    PFNFCIWRITE write = nullptr;
    PFNFCICLOSE close = nullptr;
    PFNFCISEEK seek = nullptr;
    PFNFCIDELETE remove = nullptr;
    CCAB ccab;
    void* pv = nullptr;

    // The working file that holds the CFDATA blocks of the cabinet being built.
    char tempName[CB_MAX_FILENAME] = {};
    INT_PTR temp = -1;
    std::uint64_t dataBytes = 0;

    struct Folder {
        std::uint64_t dataOffset; // of its first block in the working file
        std::uint32_t blocks;
        TCOMP type;
    };
    struct File {
        std::uint32_t cbFile;
        std::uint32_t uoffFolderStart;
        std::uint16_t iFolder;
        std::uint16_t date, time, attribs;
        std::string name;
    };
    std::vector<Folder> folders; // closed folders
    std::vector<File> files;
    std::uint64_t fileTableBytes = 0;

    // The open folder.
    bool folderOpen = false;
    TCOMP folderType = tcompTYPE_NONE;
    std::uint64_t folderDataOffset = 0;
    std::uint64_t folderUncomp = 0;
    std::uint32_t folderBlocks = 0;
    unsigned char history[kBlock];
    std::size_t historyLen = 0;

    // Blocks in flight: slots[first .. first+inFlight) were submitted in
    // order; slots[first+inFlight] is being filled.
    std::vector<Slot*> slots;
    std::size_t first = 0;
    std::size_t inFlight = 0;
    Pool* pool = nullptr;

    bool broken = false; // a failure left the context unusable

    Slot& filling() { return *slots[(first + inFlight) % slots.size()]; }

    BOOL fail(int oper, int type = 0, bool breaks = true)
    {
        perf->erfOper = oper;
        perf->erfType = type;
        perf->fError = 1;
        if (breaks)
            broken = true;
        return 0;
    }
};

namespace {

std::uint64_t cabinetSize(const FciContext& c)
{
    const std::uint64_t folders = c.folders.size() + (c.folderOpen ? 1 : 0);
    return format::header::size + format::folder::size * folders + c.fileTableBytes + c.dataBytes;
}

// A cabinet that would pass cb asks the caller for a next cabinet. This
// library writes single cabinets, so the answer only decides the error: a
// refusal is the caller's abort, a consent meets the format limit.
BOOL checkCabinetLimit(FciContext& c, PFNFCIGETNEXTCABINET next)
{
    const std::uint64_t size = cabinetSize(c);
    if (size <= c.ccab.cb)
        return 1;
    CCAB nextCab = c.ccab;
    nextCab.iCab += 1;
    const BOOL accepted =
        next ? next(&nextCab, static_cast<ULONG>(std::min<std::uint64_t>(size, 0xFFFFFFFF)), c.pv) : 0;
    return c.fail(accepted ? FCIERR_CAB_FORMAT_LIMIT : FCIERR_USER_ABORT);
}

// Waits for the oldest block in flight and appends it to the working file.
BOOL retireOldest(FciContext& c, PFNFCIGETNEXTCABINET next, PFNFCISTATUS status)
{
    Slot& s = *c.slots[c.first];
    c.pool->wait(&s);
    c.first = (c.first + 1) % c.slots.size();
    --c.inFlight;
    if (s.failed)
        return c.fail(FCIERR_MCI_FAIL);
    if (s.stored && c.ccab.fFailOnIncompressible)
        return c.fail(FCIERR_MCI_FAIL);
    int err = 0;
    if (c.write(c.temp, s.out, static_cast<UINT>(s.outLen), &err, c.pv) != s.outLen)
        return c.fail(FCIERR_TEMP_FILE, err);
    c.dataBytes += s.outLen;
    ++c.folderBlocks;
    if (status &&
        status(statusFile, static_cast<ULONG>(s.outLen - format::data::size), static_cast<ULONG>(s.inLen), c.pv) == -1)
        return c.fail(FCIERR_USER_ABORT);
    return checkCabinetLimit(c, next);
}

// Hands the filling slot to the pool and makes the next slot the filling one.
BOOL submitFilling(FciContext& c, PFNFCIGETNEXTCABINET next, PFNFCISTATUS status)
{
    Slot& s = c.filling();
    if (c.folderBlocks + c.inFlight + 1 > format::kMaxBlocks)
        return c.fail(FCIERR_CAB_FORMAT_LIMIT);
    s.dictLen = c.folderType == tcompTYPE_MSZIP ? c.historyLen : 0;
    if (s.dictLen)
        std::memcpy(s.dict, c.history, s.dictLen);
    // Every block but a folder's last is full, so the next block's history is
    // exactly this block.
    std::memcpy(c.history, s.in, s.inLen);
    c.historyLen = s.inLen;
    c.pool->submit(&s, c.folderType == tcompTYPE_MSZIP);
    ++c.inFlight;
    if (c.inFlight == c.slots.size() && !retireOldest(c, next, status))
        return 0;
    c.filling().inLen = 0;
    return 1;
}

BOOL flushFolder(FciContext& c, PFNFCIGETNEXTCABINET next, PFNFCISTATUS status)
{
    if (!c.folderOpen)
        return 1;
    if (c.filling().inLen > 0 && !submitFilling(c, next, status))
        return 0;
    while (c.inFlight > 0)
        if (!retireOldest(c, next, status))
            return 0;
    if (status && status(statusFolder, static_cast<ULONG>(std::min<std::uint64_t>(c.folderUncomp, 0xFFFFFFFF)),
                         static_cast<ULONG>(std::min<std::uint64_t>(c.folderUncomp, 0xFFFFFFFF)), c.pv) == -1)
        return c.fail(FCIERR_USER_ABORT);
    c.folders.push_back({c.folderDataOffset, c.folderBlocks, c.folderType});
    c.folderOpen = false;
    c.historyLen = 0;
    c.filling().inLen = 0;
    return 1;
}

BOOL openFolder(FciContext& c, TCOMP type)
{
    if (c.folders.size() >= format::kMaxFolders)
        return c.fail(FCIERR_CAB_FORMAT_LIMIT);
    c.folderOpen = true;
    c.folderType = type;
    c.folderDataOffset = c.dataBytes;
    c.folderUncomp = 0;
    c.folderBlocks = 0;
    c.historyLen = 0;
    return 1;
}

void destroyContext(FciContext* c)
{
    delete c->pool;
    c->pool = nullptr;
    for (Slot* s : c->slots) {
        s->~Slot();
        c->release(s);
    }
    c->slots.clear();
    PFNFCIFREE release = c->release;
    c->~FciContext();
    release(c);
}

} // namespace

void setCompressionThreads(unsigned count)
{
    requestedThreads = count;
}

HFCI FCICreate(PERF perf, PFNFCIFILEPLACED fnfcifp, PFNFCIALLOC fnfcia, PFNFCIFREE fnfcif, PFNFCIOPEN fnfciopen,
               PFNFCIREAD fnfciread, PFNFCIWRITE fnfciwrite, PFNFCICLOSE fnfciclose, PFNFCISEEK fnfciseek,
               PFNFCIDELETE fnfcidelete, PFNFCIGETTEMPFILE fnfcigtf, PCCAB pccab, void* pv)
{
    if (!perf)
        return nullptr;
    *perf = ERF{};
    auto failed = [perf](int oper) {
        perf->erfOper = oper;
        perf->fError = 1;
        return nullptr;
    };
    if (!fnfcifp || !fnfcia || !fnfcif || !fnfciopen || !fnfciread || !fnfciwrite || !fnfciclose || !fnfciseek ||
        !fnfcidelete || !fnfcigtf || !pccab)
        return failed(FCIERR_ALLOC_FAIL);
    // Reserved areas are not written by this library.
    if (pccab->cbReserveCFHeader || pccab->cbReserveCFFolder || pccab->cbReserveCFData)
        return failed(FCIERR_BAD_COMPR_TYPE);

    void* memory = fnfcia(sizeof(FciContext));
    if (!memory)
        return failed(FCIERR_ALLOC_FAIL);
    FciContext* c = new (memory) FciContext;
    c->perf = perf;
    c->filePlaced = fnfcifp;
    c->alloc = fnfcia;
    c->release = fnfcif;
    c->open = fnfciopen;
    c->read = fnfciread;
    c->write = fnfciwrite;
    c->close = fnfciclose;
    c->seek = fnfciseek;
    c->remove = fnfcidelete;
    c->ccab = *pccab;
    c->pv = pv;

    const unsigned threads = workerCount();
    // Enough slots to keep every worker busy while the oldest block is written.
    const std::size_t slotCount = 3 * threads + 2;
    for (std::size_t i = 0; i < slotCount; ++i) {
        void* m = fnfcia(sizeof(Slot));
        if (!m) {
            destroyContext(c);
            return failed(FCIERR_ALLOC_FAIL);
        }
        c->slots.push_back(new (m) Slot);
    }

    if (!fnfcigtf(c->tempName, sizeof c->tempName, pv)) {
        destroyContext(c);
        return failed(FCIERR_TEMP_FILE);
    }
    c->tempName[sizeof c->tempName - 1] = 0;
    int err = 0;
    c->temp = fnfciopen(c->tempName, kOpenReadWrite | kOpenCreate | kOpenTruncate | kOpenBinary, kPermRead | kPermWrite,
                        &err, pv);
    if (c->temp == -1) {
        destroyContext(c);
        perf->erfType = err;
        return failed(FCIERR_TEMP_FILE);
    }
    try {
        c->pool = new Pool(threads);
    } catch (const std::exception&) {
        // No thread could be started, or no memory had for the pool: the
        // pool has stopped any it started, and FCIDestroy closes and deletes
        // the working file and frees the context.
        FCIDestroy(c);
        return failed(FCIERR_ALLOC_FAIL);
    }
    return c;
}

BOOL FCIAddFile(HFCI hfci, char* pszSourceFile, char* pszFileName, BOOL fExecute, PFNFCIGETNEXTCABINET pfnfcignc,
                PFNFCISTATUS pfnfcis, PFNFCIGETOPENINFO pfnfcigoi, TCOMP typeCompress)
{
    if (!hfci)
        return 0;
    FciContext& c = *hfci;
    if (c.broken)
        return 0;
    const TCOMP type = typeCompress & 0x000F;
    if (type != tcompTYPE_NONE && type != tcompTYPE_MSZIP)
        return c.fail(FCIERR_BAD_COMPR_TYPE, 0, false);
    if (!pszSourceFile || !pszFileName || !pfnfcigoi)
        return c.fail(FCIERR_OPEN_SRC, 0, false);
    const std::size_t nameLen = std::strlen(pszFileName);
    if (nameLen == 0 || nameLen >= format::kNameLimit || c.files.size() >= format::kMaxFiles)
        return c.fail(FCIERR_CAB_FORMAT_LIMIT, 0, false);

    // Close a folder that has reached the threshold, or that uses another
    // compression, before the file starts: a file never spans two folders.
    if (c.folderOpen && (c.folderUncomp >= c.ccab.cbFolderThresh || c.folderType != type))
        if (!flushFolder(c, pfnfcignc, pfnfcis))
            return 0;

    USHORT date = 0, time = 0, attribs = 0;
    int err = 0;
    const INT_PTR h = pfnfcigoi(pszSourceFile, &date, &time, &attribs, &err, c.pv);
    if (h == -1)
        return c.fail(FCIERR_OPEN_SRC, err, false);
    if (fExecute)
        attribs |= kAttribExec;

    if (!c.folderOpen && !openFolder(c, type)) {
        c.close(h, &err, c.pv);
        return 0;
    }
    const std::uint64_t start = c.folderUncomp;
    std::uint64_t size = 0;
    for (;;) {
        Slot& s = c.filling();
        const UINT want = static_cast<UINT>(kBlock - s.inLen);
        const UINT got = c.read(h, s.in + s.inLen, want, &err, c.pv);
        if (got == static_cast<UINT>(-1) || got > want) {
            c.close(h, &err, c.pv);
            return c.fail(FCIERR_READ_SRC, err);
        }
        if (got == 0)
            break;
        s.inLen += got;
        size += got;
        c.folderUncomp += got;
        if (size > 0xFFFFFFFFu || c.folderUncomp > 0xFFFFFFFFu) {
            c.close(h, &err, c.pv);
            return c.fail(FCIERR_CAB_FORMAT_LIMIT);
        }
        if (s.inLen == kBlock && !submitFilling(c, pfnfcignc, pfnfcis)) {
            c.close(h, &err, c.pv);
            return 0;
        }
    }
    if (c.close(h, &err, c.pv) != 0)
        return c.fail(FCIERR_READ_SRC, err);

    c.files.push_back({static_cast<std::uint32_t>(size), static_cast<std::uint32_t>(start),
                       static_cast<std::uint16_t>(c.folders.size()), date, time, attribs,
                       std::string(pszFileName, nameLen)});
    c.fileTableBytes += format::file::size + nameLen + 1;
    if (!checkCabinetLimit(c, pfnfcignc))
        return 0;
    if (c.filePlaced(&c.ccab, pszFileName, static_cast<long>(size), 0, c.pv) == -1)
        return c.fail(FCIERR_USER_ABORT);
    return 1;
}

BOOL FCIFlushFolder(HFCI hfci, PFNFCIGETNEXTCABINET pfnfcignc, PFNFCISTATUS pfnfcis)
{
    if (!hfci || hfci->broken)
        return 0;
    return flushFolder(*hfci, pfnfcignc, pfnfcis);
}

BOOL FCIFlushCabinet(HFCI hfci, BOOL fGetNextCab, PFNFCIGETNEXTCABINET pfnfcignc, PFNFCISTATUS pfnfcis)
{
    if (!hfci || hfci->broken)
        return 0;
    FciContext& c = *hfci;
    if (fGetNextCab)
        return c.fail(FCIERR_CAB_FORMAT_LIMIT);
    if (!flushFolder(c, pfnfcignc, pfnfcis))
        return 0;
    // Several readers reject a cabinet without files; there is nothing to write.
    if (c.files.empty())
        return c.fail(FCIERR_CAB_FORMAT_LIMIT);
    if (!checkCabinetLimit(c, pfnfcignc))
        return 0;
    const std::uint64_t total = cabinetSize(c);
    if (pfnfcis && pfnfcis(statusCabinet, static_cast<ULONG>(total), static_cast<ULONG>(total), c.pv) == -1)
        return c.fail(FCIERR_USER_ABORT);

    // CFHEADER, CFFOLDER and CFFILE tables.
    const std::uint64_t tablesEnd = total - c.dataBytes;
    std::vector<unsigned char> head(static_cast<std::size_t>(tablesEnd), 0);
    unsigned char* h = head.data();
    std::memcpy(h + format::header::signature, "MSCF", 4);
    format::put32(h + format::header::cbCabinet, static_cast<std::uint32_t>(total));
    format::put32(h + format::header::coffFiles,
                  static_cast<std::uint32_t>(format::header::size + format::folder::size * c.folders.size()));
    h[format::header::versionMinor] = 3;
    h[format::header::versionMajor] = 1;
    format::put16(h + format::header::cFolders, static_cast<std::uint32_t>(c.folders.size()));
    format::put16(h + format::header::cFiles, static_cast<std::uint32_t>(c.files.size()));
    format::put16(h + format::header::flags, 0);
    format::put16(h + format::header::setID, c.ccab.setID);
    // iCabinet counts from 0 within a set; the caller numbers cabinets from 1.
    format::put16(h + format::header::iCabinet, static_cast<std::uint32_t>(std::max(c.ccab.iCab - 1, 0)));
    unsigned char* p = h + format::header::size;
    for (const FciContext::Folder& f : c.folders) {
        format::put32(p + format::folder::coffCabStart, static_cast<std::uint32_t>(tablesEnd + f.dataOffset));
        format::put16(p + format::folder::cCFData, f.blocks);
        format::put16(p + format::folder::typeCompress, f.type);
        p += format::folder::size;
    }
    for (const FciContext::File& f : c.files) {
        format::put32(p + format::file::cbFile, f.cbFile);
        format::put32(p + format::file::uoffFolderStart, f.uoffFolderStart);
        format::put16(p + format::file::iFolder, f.iFolder);
        format::put16(p + format::file::date, f.date);
        format::put16(p + format::file::time, f.time);
        format::put16(p + format::file::attribs, f.attribs);
        std::memcpy(p + format::file::szName, f.name.data(), f.name.size());
        p += format::file::size + f.name.size() + 1;
    }

    std::string path = std::string(c.ccab.szCabPath) + c.ccab.szCab;
    int err = 0;
    const INT_PTR out = c.open(path.data(), kOpenReadWrite | kOpenCreate | kOpenTruncate | kOpenBinary,
                               kPermRead | kPermWrite, &err, c.pv);
    if (out == -1)
        return c.fail(FCIERR_CAB_FILE, err);
    auto abandon = [&](int oper) {
        int e = 0;
        c.close(out, &e, c.pv);
        return c.fail(oper, err);
    };
    if (c.write(out, head.data(), static_cast<UINT>(head.size()), &err, c.pv) != head.size())
        return abandon(FCIERR_CAB_FILE);
    if (c.seek(c.temp, 0, 0, &err, c.pv) != 0)
        return abandon(FCIERR_TEMP_FILE);
    std::vector<unsigned char> buffer(kCopyChunk);
    for (std::uint64_t left = c.dataBytes; left > 0;) {
        const UINT want = static_cast<UINT>(std::min<std::uint64_t>(left, buffer.size()));
        const UINT got = c.read(c.temp, buffer.data(), want, &err, c.pv);
        if (got == static_cast<UINT>(-1) || got == 0 || got > want)
            return abandon(FCIERR_TEMP_FILE);
        if (c.write(out, buffer.data(), got, &err, c.pv) != got)
            return abandon(FCIERR_CAB_FILE);
        left -= got;
    }
    if (c.close(out, &err, c.pv) != 0)
        return c.fail(FCIERR_CAB_FILE, err);

    // Ready for another cabinet: the working file is reused from its start.
    if (c.seek(c.temp, 0, 0, &err, c.pv) != 0)
        return c.fail(FCIERR_TEMP_FILE, err);
    c.folders.clear();
    c.files.clear();
    c.fileTableBytes = 0;
    c.dataBytes = 0;
    c.ccab.iCab += 1;
    return 1;
}

BOOL FCIDestroy(HFCI hfci)
{
    if (!hfci)
        return 0;
    FciContext* c = hfci;
    // Stop the workers before anything they might touch goes away.
    delete c->pool;
    c->pool = nullptr;
    int err = 0;
    BOOL ok = 1;
    if (c->temp != -1) {
        if (c->close(c->temp, &err, c->pv) != 0)
            ok = 0;
        c->temp = -1;
        c->remove(c->tempName, &err, c->pv);
    }
    destroyContext(c);
    return ok;
}

} // namespace cab
