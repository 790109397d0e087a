/*
 * Builds the problems pane: a caption bar with a close button above a four-column list of
 * findings. setFindings copies the findings into findings_ and adds one top-level row per finding
 * in the same order, so a row's index is also its index into findings_. openRow relies on that to
 * turn a double click or Enter back into the finding and emit findingOpenRequested. clearFindings
 * empties the rows and findings_ together so they stay in step; the constructor calls it, so the
 * pane starts empty with a blank caption.
 */
#include "workbench/TProblemsList.h"

#include "platform/files/files.h"
#include "platform/widgets/PathText.h"
#include "workbench/Glyphs.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>
#include <utility>

namespace {

// The indexes follow the order of setHeaderLabels, and KindColumn to ProblemColumn is looped over
// for tool tips, so the order must match the header.
enum Column { KindColumn, PageColumn, LineColumn, ProblemColumn };

// The list with Enter opening the current row, as a double click does.
class FindingTree : public QTreeWidget {
public:
    // open receives the current row's top-level index; TProblemsList passes a lambda that calls
    // openRow.
    FindingTree(QWidget* parent, std::function<void(int)> open) : QTreeWidget(parent), open_(std::move(open)) {}

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        // Keypad Enter carries KeypadModifier, which is masked off so it counts as plain Enter;
        // Enter with Shift, Ctrl or Alt goes to the tree's own handling instead. A plain Enter is
        // consumed even when no row is current.
        if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (QTreeWidgetItem* item = currentItem())
                open_(indexOfTopLevelItem(item));
            event->accept();
            return;
        }
        QTreeWidget::keyPressEvent(event);
    }

private:
    std::function<void(int)> open_;
};

// A name in the book cut in the middle when too long, so that the file's
// own name stays in sight; the messages are cut at their end.
class MiddleElideDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Only the page column gets this delegate; the other columns keep the right-end eliding
        // set on the list.
        option->textElideMode = Qt::ElideMiddle;
    }
};

// The page column's text: the name in the book; the settings file has none
// of its own there, so its file name stands in.
QString pageText(const bookcheck::Finding& finding)
{
    // An empty page means the finding has no name in the book, so the last part of its path is
    // shown instead.
    return pathText(finding.page.empty() ? files::fileNamePart(finding.path) : finding.page);
}

QString plural(std::size_t n, const char* one, const char* many)
{
    // For example, plural(1, "warning", "warnings") gives "1 warning" and plural(3, ...) gives "3
    // warnings"; zero takes the plural form.
    return QString::number(n) + QLatin1Char(' ') + QString::fromLatin1(n == 1 ? one : many);
}

} // namespace

TProblemsList::TProblemsList(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("pnlProblemsCaption"));
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(4, 1, 1, 1);
    barLayout->setSpacing(2);
    caption_ = new QLabel(bar);
    caption_->setObjectName(QStringLiteral("lblProblems"));
    caption_->setTextFormat(Qt::PlainText);
    barLayout->addWidget(caption_, 1);
    close_ = new QToolButton(bar);
    close_->setObjectName(QStringLiteral("btnCloseProblems"));
    close_->setIcon(themeIcon("window-close"));
    close_->setAutoRaise(true);
    close_->setFocusPolicy(Qt::NoFocus);
    close_->setFixedSize(18, 18);
    close_->setIconSize(QSize(12, 12));
    close_->setAccessibleName(QStringLiteral("Close"));
    barLayout->addWidget(close_);
    layout->addWidget(bar);

    // The lambda captures this; list_ is a child of this, so it cannot outlive the object the
    // lambda calls into.
    list_ = new FindingTree(this, [this](int row) { openRow(row); });
    list_->setObjectName(QStringLiteral("lvProblems"));
    list_->setColumnCount(4);
    list_->setHeaderLabels(
        {QStringLiteral("Kind"), QStringLiteral("Page"), QStringLiteral("Line"), QStringLiteral("Problem")});
    list_->setRootIsDecorated(false);
    list_->setItemsExpandable(false);
    list_->setUniformRowHeights(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setSortingEnabled(false); // the check's order: by file, then by line
    list_->setTextElideMode(Qt::ElideRight);
    // The delegate is parented to list_, which deletes it.
    list_->setItemDelegateForColumn(PageColumn, new MiddleElideDelegate(list_));
    list_->setColumnWidth(KindColumn, 80);
    list_->setColumnWidth(PageColumn, 140);
    list_->setColumnWidth(LineColumn, 44);
    list_->header()->setStretchLastSection(true);
    layout->addWidget(list_, 1);

    // A double click and Enter both reach openRow with the row's top-level index.
    connect(list_, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { openRow(list_->indexOfTopLevelItem(item)); });
    // Closing only hides the pane; the findings and caption stay for when it is shown again.
    connect(close_, &QToolButton::clicked, this, &QWidget::hide);
    clearFindings();
}

