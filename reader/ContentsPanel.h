#pragma once
// ContentsPanel: a panel beside the page that lists the book's pages: first
// those the start page links to, in the order of its links, then every other
// page by title. The first time the panel opens, the folder's page names are
// listed, and a hidden page of the web engine reads the pages' titles and the
// start page's links in the engine's own process, so the window never waits
// for the pages to be read. The page shown is marked;
// choosing an entry (click, or Enter) opens its page. The panel keeps its
// width from one opening to the next while the reader runs.
#include <QStringList>

class QListWidget;
class QObject;
class QSplitter;
class QToolButton;
class QVariant;
class TfrmMain;

class ContentsPanel {
public:
    // Puts the (hidden) panel beside WB and its button at the end of the
    // toolbar; its connections live as long as context.
    ContentsPanel(TfrmMain* window, QObject* context);

    // Opens the panel, or closes it when it is open.
    void toggle();
    bool isOpen() const;

    QSplitter* splContents;
    QListWidget* lbContents;
    QToolButton* btnContents;

private:
    // Starts reading the pages under ExtractDir.
    void read();
    // Lists the pages read: every page's name, then every title, in the
    // contents' order.
    void fill(const QVariant& pages);
    // Marks the entry of the page shown; none for a page outside the book.
    void markCurrent();

    TfrmMain* w_;
    QObject* context_;
    bool reading_ = false; // the pages are being read or have been
    int width_ = 200;
    QStringList pages_; // the entries' page names, in the panel's order
};
