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
//
// Errors. Each context keeps the ERF its create function was given and
// reports its failures there: erfOper the FCIERROR or FDIERROR code, erfType
// the error number a callback put in its err argument (writing side; 0 when
// none applies, and always 0 on the reading side), fError TRUE. A function
// that fails returns FALSE (the create functions null); one given a null
// context returns FALSE and records nothing. Each function below says which
// failures it records.
//
// Threads. The callbacks of a context are called only on the thread that
// called the library function being carried out, during that call, never on
// a thread of the library. The library's own threads only compress (writing:
// started by FCICreate, see setCompressionThreads) or inflate (reading:
// started by FDICreate, see setDecompressionThreads) in memory; they end in
// FCIDestroy and FDIDestroy. Whatever the number of threads, the written
// cabinet is the same, and FDICopy sends the same notifications and writes in
// the same order and reports the same error; its reads and seeks differ, as
// decoding threads have blocks read ahead for them. What the caller must
// guarantee:
//   - a context is used by one thread at a time, and none of its functions is
//     called from inside one of its own callbacks;
//   - the ERF, and on the writing side the value pv, stay valid until the
//     context is destroyed;
//   - contexts may be used on several threads at once (the library shares no
//     state between them but the thread counts below), so callbacks that
//     several contexts share must allow being called from several threads at
//     once.
//
// Memory. The alloc callback gives the context itself and its block buffers,
// all taken by the create function and given back to the free callback by the
// destroy function. Everything else (the lists of folders and files, the
// buffers for a cabinet's tables, the thread bookkeeping) comes from the C++
// heap, whose std::bad_alloc is not caught, except while FCICreate starts its
// threads (it then fails with FCIERR_ALLOC_FAIL).
#include <cstddef>
#include <cstdint>

