// The cabinet reader (FDI side of the cabinet library).
//
// FDICopy walks the CFFILE table one entry at a time and, for each file the
// caller takes, decodes its folder's CFDATA blocks up to the end of the file.
// Every count, offset and size read from the cabinet is checked against the
// cabinet's length before use, and every loop is bounded by such a count:
// damaged or hostile input ends the pass with FDIERROR_CORRUPT_CABINET, never
// with a crash or a hang. The decoding work of a pass is bounded by the input
// it consumes (DecodeBudget).
//
// Folders decode independently, so with worker threads (the default: one per
// processor, at most four) the blocks of the folder being written and of the
// next few folders are inflated on the workers while the caller's thread
// writes files.
// The caller's thread still does every read, write and notification, in the
// same order as without workers, and takes the decoded blocks in folder order:
// the budget is charged and every error is reported at the same block as on
// one thread, so files written and errors are the same whatever the thread
// count. Each folder in flight (a lane) holds a ring of a few blocks, so
// memory stays a few MiB. Reading ahead is speculative: it only takes blocks
// whose cabinet bytes no earlier read-ahead of the pass has taken, so the
// extra work is at most one decode of the cabinet, however hostile its tables.
//
// With one thread (setDecompressionThreads(1)) no thread is started: the
// caller's thread decodes one block at a time, holding only that block, the
// 32 KiB window of its inflate stream and one entry.
#include "platform/cabinet/budget.h"
#include "platform/cabinet/cabinet.h"
#include "platform/cabinet/format.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <pthread.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace cab {

namespace {

constexpr std::size_t kBlock = format::kBlockSize;
constexpr std::size_t kInCapacity = 0xFFFF + 0xFF;   // largest cbData + data reserve
constexpr std::size_t kMaxHeaderReserve = 60000;
constexpr unsigned kMaxWorkers = 4;
constexpr unsigned kMaxLanes = kMaxWorkers + 1;
constexpr std::uint32_t kRing = 8;   // blocks each lane holds: 8 x 96 KiB

struct Folder {
    std::uint32_t coffCabStart;
    std::uint16_t cCFData;
    std::uint16_t typeCompress;
};

// One CFDATA block: as read from the cabinet, then decoded.
struct Chunk {
    unsigned char* in = nullptr;    // the data reserve and the payload as read (kInCapacity)
    unsigned char* out = nullptr;   // the uncompressed bytes (kBlock)
    std::uint64_t start = 0;        // cabinet bytes [start, end) of the whole CFDATA
    std::uint64_t end = 0;
    std::uint32_t csum = 0;
    std::size_t cbData = 0;
    std::size_t cbUncomp = 0;
    FDIERROR readError = FDIERROR_NONE;     // found while reading: the block has no payload
    FDIERROR decodeError = FDIERROR_NONE;   // found while checking or inflating it
};

// The decoding state of one folder: the inflate stream, whose window keeps
// the folder's last 32 KiB of output, which MSZIP carries from block to block.
struct Decoder {
    z_stream z{};
    bool zReady = false;
    bool started = false;   // a block of the folder was decoded: the window holds its history
};

// Checks one block read into k.in (checksum, MSZIP signature, exact size)
// and decodes it into k.out, continuing the folder's history.
FDIERROR decodeBlock(Decoder& d, std::uint16_t typeCompress, std::size_t reserve, Chunk& k)
{
    const unsigned char* payload = k.in + reserve;
    const std::size_t cbData = k.cbData, cbUncomp = k.cbUncomp;
    if (k.csum != 0) {
        // The published rule covers the data reserve; some writers leave it out.
        // Either form is accepted.
        bool good = format::blockChecksum(payload, cbData, static_cast<std::uint32_t>(cbUncomp)) == k.csum;
        if (!good && reserve > 0)
            good = format::blockChecksum(k.in, reserve + cbData, static_cast<std::uint32_t>(cbUncomp)) == k.csum;
        if (!good)
            return FDIERROR_CORRUPT_CABINET;
    }
    if (typeCompress == tcompTYPE_NONE) {
        if (cbData != cbUncomp)
            return FDIERROR_CORRUPT_CABINET;
        std::memcpy(k.out, payload, cbData);
    } else {
        if (cbData < 2 || payload[0] != 'C' || payload[1] != 'K')
            return FDIERROR_CORRUPT_CABINET;
        z_stream& z = d.z;
        // MSZIP keeps the LZ77 history across the blocks of a folder: each
        // block is a deflate stream of its own that may refer back into the
        // window of the ones before. inflateResetKeep starts the next stream
        // on the window as it stands; a folder's first block starts empty.
        if ((d.started ? inflateResetKeep(&z) : inflateReset(&z)) != Z_OK)
            return FDIERROR_MDI_FAIL;
        z.next_in = const_cast<unsigned char*>(payload + 2);
        z.avail_in = static_cast<uInt>(cbData - 2);
        z.next_out = k.out;
        z.avail_out = static_cast<uInt>(cbUncomp);
        // Anything but the stream's end with exactly cbUncomp bytes is a bad
        // block: it inflates past cbUncomp or its input ends early. Z_FINISH
        // is not used: with it, a stream that ends in one call before the
        // window exists leaves nothing in the window for the next block.
        if (inflate(&z, Z_NO_FLUSH) != Z_STREAM_END || z.avail_out != 0)
            return FDIERROR_CORRUPT_CABINET;
    }
    d.started = true;
    return FDIERROR_NONE;
}

// One folder in flight on the workers. The caller's thread reads blocks into
// the ring and takes them out in order; a worker decodes them in between.
// Block i of the lane sits in ring[i % kRing]; the counters say who owns it:
// released <= decoded <= read <= released + kRing.
struct Lane {
    Decoder decoder;
    Chunk ring[kRing];
    // Set by the caller's thread while no worker holds the lane.
    int folder = -1;
    std::uint16_t typeCompress = 0;
    std::uint8_t reserve = 0;
    bool fresh = false;       // assigned and not yet taken from
    // The caller's thread only.
    std::uint32_t nextBlock = 0;     // next block to read
    std::uint64_t nextOffset = 0;    // where it starts
    bool stopped = false;            // the last block read ended the folder or failed
    bool onDemand = false;           // read-ahead refused: read only what is taken next
    std::uint32_t released = 0;      // blocks whose ring slots are free again
    // Under the crew's mutex.
    std::uint32_t read = 0;
    std::uint32_t decoded = 0;
    unsigned rank = 0;        // workers serve lower ranks first: 0 is the folder being written
    bool busy = false;        // a worker is decoding its next block
    bool failed = false;      // a block failed to decode: the rest is never decoded
};

// The worker threads of a context and the lanes they serve.
// Raw pthreads and fixed tables (at most kMaxLanes lanes, here, in planLanes
// and in startCrew), and the processor count from sysconf, rather than
// std::thread and vectors: chosen for the reader's size, whose start part
// they keep about 2.7 KB smaller (about 1 KB once packed).
struct Crew {
    std::mutex mutex;
    std::condition_variable work;   // a block was read, or stop
    std::condition_variable done;   // a block was decoded
    Lane* lanes[kMaxLanes] = {};
    unsigned laneCount = 0;
    pthread_t threads[kMaxWorkers] = {};
    unsigned threadCount = 0;
    bool stop = false;

