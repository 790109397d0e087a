#pragma once
// The callbacks TCABFile hands to the cabinet library, and the per-thread
// state through which TCABFile tells them about the cabinet it is writing or
// reading. Declared here so that tests can call the callbacks one by one.
#include "platform/cabinet/cabinet.h"

#include <cstddef>
#include <exception>
#include <string>

namespace cabfiles {

class TCABFile;

namespace detail {

// The cabinet being written on this thread, for the progress hook. The
// library's context pointer is the TCABFile too, but only the file-placed
// callback could use it; the progress lives here with its count and error.
// CreateCabinet sets it while it adds files and clears it afterwards.
struct Progress {
    TCABFile* cab = nullptr;
    std::size_t done = 0;
    std::size_t total = 0;
    std::exception_ptr error; // thrown by OnFilePlaced; raised again once the context is gone
};
extern thread_local Progress progress;

// For the length of one ProcessCabinet on this thread: in mode 3, the
// entries' Selected flags indexed by name for fdiNotify (a cabinet may hold
// 65535 files, and asking IsSelected for each would compare every name with
// every other); in any other mode, nothing.
class SelectionIndex {
public:
    explicit SelectionIndex(const TCABFile& cab);
    ~SelectionIndex();
    SelectionIndex(const SelectionIndex&) = delete;
    SelectionIndex& operator=(const SelectionIndex&) = delete;
};

// Entry names as TCABFile compares them: ASCII letters without case.
bool sameName(const std::string& a, const std::string& b);

// Writing side (pv is the TCABFile that writes, or null: fciTempFile takes
// its WorkFolder, fciOpenInfo its TimeLimit).
int fciFilePlaced(cab::PCCAB pccab, char* pszFile, long cbFile, cab::BOOL fContinuation, void* pv);
void* fciAlloc(cab::ULONG cb);
void fciFree(void* memory);
cab::INT_PTR fciOpen(char* pszFile, int oflag, int pmode, int* err, void* pv);
cab::UINT fciRead(cab::INT_PTR hf, void* memory, cab::UINT cb, int* err, void* pv);
cab::UINT fciWrite(cab::INT_PTR hf, void* memory, cab::UINT cb, int* err, void* pv);
int fciClose(cab::INT_PTR hf, int* err, void* pv);
long fciSeek(cab::INT_PTR hf, long dist, int seektype, int* err, void* pv);
int fciDelete(char* pszFile, int* err, void* pv);
cab::BOOL fciTempFile(char* pszTempName, int cbTempName, void* pv);
cab::BOOL fciNextCabinet(cab::PCCAB pccab, cab::ULONG cbPrevCab, void* pv);
long fciStatus(cab::UINT typeStatus, cab::ULONG cb1, cab::ULONG cb2, void* pv);
cab::INT_PTR fciOpenInfo(char* pszName, cab::USHORT* pdate, cab::USHORT* ptime, cab::USHORT* pattribs, int* err,
                         void* pv);

// Reading side.
void* fdiAlloc(cab::ULONG cb);
void fdiFree(void* pv);
cab::INT_PTR fdiOpen(char* pszFile, int oflag, int pmode);
cab::UINT fdiRead(cab::INT_PTR hf, void* pv, cab::UINT cb);
cab::UINT fdiWrite(cab::INT_PTR hf, void* pv, cab::UINT cb);
int fdiClose(cab::INT_PTR hf);
long fdiSeek(cab::INT_PTR hf, long dist, int seektype);
cab::INT_PTR fdiNotify(cab::FDINOTIFICATIONTYPE fdint, cab::PFDINOTIFICATION pfdin);

} // namespace detail

} // namespace cabfiles
