// Times LoadProject and Save of projects of 10,000 and 20,000 rows in the
// real main window (offscreen, shown), and reports the ratio 20k/10k of each.
// A ratio near 2 means the work grows linearly with the rows (plus the
// n log n of sorting); a quadratic step anywhere would show as 4.
// As root, run with QTWEBENGINE_DISABLE_SANDBOX=1 (the preview's browser).
#include "bench/workbench/BenchWindow.h"
#include "components/project/ProjectFile.h"
#include "workbench/uMain.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kRuns = 5;

// Paths as a real site spreads them, in random order (so the list must sort).
std::vector<project::Row> makeRows(int n)
{
    std::vector<project::Row> rows;
    rows.reserve(std::size_t(n));
    const char* kinds[] = {"html", "htm", "css", "gif", "jpg", "JPEG", "Html"};
    for (int i = 0; i < n; ++i) {
        char path[160];
        std::snprintf(path, sizeof path, "/home/author/books/garden/Section%03d/page%05d-%s.%s", i % 97, i,
                      (i % 3) ? "plants" : "Plants", kinds[i % 7]);
        rows.push_back({path, std::to_string(1000 + i * 7)});
    }
    std::mt19937 random(12345);
    std::shuffle(rows.begin(), rows.end(), random);
    return rows;
}

using benchwindow::median;
using benchwindow::timeMs;

struct Result {
    int rows;
    double loadMs;
    double saveMs;
};

Result measure(TfrmMain& window, const std::string& folder, int n)
{
    const std::string path = folder + "/bench" + std::to_string(n) + ".hbp";
    project::writeProject(path, makeRows(n));
    std::vector<double> loads, saves;
    for (int run = 0; run < kRuns; ++run) {
        // Loading includes the list's pending layout, as a user would wait for it.
        loads.push_back(timeMs([&] {
            window.LoadProject(path);
            QApplication::processEvents();
        }));
        if (window.projectRows().size() != std::size_t(n)) {
            std::fprintf(stderr, "loaded %zu rows, expected %d\n", window.projectRows().size(), n);
            std::exit(1);
        }
        saves.push_back(timeMs([&] { window.Project3Click(); }));
    }
    return {n, median(loads), median(saves)};
}

} // namespace

int main(int argc, char** argv)
{
    Result small{}, large{};
    if (benchwindow::withWindow(argc, argv, [&](TfrmMain& window, const std::string& folder) {
            measure(window, folder, 1000); // warm-up: fonts, collator, allocator
            small = measure(window, folder, 10000);
            large = measure(window, folder, 20000);
        }) != 0)
        return 1;

    std::printf("rows     LoadProject ms   Save ms   (median of %d)\n", kRuns);
    std::printf("%-8d %14.1f %9.1f\n", small.rows, small.loadMs, small.saveMs);
    std::printf("%-8d %14.1f %9.1f\n", large.rows, large.loadMs, large.saveMs);
    const double loadRatio = large.loadMs / small.loadMs;
    const double saveRatio = large.saveMs / small.saveMs;
    std::printf("ratio 20k/10k: LoadProject %.2f, Save %.2f (limit 2.5)\n", loadRatio, saveRatio);
    return loadRatio < 2.5 && saveRatio < 2.5 ? 0 : 2;
}
