#pragma once
// Starting another program and not waiting for it, as a desktop shell does.
#include <string>

namespace files {

// Starts the program at path (bytes as they stand, no shell, no arguments)
// in its own session with workingFolder as its current folder, and returns
// at once; the program is not this process's child, so it never becomes a
// zombie and outlives this one. Returns whether the program was started
// (false when the folder cannot be entered or the program cannot be run).
bool startDetached(const std::string& path, const std::string& workingFolder);

} // namespace files