    Lane* pick()
    {
        Lane* best = nullptr;
        for (unsigned i = 0; i < laneCount; ++i)
            if (Lane* l = lanes[i]; l->folder >= 0 && !l->busy && l->decoded < l->read && (!best || l->rank < best->rank))
                best = l;
        return best;
    }

    void run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            Lane* l = nullptr;
            work.wait(lock, [&] { return stop || (l = pick()) != nullptr; });
            if (stop)
                return;
            l->busy = true;
            Chunk& k = l->ring[l->decoded % kRing];
            const bool skip = l->failed || k.readError != FDIERROR_NONE;
            lock.unlock();
            if (!skip)
                k.decodeError = decodeBlock(l->decoder, l->typeCompress, l->reserve, k);
            lock.lock();
            l->failed = l->failed || k.decodeError != FDIERROR_NONE;
            ++l->decoded;
            l->busy = false;
            done.notify_all();
        }
    }
};

void* crewMain(void* crew)
{
    static_cast<Crew*>(crew)->run();
    return nullptr;
}

std::atomic<unsigned> requestedThreads{0};

unsigned decoderThreads()
{
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    const unsigned n = requestedThreads.load() ? requestedThreads.load() : online > 0 ? static_cast<unsigned>(online) : 1u;
    return std::clamp(n, 1u, kMaxWorkers);
}

} // namespace

struct FdiContext {
    PFNALLOC alloc = nullptr;
    PFNFREE release = nullptr;
    PFNOPEN open = nullptr;
    PFNREAD read = nullptr;
    PFNWRITE write = nullptr;
    PFNCLOSE close = nullptr;
    PFNSEEK seek = nullptr;
    PERF perf = nullptr;

