// The reader's whole-book search with its text ready: opens a book in the
// reader's own window (in this process; its web engine's processes are its
// children), waits until the pages' text has been read, then times searches
// typed into the search field, from the text's change to the list holding
// the ranked results with their snippets. Also prints how long reading the
// text took after the window was made.
//
//   reader_search_bench BOOK
//
// BOOK is a compiled book, for example the Python documentation book that
// make-book.sh writes. Each query runs 21 times; the median is printed.
#include "reader/uMain.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QListWidget>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Runs the event loop until done() holds or limitMs pass; false on time-out.
template <class Done>
bool waitFor(Done done, int limitMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: reader_search_bench BOOK\n");
        return 2;
    }
    QApplication app(argc, argv);
    QElapsedTimer sinceStart;
    sinceStart.start();
    TfrmMain w(nullptr, argv[1]);
    if (w.Ended())
        return 1;
    w.show();
    auto* field = w.findChild<QLineEdit*>("txtSearch");
    auto* list = w.findChild<QListWidget*>("lbContents");
    if (!waitFor([&] { return field->placeholderText() == "Search the book"; }, 120000)) {
        std::fprintf(stderr, "reader_search_bench: the pages' text was not ready after 120 s\n");
        return 1;
    }
    field->clear();
    std::printf("book: %s, %d pages; text ready %lld ms after the window was made\n", argv[1], list->count(),
                static_cast<long long>(sinceStart.elapsed()));

    const char* queries[] = {"the",        "context manager",          "Asyncio",
                             "f\xC3\xBCr", "dictionary comprehension", "no such words here"};
    double worst = 0;
    for (const char* q : queries) {
        std::vector<double> times;
        int pages = 0;
        for (int run = 0; run < 21; ++run) {
            // The list is refilled once, when the results arrive.
            bool listed = false;
            const auto c = QObject::connect(list->model(), &QAbstractItemModel::modelReset, [&] { listed = true; });
            QElapsedTimer t;
            t.start();
            field->setText(QString::fromUtf8(q));
            if (!waitFor([&] { return listed; }, 30000)) {
                std::fprintf(stderr, "reader_search_bench: no results for \"%s\" after 30 s\n", q);
                return 1;
            }
            times.push_back(t.nsecsElapsed() / 1e6);
            pages = list->count();
            QObject::disconnect(c);
            field->clear(); // back to the contents, so that the next run is a change
        }
        std::nth_element(times.begin(), times.begin() + 10, times.end());
        worst = std::max(worst, times[10]);
        std::printf("search \"%s\": %d pages, %.1f ms (median of 21)\n", q, pages, times[10]);
    }
    std::printf("slowest query: %.1f ms (goal: under 100 ms)\n", worst);
    w.close();
    return 0;
}
