#pragma once
// ReaderTools: what the reader offers beyond its toolbar: find in page,
// zoom, the browser's keys, printing, the contents panel with the search of
// the whole book, the page's menu, links that ask for a new window, links
// to the web, and the place where the reader left off.
//
// Its messages ("find: ...", "zoom: ...", "new window: ...", "contents: ..."
// and "search: ..." with the entries listed) go to the logging category "pagora.reader",
// off unless QT_LOGGING_RULES turns it on.
#include "reader/ContentsPanel.h"
#include "reader/FindBar.h"
#include "reader/PageMenu.h"
#include "reader/PlaceKeeper.h"
#include "reader/PrintPage.h"

#include <QLoggingCategory>
#include <QObject>

Q_DECLARE_LOGGING_CATEGORY(lcReader)

class QUrl;
class TfrmMain;

class ReaderTools : public QObject {
public:
    // The commands on the reader's keys.
    enum Command {
        Find,
        FindNext,
        FindPrevious,
        Back,
        Forward,
        Refresh,
        Escape,
        ZoomIn,
        ZoomOut,
        ZoomReset,
        Print,
        Contents,
        Search,
        StartPage
    };

    // Wires the tools into the window: the find bar below WB, the contents
    // panel beside it, and the keys.
    explicit ReaderTools(TfrmMain* window);

    // Runs one command, as its keys do.
    void command(int which);
    // Zoom steps of browsers: +1 larger, -1 smaller, 0 back to 100 %.
    void zoom(int step);
    // Opens an address a page asked to show in a new window: a page of the
    // book in the same view, a web or mail address in the desktop's browser;
    // anything else is ignored.
    void openNewWindowLink(const QUrl& url);
    // Opens an http or https address in the desktop's browser; false (and
    // nothing done) for any other.
    bool openWebAddress(const QUrl& url);

    FindBar findBar;
    PrintPage printPage;
    PageMenu pageMenu;
    PlaceKeeper keeper;
    ContentsPanel contents;

private:
    TfrmMain* w_;
};
