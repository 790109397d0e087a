#pragma once
// ReadingPlace: what the reader keeps of each book from one run to the
// next, in the INI file $XDG_CONFIG_HOME/Vantro/PagoraBooks.conf
// (~/.config when XDG_CONFIG_HOME is unset), one group per book under the
// book's key (bookfiles::readingPlaceKey):
//   page           the page shown last, its name in the book (bytes, as
//                  the file system has them)
//   scrollX, scrollY  its scroll position, in the page's own (CSS) pixels
//   zoom           the zoom factor
//   contentsWidth  the contents panel's width, when it was kept
// No widgets: the window reads and sets the fields.
#include <QPointF>
#include <QString>

#include <string>

class ReadingPlace {
public:
    // The store's file, looked up on each use (it follows XDG_CONFIG_HOME).
    static QString storePath();

    // Reads what is kept under key; a field with nothing kept keeps its
    // default (no page, no scroll, zoom 1, no panel width).
    void load(const std::string& key);
    // Writes the fields under the key load was given. False when the store
    // cannot be written, or no key was loaded (the book never opened).
    bool save() const;

    const std::string& page() const { return page_; }
    void setPage(const std::string& page) { page_ = page; }
    QPointF scroll() const { return scroll_; }
    void setScroll(QPointF scroll) { scroll_ = scroll; }
    qreal zoom() const { return zoom_; }
    void setZoom(qreal zoom) { zoom_ = zoom; }
    // The contents panel's width in pixels; -1 when none is kept.
    int contentsWidth() const { return contentsWidth_; }
    void setContentsWidth(int width) { contentsWidth_ = width; }

private:
    QString key_;
    std::string page_;
    QPointF scroll_;
    qreal zoom_ = 1;
    int contentsWidth_ = -1;
};
