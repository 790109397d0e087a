#pragma once
// The cabinet library: writes and reads single-volume Microsoft cabinet files
// (MS-CAB) with MSZIP or no compression. Its two interfaces keep the shape of
// the system cabinet library that the components were designed against:
//
//   writing (FCI): FCICreate, FCIAddFile, FCIFlushFolder, FCIFlushCabinet, FCIDestroy
//   reading (FDI): FDICreate, FDIIsCabinet, FDICopy, FDIDestroy
//
// Every file the library touches (sources, the cabinet, its working files and
// the extracted files) goes through the caller's callbacks; the library itself
// never opens a file. Programs reach these functions through the loader
// (loader.h) by entry-point name, never by calling them directly.
#include <cstddef>
#include <cstdint>

namespace cab {

using BOOL = int;
using UINT = unsigned int;
using ULONG = std::uint32_t;
using USHORT = std::uint16_t;
using INT_PTR = std::intptr_t;

// Open flags and permissions as the callbacks receive them (the values of the
// C run-time library the interface was defined with).
inline constexpr int kOpenReadOnly = 0x0000;
inline constexpr int kOpenWriteOnly = 0x0001;
inline constexpr int kOpenReadWrite = 0x0002;
inline constexpr int kOpenAccessMask = 0x0003;
inline constexpr int kOpenCreate = 0x0100;
inline constexpr int kOpenTruncate = 0x0200;
inline constexpr int kOpenExclusive = 0x0400;
inline constexpr int kOpenBinary = 0x8000;
inline constexpr int kPermRead = 0x0100;
inline constexpr int kPermWrite = 0x0080;

// Compression types (typeCompress of CFFOLDER).
using TCOMP = USHORT;
inline constexpr TCOMP tcompTYPE_NONE = 0;
inline constexpr TCOMP tcompTYPE_MSZIP = 1;
inline constexpr TCOMP tcompTYPE_QUANTUM = 2;
inline constexpr TCOMP tcompTYPE_LZX = 3;

// Error record filled by both interfaces.
struct ERF {
    int erfOper = 0;   // FCIERROR or FDIERROR code
    int erfType = 0;   // C run-time error number, when one applies
    BOOL fError = 0;
};
using PERF = ERF*;

enum FCIERROR {
    FCIERR_NONE = 0,
    FCIERR_OPEN_SRC = 1,
    FCIERR_READ_SRC = 2,
    FCIERR_ALLOC_FAIL = 3,
    FCIERR_TEMP_FILE = 4,
    FCIERR_BAD_COMPR_TYPE = 5,
    FCIERR_CAB_FILE = 6,
    FCIERR_USER_ABORT = 7,
    FCIERR_MCI_FAIL = 8,
    FCIERR_CAB_FORMAT_LIMIT = 9,
};

inline constexpr int CB_MAX_CHUNK = 32768;
inline constexpr int CB_MAX_DISK_NAME = 256;
inline constexpr int CB_MAX_CABINET_NAME = 256;
inline constexpr int CB_MAX_CAB_PATH = 256;
inline constexpr int CB_MAX_FILENAME = 256;

// Cabinet parameters handed to FCICreate.
struct CCAB {
    ULONG cb = 0;               // largest cabinet, in bytes
    ULONG cbFolderThresh = 0;   // a folder is closed once its data reaches this many bytes
    UINT cbReserveCFHeader = 0; // reserved areas: this library writes none and requires 0
    UINT cbReserveCFFolder = 0;
    UINT cbReserveCFData = 0;
    int iCab = 0;
    int iDisk = 0;
    int fFailOnIncompressible = 0;
    USHORT setID = 0;
    char szDisk[CB_MAX_DISK_NAME] = {};
    char szCab[CB_MAX_CABINET_NAME] = {};
    char szCabPath[CB_MAX_CAB_PATH] = {};
};
using PCCAB = CCAB*;

// Status kinds for the FCI status callback.
inline constexpr UINT statusFile = 0;     // a block was compressed: cb1 compressed, cb2 uncompressed size
inline constexpr UINT statusFolder = 1;   // a folder is being completed: cb1 done, cb2 total
inline constexpr UINT statusCabinet = 2;  // the cabinet is being written: cb1 estimated, cb2 actual size

using PFNFCIFILEPLACED = int (*)(PCCAB pccab, char* pszFile, long cbFile, BOOL fContinuation, void* pv);
using PFNFCIALLOC = void* (*)(ULONG cb);
using PFNFCIFREE = void (*)(void* memory);
using PFNFCIOPEN = INT_PTR (*)(char* pszFile, int oflag, int pmode, int* err, void* pv);
using PFNFCIREAD = UINT (*)(INT_PTR hf, void* memory, UINT cb, int* err, void* pv);
using PFNFCIWRITE = UINT (*)(INT_PTR hf, void* memory, UINT cb, int* err, void* pv);
using PFNFCICLOSE = int (*)(INT_PTR hf, int* err, void* pv);
using PFNFCISEEK = long (*)(INT_PTR hf, long dist, int seektype, int* err, void* pv);
using PFNFCIDELETE = int (*)(char* pszFile, int* err, void* pv);
using PFNFCIGETTEMPFILE = BOOL (*)(char* pszTempName, int cbTempName, void* pv);
using PFNFCIGETNEXTCABINET = BOOL (*)(PCCAB pccab, ULONG cbPrevCab, void* pv);
using PFNFCISTATUS = long (*)(UINT typeStatus, ULONG cb1, ULONG cb2, void* pv);
using PFNFCIGETOPENINFO = INT_PTR (*)(char* pszName, USHORT* pdate, USHORT* ptime, USHORT* pattribs, int* err, void* pv);

struct FciContext;
using HFCI = FciContext*;

// Creates a compression context and its working file (named by fnfcigtf,
// opened through fnfciopen). Returns null with perf->erfOper set on failure
// (FCIERR_TEMP_FILE, FCIERR_ALLOC_FAIL, FCIERR_BAD_COMPR_TYPE for reserved areas).
HFCI FCICreate(PERF perf, PFNFCIFILEPLACED fnfcifp, PFNFCIALLOC fnfcia, PFNFCIFREE fnfcif,
               PFNFCIOPEN fnfciopen, PFNFCIREAD fnfciread, PFNFCIWRITE fnfciwrite,
               PFNFCICLOSE fnfciclose, PFNFCISEEK fnfciseek, PFNFCIDELETE fnfcidelete,
               PFNFCIGETTEMPFILE fnfcigtf, PCCAB pccab, void* pv);
// Adds one file: opens it through pfnfcigoi (which reports its DOS date, time
// and attributes), reads it through the read callback and compresses it into
// the current folder. A folder whose data has reached cbFolderThresh is closed
// before the file is added. FALSE with the error record set on failure.
BOOL FCIAddFile(HFCI hfci, char* pszSourceFile, char* pszFileName, BOOL fExecute,
                PFNFCIGETNEXTCABINET pfnfcignc, PFNFCISTATUS pfnfcis, PFNFCIGETOPENINFO pfnfcigoi,
                TCOMP typeCompress);
// Closes the current folder.
BOOL FCIFlushFolder(HFCI hfci, PFNFCIGETNEXTCABINET pfnfcignc, PFNFCISTATUS pfnfcis);
// Closes the current folder and writes the cabinet szCabPath + szCab.
// fGetNextCab must be FALSE: this library writes single cabinets only.
BOOL FCIFlushCabinet(HFCI hfci, BOOL fGetNextCab, PFNFCIGETNEXTCABINET pfnfcignc, PFNFCISTATUS pfnfcis);
// Ends the context: stops its threads, closes and deletes its working file.
BOOL FCIDestroy(HFCI hfci);

// ----- reading -----

enum FDIERROR {
    FDIERROR_NONE = 0,
    FDIERROR_CABINET_NOT_FOUND = 1,
    FDIERROR_NOT_A_CABINET = 2,
    FDIERROR_UNKNOWN_CABINET_VERSION = 3,
    FDIERROR_CORRUPT_CABINET = 4,
    FDIERROR_ALLOC_FAIL = 5,
    FDIERROR_BAD_COMPR_TYPE = 6,
    FDIERROR_MDI_FAIL = 7,
    FDIERROR_TARGET_FILE = 8,
    FDIERROR_RESERVE_MISMATCH = 9,
    FDIERROR_WRONG_CABINET = 10,
    FDIERROR_USER_ABORT = 11,
    FDIERROR_EOF = 12,
};

enum FDINOTIFICATIONTYPE {
    fdintCABINET_INFO = 0,
    fdintPARTIAL_FILE = 1,
    fdintCOPY_FILE = 2,
    fdintCLOSE_FILE_INFO = 3,
    fdintNEXT_CABINET = 4,
    fdintENUMERATE = 5,
};

struct FDINOTIFICATION {
    long cb = 0;           // COPY_FILE: uncompressed size
    char* psz1 = nullptr;  // COPY_FILE, CLOSE_FILE_INFO: the name as stored; CABINET_INFO: next cabinet
    char* psz2 = nullptr;  // CABINET_INFO: next disk
    char* psz3 = nullptr;  // CABINET_INFO: cabinet path
    void* pv = nullptr;    // the caller's value given to FDICopy
    INT_PTR hf = 0;        // CLOSE_FILE_INFO: the handle COPY_FILE returned
    USHORT date = 0;
    USHORT time = 0;
    USHORT attribs = 0;
    USHORT setID = 0;
    USHORT iCabinet = 0;
    USHORT iFolder = 0;
    FDIERROR fdie = FDIERROR_NONE;
};
using PFDINOTIFICATION = FDINOTIFICATION*;

struct FDICABINETINFO {
    long cbCabinet = 0;
    USHORT cFolders = 0;
    USHORT cFiles = 0;
    USHORT setID = 0;
    USHORT iCabinet = 0;
    BOOL fReserve = 0;
    BOOL hasprev = 0;
    BOOL hasnext = 0;
};
using PFDICABINETINFO = FDICABINETINFO*;

inline constexpr int cpuUNKNOWN = -1;
inline constexpr int cpu80286 = 0;
inline constexpr int cpu80386 = 1;

using PFNALLOC = void* (*)(ULONG cb);
using PFNFREE = void (*)(void* pv);
using PFNOPEN = INT_PTR (*)(char* pszFile, int oflag, int pmode);
using PFNREAD = UINT (*)(INT_PTR hf, void* pv, UINT cb);
using PFNWRITE = UINT (*)(INT_PTR hf, void* pv, UINT cb);
using PFNCLOSE = int (*)(INT_PTR hf);
using PFNSEEK = long (*)(INT_PTR hf, long dist, int seektype);
// COPY_FILE: return 0 to skip the file, -1 to abort, else the handle to write to.
// CLOSE_FILE_INFO: return TRUE to go on, FALSE to abort. Others: 0 to go on, -1 to abort.
using PFNFDINOTIFY = INT_PTR (*)(FDINOTIFICATIONTYPE fdint, PFDINOTIFICATION pfdin);
using PFNFDIDECRYPT = int (*)(void* pfdid);

struct FdiContext;
using HFDI = FdiContext*;

HFDI FDICreate(PFNALLOC pfnalloc, PFNFREE pfnfree, PFNOPEN pfnopen, PFNREAD pfnread,
               PFNWRITE pfnwrite, PFNCLOSE pfnclose, PFNSEEK pfnseek, int cpuType, PERF perf);
// Reads the cabinet header at the start of hf (an open handle); TRUE and
// *pfdici filled when it is a cabinet this library can read.
BOOL FDIIsCabinet(HFDI hfdi, INT_PTR hf, PFDICABINETINFO pfdici);
// Opens pszCabPath + pszCabinet through the open callback and runs every file
// of it through pfnfdin. FALSE with the error record set when the cabinet is
// damaged, uses an unsupported compression (Quantum, LZX), or the
// notification callback aborts.
BOOL FDICopy(HFDI hfdi, char* pszCabinet, char* pszCabPath, int flags, PFNFDINOTIFY pfnfdin,
             PFNFDIDECRYPT pfnfdid, void* pvUser);
BOOL FDIDestroy(HFDI hfdi);

// Function types of the entry points, for the loader's callers.
using FCICreateFn = decltype(&FCICreate);
using FCIAddFileFn = decltype(&FCIAddFile);
using FCIFlushFolderFn = decltype(&FCIFlushFolder);
using FCIFlushCabinetFn = decltype(&FCIFlushCabinet);
using FCIDestroyFn = decltype(&FCIDestroy);
using FDICreateFn = decltype(&FDICreate);
using FDIIsCabinetFn = decltype(&FDIIsCabinet);
using FDICopyFn = decltype(&FDICopy);
using FDIDestroyFn = decltype(&FDIDestroy);

// How many threads compress blocks for contexts created from now on; 0 (the
// default) means one per processor. The cabinet written does not depend on it.
void setCompressionThreads(unsigned count);

// How many threads decode folders for reading contexts created from now on;
// 0 (the default) means one per processor, 1 decodes on the caller's thread
// alone, and more than 4 count as 4. What FDICopy writes and reports, and
// the threads its callbacks run on, do not depend on it.
void setDecompressionThreads(unsigned count);

// The cabinet checksum of one CFDATA block's payload (seed 0), before the
// block's size fields are folded in: see checksum.cpp.
ULONG checksum(const unsigned char* p, std::size_t n, ULONG seed);

} // namespace cab
