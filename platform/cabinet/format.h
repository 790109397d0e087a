#pragma once
// Byte layout of a cabinet file (MS-CAB), shared by the writer and the reader.
// All integers are little-endian and the structures are packed.
#include <cstddef>
#include <cstdint>

namespace cab::format {

// CFHEADER, 36 bytes.
namespace header {
inline constexpr std::size_t signature = 0; // "MSCF"
inline constexpr std::size_t reserved1 = 4;
inline constexpr std::size_t cbCabinet = 8;
inline constexpr std::size_t reserved2 = 12;
inline constexpr std::size_t coffFiles = 16;
inline constexpr std::size_t reserved3 = 20;
inline constexpr std::size_t versionMinor = 24;
inline constexpr std::size_t versionMajor = 25;
inline constexpr std::size_t cFolders = 26;
inline constexpr std::size_t cFiles = 28;
inline constexpr std::size_t flags = 30;
inline constexpr std::size_t setID = 32;
inline constexpr std::size_t iCabinet = 34;
inline constexpr std::size_t size = 36;
// Optional, when flags has RESERVE_PRESENT: u16 cbCFHeader, u8 cbCFFolder, u8 cbCFData.
inline constexpr std::size_t reserveSizes = 4;
} // namespace header

inline constexpr std::uint16_t flagPrevCabinet = 0x0001;
inline constexpr std::uint16_t flagNextCabinet = 0x0002;
inline constexpr std::uint16_t flagReservePresent = 0x0004;

// CFFOLDER, 8 bytes (+ cbCFFolder reserve).
namespace folder {
inline constexpr std::size_t coffCabStart = 0;
inline constexpr std::size_t cCFData = 4;
inline constexpr std::size_t typeCompress = 6;
inline constexpr std::size_t size = 8;
} // namespace folder

// CFFILE, 16 bytes + the name and its terminating 0.
namespace file {
inline constexpr std::size_t cbFile = 0;
inline constexpr std::size_t uoffFolderStart = 4;
inline constexpr std::size_t iFolder = 8;
inline constexpr std::size_t date = 10;
inline constexpr std::size_t time = 12;
inline constexpr std::size_t attribs = 14;
inline constexpr std::size_t szName = 16;
inline constexpr std::size_t size = 16;
} // namespace file

// iFolder values marking a file continued across cabinets of a set.
inline constexpr std::uint16_t ifoldCONTINUED_FROM_PREV = 0xFFFD;
inline constexpr std::uint16_t ifoldCONTINUED_TO_NEXT = 0xFFFE;
inline constexpr std::uint16_t ifoldCONTINUED_PREV_AND_NEXT = 0xFFFF;

// CFDATA, 8 bytes (+ cbCFData reserve) + payload.
namespace data {
inline constexpr std::size_t csum = 0;
inline constexpr std::size_t cbData = 4;
inline constexpr std::size_t cbUncomp = 6;
inline constexpr std::size_t size = 8;
} // namespace data

inline constexpr std::size_t kBlockSize = 32768;       // largest cbUncomp
inline constexpr std::size_t kMszipLimit = 32768 + 12; // largest MSZIP cbData
inline constexpr std::size_t kNameLimit = 256;         // name bytes including the terminator
inline constexpr std::uint16_t kMaxBlocks = 0xFFFF;    // cCFData
inline constexpr std::uint32_t kMaxFiles = 0xFFFF;     // cFiles
inline constexpr std::uint32_t kMaxFolders = 0xFFFC;   // iFolder below the continuation markers

inline std::uint16_t get16(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
inline std::uint32_t get32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline void put16(unsigned char* p, std::uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
inline void put32(unsigned char* p, std::uint32_t v)
{
    put16(p, v);
    put16(p + 2, v >> 16);
}

// The checksum of a CFDATA block: the payload folded with seed 0, then the
// 4 bytes cbData, cbUncomp folded in.
std::uint32_t blockChecksum(const unsigned char* payload, std::size_t cbData, std::uint32_t cbUncomp);

} // namespace cab::format
