#include "reader/ContentsPanel.h"

#include "reader/FindBar.h"
#include "reader/ReaderTools.h"
#include "reader/uMain.h"

#include <QDirIterator>
#include <QLineEdit>
#include <QListWidget>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

// Run in a page whose address is the unpacking folder and whose text holds
// the start page's name and then every page's name, a line each. Reads the
// pages one after another, as the engine reads them (h: a name's address;
// each as a document, so that its own character set counts and its scripts
// do not run), and keeps each page's title (its file name when it has none)
// and visible text (a space after each block, no soft hyphens), both also
// folded (F: lower case, accents off, of the same length, so that a place
// found in the folded text is the same place in the text). When all are
// read it sets C to the contents, every name then every title: the pages
// the start page's links (l) lead to first, in the order of their first
// link, then the rest by title (case and accents not counting), then by
// name; addresses are compared decoded (z), since a link may leave "&" or
// "+" as they are where the name's address escapes them. The page's title
// then turns to "pagora:ready".
//
// S(q) searches the text read for q (runs of white space as one space): the
// names of the pages holding it, then as many labels (title, a line break
// and about 40 characters before its first place in the text and 120 from
// it, cut at spaces): pages with it in the title first, then by the number
// of places, then as the contents sort. A page with it in the title only
// shows the start of its text.
const char* const kScript =
    "(()=>{var n=document.body.textContent.split('\\n'),s=n.shift(),"
    "h=x=>new URL(x.split('/').map(encodeURIComponent).join('/'),location.href).href,"
    "z=u=>{try{return decodeURIComponent(u)}catch(e){return u}},"
    "c=new Intl.Collator([],{sensitivity:'base'}),l=[],p=[],"
    "F=t=>t.normalize('NFC').replace(/\\u0130/g,'I').toLowerCase()"
    ".replace(/[^\\0-\\x7f]/g,a=>a.normalize('NFD')[0]),"
    "o=(a,b)=>c.compare(a.t,b.t)||(a.n>b.n)-(a.n<b.n),"
    "g=i=>{var x=n[i],r=new XMLHttpRequest,k=q=>l.indexOf(q.u)+1||1e9;"
    "if(i==n.length){p.sort((a,b)=>k(a)-k(b)||o(a,b));C=p.map(q=>q.n).concat(p.map(q=>q.t));"
    "document.title='pagora:ready';return}"
    "r.open('GET',h(x));r.responseType='document';"
    "r.onloadend=()=>{var d=r.response||document.implementation.createHTMLDocument(''),"
    "t=d.title||x.replace(/.*\\//,''),b;"
    "if(x==s)l=[...d.querySelectorAll('a[href]')]"
    ".map(a=>z(new URL(a.getAttribute('href'),h(x)).href.split(/[#?]/)[0]));"
    "d.querySelectorAll('script,style,noscript,template').forEach(e=>e.remove());"
    "d.querySelectorAll('br,p,div,li,dt,dd,td,th,h1,h2,h3,h4,h5,h6,pre,blockquote,"
    "section,article,table,tr,ul,ol,dl,hr')"
    ".forEach(e=>e.after(' '));"
    "b=d.body?d.body.textContent.replace(/[\\u00ad\\u200b]/g,'').replace(/\\s+/g,' ').trim().normalize('NFC'):'';"
    "p.push({n:x,u:z(h(x)),t:t,b:b,f:F(t),g:F(b)});g(i+1)};r.send()};"
    "S=q=>{q=F(q.replace(/\\s+/g,' ').trim());"
    "var v=[],N=(s,i=0,k=0)=>{for(;(i=s.indexOf(q,i))>=0;i+=q.length)k++;return k};"
    "for(var e of p)if(q&&(e.a=N(e.f))+(e.h=N(e.g)))v.push(e);"
    "v.sort((a,b)=>!a.a-!b.a||b.a+b.h-a.a-a.h||o(a,b));"
    "return v.map(e=>e.n).concat(v.map(e=>{var b=e.b,i=e.g.indexOf(q),f=0,t=160,j;"
    "if(i>=0){f=i>40?i-40:0;t=i+Math.max(q.length,120)}"
    "if(f){j=b.indexOf(' ',f);if(j>=0&&j<i)f=j+1}"
    "if(t<b.length){j=b.lastIndexOf(' ',t);if(j>f&&j>=i+q.length)t=j}"
    "b=(f?'\\u2026':'')+b.slice(f,t)+(t<b.length?'\\u2026':'');return b?e.t+'\\n'+b:e.t}))};"
    "g(0)})()";

} // namespace

