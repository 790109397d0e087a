#pragma once
// ResultDelegate: draws an entry of the contents panel's list. An entry's
// text is a title, and for a search result a line break and a piece of the
// page's text; the title is drawn bold, and the places of the piece listed
// in the entry's kMarksRole (pairs of UTF-16 offsets, from and to) are
// marked (bold, underlined), so the words found stand out.
#include <QStyledItemDelegate>

class ResultDelegate : public QStyledItemDelegate {
public:
    // The entry's data role that holds the marks: a QVariantList of QPoint
    // (x: from, y: to) into the text after the first line break.
    static constexpr int kMarksRole = Qt::UserRole + 1;

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
