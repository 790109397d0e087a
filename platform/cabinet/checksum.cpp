#include "platform/cabinet/cabinet.h"
#include "platform/cabinet/format.h"

namespace cab {

ULONG checksum(const unsigned char* p, std::size_t n, ULONG seed)
{
    ULONG s = seed;
    std::size_t groups = n / 4;
    for (std::size_t i = 0; i < groups; ++i, p += 4)
        s ^= format::get32(p);
    // The 1 to 3 leftover bytes are combined with the first one most
    // significant, unlike the little-endian whole groups (MS-CAB CFDATA csum).
    ULONG t = 0;
    switch (n % 4) {
    case 3:
        t |= static_cast<ULONG>(*p++) << 16;
        [[fallthrough]];
    case 2:
        t |= static_cast<ULONG>(*p++) << 8;
        [[fallthrough]];
    case 1:
        t |= *p;
        break;
    default:
        break;
    }
    return s ^ t;
}

namespace format {

std::uint32_t blockChecksum(const unsigned char* payload, std::size_t cbData, std::uint32_t cbUncomp)
{
    unsigned char sizes[4];
    put16(sizes, static_cast<std::uint32_t>(cbData));
    put16(sizes + 2, cbUncomp);
    return checksum(sizes, 4, checksum(payload, cbData, 0));
}

} // namespace format
} // namespace cab
