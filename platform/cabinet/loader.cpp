#include "platform/cabinet/loader.h"

#include "platform/cabinet/cabinet.h"
#include "platform/files/files.h"

#include <cstring>
#include <map>
#include <mutex>

namespace cab {

namespace {

struct EntryPoint {
    const char* name;
    void* address;
};

// Every entry point the library exports, by name. The reader's copy of the
// library only unpacks: built with PAGORA_CABINET_READING_ONLY it leaves the
// writing side out, so the linker can drop the compressor from every book.
const EntryPoint kEntryPoints[] = {
#ifndef PAGORA_CABINET_READING_ONLY
    {"FCICreate", reinterpret_cast<void*>(&FCICreate)},
    {"FCIAddFile", reinterpret_cast<void*>(&FCIAddFile)},
    {"FCIFlushFolder", reinterpret_cast<void*>(&FCIFlushFolder)},
    {"FCIFlushCabinet", reinterpret_cast<void*>(&FCIFlushCabinet)},
    {"FCIDestroy", reinterpret_cast<void*>(&FCIDestroy)},
#endif
    {"FDICreate", reinterpret_cast<void*>(&FDICreate)},
    {"FDIIsCabinet", reinterpret_cast<void*>(&FDIIsCabinet)},
    {"FDICopy", reinterpret_cast<void*>(&FDICopy)},
    {"FDIDestroy", reinterpret_cast<void*>(&FDIDestroy)},
};

// An arbitrary handle value well above the 0..31 range that means "no module".
constexpr HMODULE kModule = 0x10000000;

std::mutex mutex;
bool available = true;
std::string missing;
std::map<std::string, void*> overrides;
int loads = 0;

bool sameName(const std::string& a, const char* b)
{
    // Library names match without regard to ASCII case, as on the system the
    // interface comes from.
    return files::equalsIgnoringAsciiCase(a, b);
}

} // namespace

HMODULE LoadLibrary(const std::string& name)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!available || !sameName(name, kLibraryName))
        return 0;
    ++loads;
    return kModule;
}

HMODULE GetModuleHandle(const std::string& name)
{
    std::lock_guard<std::mutex> lock(mutex);
    return (loads > 0 && sameName(name, kLibraryName)) ? kModule : 0;
}

void* GetProcAddress(HMODULE module, const std::string& name)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (module != kModule || loads == 0 || name == missing)
        return nullptr;
    const auto it = overrides.find(name);
    if (it != overrides.end())
        return it->second;
    // Entry point names are case-sensitive.
    for (const EntryPoint& e : kEntryPoints)
        if (name == e.name)
            return e.address;
    return nullptr;
}

bool FreeLibrary(HMODULE module)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (module != kModule || loads == 0)
        return false;
    --loads;
    return true;
}

void setLibraryAvailable(bool value)
{
    std::lock_guard<std::mutex> lock(mutex);
    available = value;
}

void setMissingEntryPoint(const std::string& name)
{
    std::lock_guard<std::mutex> lock(mutex);
    missing = name;
}

void setEntryPointOverride(const std::string& name, void* address)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (address)
        overrides[name] = address;
    else
        overrides.erase(name);
}

void resetLoader()
{
    std::lock_guard<std::mutex> lock(mutex);
    available = true;
    missing.clear();
    overrides.clear();
}

int loadCount()
{
    std::lock_guard<std::mutex> lock(mutex);
    return loads;
}

} // namespace cab
