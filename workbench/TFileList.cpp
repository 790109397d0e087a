#include "workbench/TFileList.h"

#include "components/roworder/RowOrder.h"
#include "platform/widgets/PathText.h"

#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QMimeData>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>

#include <string_view>

namespace {

// The cells, with grid lines at their right and bottom edges.
class GridDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        painter->save();
        painter->setPen(option.palette.color(QPalette::Mid));
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->restore();
    }
};

// The size column is shown, never edited.
class NoEditDelegate : public GridDelegate {
public:
    using GridDelegate::GridDelegate;
    QWidget* createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const override { return nullptr; }
};

// A row whose caption's tool tip is the caption itself, whatever set it: the
// list shows a long path cut in the middle, the tip shows it whole, also
// after an edit in place.
class RowItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    QVariant data(int column, int role) const override
    {
        if (column == 0 && role == Qt::ToolTipRole)
            return text(0);
        return QTreeWidgetItem::data(column, role);
    }
};

// The shown texts are pathText of the bytes, which pathBytes turns back into
// the same bytes, so a path that is not UTF-8 is saved exactly as it was read.
QTreeWidgetItem* makeRowItem(const std::string& path, const std::string& size)
{
    auto* item = new RowItem(QStringList{pathText(path), pathText(size)});
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable);
    return item;
}

std::u16string_view utf16(const QString& text)
{
    return {reinterpret_cast<const char16_t*>(text.constData()), std::size_t(text.size())};
}

// The local paths a drag carries; empty when it carries none.
QStringList localPaths(const QMimeData* data)
{
    QStringList paths;
    if (data && data->hasUrls())
        for (const QUrl& url : data->urls())
            if (url.isLocalFile())
                paths.append(url.toLocalFile());
    return paths;
}

} // namespace

TFileList::TFileList(QWidget* parent) : QTreeWidget(parent)
{
    // The user's collation; the C locale has none of its own, so the
    // language-neutral one stands in (letters first, case breaks ties).
    const QLocale locale;
    rowOrder_ = std::make_unique<book::RowOrder>(locale.language() == QLocale::C ? std::string("en_US")
                                                                                 : locale.name().toStdString());

    setColumnCount(2);
    setHeaderLabels({QStringLiteral("Filename"), QStringLiteral("Size")});
    setColumnWidth(0, 150);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    // A deep project's paths share a long beginning: cutting them in the
    // middle keeps each file's own name in sight.
    setTextElideMode(Qt::ElideMiddle);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setFrameShape(QFrame::NoFrame);
    setSortingEnabled(false); // the list keeps the order itself
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    setItemDelegate(new GridDelegate(this));
    setItemDelegateForColumn(1, new NoEditDelegate(this));
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);

    connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        // An edited caption takes its sorted place once the editor has closed.
        if (column != 0)
            return;
        pendingResort_ = item;
        QTimer::singleShot(0, this, &TFileList::resortEditedRow);
    });
}

TFileList::~TFileList() = default;

