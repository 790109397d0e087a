#pragma once
// The reader's packed parts: shared objects the reader program carries
// compressed inside itself and loads at start, so that the program
// file holds a small loader and the rest at under half its size (the start
// part: unpacking the book; the window part: Qt and the window). Nothing of
// them is written where a user could see or replace it: each is unpacked
// into an anonymous memory file and loaded from there. Where the system
// refuses to run code from memory files (vm.memfd_noexec, a security
// policy, memfd_create missing), it is written to a file in a folder of its
// own (mode 0700) in the temporary folder and loaded from there, and file
// and folder are removed as soon as it is loaded.
#include <cstddef>
#include <string>
#include <vector>

namespace launcher {

// The names the memory files (and the fallback files) carry; they show in
// /proc/PID/maps as "/memfd:pagora-book-window (deleted)".
inline constexpr const char* kStartPartName = "pagora-book-start";
inline constexpr const char* kWindowPartName = "pagora-book-window";

// The parts are packed as .xz streams (LZMA2 after the x86 branch filter):
// 17 % smaller than zlib's best, 14 KB of every book, for 1.6 ms more
// before the book starts to unpack (2.0 ms against 0.36 ms for the start
// part) and 2 ms more for the window part while it unpacks. liblzma is on every desktop system (the package manager
// needs it).
//
// Unpacks one .xz stream. Throws std::runtime_error when the data are not
// one complete, undamaged stream.
std::vector<unsigned char> unpackImage(const unsigned char* data, std::size_t size);
// Packs bytes as the build packs the parts: one .xz stream, x86 branch
// filter, LZMA2 at its strongest setting with a dictionary no larger than
// the input (so that unpacking needs no more memory than the output), and a
// CRC32 that tells damaged data. Throws std::runtime_error when the encoder
// fails.
std::vector<unsigned char> packImage(const unsigned char* data, std::size_t size);

struct LoadedPart {
    void* handle = nullptr;  // from dlopen; null when loading failed
    std::string error;       // why it failed: the loader's text or a system error
    bool fromMemory = false; // loaded from the memory file, not the fallback
};

// Loads image (a shared object) named name with RTLD_NOW, and RTLD_GLOBAL
// when global (the names it exports are then there for parts loaded after
// it) or else RTLD_LOCAL, from a memory
// file, or from a private file below tempDir (which ends in '/') when a
// memory file cannot be made or its code cannot be mapped. A library the
// object needs and the loader cannot find fails the load at once, without
// the fallback: error then starts with that library's name, as dlerror
// puts it. A part loaded from memory keeps its memory file open for the
// rest of the program.
LoadedPart loadPart(const std::vector<unsigned char>& image, const char* name, const std::string& tempDir,
                    bool global = false);

} // namespace launcher