QSize TProblemsList::sizeHint() const
{
    // The caption and about five rows below the list's header.
    const int row = list_->fontMetrics().height() + 4;
    return {QWidget::sizeHint().width(), caption_->sizeHint().height() + 7 * row};
}

QString TProblemsList::countText(std::size_t warnings, std::size_t notes)
{
    // setFindings never calls this with both counts zero, but other callers of this public
    // function can get the "no problems" text.
    if (warnings == 0 && notes == 0)
        return QStringLiteral("no problems");
    QStringList parts;
    if (warnings > 0)
        parts << plural(warnings, "warning", "warnings");
    if (notes > 0)
        parts << plural(notes, "note", "notes");
    return parts.join(QStringLiteral(", "));
}

void TProblemsList::setFindings(const std::vector<bookcheck::Finding>& findings)
{
    // The old items are deleted before findings_ is replaced, so rows and findings never disagree
    // in number.
    list_->clear();
    findings_ = findings;
    if (findings_.empty()) {
        caption_->setText(QStringLiteral("No problems found"));
        return;
    }
    const std::size_t warnings = bookcheck::warningCount(findings_);
    // Notes are every finding not counted as a warning, matching the row loop, which shows any
    // severity other than Warning as a note.
    caption_->setText(QStringLiteral("Problems: ") + countText(warnings, findings_.size() - warnings));

    const QIcon warningIcon = themeIcon("dialog-warning");
    const QIcon noteIcon = themeIcon("dialog-information");
    QList<QTreeWidgetItem*> items;
    // Building all items first and adding them in one call avoids inserting rows into the view one
    // by one.
    items.reserve(qsizetype(findings_.size()));
    for (const bookcheck::Finding& finding : findings_) {
        const bool warning = finding.severity == bookcheck::Severity::Warning;
        auto* item = new QTreeWidgetItem(
            QStringList{warning ? QStringLiteral("warning") : QStringLiteral("note"), pageText(finding),
                        finding.line > 0 ? QString::number(finding.line) : QString(), pathText(finding.message)});
        item->setIcon(KindColumn, warning ? warningIcon : noteIcon);
        item->setTextAlignment(LineColumn, Qt::AlignRight | Qt::AlignVCenter);
        // The whole finding, as pagora-build prints it, and the address:
        // the page column and a long message may be cut short.
        QString tip = pathText(bookcheck::formatFinding(finding));
        if (!finding.address.empty())
            tip += QStringLiteral("\nAddress: ") + pathText(finding.address);
        // The same tip goes on all four columns, so it shows wherever the pointer rests on the
        // row.
        for (int column = KindColumn; column <= ProblemColumn; ++column)
            item->setToolTip(column, tip);
        items.append(item);
    }
    list_->addTopLevelItems(items);
}

void TProblemsList::clearFindings(const QString& text)
{
    list_->clear();
    findings_.clear();
    caption_->setText(text);
}

void TProblemsList::openRow(int row)
{
    // Guards against the -1 that indexOfTopLevelItem returns for an item not in the list, and
    // against a row past the end of findings_.
    if (row < 0 || std::size_t(row) >= findings_.size())
        return;
    const bookcheck::Finding& finding = findings_[std::size_t(row)];
    // The line is passed on as stored, 0 when the finding has none.
    emit findingOpenRequested(pathText(finding.path), finding.line);
}
