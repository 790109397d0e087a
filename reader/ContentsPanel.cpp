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

// Run in a page whose address is the unpacking folder, after W has been set
// to the start page's name and then every page's name, a line each. Reads the
// pages one after another, as the engine reads them (h: a name's address),
// and keeps each page's title (its file name when it has none) and visible
// text, both also folded (F). A page's bytes are read in the character set
// the page names, else as UTF-8 when they are UTF-8, else as Windows-1252,
// as the view reads a page that names none (D); its scripts do not run. Each
// block ends with U+E000, which no search text holds, so that words of two
// blocks never make one phrase; soft hyphens are no text. A page that
// cannot be read, or a link that is no address, is passed over: reading
// always goes on to the end. Then C is set to the contents, every name then
// every title: the pages the start page's links (l) lead to first, in the
// order of their first link, then the rest by title (case and accents not
// counting), then by name; addresses are compared decoded (z), since a link
// may leave "&" or "+" as they are where the name's address escapes them.
// The page's title then turns to "pagora:ready".
//
// F folds case and accents one character for one character, so that a
// place found in the folded text is the same place in the text: a letter
// that decomposes into a letter and marks keeps the letter (Hangul
// syllables, which decompose into letters, stay whole), and final sigma,
// ø, ł, đ, ħ and dotless i become σ, o, l, d, h and i.
//
// S(q) searches the text read for q (runs of white space as one space): the
// names of the pages holding it, then as many labels (title, a line break
// and about 40 characters before its first place in the text and 120 from
// it, cut at spaces and never inside a character): pages with it in the
// title first, then by the number of places, then as the contents sort. A
// page with it in the title only shows the start of its text.
const char* const kScript =
    "(()=>{var n=W.split('\\n'),s=n.shift(),"
    "h=x=>new URL(x.split('/').map(encodeURIComponent).join('/'),location.href).href,"
    "z=u=>{try{return decodeURIComponent(u)}catch(e){return u}},"
    "c=new Intl.Collator([],{sensitivity:'base'}),l=[],p=[],R=/[\\udc00-\\udfff]|\\p{M}/u,"
    "F=t=>t.normalize('NFC').replace(/\\u0130/g,'I').toLowerCase().replace(/[^\\0-\\x7f]/g,"
    "a=>{var d=a.normalize('NFD');"
    "return/^.\\p{M}+$/u.test(d)?d[0]:'\\u03c3oldhi'['\\u03c2\\xf8\\u0142\\u0111\\u0127\\u0131'.indexOf(a)]||a}),"
    "D=b=>{var u=new Uint8Array(b||[]),t=new TextDecoder('latin1').decode(u),"
    "m=t.match(/charset\\s*=\\s*[\"']?([\\w-]+)/i);"
    "try{return new TextDecoder(m?m[1]:'utf-8',{fatal:!m}).decode(u)}catch(e){return t}},"
    "o=(a,b)=>c.compare(a.t,b.t)||(a.n>b.n)-(a.n<b.n),"
    "g=i=>{var x=n[i],r=new XMLHttpRequest,k=q=>l.indexOf(q.u)+1||1e9;"
    "if(i==n.length){p.sort((a,b)=>k(a)-k(b)||o(a,b));C=p.map(q=>q.n).concat(p.map(q=>q.t));"
    "document.title='pagora:ready';return}"
    "r.open('GET',h(x));r.responseType='arraybuffer';"
    "r.onloadend=()=>{try{var d=new DOMParser().parseFromString(D(r.response),'text/html'),"
    "t=d.title||x.replace(/.*\\//,''),b;"
    "if(x==s)l=[...d.querySelectorAll('a[href]')].map(a=>"
    "{try{return z(new URL(a.getAttribute('href'),h(x)).href.split(/[#?]/)[0])}catch(e){return''}});"
    "d.querySelectorAll('script,style,noscript,template').forEach(e=>e.remove());"
    "d.querySelectorAll('br,p,div,li,dt,dd,td,th,h1,h2,h3,h4,h5,h6,pre,blockquote,tr,hr')"
    ".forEach(e=>e.after('\\ue000'));"
    "b=d.body?d.body.textContent.replace(/[\\u00ad\\u200b]/g,'').replace(/\\s+/g,' ').trim().normalize('NFC'):'';"
    "p.push({n:x,u:z(h(x)),t:t,b:b,f:F(t),g:F(b)})}finally{g(i+1)}};r.send()};"
    "S=q=>{q=F(q.replace(/\\s+/g,' ').trim());"
    "var v=[],N=(s,i=0,k=0)=>{for(;(i=s.indexOf(q,i))>=0;i+=q.length)k++;return k};"
    "for(var e of p)if(q&&(e.a=N(e.f))+(e.h=N(e.g)))v.push(e);"
    "v.sort((a,b)=>!a.a-!b.a||b.a+b.h-a.a-a.h||o(a,b));"
    "return v.map(e=>e.n).concat(v.map(e=>{var b=e.b,i=e.g.indexOf(q),f=0,t=160,j;"
    "if(i>=0){f=i>40?i-40:0;t=i+Math.max(q.length,120)}"
    "if(f){j=b.indexOf(' ',f);if(j>=0&&j<i)f=j+1}"
    "if(t<b.length){j=b.lastIndexOf(' ',t);if(j>f&&j>=i+q.length)t=j}"
    "while(f&&R.test(b[f]))f--;while(t<b.length&&R.test(b[t]))t++;"
    "b=(f?'\\u2026':'')+b.slice(f,t).replace(/[ \\ue000]*\\ue000[ \\ue000]*/g,' ').trim()+(t<b.length?'\\u2026':'');"
    "return b?e.t+'\\n'+b:e.t}))};"
    "g(0)})()";

// What the search field and list say until the pages' text has been read.
const char* const kReading = "Reading the book's pages\u2026";

// text as a JavaScript string literal: every character as \uXXXX, whatever it is.
QString jsString(const QString& text)
{
    QString literal = "'";
    for (QChar c : text)
        literal += "\\u" + QString::number(c.unicode() + 0x10000, 16).mid(1);
    return literal + "'";
}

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
    txtSearch->setPlaceholderText(QString::fromUtf8(kReading));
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
    // The names go in as a string of the script, which has no size limit
    // (a page's own text has one).
    QObject::connect(reader_, &QWebEnginePage::loadFinished, context_,
                     [this, names] { reader_->runJavaScript("W=" + jsString(names) + ";" + kScript); });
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
    reader_->setHtml(QString(), QUrl::fromLocalFile(dir));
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
        fill({QString::fromUtf8(kReading)});
        return;
    }
    reader_->runJavaScript("S(" + jsString(text) + ")", [this, text](const QVariant& results) {
        // No result: the page is being deleted with the window. A changed
        // field: its own search follows.
        if (!results.isValid() || txtSearch->text() != text)
            return;
        found_ = text.simplified(); // as the search read it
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