    Decoder decoder;   // one thread: the folder being decoded
    Chunk block;       // one thread: the block being decoded
    Crew* crew = nullptr;   // the workers, when there are any

    BOOL fail(FDIERROR code)
    {
        perf->erfOper = code;
        perf->erfType = 0;
        perf->fError = 1;
        return 0;
    }
};

namespace {

// One pass over one cabinet.
class Pass {
public:
    Pass(FdiContext& c, INT_PTR h) : c_(c), h_(h) {}
    ~Pass();

    FDIERROR run(char* cabPath, PFNFDINOTIFY notify, void* pvUser);

private:
    bool readAt(std::uint64_t offset, void* buffer, std::size_t n);
    bool readString(std::uint64_t& offset, std::string& text);
    FDIERROR extract(std::uint16_t iFolder, std::uint32_t uoff, std::uint32_t cb, INT_PTR hf);
    FDIERROR startFolder(std::uint16_t iFolder);
    FDIERROR nextBlock();
    FDIERROR readHead(const Folder& f, std::uint32_t index, std::uint64_t offset, Chunk& k);
    bool readPayload(Chunk& k);
    FDIERROR decodeHere(const Chunk*& taken);

    // With workers.
    void planLanes(std::uint16_t iFolder);
    void assign(Lane& l, int folder, unsigned rank);
    bool readAhead();
    FDIERROR takeBlock(const Chunk*& taken);

    FdiContext& c_;
    INT_PTR h_;
    std::uint64_t limit_ = 0;       // bytes of the cabinet that may be read
    std::uint64_t position_ = ~std::uint64_t(0);
    std::uint8_t cbCFFolder_ = 0;
    std::uint8_t cbCFData_ = 0;
    std::vector<Folder> folders_;

    // Decoding state of the current folder.
    int folder_ = -1;
    std::uint32_t blockIndex_ = 0;   // next block to decode
    std::uint64_t blockOffset_ = 0;  // where that block starts in the cabinet
    std::uint64_t outStart_ = 0;     // folder offset of out_[0]
    std::size_t outLen_ = 0;
    const unsigned char* out_ = nullptr;   // the current block's uncompressed bytes

    Lane* lane_ = nullptr;   // with workers: the current folder's lane
    bool held_ = false;      // its block number lane_->released is being written

    // Files out of folder order make a folder decode again from its start,
    // and folders may share blocks: every decoded block is charged here.
    DecodeBudget budget_;
    // Cabinet bytes read ahead for the workers in this pass; a block that
    // overlaps them is read only when it is taken.
    DecodeBudget ahead_;
};

Pass::~Pass()
{
    if (c_.crew)
        for (unsigned i = 0; i < c_.crew->laneCount; ++i)
            assign(*c_.crew->lanes[i], -1, 0);
}

bool Pass::readAt(std::uint64_t offset, void* buffer, std::size_t n)
{
    if (offset > limit_ || n > limit_ - offset)
        return false;
    if (offset != position_) {
        if (offset > 0x7FFFFFFF || c_.seek(h_, static_cast<long>(offset), 0) != static_cast<long>(offset)) {
            position_ = ~std::uint64_t(0);
            return false;
        }
        position_ = offset;
    }
    auto* p = static_cast<unsigned char*>(buffer);
    while (n > 0) {
        const UINT want = static_cast<UINT>(std::min<std::size_t>(n, 0x10000));
        const UINT got = c_.read(h_, p, want);
        if (got == static_cast<UINT>(-1) || got == 0 || got > want) {
            position_ = ~std::uint64_t(0);
            return false;
        }
        p += got;
        n -= got;
        position_ += got;
    }
    return true;
}

// Reads a 0-terminated string of at most 255 bytes at offset and moves offset past it.
bool Pass::readString(std::uint64_t& offset, std::string& text)
{
    char buffer[format::kNameLimit];
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, limit_ - std::min(limit_, offset)));
    if (n == 0 || !readAt(offset, buffer, n))
        return false;
    const void* end = std::memchr(buffer, 0, n);
    if (!end)
        return false;
    text.assign(buffer, static_cast<std::size_t>(static_cast<const char*>(end) - buffer));
    offset += text.size() + 1;
    return true;
}

