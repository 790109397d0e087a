#pragma once
// The callbacks TCABFile hands to the cabinet library, and the conversions
// they use. Declared here so that tests can call them one by one.
#include "platform/cabinet/cabinet.h"

#include <cstdint>
#include <ctime>
#include <string>

namespace cabfiles::detail {

// t as DOS date (high word) and time (low word), in local time, or in UTC
// when utc; two-second steps, dates before 1980 become 1980-01-01 00:00:00
// and after 2107 2107-12-31 23:59:58.
void toDosDateTime(std::time_t t, std::uint16_t& date, std::uint16_t& time, bool utc = false);
// The DOS date and time as local time; false when they form no valid date
// (month 0, day 31 in a 30-day month, hour 24, ...).
bool fromDosDateTime(std::uint16_t date, std::uint16_t time, std::time_t& t);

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
cab::INT_PTR fciOpenInfo(char* pszName, cab::USHORT* pdate, cab::USHORT* ptime, cab::USHORT* pattribs,
                         int* err, void* pv);

// Reading side.
void* fdiAlloc(cab::ULONG cb);
void fdiFree(void* pv);
cab::INT_PTR fdiOpen(char* pszFile, int oflag, int pmode);
cab::UINT fdiRead(cab::INT_PTR hf, void* pv, cab::UINT cb);
cab::UINT fdiWrite(cab::INT_PTR hf, void* pv, cab::UINT cb);
int fdiClose(cab::INT_PTR hf);
long fdiSeek(cab::INT_PTR hf, long dist, int seektype);
cab::INT_PTR fdiNotify(cab::FDINOTIFICATIONTYPE fdint, cab::PFDINOTIFICATION pfdin);

} // namespace cabfiles::detail
