/*
 * Follows the reading place through three handlers on the browser view. A URL change records the
 * book page shown and resets its scroll when the page differs. A scroll change records the
 * position while a book page shows. A finished load performs a restore that open has armed. open
 * must run before the book's first page loads. keep reads the zoom and writes the place out.
 */
#include "reader/PlaceKeeper.h"

#include "components/bookfiles/ReadingPlace.h"
#include "reader/uMain.h"

#include <QWebEngineScript>
#include <QWebEngineView>

PlaceKeeper::PlaceKeeper(TfrmMain* window, QObject* context) : w_(window)
{
    QWebEngineView* view = w_->WB->view();
    QObject::connect(view, &QWebEngineView::urlChanged, context, [this](const QUrl& url) {
        // The path's own bytes: a name that is not UTF-8 is kept as it is.
        const std::string page =
            url.isLocalFile()
                ? bookfiles::pageInside(
                      w_->ExtractDir,
                      QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString())
                : std::string();
        inBook_ = !page.empty();
        // The same page again keeps its recorded scroll; a new page starts at the origin.
        if (inBook_ && page != place.page()) {
            place.setPage(page);
            place.setScroll(QPointF());
        }
    });
    // Kept in the page's own pixels, which do not change with the zoom.
    QObject::connect(view->page(), &QWebEnginePage::scrollPositionChanged, context, [this, view](QPointF at) {
        // At zoom 1.5 a position of 300 is kept as 200.
        if (inBook_)
            place.setScroll(at / view->zoomFactor());
    });
    QObject::connect(view, &QWebEngineView::loadFinished, context, [this, view](bool ok) {
        // Only the first finished load after open restores, and a failed one drops the restore.
        // ApplicationWorld keeps the page's own scripts from replacing scrollTo.
        if (restoring_ && ok)
            view->page()->runJavaScript(QString("scrollTo(%1,%2)").arg(scroll_.x()).arg(scroll_.y()),
                                        QWebEngineScript::ApplicationWorld);
        restoring_ = false;
    });
}

std::string PlaceKeeper::open(const std::string& caption, const std::string& title, const std::string& mainPage)
{
    place.load(bookfiles::readingPlaceKey(caption, title, w_->CabPath));
    w_->WB->view()->setZoomFactor(place.zoom());
    const std::string page = bookfiles::pageToOpen(w_->ExtractDir, place.page(), mainPage);
    scroll_ = place.scroll();
    // When the kept page is gone, pageToOpen gives mainPage, and the kept scroll would belong to
    // another page.
    restoring_ = page == place.page() && !scroll_.isNull();
    return page;
}

void PlaceKeeper::keep()
{
    // Zoom is not followed by a signal; the view's factor at this call is what is kept.
    place.setZoom(w_->WB->view()->zoomFactor());
    place.save();
}
