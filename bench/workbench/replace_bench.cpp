// Times Replace All in the page editor: 10,000 matches in a 1 MB page and
// 20,000 in a 2 MB page, through the replace dialog's Replace All button of
// the real main window (offscreen, shown). Reports the median of each and the
// ratio 2 MB / 1 MB: near 2 means linear; a copy of the text per replacement
// would show as 4.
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

constexpr int kRuns = 5;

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

double measure(TfrmMain& window, int matches)
{
    const std::string page = makePage(matches);
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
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
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        const std::string result = editor->textBytes();
        if (result.find("eedle") != std::string::npos || result.find("EEDLE") != std::string::npos ||
            result.size() != page.size() - std::size_t(matches) * 3) {
            std::fprintf(stderr, "Replace All left matches or changed the wrong text\n");
            std::exit(1);
        }
    }
    return median(times);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TfrmMain window;
    window.show();
    QApplication::processEvents();
    const double small = measure(window, 10000);
    const double large = measure(window, 20000);
    std::printf("Replace All, 10,000 matches in %.2f MB: %8.1f ms (median of %d)\n", 10000 * 100 / 1e6, small, kRuns);
    std::printf("Replace All, 20,000 matches in %.2f MB: %8.1f ms (median of %d)\n", 20000 * 100 / 1e6, large, kRuns);
    std::printf("ratio 2 MB / 1 MB: %.2f (goal: under 2.2)\n", large / small);
    return large / small < 2.2 ? 0 : 1;
}