// Reads the CFDATA header of block index of folder f, at offset, into k.
FDIERROR Pass::readHead(const Folder& f, std::uint32_t index, std::uint64_t offset, Chunk& k)
{
    if (index >= f.cCFData)
        return FDIERROR_CORRUPT_CABINET;   // a file runs past its folder's end
    unsigned char head[format::data::size];
    if (!readAt(offset, head, sizeof head))
        return FDIERROR_CORRUPT_CABINET;
    k.csum = format::get32(head + format::data::csum);
    k.cbData = format::get16(head + format::data::cbData);
    k.cbUncomp = format::get16(head + format::data::cbUncomp);
    // cbUncomp 0 marks a block split across cabinets of a set, which a single
    // cabinet cannot complete.
    if (k.cbUncomp == 0 || k.cbUncomp > kBlock)
        return FDIERROR_CORRUPT_CABINET;
    k.start = offset;
    k.end = offset + sizeof head + cbCFData_ + k.cbData;
    return FDIERROR_NONE;
}

// Reads the data reserve and payload of the block whose header is in k.
bool Pass::readPayload(Chunk& k)
{
    return readAt(k.start + format::data::size, k.in, static_cast<std::size_t>(k.end - k.start - format::data::size));
}

FDIERROR Pass::startFolder(std::uint16_t iFolder)
{
    const Folder& f = folders_[iFolder];
    if (f.typeCompress != tcompTYPE_NONE && f.typeCompress != tcompTYPE_MSZIP)
        return FDIERROR_BAD_COMPR_TYPE;
    folder_ = iFolder;
    blockIndex_ = 0;
    blockOffset_ = f.coffCabStart;
    outStart_ = 0;
    outLen_ = 0;
    c_.decoder.started = false;
    if (c_.crew)
        planLanes(iFolder);
    return FDIERROR_NONE;
}

// Decodes the current folder's next CFDATA block; out_ then holds its bytes.
FDIERROR Pass::nextBlock()
{
    const Chunk* k = nullptr;
    const FDIERROR e = c_.crew ? takeBlock(k) : decodeHere(k);
    if (e != FDIERROR_NONE)
        return e;
    out_ = k->out;
    outStart_ += outLen_;
    outLen_ = k->cbUncomp;
    ++blockIndex_;
    return FDIERROR_NONE;
}

// One thread: reads, charges and decodes the block on the caller's thread.
FDIERROR Pass::decodeHere(const Chunk*& taken)
{
    const Folder& f = folders_[static_cast<std::size_t>(folder_)];
    Chunk& k = c_.block;
    FDIERROR e = readHead(f, blockIndex_, blockOffset_, k);
    if (e == FDIERROR_NONE && !readPayload(k))
        e = FDIERROR_CORRUPT_CABINET;
    if (e != FDIERROR_NONE)
        return e;
    if (!budget_.charge(k.start, k.end, k.cbUncomp))
        return FDIERROR_CORRUPT_CABINET;
    e = decodeBlock(c_.decoder, f.typeCompress, cbCFData_, k);
    if (e != FDIERROR_NONE)
        return e;
    blockOffset_ = k.end;
    taken = &k;
    return FDIERROR_NONE;
}

// Points lane l at block 0 of folder (-1: idle) once no worker holds it.
void Pass::assign(Lane& l, int folder, unsigned rank)
{
    Crew& crew = *c_.crew;
    std::unique_lock<std::mutex> lock(crew.mutex);
    crew.done.wait(lock, [&] { return !l.busy; });
    l.folder = folder;
    l.rank = rank;
    l.fresh = folder >= 0;
    l.read = l.decoded = l.released = 0;
    l.failed = false;
    l.decoder.started = false;
    l.stopped = l.onDemand = false;
    l.nextBlock = 0;
    if (folder >= 0) {
        const Folder& f = folders_[static_cast<std::size_t>(folder)];
        l.typeCompress = f.typeCompress;
        l.reserve = cbCFData_;
        l.nextOffset = f.coffCabStart;
    }
}

