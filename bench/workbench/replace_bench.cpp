// Times Replace All in the page editor: 10,000 matches in a 1 MB page and
// 20,000 in a 2 MB page, through the replace dialog's Replace All button of
// the real main window (offscreen, shown), up to the repainted editor. Reports
// the median of each and the ratio 2 MB / 1 MB: near 2 means linear; work
// over the whole text per replacement would show as 4.
// As root, run with QTWEBENGINE_DISABLE_SANDBOX=1 (the preview's browser).
#include "workbench/TFindDialog.h"
#include "workbench/TPageEditor.h"
#include "workbench/uMain.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kRuns = 7;

// A page of lines of about 100 bytes, one match ("Needle", in varying case)
// on each.
std::string makePage(int matches)
{
    std::string page;
    page.reserve(std::size_t(matches) * 104);
    const char* cases[] = {"needle", "Needle", "NEEDLE"};
    for (int i = 0; i < matches; ++i) {
        char line[160];
        std::snprintf(line, sizeof line, "<p class=\"row%05d\">The garden path with a %s in the hay, line %06d.</p>\n",
                      i, cases[i % 3], i);
        std::string text(line);
        text.resize(99, ' ');
        page += text + "\n";
    }
    return page;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One Replace All of page in the window; returns its time in milliseconds.
double replaceAllOnce(TfrmMain& window, const std::string& page, int matches)
{
    TPageEditor* editor = window.Editor;
    editor->SendScintilla(QsciScintillaBase::SCI_CLEARALL);
    editor->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, uintptr_t(page.size()), page.data());
    editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 0ul);
    QApplication::processEvents();
    window.ReplaceDialog1->setFindText(QStringLiteral("needle"));
    window.ReplaceDialog1->setReplaceText(QStringLiteral("pin"));
    const auto start = std::chrono::steady_clock::now();
    window.ReplaceDialog1->btnReplaceAll->click();
    QApplication::processEvents();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const std::string result = editor->textBytes();
    if (result.find("eedle") != std::string::npos || result.find("EEDLE") != std::string::npos ||
        result.size() != page.size() - std::size_t(matches) * 3) {
        std::fprintf(stderr, "Replace All left matches or changed the wrong text\n");
        std::exit(1);
    }
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TfrmMain window;
    window.show();
    QApplication::processEvents();
    // An argument replaces 10,000 by another count, for a quick look.
    const int matches = argc > 1 ? std::atoi(argv[1]) : 10000;
    // The two sizes take turns, so that a change in the machine's load
    // meanwhile falls on both.
    const std::string smallPage = makePage(matches);
    const std::string largePage = makePage(2 * matches);
    std::vector<double> smallTimes, largeTimes;
    for (int run = 0; run < kRuns; ++run) {
        smallTimes.push_back(replaceAllOnce(window, smallPage, matches));
        largeTimes.push_back(replaceAllOnce(window, largePage, 2 * matches));
    }
    const double small = median(smallTimes);
    const double large = median(largeTimes);
    std::printf("Replace All, %d matches in %.2f MB: %8.1f ms (median of %d)\n", matches, matches * 100 / 1e6, small,
                kRuns);
    std::printf("Replace All, %d matches in %.2f MB: %8.1f ms (median of %d)\n", 2 * matches, 2 * matches * 100 / 1e6,
                large, kRuns);
    std::printf("ratio 2 MB / 1 MB: %.2f (goal: under 2.2)\n", large / small);
    return large / small < 2.2 ? 0 : 1;
}
