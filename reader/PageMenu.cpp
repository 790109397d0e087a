/*
 * Replaces the view's context menu with the engine's standard one, trimmed for each request, and
 * reroutes the saving actions to copy files straight out of the extracted book. fileOf picks the
 * URL each of the five file entries works on from the last menu request, and bookFile keeps it
 * only when it names an existing file under ExtractDir. show drops every entry whose file is
 * empty, and save asks for a target and copies. The source window is created by the first
 * showSource and reused after that.
 */
#include "reader/PageMenu.h"

#include "platform/widgets/LiteralTitle.h"
#include "platform/widgets/Prompts.h"
#include "reader/uMain.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QSaveFile>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineView>

namespace {

// The entries that work on a file of the book, in the order of fileOf.
constexpr QWebEnginePage::WebAction kFileEntries[] = {QWebEnginePage::DownloadLinkToDisk,
                                                      QWebEnginePage::DownloadImageToDisk,
                                                      QWebEnginePage::DownloadMediaToDisk, QWebEnginePage::SavePage,
                                                      QWebEnginePage::ViewSource};

} // namespace

PageMenu::PageMenu(TfrmMain* window, QObject* context) : w_(window)
{
    QWebEngineView* view = w_->WB->view();
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(view, &QWidget::customContextMenuRequested, context, [this](const QPoint& pos) { show(pos); });
    // The saving entries copy the book's file, in place of the engine's
    // download, which nothing would take.
    for (int entry = 0; entry < 4; ++entry) {
        QAction* action = view->pageAction(kFileEntries[entry]);
        QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
        QObject::connect(action, &QAction::triggered, context, [this, entry] { save(entry); });
    }
}

QString PageMenu::bookFile(const QUrl& url) const
{
    const QString dir = QString::fromStdString(w_->ExtractDir), file = url.toLocalFile();
    // An empty ExtractDir would prefix every path, so it is refused. A folder, or a missing file
    // under the book, also gives an empty result.
    return !dir.isEmpty() && url.isLocalFile() && file.startsWith(dir) && QFileInfo(file).isFile() ? file : QString();
}

QString PageMenu::fileOf(int entry) const
{
    QWebEngineView* view = w_->WB->view();
    const QWebEngineContextMenuRequest* request = view->lastContextMenuRequest();
    // Entry 0 takes the link, 1 and 2 the media source, and 3 and 4 the page itself.
    return bookFile(entry == 0 ? request->linkUrl() : entry < 3 ? request->mediaUrl() : view->url());
}

void PageMenu::show(const QPoint& pos)
{
    QWebEngineView* view = w_->WB->view();
    QMenu* menu = view->createStandardContextMenu();
    // The menu is built anew for every request and popped up without blocking, so it deletes
    // itself once closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (int entry = 0; entry < 5; ++entry)
        if (fileOf(entry).isEmpty())
            menu->removeAction(view->pageAction(kFileEntries[entry]));
    menu->removeAction(view->pageAction(QWebEnginePage::OpenLinkInNewTab));
    const QString scheme = view->lastContextMenuRequest()->linkUrl().scheme();
    // With no link under the pointer the scheme is empty, so this entry is removed too.
    if (scheme != "http" && scheme != "https" && scheme != "mailto")
        menu->removeAction(view->pageAction(QWebEnginePage::OpenLinkInNewWindow));
    menu->popup(view->mapToGlobal(pos));
}

void PageMenu::save(int entry)
{
    const QString file = fileOf(entry);
    Prompts::FileDialog options;
    options.title = w_->WB->view()->pageAction(kFileEntries[entry])->text();
    options.initialPath = (folder_.isEmpty() ? QDir::homePath() : folder_) + '/' + QFileInfo(file).fileName();
    options.confirmOverwrite = true;
    const QString to = prompts().saveFile(w_, options);
    if (to.isEmpty())
        return;
    folder_ = QFileInfo(to).absolutePath();
    // Written in full beside the file chosen, then put in its place: a copy
    // that fails leaves a file already there as it was.
    QFile from(file);
    QSaveFile copy(to);
    QString error;
    if (!from.open(QIODevice::ReadOnly))
        error = from.errorString();
    else if (!copy.open(QIODevice::WriteOnly) || copy.write(from.readAll()) < 0 || !copy.commit())
        error = copy.errorString();
    if (!error.isEmpty())
        prompts().message(w_, "The file could not be saved as " + to + ": " + error, w_->messageTitle());
}

void PageMenu::showSource(const QUrl& url)
{
    if (!source) {
        // It is parented to the main window but flagged as a window of its own, and later calls
        // reuse it. Its size is copied from the main window only when it is created.
        source = new QWebEngineView(w_);
        source->setObjectName("SourceView");
        source->setWindowFlag(Qt::Window);
        source->resize(w_->size());
        // Its menu holds what works there.
        source->setContextMenuPolicy(Qt::ActionsContextMenu);
        source->addAction(source->pageAction(QWebEnginePage::Copy));
        source->addAction(source->pageAction(QWebEnginePage::SelectAll));
    }
    source->setWindowTitle(literalTitle("Source - " + url.fileName()));
    source->load(url);
    source->show();
    source->raise();
    source->activateWindow();
}
