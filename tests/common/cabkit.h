#pragma once
// Test kit for cabinets: writes a cabinet through the library's writing
// interface, reads one through its reading interface into memory, and takes
// a cabinet apart byte by byte (with plain zlib for MSZIP) independently of
// the library's reader.
#include "platform/cabinet/cabinet.h"

#include <cstdint>
#include <string>
#include <vector>

namespace cabkit {

struct Source {
    std::string stored; // name in the cabinet
    std::string data;
};

struct WriteOptions {
    cab::ULONG cb = 0x7FFFFFF;
    cab::ULONG threshold = 900000;
    cab::TCOMP type = cab::tcompTYPE_MSZIP;
    bool refuseNextCabinet = true;
    unsigned abortOnStatus = ~0u;              // the status kind the status callback answers with -1
    std::vector<std::size_t> flushFolderAfter; // FCIFlushFolder after adding these sources
};

struct WriteResult {
    bool ok = false;
    int erfOper = 0;
    int nextCabinetCalls = 0;
    int placed = 0;    // file-placed calls
    std::string bytes; // the cabinet, when ok
};

// Writes sources (as files under folder) into folder + "out.cab".
WriteResult writeCabinet(const std::string& folder, const std::vector<Source>& sources,
                         const WriteOptions& options = {});

struct Entry {
    std::string name;
    std::string data;
    long cb = 0;
    std::uint16_t date = 0, time = 0, attribs = 0, iFolder = 0;
};

struct ReadResult {
    bool isCabinet = false;
    bool ok = false;
    int erfOper = 0;
    std::vector<Entry> entries;  // every file extracted (in memory)
    std::uint64_t bytesRead = 0; // read from the cabinet through the read callback
    // Every file as written, a file cut short by an error included.
    std::vector<std::string> written;
    // The notifications in order, one line each: kind, name, size.
    std::string trace;
    // Every callback ran on the thread that called FDICopy.
    bool callerThreadOnly = true;
};

struct ReadOptions {
    unsigned threads = 0;   // setDecompressionThreads for the reading context
    long abortCopyAt = -1;  // COPY_FILE of this file (table order) answers -1
    long abortCloseAt = -1; // CLOSE_FILE_INFO of this file answers FALSE
    long failWriteAt = -1;  // writes to this file fail (counted among the files taken)
    unsigned skipEvery = 0; // COPY_FILE of every skipEvery-th file answers 0 (skip)
};

// Reads the cabinet at path through FDIIsCabinet and FDICopy, extracting every file into memory.
ReadResult readCabinet(const std::string& path, const ReadOptions& options = {});

// The cabinet taken apart without the library's reader.
struct Block {
    std::uint32_t csum;
    std::uint16_t cbData, cbUncomp;
    std::string payload;
    std::size_t offset; // of the CFDATA header
};
struct Folder {
    std::uint32_t coffCabStart;
    std::uint16_t cCFData, typeCompress;
    std::vector<Block> blocks;
};
struct FileEntry {
    std::uint32_t cbFile, uoffFolderStart;
    std::uint16_t iFolder, date, time, attribs;
    std::string name;
    std::size_t offset; // of the CFFILE entry
};
struct Parsed {
    std::uint32_t cbCabinet, coffFiles;
    std::uint8_t versionMinor, versionMajor;
    std::uint16_t cFolders, cFiles, flags, setID, iCabinet;
    std::vector<Folder> folders;
    std::vector<FileEntry> files;
};
// Parses a plain cabinet (flags 0) as written by the library; throws std::runtime_error when it is not one.
Parsed parse(const std::string& bytes);
// The folder's uncompressed stream, decoded with plain zlib (each MSZIP
// block with the previous output as dictionary).
std::string decodeFolder(const Folder& folder);
// The checksum as the format defines it, computed here without the library.
std::uint32_t referenceChecksum(const std::string& payload, std::uint16_t cbUncomp);

// Deterministic test data: text-like (compressible) or random (incompressible).
std::string textData(std::size_t n, unsigned seed = 1);
std::string randomData(std::size_t n, unsigned seed = 1);

} // namespace cabkit