// Gives lane_ to folder iFolder at block 0, and the other lanes to the
// folders after it, keeping lanes that are already on one of those folders
// and untouched.
void Pass::planLanes(std::uint16_t iFolder)
{
    Crew& crew = *c_.crew;
    // The folders wanted, in order of need; folders that cannot be decoded are left out.
    int wanted[kMaxLanes] = {iFolder};
    unsigned wantedCount = 1;
    for (std::size_t f = iFolder + 1u; f < folders_.size() && wantedCount < crew.laneCount; ++f)
        if (folders_[f].typeCompress == tcompTYPE_NONE || folders_[f].typeCompress == tcompTYPE_MSZIP)
            wanted[wantedCount++] = static_cast<int>(f);
    Lane* owner[kMaxLanes] = {};
    Lane* spare[kMaxLanes] = {};
    unsigned spareCount = 0;
    for (unsigned i = 0; i < crew.laneCount; ++i) {
        Lane* l = crew.lanes[i];
        unsigned w = 0;
        while (w < wantedCount && wanted[w] != l->folder)
            ++w;
        if (l->fresh && w < wantedCount && !owner[w])
            owner[w] = l;
        else
            spare[spareCount++] = l;
    }
    for (unsigned i = 0; i < wantedCount; ++i) {
        if (owner[i]) {
            std::lock_guard<std::mutex> lock(crew.mutex);
            owner[i]->rank = i;
        } else {
            owner[i] = spare[--spareCount];
            assign(*owner[i], wanted[i], i);
        }
    }
    while (spareCount > 0)
        if (Lane* l = spare[--spareCount]; l->folder >= 0)
            assign(*l, -1, 0);
    lane_ = owner[0];
    lane_->fresh = false;
    held_ = false;
    crew.work.notify_all();
}

// Reads one block into the ring of the first lane, by rank, that has room
// for it. A block is read ahead only when none of its bytes were read ahead
// before in this pass; otherwise its lane reads no further until that block
// is the next one taken. False when no lane can read.
bool Pass::readAhead()
{
    Crew& crew = *c_.crew;
    Lane* best = nullptr;
    for (unsigned i = 0; i < crew.laneCount; ++i) {
        Lane* l = crew.lanes[i];
        if (l->folder < 0 || l->stopped || l->read - l->released >= kRing)
            continue;
        const bool demand = l == lane_ && l->read == l->released;
        if (l->onDemand && !demand)
            continue;
        if (!best || l->rank < best->rank)
            best = l;
    }
    if (!best)
        return false;
    Lane& l = *best;
    const bool demand = &l == lane_ && l.read == l.released;
    Chunk& k = l.ring[l.read % kRing];
    k.readError = readHead(folders_[static_cast<std::size_t>(l.folder)], l.nextBlock, l.nextOffset, k);
    k.decodeError = FDIERROR_NONE;
    if (k.readError == FDIERROR_NONE) {
        if (!ahead_.claim(k.start, k.end) && !demand) {
            l.onDemand = true;
            return true;
        }
        l.onDemand = false;
        if (!readPayload(k))
            k.readError = FDIERROR_CORRUPT_CABINET;
    }
    l.stopped = k.readError != FDIERROR_NONE;
    ++l.nextBlock;
    l.nextOffset = k.end;
    std::lock_guard<std::mutex> lock(crew.mutex);
    ++l.read;
    return true;
}

// With workers: takes the current folder's next block from its lane, once
// decoded, and reports what one thread would have found at this block.
FDIERROR Pass::takeBlock(const Chunk*& taken)
{
    Lane& l = *lane_;
    Crew& crew = *c_.crew;
    if (held_) {
        ++l.released;
        held_ = false;
    }
    bool ready;
    {
        std::lock_guard<std::mutex> lock(crew.mutex);
        ready = l.decoded > l.released;
    }
    // Once the current ring is half empty, fill every ring, and wake the
    // workers once for all of it rather than once for each block.
    if (!ready || l.read - l.released <= kRing / 2) {
        bool any = false;
        while (readAhead())
            any = true;
        if (any)
            crew.work.notify_all();
    }
    {
        std::unique_lock<std::mutex> lock(crew.mutex);
        crew.done.wait(lock, [&] { return l.decoded > l.released; });
    }
    held_ = true;
    const Chunk& k = l.ring[l.released % kRing];
    if (k.readError != FDIERROR_NONE)
        return k.readError;
    if (!budget_.charge(k.start, k.end, k.cbUncomp))
        return FDIERROR_CORRUPT_CABINET;
    if (k.decodeError != FDIERROR_NONE)
        return k.decodeError;
    taken = &k;
    return FDIERROR_NONE;
}

