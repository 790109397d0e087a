#include "workbench/Glyphs.h"

#include <QFont>
#include <QPainter>
#include <QPixmap>

QIcon textGlyph(const QString& text, const QColor& colour, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(text.size() <= 1 ? size * 3 / 4 : text.size() == 2 ? size / 2 : size * 3 / 8);
    p.setFont(font);
    p.setPen(colour);
    p.drawText(pixmap.rect(), Qt::AlignCenter, text);
    return QIcon(pixmap);
}

QIcon swatchGlyph(const QColor& colour, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(Qt::black);
    p.setBrush(colour);
    p.drawRect(QRect(size / 6, size / 6, size * 2 / 3, size * 2 / 3));
    return QIcon(pixmap);
}

QIcon programIcon()
{
    QIcon icon;
    for (int size : {16, 32, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        const double u = size / 16.0;
        // Cover, pages along the right edge, and a title label.
        p.setPen(QPen(Qt::black, u * 0.6));
        p.setBrush(QColor(0, 0, 128));
        p.drawRoundedRect(QRectF(2 * u, 1 * u, 11 * u, 14 * u), u, u);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(12.5 * u, 2 * u, 1.5 * u, 12 * u));
        p.setBrush(QColor(255, 215, 0));
        p.setPen(Qt::NoPen);
        p.drawRect(QRectF(4 * u, 4 * u, 7 * u, 3 * u));
        icon.addPixmap(pixmap);
    }
    return icon;
}
