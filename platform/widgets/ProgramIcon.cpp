/*
 * Paints one closed-book picture on transparent pixmaps of 16, 32 and 64 pixels and gathers them
 * in a single QIcon.
 */
#include "platform/widgets/ProgramIcon.h"

#include <QPainter>
#include <QPixmap>

QIcon programIcon()
{
    QIcon icon;
    for (int size : {16, 32, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // u scales a 16-unit design grid: at 32 pixels u is 2, so the cover rectangle 2,1,11,14
        // becomes 4,2,22,28.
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
