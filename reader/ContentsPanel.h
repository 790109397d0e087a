#pragma once
// ContentsPanel: a panel beside the page with a search field above a list.
// With the field empty the list is the book's contents: first the pages the
// start page links to, in the order of its links, then every other page by
// title. With words in the field the list holds the pages that hold them
// all (whole words, case and accents not counting; "quoted phrases" as
// written), those with them in the title first, then in the headings, then
// by how often, each with a piece of its text around the first place, the
// words found marked; a line above the list says how many pages were found.
//
// Once the first page has loaded, the start page's links are listed, and
// the core's text reader (booktext) reads every page on a thread of its
// own (the Python documentation's 530 pages in about 0.6 s); once it is
// done, the contents are whole and the search answers. A search typed
// before then says so and runs when the text is ready.
//
// The page shown is marked; choosing an entry (click, or Enter) opens its
// page and gives it the keyboard; a search result's page opens with the
// first place found as the find bar finds it (no find at all when the words
// are in its title only). The panel keeps its width while the reader runs,
// and from one start of the book to the next.
#include "components/booktext/BookText.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class FindBar;
class QLabel;
class QLineEdit;
class QListWidget;
class QObject;
class QSplitter;
class QToolButton;
class QWidget;
class TfrmMain;

class ContentsPanel {
public:
    // Puts the (hidden) panel beside WB and its two buttons at the end of
    // the toolbar; its connections live as long as context.
    ContentsPanel(TfrmMain* window, FindBar* findBar, QObject* context);
    ~ContentsPanel();

    // Opens the panel, or closes it when it is open.
    void toggle();
    bool isOpen() const;
    // Opens the panel with its search field focused and selected.
    void openSearch();
    // Lists what the field asks for: the contents for an empty field, else
    // the pages that hold its words.
    void search();

    QSplitter* splContents;
    QWidget* pnlContents;
    QLineEdit* txtSearch;
    QLabel* lblFound;
    QListWidget* lbContents;
    QToolButton* btnContents;
    QToolButton* btnSearch;

private:
    // Lists the start page's links and starts reading the pages under
    // ExtractDir (once).
    void read();
    // The pages' text has been read.
    void ready();
    // Lists the contents as far as they are known.
    void showContents();
    // Opens the entry in row.
    void open(int row);
    // Marks the entry of the page shown; none for a page outside the book.
    void markCurrent();
    // Takes the open panel's width as the one to open with, now and at the
    // book's next start.
    void keepWidth();

    TfrmMain* w_;
    FindBar* findBar_;
    QObject* context_;
    std::unique_ptr<booktext::BookText> text_; // the pages' text, read on its own thread
    std::vector<booktext::Entry> contents_;    // the contents as far as known
    int width_ = 200;
    bool opened_ = false; // the panel has been opened
    QStringList pages_;   // the listed entries' page names, in the panel's order
    QStringList finds_;   // for a search result: what to find on its page (empty: nothing)
    QString highlight_;   // the text to find on the page being opened
};
