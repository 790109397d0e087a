#include "platform/cabinet/blocks.h"

#include <algorithm>
#include <cstring>

namespace cab::fdi {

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

bool Input::readAt(std::uint64_t offset, void* buffer, std::size_t n)
{
    if (offset > limit || n > limit - offset)
        return false;
    if (offset != position_) {
        if (offset > 0x7FFFFFFF || seek_(h_, static_cast<long>(offset), 0) != static_cast<long>(offset)) {
            position_ = ~std::uint64_t(0);
            return false;
        }
        position_ = offset;
    }
    auto* p = static_cast<unsigned char*>(buffer);
    while (n > 0) {
        const UINT want = static_cast<UINT>(std::min<std::size_t>(n, 0x10000));
        const UINT got = read_(h_, p, want);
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

bool Input::readString(std::uint64_t& offset, std::string& text)
{
    char buffer[format::kNameLimit];
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, limit - std::min(limit, offset)));
    if (n == 0 || !readAt(offset, buffer, n))
        return false;
    const void* end = std::memchr(buffer, 0, n);
    if (!end)
        return false;
    text.assign(buffer, static_cast<std::size_t>(static_cast<const char*>(end) - buffer));
    offset += text.size() + 1;
    return true;
}

FDIERROR Input::readHead(const Folder& f, std::uint32_t index, std::uint64_t offset, Chunk& k)
{
    if (index >= f.cCFData)
        return FDIERROR_CORRUPT_CABINET; // a file runs past its folder's end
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
    k.end = offset + sizeof head + cbCFData + k.cbData;
    return FDIERROR_NONE;
}

bool Input::readPayload(Chunk& k)
{
    return readAt(k.start + format::data::size, k.in, static_cast<std::size_t>(k.end - k.start - format::data::size));
}

} // namespace cab::fdi
