/*
 * Builds the find bar, printing, page menu, place keeper and contents panel as members, each
 * connected for as long as this object lives, which the window owns. Each key row becomes a window
 * action whose trigger calls command. command dispatches on the Command value, through the
 * window's runCommand. Requests for a new window are routed to the page menu, to the same view or
 * to the desktop.
 */
#include "reader/ReaderTools.h"

#include "reader/uMain.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFrame>
#include <QLayout>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineView>

// Below warning level by default, so the qCInfo messages here are off.
Q_LOGGING_CATEGORY(lcReader, "pagora.reader", QtWarningMsg)

namespace {

// The keys and the command each runs (ReaderTools::Command).
constexpr int kKeys[][2] = {
    {int(Qt::CTRL) | Qt::Key_F, ReaderTools::Find},
    {Qt::Key_F3, ReaderTools::FindNext},
    {int(Qt::SHIFT) | Qt::Key_F3, ReaderTools::FindPrevious},
    {int(Qt::ALT) | Qt::Key_Left, ReaderTools::Back},
    {int(Qt::ALT) | Qt::Key_Right, ReaderTools::Forward},
    {Qt::Key_F5, ReaderTools::Refresh},
    {Qt::Key_Escape, ReaderTools::Escape},
    {int(Qt::CTRL) | Qt::Key_Plus, ReaderTools::ZoomIn},
    {int(Qt::CTRL) | Qt::Key_Equal, ReaderTools::ZoomIn},
    {int(Qt::CTRL) | Qt::Key_Minus, ReaderTools::ZoomOut},
    {int(Qt::CTRL) | Qt::Key_0, ReaderTools::ZoomReset},
    {int(Qt::CTRL) | Qt::Key_P, ReaderTools::Print},
    {Qt::Key_F9, ReaderTools::Contents},
    {int(Qt::CTRL) | int(Qt::SHIFT) | Qt::Key_F, ReaderTools::Search},
    {int(Qt::ALT) | Qt::Key_Home, ReaderTools::StartPage},
};

} // namespace

ReaderTools::ReaderTools(TfrmMain* window)
    : QObject(window), findBar(window->WB->view()->page(), window, this), printPage(window, this),
      pageMenu(window, this), keeper(window, this), contents(window, &findBar, this), w_(window)
{
    w_->layout()->addWidget(findBar.bar);
    // One action per row, so two rows give Ctrl++ and Ctrl+= to ZoomIn.
    for (const auto& key : kKeys) {
        auto* a = new QAction(w_);
        a->setShortcut(QKeySequence(key[0]));
        w_->addAction(a);
        const int which = key[1];
        connect(a, &QAction::triggered, this, [this, which] { command(which); });
    }
    connect(w_->WB->view()->page(), &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest& request) {
                const QUrl url = request.requestedUrl();
                // view-source addresses go to the page menu. Every other address goes to
                // openNewWindowLink.
                if (url.scheme() == "view-source")
                    pageMenu.showSource(url);
                else
                    openNewWindowLink(url);
            });
}

void ReaderTools::command(int which)
{
    w_->runCommand([&] {
        switch (which) {
        case Find:
            findBar.open(QString());
            break;
        case FindNext:
        case FindPrevious:
            findBar.find(which == FindPrevious);
            break;
        case Back:
            w_->btnBackClick();
            break;
        case Forward:
            w_->btnForwardClick();
            break;
        case Refresh:
            w_->btnRefreshClick();
            break;
        case Escape: // closes the find bar, else stops loading
            if (findBar.isOpen()) {
                // The keyboard goes back to the page it was taken from,
                // not to the next control in the Tab order.
                const bool typing = findBar.bar->isAncestorOf(QApplication::focusWidget());
                // Focus is checked before closing: once the bar is closed it no longer holds the
                // focus widget.
                findBar.close();
                if (typing)
                    w_->focusPage();
            } else
                w_->ToolButton1Click();
            break;
        case Print:
            printPage.print();
            break;
        case Contents:
            contents.toggle();
            break;
        case Search:
            contents.openSearch();
            break;
        case StartPage:
            w_->btnStartClick();
            break;
        // ZoomIn, ZoomOut and ZoomReset reach here as +1, -1 and 0.
        default:
            zoom(which == ZoomIn ? 1 : which == ZoomOut ? -1 : 0);
        }
    });
}

void ReaderTools::zoom(int step)
{
    static constexpr qreal steps[] = {0.25, 0.33, 0.5, 0.67, 0.75, 0.8, 0.9, 1, 1.1, 1.25, 1.5, 1.75, 2, 2.5, 3, 4, 5};
    QWebEngineView* view = w_->WB->view();
    const qreal now = view->zoomFactor();
    // next starts at the far end (5 or 0.25), and the loop keeps the nearest step beyond now. From
    // 1.0, +1 gives 1.1. From 1.05, -1 gives 1. At 5, +1 stays 5. The 0.001 margin keeps a factor
    // that reads back slightly off a step from counting as past it.
    qreal next = step > 0 ? steps[16] : step < 0 ? steps[0] : 1;
    for (qreal s : steps)
        if ((step > 0 && s > now + 0.001 && s < next) || (step < 0 && s < now - 0.001 && s > next))
            next = s;
    view->setZoomFactor(next);
    qCInfo(lcReader) << "zoom:" << next;
}

void ReaderTools::openNewWindowLink(const QUrl& url)
{
    const QString dir = QString::fromStdString(w_->ExtractDir);
    const QString scheme = url.scheme();
    qCInfo(lcReader) << "new window:" << url.toString();
    // A file under the book's unpack folder loads in the same view. An empty folder, with no book
    // unpacked, skips this branch.
    if (!dir.isEmpty() && url.isLocalFile() && url.toLocalFile().startsWith(dir))
        w_->WB->view()->load(url);
    else if (!openWebAddress(url) && scheme == "mailto")
        QDesktopServices::openUrl(url);
}

bool ReaderTools::openWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme();
    if (scheme != "http" && scheme != "https")
        return false;
    QDesktopServices::openUrl(url);
    return true;
}
