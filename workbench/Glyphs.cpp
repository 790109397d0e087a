#include "workbench/Glyphs.h"

#include <QApplication>
#include <QFont>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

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

QIcon themeIcon(const char* name)
{
    const QString themeName = QString::fromLatin1(name);
    return QIcon::fromTheme(themeName, fallbackIcon(themeName));
}

QIcon fallbackIcon(const QString& name)
{
    QStyle* style = QApplication::style();
    const struct {
        const char* name;
        QStyle::StandardPixmap pixmap;
    } standard[] = {{"document-new", QStyle::SP_FileIcon},          {"document-open", QStyle::SP_DialogOpenButton},
                    {"document-save", QStyle::SP_DialogSaveButton},  {"media-playback-start", QStyle::SP_MediaPlay},
                    {"help-about", QStyle::SP_MessageBoxInformation}, {"folder-new", QStyle::SP_DirOpenIcon},
                    {"list-remove", QStyle::SP_TrashIcon},           {"list-add", QStyle::SP_FileDialogNewFolder},
                    {"view-refresh", QStyle::SP_BrowserReload},      {"go-previous", QStyle::SP_ArrowBack},
                    {"go-next", QStyle::SP_ArrowForward},            {"process-stop", QStyle::SP_BrowserStop},
                    {"go-home", QStyle::SP_DirHomeIcon}};
    for (const auto& entry : standard)
        if (name == QLatin1String(entry.name))
            return style->standardIcon(entry.pixmap);
    const struct {
        const char* name;
        const char* text;
    } letters[] = {{"document-print", "Pr"},       {"document-page-setup", "Set"}, {"edit-cut", "Cut"},
                   {"edit-copy", "Cpy"},           {"edit-paste", "Pst"},          {"system-run", "C"},
                   {"document-properties", "Opt"}, {"format-text-bold", "B"},      {"format-text-italic", "I"},
                   {"format-text-underline", "U"}, {"format-justify-left", "|<"},  {"format-justify-center", "><"},
                   {"format-justify-right", ">|"}};
    for (const auto& entry : letters)
        if (name == QLatin1String(entry.name))
            return textGlyph(QString::fromLatin1(entry.text));
    return {};
}
