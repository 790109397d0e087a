#pragma once
// The handovers between the reader's three pieces. The launcher (stub, the
// program file) loads the start part (no Qt) and calls its entry with the
// window part's packed image; the start part starts the unpacking, catches
// the ending signals, loads the window part and calls its entry. The window
// part makes the application and the window, which wait for the unpacking
// as before, and returns the program's exit status. The core's functions
// the window part calls are the start part's own, exported to it, so both
// work on one ReaderStart, one set of hooks and one copy of the code.
#include <csignal>
#include <cstddef>

namespace bookfiles {
class ReaderStart;
}

struct BookWindowStart {
    bookfiles::ReaderStart* start;         // started; the window takes it over
    int signalFd;                          // readable once SIGTERM, SIGINT or SIGHUP arrived
    volatile std::sig_atomic_t* signalled; // set by those signals
};

// The start part's one exported function of its own.
inline constexpr const char* kBookStartEntry = "pagora_book_start";
using BookStartEntry = int (*)(int argc, char** argv, const unsigned char* windowImage, std::size_t windowImageSize);

// The window part's one exported function.
inline constexpr const char* kBookWindowEntry = "pagora_book_window";
using BookWindowEntry = int (*)(int argc, char** argv, const BookWindowStart* start);
