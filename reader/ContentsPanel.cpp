#include "reader/ContentsPanel.h"

#include "reader/FindBar.h"
#include "reader/ReaderTools.h"
#include "reader/ReadingPlace.h"
#include "reader/ResultDelegate.h"
#include "reader/uMain.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPoint>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace {

// What the search field and list say until the pages' text has been read.
const char* const kReading = "Reading the book's pages\u2026";
// The results listed for one search; the count above the list says how
// many pages were found in all.
constexpr std::size_t kMostResults = 200;

QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// How many pages were found, as the line above the list says it.
QString foundText(std::size_t total)
{
    if (total == 0)
        return QStringLiteral("No page found");
    if (total == 1)
        return QStringLiteral("1 page found");
    return QString::number(total) + QStringLiteral(" pages found");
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
    lblFound = new QLabel(pnlContents);
    lblFound->setObjectName("lblFound");
    lblFound->hide();
    lbContents = new QListWidget(pnlContents);
    lbContents->setObjectName("lbContents");
    lbContents->setItemDelegate(new ResultDelegate(lbContents));
    column->addWidget(txtSearch);
    column->addWidget(lblFound);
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
    // A click or Enter opens the entry's page.
    const auto openItem = [this](QListWidgetItem* item) { open(lbContents->row(item)); };
    QObject::connect(lbContents, &QListWidget::itemClicked, context, openItem);
    QObject::connect(lbContents, &QListWidget::itemActivated, context, openItem);
    QObject::connect(w_->WB->view(), &QWebEngineView::urlChanged, context, [this] { markCurrent(); });
    // The panel's width is kept for the next start as the reader drags it.
    QObject::connect(splContents, &QSplitter::splitterMoved, context, [this] {
        if (isOpen())
            keepWidth();
    });
    // The pages are read once the first page has loaded: read beside it,
    // they held it back by a tenth on a machine with two processors, and
    // the reading takes a fraction of a second.
    QObject::connect(w_->WB->view(), &QWebEngineView::loadFinished, context, [this] {
        read();
        if (!highlight_.isEmpty()) {
            findBar_->open(highlight_);
            highlight_.clear();
            w_->focusPage();
        }
    });
}

// The reading thread stops before the panel's widgets go.
ContentsPanel::~ContentsPanel() = default;

bool ContentsPanel::isOpen() const
{
    return pnlContents->isVisible();
}

void ContentsPanel::toggle()
{
    if (isOpen()) {
        keepWidth();
        pnlContents->hide();
        w_->focusPage();
    } else {
        read();
        // The first time, at the width the panel had when the book last closed.
        const int kept = w_->readingPlace().contentsWidth();
        if (!opened_ && kept > 0)
            width_ = kept;
        opened_ = true;
        pnlContents->show();
        splContents->setSizes({width_, splContents->width() - width_});
        lbContents->setFocus();
    }
    btnContents->setChecked(isOpen());
}

void ContentsPanel::keepWidth()
{
    width_ = pnlContents->width();
    w_->readingPlace().setContentsWidth(width_);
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
    const std::string& root = w_->ExtractDir;
    if (text_ || root.empty())
        return;
    // The start page's links are known at once.
    contents_ = booktext::startLinks(root, w_->MainPage);
    // ready() runs on the window's thread, once the reading thread is done;
    // the call is dropped when the window has gone meanwhile.
    text_ = std::make_unique<booktext::BookText>(root, booktext::pageNamesUnder(root), w_->MainPage, [this] {
        QMetaObject::invokeMethod(
            context_, [this] { ready(); }, Qt::QueuedConnection);
    });
    if (txtSearch->text().trimmed().isEmpty())
        showContents();
}

void ContentsPanel::ready()
{
    contents_ = text_->contents();
    txtSearch->setPlaceholderText(QStringLiteral("Search the book"));
    qCInfo(lcReader) << "search: ready," << contents_.size() << "pages";
    search();
}

void ContentsPanel::showContents()
{
    lblFound->hide();
    pages_.clear();
    finds_.clear();
    lbContents->clear();
    QStringList titles;
    for (const booktext::Entry& entry : contents_) {
        pages_ << fromUtf8(entry.name);
        titles << fromUtf8(entry.title);
    }
    lbContents->addItems(titles);
    markCurrent();
    qCInfo(lcReader) << "contents:" << titles.join(" | ");
}

void ContentsPanel::search()
{
    const QString text = txtSearch->text();
    if (text.trimmed().isEmpty()) {
        showContents();
        return;
    }
    pages_.clear();
    finds_.clear();
    lbContents->clear();
    if (!text_ || !text_->ready()) {
        lblFound->hide();
        lbContents->addItem(QString::fromUtf8(kReading));
        return;
    }
    const booktext::Results results = text_->search(text.toStdString(), kMostResults);
    QStringList labels;
    for (const booktext::Hit& hit : results.hits) {
        const QString snippet = fromUtf8(hit.snippet);
        QVariantList marks;
        for (const booktext::Mark& mark : hit.marks) {
            // Bytes of the snippet to places in its UTF-16 text.
            const auto at = [&](std::size_t bytes) {
                return static_cast<int>(QString::fromUtf8(hit.snippet.data(), static_cast<qsizetype>(bytes)).size());
            };
            marks << QPoint(at(mark.from), at(mark.to));
        }
        const QString label = snippet.isEmpty() ? fromUtf8(hit.title) : fromUtf8(hit.title) + '\n' + snippet;
        auto* item = new QListWidgetItem(label, lbContents);
        item->setData(ResultDelegate::kMarksRole, marks);
        pages_ << fromUtf8(hit.name);
        // The first place in the text is what the page opens at; a page
        // with the words in its title only has nothing to find.
        const QPoint first = marks.isEmpty() ? QPoint() : marks.front().toPoint();
        finds_ << (hit.inBody && first.y() > first.x() ? snippet.mid(first.x(), first.y() - first.x()) : QString());
        labels << label;
    }
    lblFound->setText(foundText(results.total));
    lblFound->show();
    markCurrent();
    qCInfo(lcReader).noquote() << "search:" << text << "->" << results.total << "|" << labels.join(" | ");
}

void ContentsPanel::open(int row)
{
    if (row < 0 || row >= pages_.size())
        return;
    highlight_ = row < finds_.size() ? finds_[row] : QString();
    if (highlight_.isEmpty() && findBar_->isOpen())
        findBar_->close();
    w_->WB->view()->load(QUrl::fromLocalFile(QString::fromStdString(w_->ExtractDir) + pages_[row]));
    w_->focusPage();
}

void ContentsPanel::markCurrent()
{
    const QString dir = QString::fromStdString(w_->ExtractDir), path = w_->WB->view()->url().toLocalFile();
    lbContents->setCurrentRow(path.startsWith(dir) ? pages_.indexOf(path.mid(dir.size())) : -1);
}
