// The book's text reader and search (components/booktext) on a real site:
// every .html page below the folder given, except _sources/.
//
//   booktext_bench FOLDER [RUNS] [-v]
//
// Prints, each as the median of RUNS (default 5):
//  - the time to read the whole book's text, from the constructor to the
//    callback, with one reading thread and with two;
//  - the peak memory growth of one reading (VmHWM, reset before it, less the
//    resident size before it) and what stays resident afterwards;
//  - the time of typical searches, with snippets for every page found and
//    for the first 50 only, and how many pages each finds.
// -v also prints the first hits of each search.
#include "components/booktext/BookText.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// A line of /proc/self/status, in KiB.
long statusKib(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(in, line))
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::atol(line.c_str() + prefix.size());
    return -1;
}

// Resets VmHWM to the resident size now; false where the kernel does not let it.
bool resetPeak()
{
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    return static_cast<bool>(out.flush());
}

struct Reading {
    std::unique_ptr<booktext::BookText> text;
    double seconds = 0;
};

Reading readBook(const std::string& root, const std::vector<std::string>& pages, int threads)
{
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    Reading r;
    const auto t0 = Clock::now();
    r.text = std::make_unique<booktext::BookText>(
        root, pages, "index.html",
        [&] {
            std::lock_guard<std::mutex> lock(m);
            done = true;
            cv.notify_all();
        },
        threads);
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return done; });
    r.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: booktext_bench FOLDER [RUNS] [-v]\n");
        return 2;
    }
    const std::string root = argv[1];
    int runs = 5;
    bool verbose = false;
    for (int k = 2; k < argc; ++k) {
        if (std::string(argv[k]) == "-v")
            verbose = true;
        else
            runs = std::max(1, std::atoi(argv[k]));
    }
    std::vector<std::string> pages;
    for (std::string& name : booktext::pageNamesUnder(root))
        if (name.compare(0, 9, "_sources/") != 0)
            pages.push_back(std::move(name));
    std::printf("%zu pages below %s\n", pages.size(), root.c_str());

    // Memory of one reading first, in a process that has read nothing yet.
    const bool peakKnown = resetPeak();
    const long before = statusKib("VmRSS");
    Reading kept = readBook(root, pages, 1);
    const long peak = statusKib("VmHWM");
    const long after = statusKib("VmRSS");
    if (peakKnown)
        std::printf("memory: peak growth %.1f MiB while reading, %.1f MiB resident afterwards\n",
                    (peak - before) / 1024.0, (after - before) / 1024.0);
    else
        std::printf("memory: the peak cannot be reset here; %.1f MiB resident afterwards\n", (after - before) / 1024.0);

    for (int threads : {1, 2}) {
        std::vector<double> times;
        for (int r = 0; r < runs; ++r)
            times.push_back(readBook(root, pages, threads).seconds);
        std::printf("read, %d thread%s: median %.3f s (min %.3f, max %.3f) of %d\n", threads, threads > 1 ? "s" : "",
                    median(times), *std::min_element(times.begin(), times.end()),
                    *std::max_element(times.begin(), times.end()), runs);
    }
    std::printf("contents: %zu pages\n", kept.text->contents().size());

    const int searchRuns = std::max(runs, 9);
    for (const char* query : {"re", "json", "manager context", "\"context manager\"", "the"}) {
        std::vector<double> all, first;
        booktext::Results found;
        for (int r = 0; r < searchRuns; ++r) {
            auto t0 = Clock::now();
            found = kept.text->search(query);
            all.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            t0 = Clock::now();
            kept.text->search(query, 50);
            first.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        }
        std::printf("search %-20s %4zu pages: %7.2f ms, %7.2f ms with snippets for the first 50 (medians of %d)\n",
                    query, found.total, median(all), median(first), searchRuns);
        if (verbose)
            for (std::size_t k = 0; k < found.hits.size() && k < 5; ++k) {
                const booktext::Hit& h = found.hits[k];
                std::string marked = h.snippet;
                for (auto m = h.marks.rbegin(); m != h.marks.rend(); ++m)
                    marked.insert(m->to, "]").insert(m->from, "[");
                std::printf("    %s | %s%s\n        %s\n", h.name.c_str(), h.title.c_str(), h.inBody ? "" : " (title)",
                            marked.c_str());
            }
    }
    return 0;
}