void TFileList::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && state() != EditingState) {
        // The current row opens, selected first: a list that has just taken
        // the focus has a current row that is not selected yet.
        if (QTreeWidgetItem* item = currentItem()) {
            item->setSelected(true);
            emit rowOpenRequested();
        }
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

int TFileList::compareCaptions(const QString& a, const QString& b) const
{
    return rowOrder_->compare(utf16(a), utf16(b));
}

int TFileList::sortedPosition(const QString& caption) const
{
    // After every row that sorts equal, so equal captions keep their order of adding.
    int low = 0;
    int high = topLevelItemCount();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (compareCaptions(caption, topLevelItem(middle)->text(0)) < 0)
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

QTreeWidgetItem* TFileList::addRow(const std::string& path, const std::string& size)
{
    QTreeWidgetItem* item = makeRowItem(path, size);
    insertTopLevelItem(sortedPosition(item->text(0)), item);
    return item;
}

void TFileList::clearRows()
{
    pendingResort_ = nullptr;
    clear();
}

void TFileList::setRows(const std::vector<project::Row>& rows)
{
    clearRows();
    addRows(rows);
}

void TFileList::addRows(const std::vector<project::Row>& rows)
{
    if (rows.size() == 1) {
        addRow(rows.front().path, rows.front().size);
        return;
    }
    QList<QTreeWidgetItem*> items;
    items.reserve(qsizetype(rows.size()));
    for (const project::Row& row : rows)
        items.append(makeRowItem(row.path, row.size));
    insertSorted(items);
}

void TFileList::insertSorted(const QList<QTreeWidgetItem*>& items)
{
    if (items.isEmpty())
        return;
    // Sort everything once with the collation's sort keys and insert the
    // whole list: inserting row by row at its place would cost a search and
    // a move of the rows behind it per row. The rows listed already come
    // first, so a new row goes after those that sort equal to it.
    QTreeWidgetItem* current = currentItem();
    const QList<QTreeWidgetItem*> selected = selectedItems();
    QList<QTreeWidgetItem*> all = invisibleRootItem()->takeChildren();
    all.append(items);
    QStringList captions;
    captions.reserve(all.size());
    for (const QTreeWidgetItem* item : all)
        captions.append(item->text(0));
    std::vector<std::u16string_view> texts;
    texts.reserve(std::size_t(all.size()));
    for (const QString& caption : captions)
        texts.push_back(utf16(caption));
    QList<QTreeWidgetItem*> sorted;
    sorted.reserve(all.size());
    for (std::size_t i : rowOrder_->order(texts))
        sorted.append(all[qsizetype(i)]);
    insertTopLevelItems(0, sorted);
    if (current)
        setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
    for (QTreeWidgetItem* item : selected)
        item->setSelected(true);
}

bool TFileList::removeSelected()
{
    const QList<QTreeWidgetItem*> selected = selectedItems();
    if (selected.isEmpty())
        return false;
    if (pendingResort_ == selected.first())
        pendingResort_ = nullptr;
    delete selected.first();
    return true;
}

void TFileList::resortEditedRow()
{
    QTreeWidgetItem* item = pendingResort_;
    pendingResort_ = nullptr;
    if (!item)
        return;
    const int index = indexOfTopLevelItem(item);
    if (index < 0)
        return;
    const int count = topLevelItemCount();
    const QString caption = item->text(0);
    const bool inPlace = (index == 0 || compareCaptions(topLevelItem(index - 1)->text(0), caption) <= 0) &&
                         (index == count - 1 || compareCaptions(caption, topLevelItem(index + 1)->text(0)) <= 0);
    if (inPlace)
        return;
    const bool wasCurrent = currentItem() == item;
    takeTopLevelItem(index);
    insertTopLevelItem(sortedPosition(caption), item);
    if (wasCurrent)
        setCurrentItem(item);
}

std::string TFileList::rowText(const QTreeWidgetItem* item, int column) const
{
    return pathBytes(item->text(column));
}

std::vector<project::Row> TFileList::rows() const
{
    std::vector<project::Row> out;
    const int count = topLevelItemCount();
    out.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const QTreeWidgetItem* item = topLevelItem(i);
        out.push_back({rowText(item, 0), rowText(item, 1)});
    }
    return out;
}

void TFileList::dragEnterEvent(QDragEnterEvent* event)
{
    if (localPaths(event->mimeData()).isEmpty())
        event->ignore();
    else
        event->acceptProposedAction();
}

void TFileList::dragMoveEvent(QDragMoveEvent* event)
{
    if (localPaths(event->mimeData()).isEmpty())
        event->ignore();
    else
        event->acceptProposedAction();
}

void TFileList::dropEvent(QDropEvent* event)
{
    const QStringList paths = localPaths(event->mimeData());
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    emit filesDropped(paths);
}
