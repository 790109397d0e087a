#pragma once
// PageMenu: the page's right-click menu, the engine's own less what a book
// cannot do, and the saving entries done by the reader.
//
// "Save page", "Save link", "Save image" and "Save media" ask where to save
// (through the Prompts seam) and copy the file from the book there, under
// its own name; "View page source" shows the page's source in a window of
// its own (the engine's source view, read-only). Each is offered only for a
// file of the book: a page, link or picture from the web has none of them
// (the engine would save nothing there, and nothing takes its downloads).
// "Open link in new tab" is never offered (the reader has no tabs), nor
// "Open link in new window" but for a web or mail address, which goes to
// the desktop's programs (a page of the book opens in the reader, as a
// click does). The rest of the engine's menu (back, forward, reload, copy,
// select all, the editing and media entries) works in a book as it is.
#include <QString>

class QObject;
class QPoint;
class QUrl;
class QWebEngineView;
class TfrmMain;

class PageMenu {
public:
    // Takes over window's page menu; its connections live as long as context.
    PageMenu(TfrmMain* window, QObject* context);

    // Shows the menu at pos in the view, for the engine's last menu request.
    void show(const QPoint& pos);
    // The file of the book at url; empty for anything else.
    QString bookFile(const QUrl& url) const;
    // Shows url (a "view-source:" address, which the engine's "View page
    // source" asks to open in a new window) in the source window.
    void showSource(const QUrl& url);

    QWebEngineView* source = nullptr; // the source window, once shown

private:
    // The file of the book that the entry (0 to 4: save link, save image,
    // save media, save page, view source) of the last menu works on.
    QString fileOf(int entry) const;
    // Asks where to save a copy of the entry's file, and copies it there; a
    // copy that fails says so and leaves a file already there as it was.
    void save(int entry);

    TfrmMain* w_;
    QString folder_; // where the last copy went
};