FDIERROR Pass::extract(std::uint16_t iFolder, std::uint32_t uoff, std::uint32_t cb, INT_PTR hf)
{
    // Files are usually in folder order, so decoding goes on where the last
    // file ended; a file that lies before it restarts its folder.
    if (folder_ != iFolder || uoff < outStart_) {
        const FDIERROR e = startFolder(iFolder);
        if (e != FDIERROR_NONE)
            return e;
    }
    std::uint64_t at = uoff;
    const std::uint64_t end = std::uint64_t(uoff) + cb;
    while (at < end) {
        if (at < outStart_ + outLen_) {
            const std::size_t from = static_cast<std::size_t>(at - outStart_);
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(outLen_ - from, end - at));
            if (c_.write(hf, const_cast<unsigned char*>(out_ + from), static_cast<UINT>(n)) != n)
                return FDIERROR_TARGET_FILE;
            budget_.deliver(n);
            at += n;
        } else {
            const FDIERROR e = nextBlock();
            if (e != FDIERROR_NONE) {
                folder_ = -1;
                return e;
            }
        }
    }
    return FDIERROR_NONE;
}

FDIERROR Pass::run(char* cabPath, PFNFDINOTIFY notify, void* pvUser)
{
    const long length = c_.seek(h_, 0, 2);
    if (length < 0)
        return FDIERROR_CORRUPT_CABINET;
    limit_ = static_cast<std::uint64_t>(length);
    unsigned char head[format::header::size];
    if (!readAt(0, head, sizeof head) || std::memcmp(head, "MSCF", 4) != 0)
        return FDIERROR_NOT_A_CABINET;
    if (head[format::header::versionMajor] != 1)
        return FDIERROR_UNKNOWN_CABINET_VERSION;
    const std::uint32_t cbCabinet = format::get32(head + format::header::cbCabinet);
    // A cabinet longer than its file is truncated; bytes after cbCabinet are
    // not part of it.
    if (cbCabinet > limit_ || cbCabinet < format::header::size)
        return FDIERROR_CORRUPT_CABINET;
    limit_ = cbCabinet;
    const std::uint32_t coffFiles = format::get32(head + format::header::coffFiles);
    const std::uint16_t cFolders = format::get16(head + format::header::cFolders);
    const std::uint16_t cFiles = format::get16(head + format::header::cFiles);
    const std::uint16_t flags = format::get16(head + format::header::flags);
    const std::uint16_t setID = format::get16(head + format::header::setID);
    const std::uint16_t iCabinet = format::get16(head + format::header::iCabinet);

    std::uint64_t offset = format::header::size;
    if (flags & format::flagReservePresent) {
        unsigned char sizes[format::header::reserveSizes];
        if (!readAt(offset, sizes, sizeof sizes))
            return FDIERROR_CORRUPT_CABINET;
        const std::uint16_t cbCFHeader = format::get16(sizes);
        cbCFFolder_ = sizes[2];
        cbCFData_ = sizes[3];
        if (cbCFHeader > kMaxHeaderReserve)
            return FDIERROR_CORRUPT_CABINET;
        offset += sizeof sizes + cbCFHeader;
    }
    std::string prevCab, prevDisk, nextCab, nextDisk;
    if ((flags & format::flagPrevCabinet) && !(readString(offset, prevCab) && readString(offset, prevDisk)))
        return FDIERROR_CORRUPT_CABINET;
    if ((flags & format::flagNextCabinet) && !(readString(offset, nextCab) && readString(offset, nextDisk)))
        return FDIERROR_CORRUPT_CABINET;

    const std::size_t folderEntry = format::folder::size + cbCFFolder_;
    if (offset + std::uint64_t(cFolders) * folderEntry > limit_)
        return FDIERROR_CORRUPT_CABINET;
    folders_.reserve(cFolders);
    for (std::uint16_t i = 0; i < cFolders; ++i) {
        unsigned char f[format::folder::size];
        if (!readAt(offset, f, sizeof f))
            return FDIERROR_CORRUPT_CABINET;
        folders_.push_back({format::get32(f + format::folder::coffCabStart), format::get16(f + format::folder::cCFData),
                            static_cast<std::uint16_t>(format::get16(f + format::folder::typeCompress) & 0x000F)});
        offset += folderEntry;
    }

    FDINOTIFICATION n;
    n.psz1 = nextCab.data();
    n.psz2 = nextDisk.data();
    n.psz3 = cabPath;
    n.pv = pvUser;
    n.setID = setID;
    n.iCabinet = iCabinet;
    if (notify(fdintCABINET_INFO, &n) == -1)
        return FDIERROR_USER_ABORT;

    std::uint64_t entry = coffFiles;
    char name[format::kNameLimit];
    for (std::uint16_t i = 0; i < cFiles; ++i) {
        unsigned char f[format::file::size];
        if (!readAt(entry, f, sizeof f))
            return FDIERROR_CORRUPT_CABINET;
        std::uint64_t nameAt = entry + sizeof f;
        std::string text;
        if (!readString(nameAt, text))
            return FDIERROR_CORRUPT_CABINET;   // no terminator within 256 bytes
        entry = nameAt;
        std::memcpy(name, text.c_str(), text.size() + 1);
        const std::uint32_t cbFile = format::get32(f + format::file::cbFile);
        const std::uint32_t uoff = format::get32(f + format::file::uoffFolderStart);
        const std::uint16_t iFolder = format::get16(f + format::file::iFolder);

        n = FDINOTIFICATION{};
        n.cb = static_cast<long>(cbFile);
        n.psz1 = name;
        n.pv = pvUser;
        n.date = format::get16(f + format::file::date);
        n.time = format::get16(f + format::file::time);
        n.attribs = format::get16(f + format::file::attribs);
        n.setID = setID;
        n.iCabinet = iCabinet;
        n.iFolder = iFolder;
        if (iFolder >= format::ifoldCONTINUED_FROM_PREV) {
            // A file continued across cabinets of a set: reported, never copied.
            if (notify(fdintPARTIAL_FILE, &n) == -1)
                return FDIERROR_USER_ABORT;
            continue;
        }
        if (iFolder >= cFolders)
            return FDIERROR_CORRUPT_CABINET;
        const INT_PTR hf = notify(fdintCOPY_FILE, &n);
        if (hf == -1)
            return FDIERROR_USER_ABORT;
        if (hf == 0)
            continue;   // 0 is "skip": a caller's files must never use handle 0
        const FDIERROR e = extract(iFolder, uoff, cbFile, hf);
        if (e != FDIERROR_NONE) {
            c_.close(hf);
            return e;
        }
        n.hf = hf;
        if (notify(fdintCLOSE_FILE_INFO, &n) == 0)
            return FDIERROR_USER_ABORT;
    }
    return FDIERROR_NONE;
}

