#pragma once
// The CFDATA blocks of one reading pass, as the pass (fdi.cpp) and its
// decoding lanes (lanes.h) both handle them: the cabinet read through the
// caller's callbacks, one block as read and then decoded, and the decoding,
// which carries a folder's history from block to block. Internal to the
// cabinet library.
#include "platform/cabinet/cabinet.h"
#include "platform/cabinet/format.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace cab::fdi {

inline constexpr std::size_t kBlock = format::kBlockSize;
inline constexpr std::size_t kInCapacity = 0xFFFF + 0xFF; // largest cbData + data reserve

struct Folder {
    std::uint32_t coffCabStart;
    std::uint16_t cCFData;
    std::uint16_t typeCompress;
};

// One CFDATA block: as read from the cabinet, then decoded.
struct Chunk {
    unsigned char* in = nullptr;  // the data reserve and the payload as read (kInCapacity)
    unsigned char* out = nullptr; // the uncompressed bytes (kBlock)
    std::uint64_t start = 0;      // cabinet bytes [start, end) of the whole CFDATA
    std::uint64_t end = 0;
    std::uint32_t csum = 0;
    std::size_t cbData = 0;
    std::size_t cbUncomp = 0;
    FDIERROR readError = FDIERROR_NONE;   // found while reading: the block has no payload
    FDIERROR decodeError = FDIERROR_NONE; // found while checking or inflating it
};

// The decoding state of one folder: the inflate stream, whose window keeps
// the folder's last 32 KiB of output, which MSZIP carries from block to block.
struct Decoder {
    z_stream z{};
    bool zReady = false;
    bool started = false; // a block of the folder was decoded: the window holds its history
};

// Checks one block read into k.in (checksum, MSZIP signature, exact size)
// and decodes it into k.out, continuing the folder's history.
FDIERROR decodeBlock(Decoder& d, std::uint16_t typeCompress, std::size_t reserve, Chunk& k);

// Set up and free a decoder, and a chunk's buffers (taken from the caller's
// allocator). The free functions accept what a failed set-up left.
bool initDecoder(Decoder& d);
void freeDecoder(Decoder& d);
bool initChunk(Chunk& k, PFNALLOC alloc);
void freeChunk(Chunk& k, PFNFREE release);

// The cabinet of one pass, read through the caller's read and seek callbacks
// on the caller's thread, never past limit.
class Input {
public:
    Input(PFNREAD read, PFNSEEK seek, INT_PTR h) : read_(read), seek_(seek), h_(h) {}

    std::uint64_t limit = 0;   // bytes of the cabinet that may be read
    std::uint8_t cbCFData = 0; // the data reserve of every CFDATA

    // Reads n bytes at offset; false when they are not all there.
    bool readAt(std::uint64_t offset, void* buffer, std::size_t n);
    // Reads a 0-terminated string of at most 255 bytes at offset and moves offset past it.
    bool readString(std::uint64_t& offset, std::string& text);
    // Reads the CFDATA header of block index of folder f, at offset, into k.
    FDIERROR readHead(const Folder& f, std::uint32_t index, std::uint64_t offset, Chunk& k);
    // Reads the data reserve and payload of the block whose header is in k.
    bool readPayload(Chunk& k);

private:
    PFNREAD read_;
    PFNSEEK seek_;
    INT_PTR h_;
    std::uint64_t position_ = ~std::uint64_t(0);
};

} // namespace cab::fdi
