// part_load_bench: what the reader's start-up spends on its packed parts,
// through the reader's own functions (launcher::unpackImage and
// launcher::loadPart): unpacking the start part and the window part from
// the build's start.xz and window.xz (.xz streams), loading the start part
// from a memory file, and loading the window part, which brings in Qt and
// its web engine's libraries.
//
//   part_load_bench PARTS_DIR [ROUNDS] [PROCESS_ROUNDS]
//
// PARTS_DIR is build/reader/parts. Unpacking is timed ROUNDS times (200 by
// default) in this process, the two parts taking turns; beside it, in the
// same rounds, zlib at level 9 on the same bytes (packed here once), for
// the cost of the smaller packing. A library is loaded only once in a
// process (loading it again, or another one under the same /proc/self/fd
// path, hands back the loaded one), so every load is timed in a child
// process of its own, forked from this one before it has loaded anything:
// ROUNDS children load the start part, and PROCESS_ROUNDS (15 by default)
// children load the start part untimed, as the launcher does (its exports
// are what the window part's calls into the core resolve to), then time the
// window part. A third kind of child loads the window part's libraries
// first (window.so from its file) and then times the part from a memory
// file, which leaves the part's own cost. The window part's children take
// turns with each other. Prints the medians in milliseconds. No display is
// needed: loading the libraries does not start the toolkit.
#include "components/booklauncher/PackedPart.h"
#include "platform/files/files.h"
#include "reader/BookWindow.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

using Bytes = std::vector<unsigned char>;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "part_load_bench: cannot read %s\n", path.c_str());
        std::exit(1);
    }
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Summary {
    double median, min, max;
};

Summary summarize(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v[(v.size() - 1) / 2], v.front(), v.back()};
}

void print(const char* what, const std::vector<double>& times, const char* how)
{
    const Summary s = summarize(times);
    std::printf("%-58s %8.3f ms  (median of %zu %s; %.3f to %.3f)\n", what, s.median, times.size(), how, s.min, s.max);
}

// What a child sends back: the time, whether the part came from the memory
// file, and the error when it did not load.
struct ChildResult {
    double ms = -1;
    bool fromMemory = false;
    char error[512] = {};
};

enum class ChildKind { Start, Window, WindowAlone };

// The child's work: returns what it measured.
ChildResult childWork(ChildKind kind, const Bytes& start, const Bytes& window, const std::string& windowFile)
{
    ChildResult r;
    const std::string temp = files::tempPath();
    auto fail = [&r](const std::string& why) {
        std::snprintf(r.error, sizeof r.error, "%s", why.c_str());
        return r;
    };
    if (kind == ChildKind::Start) {
        const Clock::time_point t0 = Clock::now();
        const auto part = launcher::loadPart(start, launcher::kStartPartName, temp, true);
        r.ms = msSince(t0);
        r.fromMemory = part.fromMemory;
        if (!part.handle)
            return fail("start part: " + part.error);
        if (!dlsym(part.handle, kBookStartEntry))
            return fail("the start part loaded has no entry");
        return r;
    }
    // The start part, global, as the launcher loads it: the window part's
    // calls into the core resolve to it.
    const auto startLoaded = launcher::loadPart(start, launcher::kStartPartName, temp, true);
    if (!startLoaded.handle)
        return fail("start part: " + startLoaded.error);
    if (kind == ChildKind::WindowAlone && !dlopen(windowFile.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        const char* e = dlerror();
        return fail(windowFile + ": " + (e ? e : "the loader gave no reason"));
    }
    const Clock::time_point t0 = Clock::now();
    const auto part = launcher::loadPart(window, launcher::kWindowPartName, temp);
    r.ms = msSince(t0);
    r.fromMemory = part.fromMemory;
    if (!part.handle)
        return fail("window part: " + part.error);
    if (!dlsym(part.handle, kBookWindowEntry))
        return fail("the window part loaded has no entry (another object came back under its name)");
    return r;
}

// Forks a child that does kind's work and returns its result; ends the
// program when the child fails.
ChildResult inChild(ChildKind kind, const Bytes& start, const Bytes& window, const std::string& windowFile)
{
    int fds[2];
    if (pipe(fds) != 0) {
        std::perror("part_load_bench: pipe");
        std::exit(1);
    }
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("part_load_bench: fork");
        std::exit(1);
    }
    if (pid == 0) {
        close(fds[0]);
        const ChildResult r = childWork(kind, start, window, windowFile);
        const bool sent = files::writeAllFd(fds[1], &r, sizeof r);
        // No destructors and no unloading: the child's work is done.
        _exit(sent ? 0 : 1);
    }
    close(fds[1]);
    ChildResult r;
    std::size_t got = 0;
    while (got < sizeof r) {
        const ssize_t n = read(fds[0], reinterpret_cast<char*>(&r) + got, sizeof r - got);
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (got != sizeof r || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "part_load_bench: a child process ended without its result (status %d)\n", status);
        std::exit(1);
    }
    if (r.error[0]) {
        std::fprintf(stderr, "part_load_bench: %s\n", r.error);
        std::exit(1);
    }
    return r;
}

