// Times Add Directory of folders of 10,000 and 20,000 accepted files through
// the real main window and dialog (offscreen, shown): the search (typing the
// folder lists its accepted files) and the add ("&Add To Project" measures
// each file and puts its row in place). Reports medians and the ratio
// 20k/10k of search + add; near 2 means linear, 4 would mean quadratic.
// As root, run with QTWEBENGINE_DISABLE_SANDBOX=1 (the preview's browser).
#include "bench/workbench/BenchWindow.h"
#include "platform/widgets/TDirectoryEdit.h"
#include "workbench/uAddDir.h"
#include "workbench/uMain.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kRuns = 5;

using Clock = std::chrono::steady_clock;

double ms(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

using benchwindow::median;

// n accepted files of a site's kinds and some that are not accepted, named so
// that their listing order is not their sorted order.
std::string makeFolder(const std::string& root, int n)
{
    const std::string folder = root + "/site" + std::to_string(n);
    std::filesystem::create_directories(folder);
    const char* kinds[] = {"html", "htm", "css", "gif", "jpg", "JPEG", "Html"};
    for (int i = 0; i < n; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/%s%05d.%s", (i % 3) ? "page" : "Page", (i * 7919) % n, kinds[i % 7]);
        std::ofstream(folder + name) << "<p>" << i << "</p>";
    }
    for (int i = 0; i < n / 10; ++i)
        std::ofstream(folder + "/notes" + std::to_string(i) + ".txt") << i;
    return folder;
}

struct Result {
    int files;
    double searchMs;
    double addMs;
};

Result measure(TfrmMain& window, const std::string& folder, int n)
{
    std::vector<double> searches, adds;
    for (int run = 0; run < kRuns; ++run) {
        window.LoadProject(folder + "/empty.hbp"); // no rows
        Clock::time_point typed, listed, added;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<TfrmAddDirectory*>(QApplication::activeModalWidget());
            if (!dialog)
                std::exit(3);
            typed = Clock::now();
            dialog->deStart->setText(QString::fromStdString(folder));
            listed = Clock::now();
            dialog->Button2->click();
        });
        window.btnAddDirClick();
        QApplication::processEvents(); // the list's pending layout, as a user waits for it
        added = Clock::now();
        if (window.projectRows().size() != std::size_t(n)) {
            std::fprintf(stderr, "added %zu rows, expected %d\n", window.projectRows().size(), n);
            std::exit(1);
        }
        searches.push_back(ms(typed, listed));
        adds.push_back(ms(listed, added));
    }
    return {n, median(searches), median(adds)};
}

} // namespace

int main(int argc, char** argv)
{
    Result r10{}, r20{};
    if (benchwindow::withWindow(argc, argv, [&](TfrmMain& window, const std::string& root) {
            const std::string warm = makeFolder(root, 1000), small = makeFolder(root, 10000),
                              large = makeFolder(root, 20000);
            measure(window, warm, 1000); // fonts, collator, allocator
            r10 = measure(window, small, 10000);
            r20 = measure(window, large, 20000);
        }) != 0)
        return 1;

    std::printf("files    search ms   add ms   total ms   (median of %d)\n", kRuns);
    for (const Result& r : {r10, r20})
        std::printf("%-8d %9.1f %8.1f %10.1f\n", r.files, r.searchMs, r.addMs, r.searchMs + r.addMs);
    const double ratio = (r20.searchMs + r20.addMs) / (r10.searchMs + r10.addMs);
    std::printf("ratio 20k/10k: %.2f (limit 2.2)\n", ratio);
    return ratio < 2.2 ? 0 : 2;
}