bool initDecoder(Decoder& d)
{
    d.zReady = inflateInit2(&d.z, -15) == Z_OK;
    return d.zReady;
}

void freeDecoder(Decoder& d)
{
    if (d.zReady)
        inflateEnd(&d.z);
}

bool initChunk(Chunk& k, PFNALLOC alloc)
{
    k.in = static_cast<unsigned char*>(alloc(kInCapacity));
    k.out = static_cast<unsigned char*>(alloc(kBlock));
    return k.in && k.out;
}

void freeChunk(Chunk& k, PFNFREE release)
{
    if (k.in)
        release(k.in);
    if (k.out)
        release(k.out);
}

// Starts the workers and their lanes: one lane for the folder being written
// and one for each folder read ahead, a worker for each. False when memory
// or a thread cannot be had.
bool startCrew(FdiContext& c, unsigned workers)
{
    c.crew = new (std::nothrow) Crew;
    if (!c.crew)
        return false;
    Crew& crew = *c.crew;
    for (unsigned i = 0; i <= workers; ++i) {
        void* memory = c.alloc(sizeof(Lane));
        if (!memory)
            return false;
        Lane* l = new (memory) Lane;
        crew.lanes[crew.laneCount++] = l;
        if (!initDecoder(l->decoder))
            return false;
        for (Chunk& k : l->ring)
            if (!initChunk(k, c.alloc))
                return false;
    }
    for (unsigned i = 0; i < workers; ++i) {
        if (pthread_create(&crew.threads[i], nullptr, crewMain, &crew) != 0)
            return false;
        ++crew.threadCount;
    }
    return true;
}

void destroyContext(FdiContext* c)
{
    PFNFREE release = c->release;
    if (Crew* crew = c->crew) {
        {
            std::lock_guard<std::mutex> lock(crew->mutex);
            crew->stop = true;
        }
        crew->work.notify_all();
        for (unsigned i = 0; i < crew->threadCount; ++i)
            pthread_join(crew->threads[i], nullptr);
        for (unsigned i = 0; i < crew->laneCount; ++i) {
            Lane* l = crew->lanes[i];
            freeDecoder(l->decoder);
            for (Chunk& k : l->ring)
                freeChunk(k, release);
            l->~Lane();
            release(l);
        }
        delete crew;
    }
    freeDecoder(c->decoder);
    freeChunk(c->block, release);
    c->~FdiContext();
    release(c);
}

} // namespace

void setDecompressionThreads(unsigned count)
{
    requestedThreads = count;
}

