#pragma once
// PlaceKeeper: reopens a book where the reader left off. It follows the
// page shown and its scroll position (the last page of the book, when the
// reader has gone on to the web), and keeps them with the zoom when the
// window closes, by a signal too (ReadingPlace). At the next start the book
// opens at that page (its start page when the page is gone), at that zoom,
// scrolled where it was once the page has loaded.
#include "reader/ReadingPlace.h"

#include <QPointF>
#include <string>

class QObject;
class TfrmMain;

class PlaceKeeper {
public:
    // Follows window's page; its connections live as long as context.
    PlaceKeeper(TfrmMain* window, QObject* context);

    // Reads the book's place, kept under its settings' caption and title
    // and the size of its archive at CabPath, and returns the page to open
    // (relative to ExtractDir): the kept one, else mainPage. Sets the kept
    // zoom, and the kept scroll position for when the kept page has loaded.
    std::string open(const std::string& caption, const std::string& title, const std::string& mainPage);
    // Keeps the place (nothing for a book that never opened).
    void keep();

    ReadingPlace place;

private:
    TfrmMain* w_;
    bool inBook_ = false;    // the page shown is a page of the book
    bool restoring_ = false; // the kept scroll position is still to be restored
    QPointF scroll_;         // the kept scroll position
};
