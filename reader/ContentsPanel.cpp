#include "reader/ContentsPanel.h"

#include "reader/ReaderTools.h"
#include "reader/uMain.h"

#include <QDirIterator>
#include <QLayout>
#include <QListWidget>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

// Run in a page whose address is the unpacking folder and whose text holds
// the start page's name and then every page's name, a line each. Reads each
// page as the engine reads it (h: a name's address) and returns every name,
// then every title in the same order (a page without a title under its file
// name; addresses are compared decoded (z), since a link may leave "&" or "+"
// as they are where the name's address escapes them): the pages the start page's links (l) lead to first, in the order
// of their first link, then the rest by title (case and accents not
// counting), then by name.
const char* const kScript =
    "(()=>{var n=document.body.textContent.split('\\n'),s=n.shift(),"
    "h=x=>new URL(x.split('/').map(encodeURIComponent).join('/'),location.href).href,"
    "z=u=>{try{return decodeURIComponent(u)}catch(e){return u}},"
    "c=new Intl.Collator([],{sensitivity:'base'}),l=[],p=n.map(x=>{var r=new XMLHttpRequest(),d;"
    "try{r.open('GET',h(x),false);r.send()}catch(e){}"
    "d=new DOMParser().parseFromString(r.responseText,'text/html');"
    "if(x==s)l=[...d.querySelectorAll('a[href]')].map(a=>z(new URL(a.getAttribute('href'),h(x)).href.split(/[#?]/)[0]));"
    "return{n:x,u:z(h(x)),t:d.title||x.replace(/.*\\//,'')}}),k=q=>l.indexOf(q.u)+1||1e9;"
    "p.sort((a,b)=>k(a)-k(b)||c.compare(a.t,b.t)||(a.n>b.n)-(a.n<b.n));"
    "return p.map(q=>q.n).concat(p.map(q=>q.t))})()";

} // namespace

ContentsPanel::ContentsPanel(TfrmMain* window, QObject* context) : w_(window), context_(context)
{
    splContents = new QSplitter(w_);
    splContents->setObjectName("splContents");
    splContents->setChildrenCollapsible(false);
    w_->layout()->replaceWidget(w_->WB, splContents);
    lbContents = new QListWidget(splContents);
    lbContents->setObjectName("lbContents");
    lbContents->hide();
    splContents->addWidget(lbContents);
    splContents->addWidget(w_->WB);
    splContents->setStretchFactor(1, 1);

    btnContents = new QToolButton(w_->tbTools);
    btnContents->setObjectName("btnContents");
    btnContents->setIcon(
        QIcon::fromTheme(QStringLiteral("help-contents"), w_->style()->standardIcon(QStyle::SP_FileDialogListView)));
    btnContents->setFixedSize(30, 30);
    btnContents->setAutoRaise(true);
    btnContents->setCheckable(true);
    w_->tbTools->addWidget(btnContents);

    QObject::connect(btnContents, &QToolButton::clicked, context, [this] { toggle(); });
    // A click or Enter opens the entry's page.
    const auto open = [this](QListWidgetItem* item) {
        const int row = lbContents->row(item);
        if (row < pages_.size())
            w_->WB->view()->load(QUrl::fromLocalFile(QString::fromStdString(w_->ExtractDir) + pages_[row]));
    };
    QObject::connect(lbContents, &QListWidget::itemClicked, context, open);
    QObject::connect(lbContents, &QListWidget::itemActivated, context, open);
    QObject::connect(w_->WB->view(), &QWebEngineView::urlChanged, context, [this] { markCurrent(); });
}

bool ContentsPanel::isOpen() const
{
    return lbContents->isVisible();
}

void ContentsPanel::toggle()
{
    if (isOpen()) {
        width_ = lbContents->width();
        lbContents->hide();
        w_->WB->view()->setFocus();
    } else {
        if (!reading_ && !w_->ExtractDir.empty())
            read();
        lbContents->show();
        splContents->setSizes({width_, splContents->width() - width_});
        lbContents->setFocus();
    }
    btnContents->setChecked(isOpen());
}

void ContentsPanel::read()
{
    const QString dir = QString::fromStdString(w_->ExtractDir);
    QString names = QString::fromStdString(w_->MainPage);
    // Links are not followed: a link is no page of the book.
    QDirIterator it(dir, {"*.htm", "*.html", "*.xhtml"}, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext())
        names += '\n' + it.next().mid(dir.size());
    reading_ = true;
    auto* reader = new QWebEnginePage(lbContents);
    QObject::connect(reader, &QWebEnginePage::loadFinished, context_, [this, reader] {
        reader->runJavaScript(kScript, [this, reader](const QVariant& pages) {
            fill(pages);
            reader->deleteLater(); // its engine process is no longer needed
        });
    });
    reader->setHtml("<pre>" + names.toHtmlEscaped(), QUrl::fromLocalFile(dir));
}

void ContentsPanel::fill(const QVariant& pages)
{
    const QStringList list = pages.toStringList();
    pages_ = list.mid(0, list.size() / 2);
    const QStringList titles = list.mid(list.size() / 2);
    lbContents->addItems(titles);
    qCInfo(lcReader) << "contents:" << titles.join(QStringLiteral(" | "));
    markCurrent();
}

void ContentsPanel::markCurrent()
{
    const QString dir = QString::fromStdString(w_->ExtractDir), path = w_->WB->view()->url().toLocalFile();
    lbContents->setCurrentRow(path.startsWith(dir) ? pages_.indexOf(path.mid(dir.size())) : -1);
}
