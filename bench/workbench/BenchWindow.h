#pragma once
// What the workbench benchmarks share: medians, timing, and a shown main
// window of an offscreen application whose settings and files live in a
// temporary folder that is removed afterwards.
#include "workbench/uMain.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace benchwindow {

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <class Fn>
double timeMs(Fn fn)
{
    const auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Runs measure(window, folder) with window shown; returns 1 when no folder
// can be made, else 0.
inline int withWindow(int argc, char** argv, const std::function<void(TfrmMain&, const std::string&)>& measure)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    char pattern[] = "/tmp/pagora-bench-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string folder = pattern;
    // The window stores its placement on closing: keep it out of the user's settings.
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    QApplication app(argc, argv);
    {
        TfrmMain window;
        window.show();
        QApplication::processEvents();
        measure(window, folder);
    }
    std::filesystem::remove_all(folder);
    return 0;
}

} // namespace benchwindow