ContentsPanel::ContentsPanel(TfrmMain* window, FindBar* findBar, QObject* context)
    : w_(window), findBar_(findBar), context_(context)
{
    splContents = new QSplitter(w_);
    splContents->setObjectName("splContents");
    splContents->setChildrenCollapsible(false);
    w_->layout()->replaceWidget(w_->WB, splContents);
    pnlContents = new QWidget(splContents);
    pnlContents->setObjectName("pnlContents");
    auto* column = new QVBoxLayout(pnlContents);
    column->setContentsMargins(0, 0, 0, 0);
    txtSearch = new QLineEdit(pnlContents);
    txtSearch->setObjectName("txtSearch");
    txtSearch->setClearButtonEnabled(true);
    txtSearch->setPlaceholderText(QStringLiteral("Reading the book's pages\u2026"));
    lbContents = new QListWidget(pnlContents);
    lbContents->setObjectName("lbContents");
    column->addWidget(txtSearch);
    column->addWidget(lbContents);
    pnlContents->hide();
    splContents->addWidget(pnlContents);
    splContents->addWidget(w_->WB);
    splContents->setStretchFactor(1, 1);

    btnContents = w_->addToolButton("btnContents", "help-contents", QStyle::SP_FileDialogListView);
    btnContents->setCheckable(true);
    btnSearch = w_->addToolButton("btnSearch", "edit-find", QStyle::SP_FileDialogContentsView);

    QObject::connect(btnContents, &QToolButton::clicked, context, [this] { toggle(); });
    QObject::connect(btnSearch, &QToolButton::clicked, context, [this] { openSearch(); });
    QObject::connect(txtSearch, &QLineEdit::textChanged, context, [this] { search(); });
    // Enter in the field goes to the first entry.
    QObject::connect(txtSearch, &QLineEdit::returnPressed, context, [this] {
        lbContents->setFocus();
        lbContents->setCurrentRow(0);
    });
    // A click or Enter opens the entry's page; a result's page with its words found.
    const auto open = [this](QListWidgetItem* item) {
        const int row = lbContents->row(item);
        if (row < pages_.size()) {
            highlight_ = found_;
            w_->WB->view()->load(QUrl::fromLocalFile(QString::fromStdString(w_->ExtractDir) + pages_[row]));
        }
    };
    QObject::connect(lbContents, &QListWidget::itemClicked, context, open);
    QObject::connect(lbContents, &QListWidget::itemActivated, context, open);
    QObject::connect(w_->WB->view(), &QWebEngineView::urlChanged, context, [this] { markCurrent(); });
    // The pages are read once the first page has loaded.
    QObject::connect(w_->WB->view(), &QWebEngineView::loadFinished, context, [this] {
        read();
        if (!highlight_.isEmpty()) {
            findBar_->open(highlight_);
            highlight_.clear();
            lbContents->setFocus();
        }
    });
}

bool ContentsPanel::isOpen() const
{
    return pnlContents->isVisible();
}

void ContentsPanel::toggle()
{
    if (isOpen()) {
        width_ = pnlContents->width();
        pnlContents->hide();
        w_->WB->view()->setFocus();
    } else {
        read();
        pnlContents->show();
        splContents->setSizes({width_, splContents->width() - width_});
        lbContents->setFocus();
    }
    btnContents->setChecked(isOpen());
}

void ContentsPanel::openSearch()
{
    if (!isOpen())
        toggle();
    txtSearch->setFocus();
    txtSearch->selectAll();
}

void ContentsPanel::read()
{
    const QString dir = QString::fromStdString(w_->ExtractDir);
    if (reader_ || dir.isEmpty())
        return;
    QString names = QString::fromStdString(w_->MainPage);
    // Links are not followed: a link is no page of the book.
    QDirIterator it(dir, {"*.htm", "*.html", "*.xhtml"}, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext())
        names += '\n' + it.next().mid(dir.size());
    reader_ = new QWebEnginePage(lbContents);
    QObject::connect(reader_, &QWebEnginePage::loadFinished, context_, [this] { reader_->runJavaScript(kScript); });
    QObject::connect(reader_, &QWebEnginePage::titleChanged, context_, [this](const QString& title) {
        if (title == "pagora:ready")
            reader_->runJavaScript("C", [this](const QVariant& contents) {
                if (!contents.isValid())
                    return; // the page is being deleted with the window: nothing is left to fill
                contents_ = contents.toStringList();
                ready_ = true;
                txtSearch->setPlaceholderText(QStringLiteral("Search the book"));
                qCInfo(lcReader) << "search: ready," << contents_.size() / 2 << "pages";
                search();
            });
    });
    reader_->setHtml("<pre>" + names.toHtmlEscaped(), QUrl::fromLocalFile(dir));
}

void ContentsPanel::search()
{
    const QString text = txtSearch->text();
    found_.clear();
    if (text.trimmed().isEmpty()) {
        fill(contents_);
        qCInfo(lcReader) << "contents:" << contents_.mid(pages_.size()).join(" | ");
        return;
    }
    if (!ready_) {
        fill({QStringLiteral("Reading the book's pages\u2026")});
        return;
    }
    // The text goes into the script as \uXXXX escapes, whatever it holds.
    QString call = "S('";
    for (QChar c : text)
        call += "\\u" + QString::number(c.unicode() + 0x10000, 16).mid(1);
    reader_->runJavaScript(call + "')", [this, text](const QVariant& results) {
        // No result: the page is being deleted with the window. A changed
        // field: its own search follows.
        if (!results.isValid() || txtSearch->text() != text)
            return;
        found_ = text;
        fill(results.toStringList());
        qCInfo(lcReader).noquote() << "search:" << text << "->" << pages_.size() << "|"
                                   << results.toStringList().mid(pages_.size()).join(" | ");
    });
}

void ContentsPanel::fill(const QStringList& entries)
{
    pages_ = entries.mid(0, entries.size() / 2);
    lbContents->clear();
    lbContents->addItems(entries.mid(entries.size() / 2));
    markCurrent();
}

void ContentsPanel::markCurrent()
{
    const QString dir = QString::fromStdString(w_->ExtractDir), path = w_->WB->view()->url().toLocalFile();
    lbContents->setCurrentRow(path.startsWith(dir) ? pages_.indexOf(path.mid(dir.size())) : -1);
}