HFDI FDICreate(PFNALLOC pfnalloc, PFNFREE pfnfree, PFNOPEN pfnopen, PFNREAD pfnread,
               PFNWRITE pfnwrite, PFNCLOSE pfnclose, PFNSEEK pfnseek, int cpuType, PERF perf)
{
    (void)cpuType;   // no processor-specific code paths
    if (!perf)
        return nullptr;
    *perf = ERF{};
    if (!pfnalloc || !pfnfree || !pfnopen || !pfnread || !pfnwrite || !pfnclose || !pfnseek) {
        perf->erfOper = FDIERROR_ALLOC_FAIL;
        perf->fError = 1;
        return nullptr;
    }
    void* memory = pfnalloc(sizeof(FdiContext));
    if (!memory) {
        perf->erfOper = FDIERROR_ALLOC_FAIL;
        perf->fError = 1;
        return nullptr;
    }
    FdiContext* c = new (memory) FdiContext;
    c->alloc = pfnalloc;
    c->release = pfnfree;
    c->open = pfnopen;
    c->read = pfnread;
    c->write = pfnwrite;
    c->close = pfnclose;
    c->seek = pfnseek;
    c->perf = perf;
    const unsigned threads = decoderThreads();
    if (!initDecoder(c->decoder) || !initChunk(c->block, pfnalloc) ||
        (threads > 1 && !startCrew(*c, threads))) {
        destroyContext(c);
        perf->erfOper = FDIERROR_ALLOC_FAIL;
        perf->fError = 1;
        return nullptr;
    }
    return c;
}

BOOL FDIIsCabinet(HFDI hfdi, INT_PTR hf, PFDICABINETINFO pfdici)
{
    if (!hfdi || !pfdici)
        return 0;
    FdiContext& c = *hfdi;
    unsigned char head[format::header::size + format::header::reserveSizes];
    std::size_t got = 0;
    while (got < format::header::size) {
        const UINT n = c.read(hf, head + got, static_cast<UINT>(format::header::size - got));
        if (n == static_cast<UINT>(-1) || n == 0 || n > format::header::size - got)
            return c.fail(FDIERROR_NOT_A_CABINET);
        got += n;
    }
    if (std::memcmp(head, "MSCF", 4) != 0)
        return c.fail(FDIERROR_NOT_A_CABINET);
    if (head[format::header::versionMajor] != 1)
        return c.fail(FDIERROR_UNKNOWN_CABINET_VERSION);
    const std::uint16_t flags = format::get16(head + format::header::flags);
    *pfdici = FDICABINETINFO{};
    pfdici->cbCabinet = static_cast<long>(format::get32(head + format::header::cbCabinet));
    pfdici->cFolders = format::get16(head + format::header::cFolders);
    pfdici->cFiles = format::get16(head + format::header::cFiles);
    pfdici->setID = format::get16(head + format::header::setID);
    pfdici->iCabinet = format::get16(head + format::header::iCabinet);
    pfdici->fReserve = (flags & format::flagReservePresent) != 0;
    pfdici->hasprev = (flags & format::flagPrevCabinet) != 0;
    pfdici->hasnext = (flags & format::flagNextCabinet) != 0;
    return 1;
}

BOOL FDICopy(HFDI hfdi, char* pszCabinet, char* pszCabPath, int flags, PFNFDINOTIFY pfnfdin,
             PFNFDIDECRYPT pfnfdid, void* pvUser)
{
    (void)flags;     // no flags are defined
    (void)pfnfdid;   // encrypted cabinets are not supported
    if (!hfdi)
        return 0;
    FdiContext& c = *hfdi;
    if (!pszCabinet || !pszCabPath || !pfnfdin)
        return c.fail(FDIERROR_CABINET_NOT_FOUND);
    std::string path = std::string(pszCabPath) + pszCabinet;
    const INT_PTR h = c.open(path.data(), kOpenReadOnly | kOpenBinary, 0);
    if (h == -1)
        return c.fail(FDIERROR_CABINET_NOT_FOUND);
    FDIERROR e;
    {
        Pass pass(c, h);
        e = pass.run(pszCabPath, pfnfdin, pvUser);
    }
    c.close(h);
    if (e != FDIERROR_NONE)
        return c.fail(e);
    *c.perf = ERF{};
    return 1;
}

BOOL FDIDestroy(HFDI hfdi)
{
    if (!hfdi)
        return 0;
    destroyContext(hfdi);
    return 1;
}

} // namespace cab
