/*
 * Turns an entry's display text and marks into HTML in a QTextDocument. paint and sizeHint both
 * lay it out the same way. paint lets the style draw the cell without text, then draws the
 * document over it.
 */
#include "reader/ResultDelegate.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPainter>
#include <QTextDocument>

namespace {

// The entry as rich text: every character of the page's text escaped, so
// that nothing in it is read as markup.
QString entryHtml(const QModelIndex& index)
{
    const QString text = index.data(Qt::DisplayRole).toString();
    // With no line break, the whole text is the bold title and no marks are read.
    const int lineBreak = text.indexOf('\n');
    QString html = "<b>" + text.left(lineBreak < 0 ? text.size() : lineBreak).toHtmlEscaped() + "</b>";
    if (lineBreak < 0)
        return html;
    const QString piece = text.mid(lineBreak + 1);
    html += "<br>";
    int at = 0;
    for (const QVariant& mark : index.data(ResultDelegate::kMarksRole).toList()) {
        const QPoint range = mark.toPoint();
        // Marks must come in ascending order without overlap. One starting before the last mark's
        // end, ending past the piece, or empty is skipped. Example: "Intro\nthe cat sat" with mark
        // (4,7) gives "<b>Intro</b><br>the <b><u>cat</u></b> sat".
        if (range.x() < at || range.y() > piece.size() || range.x() >= range.y())
            continue;
        html += piece.mid(at, range.x() - at).toHtmlEscaped() + "<b><u>" +
                piece.mid(range.x(), range.y() - range.x()).toHtmlEscaped() + "</u></b>";
        at = range.y();
    }
    return html + piece.mid(at).toHtmlEscaped();
}

void layOut(QTextDocument& document, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    document.setDefaultFont(option.font);
    document.setDocumentMargin(2);
    // Two lines at most, as long as they are: the list scrolls sideways.
    document.setHtml(entryHtml(index));
}

} // namespace

void ResultDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QString text = item.text;
    // The background, selection and focus as the style draws them; the
    // text is drawn below.
    item.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);

    QTextDocument document;
    layOut(document, option, index);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = option.palette;
    // On a selected row, text takes HighlightedText so it stays readable on the selection colour.
    const bool selected = option.state & QStyle::State_Selected;
    context.palette.setColor(QPalette::Text,
                             option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->save();
    // The document is laid out from the origin. The painter moves to the cell, and the clip keeps
    // the drawing inside it.
    painter->translate(option.rect.topLeft());
    painter->setClipRect(option.rect.translated(-option.rect.topLeft()));
    document.documentLayout()->draw(painter, context);
    painter->restore();
}

QSize ResultDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QTextDocument document;
    layOut(document, option, index);
    // No text width is set, so idealWidth is the widest line and lines never wrap.
    return QSize(static_cast<int>(document.idealWidth()), static_cast<int>(document.size().height()));
}
