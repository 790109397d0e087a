// libFuzzer target for the reading side: the input is a cabinet file. It is
// read through FDIIsCabinet and FDICopy with callbacks over memory, every file
// is extracted (into a counting sink), and each name and date goes through
// the checks TCABFile applies before it writes anything.
#include "components/cabfiles/DosDate.h"
#include "components/cabfiles/cabcallbacks.h"
#include "components/cabfiles/cabfiles.h"
#include "platform/cabinet/cabinet.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const std::uint8_t* input = nullptr;
std::size_t inputSize = 0;
std::size_t position = 0;
std::uint64_t written = 0;

constexpr cab::INT_PTR kCabinet = 3;
constexpr cab::INT_PTR kSink = 4;

void* allocate(cab::ULONG cb)
{
    return std::malloc(cb);
}
void release(void* p)
{
    std::free(p);
}
cab::INT_PTR openFile(char*, int, int)
{
    position = 0;
    return kCabinet;
}
cab::UINT readFile(cab::INT_PTR hf, void* p, cab::UINT cb)
{
    if (hf != kCabinet)
        return static_cast<cab::UINT>(-1);
    const std::size_t n = std::min<std::size_t>(cb, inputSize - std::min(position, inputSize));
    std::memcpy(p, input + position, n);
    position += n;
    return static_cast<cab::UINT>(n);
}
cab::UINT writeFile(cab::INT_PTR hf, void*, cab::UINT cb)
{
    if (hf != kSink)
        std::abort(); // the library wrote to a handle it was never given
    written += cb;
    return cb;
}
int closeFile(cab::INT_PTR)
{
    return 0;
}
long seekFile(cab::INT_PTR hf, long dist, int type)
{
    if (hf != kCabinet)
        return -1;
    const long base = type == 0 ? 0 : type == 1 ? static_cast<long>(position) : static_cast<long>(inputSize);
    if (base + dist < 0)
        return -1;
    position = static_cast<std::size_t>(base + dist);
    return static_cast<long>(position);
}
cab::INT_PTR notify(cab::FDINOTIFICATIONTYPE type, cab::PFDINOTIFICATION n)
{
    if (type == cab::fdintCOPY_FILE) {
        if (!n->psz1 || std::strlen(n->psz1) > 255)
            std::abort(); // names always come terminated within 256 bytes
        std::string path;
        cabfiles::safeEntryPath(n->psz1, path);
        std::time_t t;
        cabfiles::detail::fromDosDateTime(n->date, n->time, t);
        return kSink;
    }
    if (type == cab::fdintCLOSE_FILE_INFO)
        return 1;
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    input = data;
    inputSize = size;
    position = 0;
    written = 0;
    cab::ERF erf;
    cab::HFDI h =
        cab::FDICreate(allocate, release, openFile, readFile, writeFile, closeFile, seekFile, cab::cpu80386, &erf);
    if (!h)
        std::abort();
    cab::FDICABINETINFO info;
    if (cab::FDIIsCabinet(h, kCabinet, &info)) {
        char name[] = "fuzz.cab";
        char folder[] = "/";
        cab::FDICopy(h, name, folder, 0, notify, nullptr, nullptr);
    }
    cab::FDIDestroy(h);
    return 0;
}
