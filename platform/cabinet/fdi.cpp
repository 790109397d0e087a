// The cabinet reader (FDI side of the cabinet library).
//
// FDICopy walks the CFFILE table one entry at a time and, for each file the
// caller takes, decodes its folder's CFDATA blocks up to the end of the file.
// Only the current block, the 32 KiB history and one entry are held, so
// memory stays small whatever the cabinet holds. Every count, offset and size
// read from the cabinet is checked against the cabinet's length before use,
// and every loop is bounded by such a count: damaged or hostile input ends
// the pass with FDIERROR_CORRUPT_CABINET, never with a crash or a hang. The
// decoding work of a pass is bounded by the input it consumes (DecodeBudget).
#include "platform/cabinet/budget.h"
#include "platform/cabinet/cabinet.h"
#include "platform/cabinet/format.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace cab {

namespace {

constexpr std::size_t kBlock = format::kBlockSize;
constexpr std::size_t kInCapacity = 0xFFFF + 0xFF;   // largest cbData + data reserve
constexpr std::size_t kMaxHeaderReserve = 60000;

struct Folder {
    std::uint32_t coffCabStart;
    std::uint16_t cCFData;
    std::uint16_t typeCompress;
};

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

    z_stream z{};
    bool zReady = false;
    unsigned char* in = nullptr;        // one CFDATA block as read
    unsigned char* out = nullptr;       // its uncompressed bytes
    unsigned char* history = nullptr;   // the folder's last 32 KiB of output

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

    FDIERROR run(char* cabPath, PFNFDINOTIFY notify, void* pvUser);

private:
    bool readAt(std::uint64_t offset, void* buffer, std::size_t n);
    bool readString(std::uint64_t& offset, std::string& text);
    FDIERROR extract(std::uint16_t iFolder, std::uint32_t uoff, std::uint32_t cb, INT_PTR hf);
    FDIERROR startFolder(std::uint16_t iFolder);
    FDIERROR nextBlock();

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
    std::uint64_t outStart_ = 0;     // folder offset of out[0]
    std::size_t outLen_ = 0;
    std::size_t historyLen_ = 0;

    // Files out of folder order make a folder decode again from its start,
    // and folders may share blocks: every decoded block is charged here.
    DecodeBudget budget_;
};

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
    historyLen_ = 0;
    return FDIERROR_NONE;
}

// Decodes the folder's next CFDATA block into out.
FDIERROR Pass::nextBlock()
{
    const Folder& f = folders_[static_cast<std::size_t>(folder_)];
    if (blockIndex_ >= f.cCFData)
        return FDIERROR_CORRUPT_CABINET;   // a file runs past its folder's end
    unsigned char head[format::data::size];
    if (!readAt(blockOffset_, head, sizeof head))
        return FDIERROR_CORRUPT_CABINET;
    const std::uint32_t csum = format::get32(head + format::data::csum);
    const std::size_t cbData = format::get16(head + format::data::cbData);
    const std::size_t cbUncomp = format::get16(head + format::data::cbUncomp);
    // cbUncomp 0 marks a block split across cabinets of a set, which a single
    // cabinet cannot complete.
    if (cbUncomp == 0 || cbUncomp > kBlock)
        return FDIERROR_CORRUPT_CABINET;
    const std::size_t total = cbCFData_ + cbData;
    if (!readAt(blockOffset_ + sizeof head, c_.in, total))
        return FDIERROR_CORRUPT_CABINET;
    if (!budget_.charge(blockOffset_, blockOffset_ + sizeof head + total, cbUncomp))
        return FDIERROR_CORRUPT_CABINET;
    const unsigned char* payload = c_.in + cbCFData_;
    if (csum != 0) {
        // The published rule covers the data reserve; some writers leave it out.
        // Either form is accepted.
        const std::uint32_t plain = format::blockChecksum(payload, cbData, static_cast<std::uint32_t>(cbUncomp));
        bool good = plain == csum;
        if (!good && cbCFData_ > 0)
            good = format::blockChecksum(c_.in, total, static_cast<std::uint32_t>(cbUncomp)) == csum;
        if (!good)
            return FDIERROR_CORRUPT_CABINET;
    }
    if (f.typeCompress == tcompTYPE_NONE) {
        if (cbData != cbUncomp)
            return FDIERROR_CORRUPT_CABINET;
        std::memcpy(c_.out, payload, cbData);
    } else {
        if (cbData < 2 || payload[0] != 'C' || payload[1] != 'K')
            return FDIERROR_CORRUPT_CABINET;
        z_stream& z = c_.z;
        if (inflateReset(&z) != Z_OK)
            return FDIERROR_MDI_FAIL;
        // MSZIP keeps the LZ77 history across the blocks of a folder.
        if (historyLen_ > 0 && inflateSetDictionary(&z, c_.history, static_cast<uInt>(historyLen_)) != Z_OK)
            return FDIERROR_MDI_FAIL;
        z.next_in = const_cast<unsigned char*>(payload + 2);
        z.avail_in = static_cast<uInt>(cbData - 2);
        z.next_out = c_.out;
        z.avail_out = static_cast<uInt>(cbUncomp);
        // Anything but the stream's end with exactly cbUncomp bytes is a bad
        // block: Z_BUF_ERROR means it inflates past cbUncomp or its input ends early.
        if (inflate(&z, Z_FINISH) != Z_STREAM_END || z.avail_out != 0)
            return FDIERROR_CORRUPT_CABINET;
    }
    // history = last 32 KiB of (history + out)
    if (cbUncomp >= kBlock) {
        std::memcpy(c_.history, c_.out, kBlock);
        historyLen_ = kBlock;
    } else {
        const std::size_t keep = std::min(historyLen_, kBlock - cbUncomp);
        std::memmove(c_.history, c_.history + historyLen_ - keep, keep);
        std::memcpy(c_.history + keep, c_.out, cbUncomp);
        historyLen_ = keep + cbUncomp;
    }
    outStart_ += outLen_;
    outLen_ = cbUncomp;
    ++blockIndex_;
    blockOffset_ += sizeof head + total;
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
            if (c_.write(hf, c_.out + from, static_cast<UINT>(n)) != n)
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

void destroyContext(FdiContext* c)
{
    if (c->zReady)
        inflateEnd(&c->z);
    PFNFREE release = c->release;
    if (c->in) release(c->in);
    if (c->out) release(c->out);
    if (c->history) release(c->history);
    c->~FdiContext();
    release(c);
}

} // namespace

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
    c->in = static_cast<unsigned char*>(pfnalloc(kInCapacity));
    c->out = static_cast<unsigned char*>(pfnalloc(kBlock));
    c->history = static_cast<unsigned char*>(pfnalloc(kBlock));
    c->zReady = c->in && c->out && c->history && inflateInit2(&c->z, -15) == Z_OK;
    if (!c->zReady) {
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
