#pragma once
// ContentsPanel: a panel beside the page with a search field above a list.
// With the field empty the list is the book's contents: first the pages the
// start page links to, in the order of its links, then every other page by
// title. With a word or phrase in the field the list holds the pages whose
// title or text holds it (case and accents not counting), pages with it in
// the title first, then by the number of times it appears, each with a
// piece of its text around the first one.
//
// Once the first page has loaded, a hidden page of the web engine reads
// every page's title, text and the start page's links in the engine's own
// process and keeps the text there; searches run there too, so neither the
// reading nor a search makes the window wait. Until the text is ready the
// field says so, and a search typed meanwhile runs when it is.
//
// The page shown is marked; choosing an entry (click, or Enter) opens its
// page, and a search result's page opens with the words found as the find
// bar finds them. The panel keeps its width while the reader runs.
#include <QString>
#include <QStringList>

class FindBar;
class QLineEdit;
class QListWidget;
class QObject;
class QSplitter;
class QToolButton;
class QWebEnginePage;
class QWidget;
class TfrmMain;

class ContentsPanel {
public:
    // Puts the (hidden) panel beside WB and its two buttons at the end of
    // the toolbar; its connections live as long as context.
    ContentsPanel(TfrmMain* window, FindBar* findBar, QObject* context);

    // Opens the panel, or closes it when it is open.
    void toggle();
    bool isOpen() const;
    // Opens the panel with its search field focused and selected.
    void openSearch();
    // Lists what the field asks for: the contents for an empty field, else
    // the pages that hold its text.
    void search();

    QSplitter* splContents;
    QWidget* pnlContents;
    QLineEdit* txtSearch;
    QListWidget* lbContents;
    QToolButton* btnContents;
    QToolButton* btnSearch;

private:
    // Starts reading the pages under ExtractDir.
    void read();
    // Lists entries: their page names, then as many texts to show.
    void fill(const QStringList& entries);
    // Marks the entry of the page shown; none for a page outside the book.
    void markCurrent();

    TfrmMain* w_;
    FindBar* findBar_;
    QObject* context_;
    QWebEnginePage* reader_ = nullptr; // holds the pages' text once read
    bool ready_ = false;               // the pages' text has been read
    int width_ = 200;
    QStringList contents_; // the contents' page names, then their titles
    QStringList pages_;    // the listed entries' page names, in the panel's order
    QString found_;        // the text whose results are listed
    QString highlight_;    // the text to find on the page being opened
};