// The bytes as a zlib stream at level 9.
Bytes zlibPack(const Bytes& bytes)
{
    uLongf size = compressBound(bytes.size());
    Bytes out(size);
    if (compress2(out.data(), &size, bytes.data(), bytes.size(), 9) != Z_OK) {
        std::fprintf(stderr, "part_load_bench: zlib cannot pack\n");
        std::exit(1);
    }
    out.resize(size);
    return out;
}

// Inflates packed into a new buffer of size bytes (allocated each time, as
// unpackImage allocates its own).
Bytes zlibInflate(const Bytes& packed, std::size_t size)
{
    Bytes out(size);
    uLongf got = size;
    if (uncompress(out.data(), &got, packed.data(), packed.size()) != Z_OK || got != size) {
        std::fprintf(stderr, "part_load_bench: zlib cannot unpack its own stream\n");
        std::exit(1);
    }
    return out;
}

int count(const char* text, int fallback)
{
    if (!text)
        return fallback;
    const int n = std::atoi(text);
    return n > 0 ? n : fallback;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: part_load_bench PARTS_DIR [ROUNDS] [PROCESS_ROUNDS]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const int rounds = count(argc > 2 ? argv[2] : nullptr, 200);
    const int processRounds = count(argc > 3 ? argv[3] : nullptr, 15);
    const Bytes startZ = readFile(dir + "/start.xz");
    const Bytes windowZ = readFile(dir + "/window.xz");
    const std::string windowFile = dir + "/window.so";

    // Unpacking, the two parts taking turns, each beside zlib's inflate of
    // the same bytes.
    Bytes start = launcher::unpackImage(startZ.data(), startZ.size());
    Bytes window = launcher::unpackImage(windowZ.data(), windowZ.size());
    const Bytes startZlib = zlibPack(start), windowZlib = zlibPack(window);
    std::vector<double> unpackStart, unpackWindow, inflateStart, inflateWindow;
    for (int i = 0; i < rounds; ++i) {
        Clock::time_point t0 = Clock::now();
        start = launcher::unpackImage(startZ.data(), startZ.size());
        unpackStart.push_back(msSince(t0));
        t0 = Clock::now();
        const Bytes startAgain = zlibInflate(startZlib, start.size());
        inflateStart.push_back(msSince(t0));
        t0 = Clock::now();
        window = launcher::unpackImage(windowZ.data(), windowZ.size());
        unpackWindow.push_back(msSince(t0));
        t0 = Clock::now();
        const Bytes windowAgain = zlibInflate(windowZlib, window.size());
        inflateWindow.push_back(msSince(t0));
    }
    std::printf("part_load_bench: start part %zu bytes, packed %zu (zlib -9: %zu); window part %zu bytes, packed %zu "
                "(zlib -9: %zu)\n",
                start.size(), startZ.size(), startZlib.size(), window.size(), windowZ.size(), windowZlib.size());

    // The start part, in fresh processes.
    std::vector<double> loadStart;
    bool startFromMemory = true;
    for (int i = 0; i < rounds; ++i) {
        const ChildResult r = inChild(ChildKind::Start, start, window, windowFile);
        loadStart.push_back(r.ms);
        startFromMemory = startFromMemory && r.fromMemory;
    }

    // The window part, in fresh processes: the first one as the page cache
    // holds the libraries now, then with its libraries and without them in
    // turn.
    const ChildResult first = inChild(ChildKind::Window, start, window, windowFile);
    std::vector<double> loadWindow, loadWindowAlone;
    bool windowFromMemory = first.fromMemory;
    for (int i = 0; i < processRounds; ++i) {
        ChildResult r = inChild(ChildKind::Window, start, window, windowFile);
        loadWindow.push_back(r.ms);
        windowFromMemory = windowFromMemory && r.fromMemory;
        r = inChild(ChildKind::WindowAlone, start, window, windowFile);
        loadWindowAlone.push_back(r.ms);
        windowFromMemory = windowFromMemory && r.fromMemory;
    }

    print("unpack start part (launcher::unpackImage)", unpackStart, "rounds");
    print("unpack window part (launcher::unpackImage)", unpackWindow, "rounds");
    print("  beside it: zlib inflate of the start part", inflateStart, "rounds");
    print("  beside it: zlib inflate of the window part", inflateWindow, "rounds");
    print(startFromMemory ? "load start part (memory file)" : "load start part (fallback file, not all from memory)",
          loadStart, "fresh processes");
    print(windowFromMemory ? "load window part (memory file) with Qt's libraries"
                           : "load window part (not all from memory) with Qt's libraries",
          loadWindow, "fresh processes");
    std::printf("%-58s %8.3f ms  (the first fresh process, before the rounds)\n",
                "load window part with Qt's libraries, first", first.ms);
    print("load window part alone (its libraries already loaded)", loadWindowAlone, "fresh processes");
    const double total = summarize(unpackStart).median + summarize(loadStart).median + summarize(unpackWindow).median +
                         summarize(loadWindow).median;
    std::printf("%-58s %8.3f ms  (sum of the four medians)\n", "unpack and load both parts", total);
    std::printf("%-58s %8.2f\n", "ratio unpackImage / zlib inflate, both parts",
                (summarize(unpackStart).median + summarize(unpackWindow).median) /
                    (summarize(inflateStart).median + summarize(inflateWindow).median));
    return 0;
}