namespace cab {

using BOOL = int;
using UINT = unsigned int;
using ULONG = std::uint32_t;
using USHORT = std::uint16_t;
using INT_PTR = std::intptr_t;

// Open flags and permissions as the callbacks receive them (the values of the
// C run-time library the interface was defined with). The library asks for a
// file to read as kOpenReadOnly | kOpenBinary, and for one to write as
// kOpenReadWrite | kOpenCreate | kOpenTruncate | kOpenBinary with
// kPermRead | kPermWrite.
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

// Error record filled by both interfaces (see Errors above).
struct ERF {
    int erfOper = 0; // FCIERROR or FDIERROR code
    int erfType = 0; // C run-time error number, when one applies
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

// Cabinet parameters handed to FCICreate, which keeps a copy.
struct CCAB {
    ULONG cb = 0; // largest cabinet, in bytes
    // A folder is closed before the next file once its uncompressed data
    // reaches this many bytes.
    ULONG cbFolderThresh = 0;
    UINT cbReserveCFHeader = 0; // reserved areas: this library writes none and requires 0
    UINT cbReserveCFFolder = 0;
    UINT cbReserveCFData = 0;
    int iCab = 0;  // the cabinet's number, from 1 (stored as iCabinet, from 0); one more after each FCIFlushCabinet
    int iDisk = 0; // not used
    int fFailOnIncompressible = 0;        // TRUE: a block that does not compress fails with FCIERR_MCI_FAIL
    USHORT setID = 0;                     // stored in the cabinet's header
    char szDisk[CB_MAX_DISK_NAME] = {};   // not used
    char szCab[CB_MAX_CABINET_NAME] = {}; // the cabinet's file name
    // The folder it is written to, put before szCab as it is (so ending in
    // '/', or empty).
    char szCabPath[CB_MAX_CAB_PATH] = {};
};
using PCCAB = CCAB*;

// Status kinds for the FCI status callback.
inline constexpr UINT statusFile = 0;    // a block was compressed: cb1 compressed, cb2 uncompressed size
inline constexpr UINT statusFolder = 1;  // a folder is being completed: cb1 done, cb2 total
inline constexpr UINT statusCabinet = 2; // the cabinet is being written: cb1 estimated, cb2 actual size

// The writing side's callbacks. pv is always the value given to FCICreate.
// A handle is any value but -1; err, where given, takes an error number for
// erfType when the callback fails.
//
// Called once for each file added, once it has been read whole:
// pccab is the context's copy of the CCAB, pszFile the name stored, cbFile its
// size, fContinuation always FALSE. -1 aborts (FCIERR_USER_ABORT); any other
// value goes on.
using PFNFCIFILEPLACED = int (*)(PCCAB pccab, char* pszFile, long cbFile, BOOL fContinuation, void* pv);
// cb bytes, or null (FCICreate fails with FCIERR_ALLOC_FAIL).
using PFNFCIALLOC = void* (*)(ULONG cb);
using PFNFCIFREE = void (*)(void* memory);
// Opens the working file (FCICreate) and the cabinet (FCIFlushCabinet), both
// to write: the handle, or -1 (FCIERR_TEMP_FILE or FCIERR_CAB_FILE).
using PFNFCIOPEN = INT_PTR (*)(char* pszFile, int oflag, int pmode, int* err, void* pv);
// Reads a source file (FCIAddFile) or the working file (FCIFlushCabinet): the
// count read, 0 at the end, or (UINT)-1 on failure; a count above cb is a
// failure too.
using PFNFCIREAD = UINT (*)(INT_PTR hf, void* memory, UINT cb, int* err, void* pv);
// Writes to the working file or the cabinet: cb when all was written; any
// other value is a failure.
using PFNFCIWRITE = UINT (*)(INT_PTR hf, void* memory, UINT cb, int* err, void* pv);
// 0 when closed; any other value is a failure (FCIERR_READ_SRC for a source
// file, FCIERR_CAB_FILE for the cabinet, FCIDestroy's FALSE for the working
// file). Closes made while a failure is being reported are not checked.
using PFNFCICLOSE = int (*)(INT_PTR hf, int* err, void* pv);
// Moves in the working file (seektype 0 from the start, 1 from the current
// position, 2 from the end; the library only asks for its start): the new
// position, or -1.
using PFNFCISEEK = long (*)(INT_PTR hf, long dist, int seektype, int* err, void* pv);
// Deletes the working file (FCIDestroy); what it returns is not checked.
using PFNFCIDELETE = int (*)(char* pszFile, int* err, void* pv);
// Puts the working file's name, 0-terminated, in pszTempName (cbTempName
// bytes) and returns TRUE; FALSE fails FCICreate with FCIERR_TEMP_FILE. The
// library then creates the file through the open callback.
using PFNFCIGETTEMPFILE = BOOL (*)(char* pszTempName, int cbTempName, void* pv);
// Called when the cabinet would grow past CCAB::cb, with a copy of the CCAB
// whose iCab is one more and the size the cabinet would have. This library
// writes single cabinets, so either answer fails the call: TRUE with
// FCIERR_CAB_FORMAT_LIMIT, FALSE (or no callback) with FCIERR_USER_ABORT.
using PFNFCIGETNEXTCABINET = BOOL (*)(PCCAB pccab, ULONG cbPrevCab, void* pv);
// Progress (typeStatus: statusFile, statusFolder, statusCabinet). -1 aborts
// (FCIERR_USER_ABORT); any other value goes on. May be null.
using PFNFCISTATUS = long (*)(UINT typeStatus, ULONG cb1, ULONG cb2, void* pv);
// Opens the source file pszName to read and gives its DOS date, time and
// attributes: the handle, or -1 (FCIERR_OPEN_SRC). The library reads it
// through the read callback and closes it through the close callback.
using PFNFCIGETOPENINFO = INT_PTR (*)(char* pszName, USHORT* pdate, USHORT* ptime, USHORT* pattribs, int* err,
                                      void* pv);

struct FciContext;
using HFCI = FciContext*;

// Creates a compression context: clears *perf, keeps perf, the callbacks,
// a copy of *pccab and pv, takes its memory from fnfcia, has fnfcigtf name its
// working file, which it creates through fnfciopen, and starts its
// compression threads. Returns null on failure, with nothing to destroy:
// without recording anything when perf is null; else with erfOper
// FCIERR_ALLOC_FAIL (a callback or pccab is null, or memory cannot be had),
// FCIERR_BAD_COMPR_TYPE (a reserved area is asked for) or FCIERR_TEMP_FILE
// (fnfcigtf returns FALSE, or the open fails: erfType from its err).
// FCIERR_ALLOC_FAIL too when a compression thread cannot start; the working
// file is then closed and deleted.
HFCI FCICreate(PERF perf, PFNFCIFILEPLACED fnfcifp, PFNFCIALLOC fnfcia, PFNFCIFREE fnfcif, PFNFCIOPEN fnfciopen,
               PFNFCIREAD fnfciread, PFNFCIWRITE fnfciwrite, PFNFCICLOSE fnfciclose, PFNFCISEEK fnfciseek,
               PFNFCIDELETE fnfcidelete, PFNFCIGETTEMPFILE fnfcigtf, PCCAB pccab, void* pv);
// Adds one file to the cabinet being built: opens pszSourceFile through
// pfnfcigoi (which reports its DOS date, time and attributes; fExecute adds
// the execute attribute 0x40), reads it through the read callback, closes it,
// and stores its data in the current folder under the name pszFileName,
// compressed as typeCompress (tcompTYPE_MSZIP or tcompTYPE_NONE; only its low
// four bits count). A folder is closed before the file when its uncompressed
// data has reached cbFolderThresh or it uses another compression: a file never
// spans two folders. Calls pfnfcis for each block written to the working file
// and for a folder closed, pfnfcignc when the cabinet would pass CCAB::cb, and
// the file-placed callback once the file is in. TRUE when added. On failure
// FALSE with the error record set; these leave the context usable:
// FCIERR_BAD_COMPR_TYPE (another compression), FCIERR_OPEN_SRC (a null
// argument, or pfnfcigoi returns -1) and FCIERR_CAB_FORMAT_LIMIT for the
// name (empty, or 256 bytes or more) or the 65536th file. Every other failure
// (FCIERR_READ_SRC, FCIERR_TEMP_FILE, FCIERR_MCI_FAIL, FCIERR_USER_ABORT,
// FCIERR_CAB_FORMAT_LIMIT for a file, folder or cabinet past the format's
// limits) leaves it unusable: from then on every function but FCIDestroy
// returns FALSE and records nothing.
BOOL FCIAddFile(HFCI hfci, char* pszSourceFile, char* pszFileName, BOOL fExecute, PFNFCIGETNEXTCABINET pfnfcignc,
                PFNFCISTATUS pfnfcis, PFNFCIGETOPENINFO pfnfcigoi, TCOMP typeCompress);
// Closes the current folder, when one is open: waits for its blocks, writes
// them to the working file and reports statusFolder. TRUE when done (also with
// no folder open); FALSE on failure as for FCIAddFile, or for an unusable
// context.
BOOL FCIFlushFolder(HFCI hfci, PFNFCIGETNEXTCABINET pfnfcignc, PFNFCISTATUS pfnfcis);
// Closes the current folder and writes the cabinet szCabPath + szCab, created
// through the open callback: its header and tables, then the blocks copied
// from the working file. Reports statusCabinet before writing. TRUE when
// written; the context is then ready for the next cabinet (iCab one more, the
// working file reused from its start). FALSE, leaving the context unusable,
// with FCIERR_CAB_FORMAT_LIMIT when fGetNextCab is TRUE (this library writes
// single cabinets only) or no file was added, FCIERR_USER_ABORT when pfnfcis
// answers -1, FCIERR_CAB_FILE when the cabinet cannot be created, written or
// closed, FCIERR_TEMP_FILE when the working file cannot be read back or
// rewound, or as for FCIFlushFolder. A cabinet left half written is closed
// but not deleted.
BOOL FCIFlushCabinet(HFCI hfci, BOOL fGetNextCab, PFNFCIGETNEXTCABINET pfnfcignc, PFNFCISTATUS pfnfcis);
// Ends the context, usable or not: stops its threads, closes and deletes its
// working file, and gives its memory back through the free callback. A cabinet
// not yet flushed is lost. FALSE when the working file does not close (the
// context is ended all the same), or for a null context; TRUE otherwise. The
// error record is not touched.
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

// What the notification callback is told. FDICopy sends fdintCABINET_INFO
// once, then for each entry of the cabinet's file table, in its order,
// fdintPARTIAL_FILE or fdintCOPY_FILE, and fdintCLOSE_FILE_INFO after each
// file copied; never fdintNEXT_CABINET or fdintENUMERATE.
struct FDINOTIFICATION {
    long cb = 0;          // PARTIAL_FILE, COPY_FILE, CLOSE_FILE_INFO: uncompressed size
    char* psz1 = nullptr; // PARTIAL_FILE, COPY_FILE, CLOSE_FILE_INFO: the name as stored (at most 255 bytes);
                          // CABINET_INFO: next cabinet
    char* psz2 = nullptr; // CABINET_INFO: next disk
    char* psz3 = nullptr; // CABINET_INFO: cabinet path (pszCabPath)
    void* pv = nullptr;   // the caller's value given to FDICopy
    INT_PTR hf = 0;       // CLOSE_FILE_INFO: the handle COPY_FILE returned
    USHORT date = 0;      // PARTIAL_FILE, COPY_FILE, CLOSE_FILE_INFO: DOS date, time and attributes as stored
    USHORT time = 0;
    USHORT attribs = 0;
    USHORT setID = 0; // every notification: from the cabinet's header
    USHORT iCabinet = 0;
    USHORT iFolder = 0;            // PARTIAL_FILE, COPY_FILE, CLOSE_FILE_INFO: the entry's folder
    FDIERROR fdie = FDIERROR_NONE; // not used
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

// The reading side's callbacks. A handle is any value but -1.
//
// cb bytes, or null (FDICreate fails with FDIERROR_ALLOC_FAIL).
using PFNALLOC = void* (*)(ULONG cb);
using PFNFREE = void (*)(void* pv);
// Opens the cabinet to read (FDICopy): the handle, or -1
// (FDIERROR_CABINET_NOT_FOUND).
using PFNOPEN = INT_PTR (*)(char* pszFile, int oflag, int pmode);
// Reads the cabinet, at most 64 KiB a call: the count read, or (UINT)-1 on
// failure. 0, (UINT)-1 or a count above cb is a failure:
// FDIERROR_NOT_A_CABINET while the 36 bytes of the header are read
// (FDIIsCabinet, and the start of FDICopy), FDIERROR_CORRUPT_CABINET after
// them.
using PFNREAD = UINT (*)(INT_PTR hf, void* pv, UINT cb);
// Writes a copied file's bytes to the handle fdintCOPY_FILE returned: cb
// when all was written; any other value fails FDICopy with
// FDIERROR_TARGET_FILE.
using PFNWRITE = UINT (*)(INT_PTR hf, void* pv, UINT cb);
// Closes the cabinet at the end of FDICopy, and a copied file's handle when
// FDICopy fails while writing it (a file that was copied whole is closed by
// the notification callback instead). What it returns is not checked.
using PFNCLOSE = int (*)(INT_PTR hf);
// Moves in the cabinet: the new position, or -1. FDICopy asks for (0, 2),
// the end, to learn the cabinet's length (-1 fails it with
// FDIERROR_CORRUPT_CABINET), then for offsets up to 0x7FFFFFFF from the start
// (seektype 0), where an answer other than the offset asked for fails as a
// read would.
using PFNSEEK = long (*)(INT_PTR hf, long dist, int seektype);
// What each notification's return means:
//   fdintCABINET_INFO, fdintPARTIAL_FILE: -1 aborts; any other value goes on.
//   fdintCOPY_FILE: -1 aborts, 0 skips the file, any other value is the
//     handle its bytes are written to (so a file to write must never have
//     handle 0).
//   fdintCLOSE_FILE_INFO: the file is complete; the callback closes hf
//     itself. FALSE (0) aborts; any other value goes on.
// An abort fails FDICopy with FDIERROR_USER_ABORT.
using PFNFDINOTIFY = INT_PTR (*)(FDINOTIFICATIONTYPE fdint, PFDINOTIFICATION pfdin);
// Never called: encrypted cabinets are not supported.
using PFNFDIDECRYPT = int (*)(void* pfdid);

struct FdiContext;
using HFDI = FdiContext*;

// Creates a decompression context: clears *perf, keeps perf and the
// callbacks, takes its memory from pfnalloc (with decoding threads, a few MiB
// of blocks in flight) and starts its decoding threads. cpuType is not used.
// Returns null on failure, with nothing to destroy: without recording
// anything when perf is null; else with erfOper FDIERROR_ALLOC_FAIL (a
// callback is null, or memory, the inflate state or a thread cannot be had).
HFDI FDICreate(PFNALLOC pfnalloc, PFNFREE pfnfree, PFNOPEN pfnopen, PFNREAD pfnread, PFNWRITE pfnwrite,
               PFNCLOSE pfnclose, PFNSEEK pfnseek, int cpuType, PERF perf);
// Reads a cabinet header from hf (a handle the caller opened) at its current
// position, through the read callback, without seeking. TRUE and *pfdici
// filled when the header has the cabinet signature and format version 1; the
// rest of the cabinet is not looked at, and the error record is left as it
// was. FALSE with FDIERROR_NOT_A_CABINET (too short, or another signature) or
// FDIERROR_UNKNOWN_CABINET_VERSION; FALSE recording nothing for a null
// context or pfdici.
BOOL FDIIsCabinet(HFDI hfdi, INT_PTR hf, PFDICABINETINFO pfdici);
// Opens pszCabPath + pszCabinet (joined as they are: a path ends in '/')
// through the open callback and makes one pass over its file table, telling
// pfnfdin about each entry (FDINOTIFICATION) and writing each file it takes
// through the write callback; closes the cabinet at the end. flags and
// pfnfdid are not used. TRUE, with the error record cleared, when the whole
// table was passed. FALSE, with the error record set, at the first failure:
// FDIERROR_CABINET_NOT_FOUND (a null name, path or pfnfdin, or the open
// fails), FDIERROR_NOT_A_CABINET, FDIERROR_UNKNOWN_CABINET_VERSION,
// FDIERROR_CORRUPT_CABINET (damaged or truncated, or a file table that
// would make the pass decode the same blocks over and over),
// FDIERROR_BAD_COMPR_TYPE (a file taken from a Quantum, LZX or unknown
// folder), FDIERROR_MDI_FAIL, FDIERROR_TARGET_FILE or FDIERROR_USER_ABORT.
// Files written before the failure stay, and so does the part of the file
// being written.
BOOL FDICopy(HFDI hfdi, char* pszCabinet, char* pszCabPath, int flags, PFNFDINOTIFY pfnfdin, PFNFDIDECRYPT pfnfdid,
             void* pvUser);
// Ends the context: stops its decoding threads and gives its memory back
// through the free callback. FALSE only for a null context.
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
// default) means one per processor, and more than 8 count as 8. At least one
// thread is started besides the caller's. The cabinet written does not depend
// on it. May be called from any thread.
void setCompressionThreads(unsigned count);

// How many threads decode folders for reading contexts created from now on;
// 0 (the default) means one per processor, 1 decodes on the caller's thread
// alone, and more than 4 count as 4. What FDICopy writes and reports, and
// the threads its callbacks run on, do not depend on it. May be called from
// any thread.
void setDecompressionThreads(unsigned count);

// The cabinet checksum of one CFDATA block's payload (seed 0), before the
// block's size fields are folded in: see checksum.cpp.
ULONG checksum(const unsigned char* p, std::size_t n, ULONG seed);

} // namespace cab
