#include "reader/PageMenu.h"

#include "platform/widgets/LiteralTitle.h"
#include "platform/widgets/Prompts.h"
#include "reader/uMain.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QStringDecoder>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineView>

PageMenu::PageMenu(TfrmMain* window, QObject* context) : w_(window)
{
    QWebEngineView* view = w_->WB->view();
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(view, &QWidget::customContextMenuRequested, context, [this](const QPoint& pos) { show(pos); });
}

QString PageMenu::bookFile(const QUrl& url) const
{
    const QString dir = QString::fromStdString(w_->ExtractDir), file = url.toLocalFile();
    return !dir.isEmpty() && url.isLocalFile() && file.startsWith(dir) && QFileInfo(file).isFile() ? file : QString();
}

void PageMenu::show(const QPoint& pos)
{
    QWebEngineView* view = w_->WB->view();
    const QWebEngineContextMenuRequest* request = view->lastContextMenuRequest();
    QMenu* menu = view->createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setSeparatorsCollapsible(true);
    const QString link = bookFile(request->linkUrl()), media = bookFile(request->mediaUrl()),
                  page = bookFile(view->url()), scheme = request->linkUrl().scheme();
    const bool web = scheme == "http" || scheme == "https" || scheme == "mailto";
    // Each entry that a book changes, with the file of the book it works
    // on; none takes the entry out of the menu.
    const struct {
        QWebEnginePage::WebAction action;
        QString file;
    } entries[] = {
        {QWebEnginePage::OpenLinkInNewTab, QString()},
        {QWebEnginePage::OpenLinkInNewWindow, web ? QStringLiteral("-") : QString()},
        {QWebEnginePage::DownloadLinkToDisk, link},
        {QWebEnginePage::DownloadImageToDisk, media},
        {QWebEnginePage::DownloadMediaToDisk, media},
        {QWebEnginePage::SavePage, page},
        {QWebEnginePage::ViewSource, page},
    };
    for (const auto& [action, file] : entries) {
        QAction* engine = view->pageAction(action);
        if (file.isEmpty()) {
            menu->removeAction(engine);
        } else if (action != QWebEnginePage::OpenLinkInNewWindow && menu->actions().contains(engine)) {
            // The reader's own entry in the engine's place.
            auto* own = new QAction(engine->text(), menu);
            menu->insertAction(engine, own);
            menu->removeAction(engine);
            const bool source = action == QWebEnginePage::ViewSource;
            QObject::connect(own, &QAction::triggered, w_, [this, source, file = file, title = engine->text()] {
                if (source)
                    viewSource(file);
                else
                    save(file, title);
            });
        }
    }
    menu->popup(view->mapToGlobal(pos));
}

void PageMenu::save(const QString& file, const QString& title)
{
    Prompts::FileDialog options;
    options.title = title;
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

void PageMenu::viewSource(const QString& file)
{
    QFile page(file);
    if (!page.open(QIODevice::ReadOnly)) {
        prompts().message(w_, page.errorString(), w_->messageTitle());
        return;
    }
    const QByteArray bytes = page.readAll();
    if (!source) {
        source = new QPlainTextEdit(w_);
        source->setObjectName("txtSource");
        source->setWindowFlag(Qt::Window);
        source->setReadOnly(true);
        source->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        source->resize(w_->size());
    }
    // In the character set the page names, else UTF-8; a page that is
    // neither the engine reads as Windows-1252, of which Latin-1 is nearly all.
    QStringDecoder decoder = QStringDecoder::decoderForHtml(bytes);
    QString text;
    if (decoder.isValid())
        text = decoder.decode(bytes);
    if (!decoder.isValid() || decoder.hasError())
        text = QString::fromLatin1(bytes);
    source->setPlainText(text);
    source->setWindowTitle(literalTitle("Source - " + QFileInfo(file).fileName()));
    source->show();
    source->raise();
    source->activateWindow();
}
