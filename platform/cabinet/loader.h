#pragma once
// The loader through which programs reach the cabinet library. The library is
// compiled into each program, but callers still load it by name and resolve
// each entry point by name, so "library unavailable" and "entry point missing"
// are real outcomes that callers handle (and tests provoke).
#include <cstdint>
#include <string>

namespace cab {

// The name under which the cabinet library is loaded.
inline constexpr const char* kLibraryName = "cabinet.dll";

using HMODULE = std::uintptr_t;

// Loads the library of that name; 0 when there is no such library or it has
// been made unavailable. Each successful load must be matched by FreeLibrary.
HMODULE LoadLibrary(const std::string& name);
// The handle of a loaded library, 0 when it is not loaded.
HMODULE GetModuleHandle(const std::string& name);
// The address of the named entry point, or null when the library has no such
// entry point (or it has been made missing).
void* GetProcAddress(HMODULE module, const std::string& name);
// Releases one load; false for a handle that is not loaded.
bool FreeLibrary(HMODULE module);

// Test hooks. Make the library unavailable to LoadLibrary, or hide one entry
// point from GetProcAddress (empty: hide none). resetLoader undoes all hooks.
void setLibraryAvailable(bool available);
void setMissingEntryPoint(const std::string& name);
// Makes GetProcAddress answer address for the named entry point, so a test can
// watch or stand in for one call (null: the library's own again).
void setEntryPointOverride(const std::string& name, void* address);
void resetLoader();
// How many loads are currently held (for checking that every load is freed).
int loadCount();

} // namespace cab
