#pragma once
// PageMenu: the page's right-click menu, the engine's own less what a book
// cannot do, with the entries that save or show a file done by the reader.
//
// "Save page", "Save link", "Save image" and "Save media" ask where to save
// (through the Prompts seam) and copy the file from the book, under its
// own name; "View page source" shows the page's file as plain text in a
// read-only window of its own. Each is offered only for a file of the book:
// a page, link or picture from the web has none of them (the engine would
// save nothing and show no source there). "Open link in new tab" is never
// offered (the reader has no tabs), nor "Open link in new window" for a
// page of the book, which a click opens in the reader anyway; for a web
// address it goes to the desktop's browser. The rest of the engine's menu
// (back, forward, reload, copy, select all, the editing and media entries)
// works in a book as it is.
#include <QString>

class QObject;
class QPlainTextEdit;
class QPoint;
class QUrl;
class TfrmMain;

class PageMenu {
public:
    // Takes over window's page menu; its connections live as long as context.
    PageMenu(TfrmMain* window, QObject* context);

    // Shows the menu at pos in the view, for the engine's last menu request.
    void show(const QPoint& pos);
    // The file of the book at url; empty for anything else.
    QString bookFile(const QUrl& url) const;
    // Asks where to save a copy of file (dialog title title) and copies it
    // there; a copy that fails says so and leaves a file already there as
    // it was.
    void save(const QString& file, const QString& title);
    // Shows file's text in the source window.
    void viewSource(const QString& file);

    QPlainTextEdit* source = nullptr; // the source window, once shown

private:
    TfrmMain* w_;
    QString folder_; // where the last copy went
};
