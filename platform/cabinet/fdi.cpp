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
// The blocks are read and decoded by blocks.cpp. With worker threads the
// folders are decoded ahead on them (lanes.h); with one thread
// (setDecompressionThreads(1)) no thread is started: the caller's thread
// decodes one block at a time, holding only that block, the 32 KiB window
// of its inflate stream and one entry. Which thread calls which callback,
// and what callers must guarantee: cabinet.h.
#include "platform/cabinet/blocks.h"
#include "platform/cabinet/budget.h"
#include "platform/cabinet/cabinet.h"
#include "platform/cabinet/format.h"
#include "platform/cabinet/lanes.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace cab {

using fdi::Chunk;
using fdi::Folder;
using fdi::Input;
using fdi::Lanes;

namespace {

constexpr std::size_t kMaxHeaderReserve = 60000;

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

    fdi::Decoder decoder;      // one thread: the folder being decoded
    fdi::Chunk block;          // one thread: the block being decoded
    fdi::Crew* crew = nullptr; // the workers, when there are any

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
    Pass(FdiContext& c, INT_PTR h) : c_(c), h_(h), in_(c.read, c.seek, h), lanes_(c.crew, in_, folders_, budget_) {}

    FDIERROR run(char* cabPath, PFNFDINOTIFY notify, void* pvUser);

private:
    FDIERROR extract(std::uint16_t iFolder, std::uint32_t uoff, std::uint32_t cb, INT_PTR hf);
    FDIERROR startFolder(std::uint16_t iFolder);
    FDIERROR nextBlock();
    FDIERROR decodeHere(const Chunk*& taken);

    FdiContext& c_;
    INT_PTR h_;
    Input in_;
    std::uint8_t cbCFFolder_ = 0;
    std::vector<Folder> folders_;

    // Decoding state of the current folder.
    int folder_ = -1;
    std::uint32_t blockIndex_ = 0;  // next block to decode
    std::uint64_t blockOffset_ = 0; // where that block starts in the cabinet
    std::uint64_t outStart_ = 0;    // folder offset of out_[0]
    std::size_t outLen_ = 0;
    const unsigned char* out_ = nullptr; // the current block's uncompressed bytes

    // Files out of folder order make a folder decode again from its start,
    // and folders may share blocks: every decoded block is charged here.
    DecodeBudget budget_;
    // With workers: the folders decoded on them.
    Lanes lanes_;
};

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
        lanes_.plan(iFolder);
    return FDIERROR_NONE;
}

// Decodes the current folder's next CFDATA block; out_ then holds its bytes.
FDIERROR Pass::nextBlock()
{
    const Chunk* k = nullptr;
    const FDIERROR e = c_.crew ? lanes_.take(k) : decodeHere(k);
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
    FDIERROR e = in_.readHead(f, blockIndex_, blockOffset_, k);
    if (e == FDIERROR_NONE && !in_.readPayload(k))
        e = FDIERROR_CORRUPT_CABINET;
    if (e != FDIERROR_NONE)
        return e;
    if (!budget_.charge(k.start, k.end, k.cbUncomp))
        return FDIERROR_CORRUPT_CABINET;
    e = fdi::decodeBlock(c_.decoder, f.typeCompress, in_.cbCFData, k);
    if (e != FDIERROR_NONE)
        return e;
    blockOffset_ = k.end;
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
    in_.limit = static_cast<std::uint64_t>(length);
    unsigned char head[format::header::size];
    if (!in_.readAt(0, head, sizeof head) || std::memcmp(head, "MSCF", 4) != 0)
        return FDIERROR_NOT_A_CABINET;
    if (head[format::header::versionMajor] != 1)
        return FDIERROR_UNKNOWN_CABINET_VERSION;
    const std::uint32_t cbCabinet = format::get32(head + format::header::cbCabinet);
    // A cabinet longer than its file is truncated; bytes after cbCabinet are
    // not part of it.
    if (cbCabinet > in_.limit || cbCabinet < format::header::size)
        return FDIERROR_CORRUPT_CABINET;
    in_.limit = cbCabinet;
    const std::uint32_t coffFiles = format::get32(head + format::header::coffFiles);
    const std::uint16_t cFolders = format::get16(head + format::header::cFolders);
    const std::uint16_t cFiles = format::get16(head + format::header::cFiles);
    const std::uint16_t flags = format::get16(head + format::header::flags);
    const std::uint16_t setID = format::get16(head + format::header::setID);
    const std::uint16_t iCabinet = format::get16(head + format::header::iCabinet);

    std::uint64_t offset = format::header::size;
    if (flags & format::flagReservePresent) {
        unsigned char sizes[format::header::reserveSizes];
        if (!in_.readAt(offset, sizes, sizeof sizes))
            return FDIERROR_CORRUPT_CABINET;
        const std::uint16_t cbCFHeader = format::get16(sizes);
        cbCFFolder_ = sizes[2];
        in_.cbCFData = sizes[3];
        if (cbCFHeader > kMaxHeaderReserve)
            return FDIERROR_CORRUPT_CABINET;
        offset += sizeof sizes + cbCFHeader;
    }
    std::string prevCab, prevDisk, nextCab, nextDisk;
    if ((flags & format::flagPrevCabinet) && !(in_.readString(offset, prevCab) && in_.readString(offset, prevDisk)))
        return FDIERROR_CORRUPT_CABINET;
    if ((flags & format::flagNextCabinet) && !(in_.readString(offset, nextCab) && in_.readString(offset, nextDisk)))
        return FDIERROR_CORRUPT_CABINET;

    const std::size_t folderEntry = format::folder::size + cbCFFolder_;
    if (offset + std::uint64_t(cFolders) * folderEntry > in_.limit)
        return FDIERROR_CORRUPT_CABINET;
    folders_.reserve(cFolders);
    for (std::uint16_t i = 0; i < cFolders; ++i) {
        unsigned char f[format::folder::size];
        if (!in_.readAt(offset, f, sizeof f))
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
        if (!in_.readAt(entry, f, sizeof f))
            return FDIERROR_CORRUPT_CABINET;
        std::uint64_t nameAt = entry + sizeof f;
        std::string text;
        if (!in_.readString(nameAt, text))
            return FDIERROR_CORRUPT_CABINET; // no terminator within 256 bytes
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
            continue; // 0 is "skip": a caller's files must never use handle 0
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

void destroyContext(FdiContext* c)
{
    PFNFREE release = c->release;
    fdi::stopCrew(c->crew, release);
    fdi::freeDecoder(c->decoder);
    fdi::freeChunk(c->block, release);
    c->~FdiContext();
    release(c);
}

} // namespace

HFDI FDICreate(PFNALLOC pfnalloc, PFNFREE pfnfree, PFNOPEN pfnopen, PFNREAD pfnread, PFNWRITE pfnwrite,
               PFNCLOSE pfnclose, PFNSEEK pfnseek, int cpuType, PERF perf)
{
    (void)cpuType; // no processor-specific code paths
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
    const unsigned threads = fdi::decoderThreads();
    if (!fdi::initDecoder(c->decoder) || !fdi::initChunk(c->block, pfnalloc) ||
        (threads > 1 && !fdi::startCrew(c->crew, pfnalloc, threads))) {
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

BOOL FDICopy(HFDI hfdi, char* pszCabinet, char* pszCabPath, int flags, PFNFDINOTIFY pfnfdin, PFNFDIDECRYPT pfnfdid,
             void* pvUser)
{
    (void)flags;   // no flags are defined
    (void)pfnfdid; // encrypted cabinets are not supported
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
