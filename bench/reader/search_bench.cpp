// The whole-book search with its text ready: reads every page of a folder of
// HTML (a book's unpacking folder) as the reader would, then times searches
// from their start to their ranked results with snippets, and reports the
// memory the search text takes (peak resident set before and after reading).
//
//   reader_search_bench [FOLDER [START_PAGE]]
//
// FOLDER defaults to the Python documentation (package python3.11-doc), about
// 50 MB of real HTML pages. Each query runs 21 times; the median is printed.
#include "components/booksearch/BookIndex.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A field of /proc/self/status in KiB (VmHWM: peak resident set, VmRSS: now).
long statusKiB(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, std::char_traits<char>::length(field), field) == 0)
            return std::stol(line.substr(line.find(':') + 1));
    return -1;
}

double ms(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

} // namespace

int main(int argc, char** argv)
{
    std::string dir = argc > 1 ? argv[1] : "/usr/share/doc/python3.11/html";
    if (dir.back() != '/')
        dir += '/';
    const std::string startPage = argc > 2 ? argv[2] : "index.html";

    const long peakBefore = statusKiB("VmHWM"), rssBefore = statusKiB("VmRSS");
    const auto t0 = std::chrono::steady_clock::now();
    std::atomic<bool> stop{false};
    const booksearch::Book book = booksearch::loadBook(dir, startPage, stop);
    const auto t1 = std::chrono::steady_clock::now();
    const long peakAfter = statusKiB("VmHWM"), rssAfter = statusKiB("VmRSS");

    std::size_t text = 0;
    for (std::size_t i = 0; i < book.index.size(); ++i)
        text += book.index.page(i).text.size() + book.index.page(i).foldedText.size();
    if (book.index.size() == 0) {
        std::fprintf(stderr, "reader_search_bench: no pages under %s\n", dir.c_str());
        return 1;
    }
    std::printf("book: %s, %zu pages, text %.1f MiB (plain + folded)\n", dir.c_str(), book.index.size(),
                text / 1048576.0);
    std::printf("reading the pages' text: %.0f ms\n", ms(t1 - t0));
    std::printf("peak resident set: %.1f MiB before, %.1f MiB after (resident %.1f -> %.1f MiB)\n",
                peakBefore / 1024.0, peakAfter / 1024.0, rssBefore / 1024.0, rssAfter / 1024.0);

    const char* queries[] = {"the", "context manager", "Asyncio", "f\xC3\xBCr", "dictionary comprehension",
                             "no such words here"};
    double worst = 0;
    for (const char* q : queries) {
        std::vector<double> times;
        std::size_t hits = 0;
        for (int run = 0; run < 21; ++run) {
            const auto s = std::chrono::steady_clock::now();
            hits = book.index.search(q).size();
            times.push_back(ms(std::chrono::steady_clock::now() - s));
        }
        std::nth_element(times.begin(), times.begin() + 10, times.end());
        worst = std::max(worst, times[10]);
        std::printf("search \"%s\": %zu pages, %.1f ms (median of 21)\n", q, hits, times[10]);
    }
    std::printf("slowest query: %.1f ms (goal: under 100 ms)\n", worst);
    return 0;
}
