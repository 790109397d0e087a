/*
 * Paints the toolbar's pictures at run time. themeIcon asks the desktop icon theme for a name and
 * hands it fallbackIcon's result for when the theme has none, so the fallback is painted on every
 * call. fallbackIcon has drawPicture paint the program's own picture into pixmaps at four sizes,
 * each scaled from a 16-unit grid. When drawPicture knows no such name, it looks the name up in a
 * table of the desktop style's standard pictures, and otherwise returns a null icon. swatchGlyph
 * stands apart: a black-framed square of one colour.
 */
#include "workbench/Glyphs.h"

#include <QApplication>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>

#include <initializer_list>
#include <utility>

QIcon swatchGlyph(const QColor& colour, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(Qt::black);
    p.setBrush(colour);
    // The square is inset a sixth on each side and is two thirds wide, by integer division: for
    // size 32 that is QRect(5, 5, 21, 21).
    p.drawRect(QRect(size / 6, size / 6, size * 2 / 3, size * 2 / 3));
    return QIcon(pixmap);
}

QIcon themeIcon(const char* name)
{
    const QString themeName = QString::fromLatin1(name);
    return QIcon::fromTheme(themeName, fallbackIcon(themeName));
}

namespace {

// The program's own pictures, drawn on a 16 x 16 grid scaled to the size
// asked for: plain shapes in the colours desktop themes use for them.
const QColor kInk(40, 40, 40);
const QColor kPaper(250, 250, 250);

// Fills the sheet with kPaper, outlined in the caller's pen. The two lines trace the crease of the
// fold. The brush stays at kPaper afterwards; callers that need another brush set it themselves.
void page(QPainter& p, const QRectF& r)
{
    // A sheet with its top right corner folded.
    const qreal fold = 3;
    QPainterPath sheet;
    sheet.moveTo(r.topLeft());
    sheet.lineTo(r.right() - fold, r.top());
    sheet.lineTo(r.right(), r.top() + fold);
    sheet.lineTo(r.bottomRight());
    sheet.lineTo(r.bottomLeft());
    sheet.closeSubpath();
    p.setBrush(kPaper);
    p.drawPath(sheet);
    p.drawLine(QPointF(r.right() - fold, r.top()), QPointF(r.right() - fold, r.top() + fold));
    p.drawLine(QPointF(r.right() - fold, r.top() + fold), QPointF(r.right(), r.top() + fold));
}

void lines(QPainter& p, qreal left, qreal top, const std::initializer_list<std::pair<qreal, qreal>>& spans)
{
    qreal y = top;
    for (const auto& [from, to] : spans) {
        p.drawLine(QPointF(left + from, y), QPointF(left + to, y));
        y += 2.5;
    }
}

// A bar 6 units long, with a crossing bar when plus is set. save and restore keep the caller's pen
// after the thicker one used here.
void sign(QPainter& p, const QPointF& centre, bool plus, const QColor& colour)
{
    p.save();
    p.setPen(QPen(colour, 2.2, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(centre - QPointF(3, 0), centre + QPointF(3, 0));
    if (plus)
        p.drawLine(centre - QPointF(0, 3), centre + QPointF(0, 3));
    p.restore();
}

void folder(QPainter& p)
{
    QPainterPath shape;
    shape.moveTo(1, 4);
    shape.lineTo(6, 4);
    shape.lineTo(7.5, 5.5);
    shape.lineTo(15, 5.5);
    shape.lineTo(15, 14);
    shape.lineTo(1, 14);
    shape.closeSubpath();
    p.setBrush(QColor(230, 185, 70));
    p.drawPath(shape);
}

// Draws the picture of name; false when the program has none.
bool drawPicture(QPainter& p, const QString& name)
{
    // Every picture starts from this thin ink pen with no fill. The painter must already be scaled
    // to the 16-unit grid.
    p.setPen(QPen(kInk, 0.8));
    p.setBrush(Qt::NoBrush);
    if (name == QLatin1String("document-print")) {
        page(p, QRectF(4, 1, 8, 6));
        p.setBrush(QColor(150, 150, 150));
        p.drawRoundedRect(QRectF(1, 6, 14, 6), 1, 1);
        p.setBrush(kPaper);
        p.drawRect(QRectF(4, 10, 8, 5));
        lines(p, 4, 12, {{1.5, 6.5}});
    } else if (name == QLatin1String("document-page-setup")) {
        page(p, QRectF(3, 1, 10, 14));
        p.setPen(QPen(QColor(60, 110, 200), 0.8, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(5, 4, 6, 9));
    } else if (name == QLatin1String("edit-cut")) {
        p.setPen(QPen(kInk, 1.2));
        p.drawLine(QPointF(5, 1), QPointF(10.5, 10.5));
        p.drawLine(QPointF(11, 1), QPointF(5.5, 10.5));
        p.setPen(QPen(QColor(190, 30, 30), 1.4));
        p.drawEllipse(QPointF(4.5, 12.5), 2.2, 2.2);
        p.drawEllipse(QPointF(11.5, 12.5), 2.2, 2.2);
    } else if (name == QLatin1String("edit-copy")) {
        page(p, QRectF(1, 1, 9, 11));
        page(p, QRectF(6, 4, 9, 11));
        lines(p, 6, 8, {{2, 7}, {2, 7}, {2, 5}});
    } else if (name == QLatin1String("edit-paste")) {
        p.setBrush(QColor(170, 120, 60));
        p.drawRoundedRect(QRectF(2, 2, 12, 13), 1, 1);
        p.setBrush(kPaper);
        p.drawRect(QRectF(4, 4, 8, 9.5));
        p.setBrush(QColor(160, 160, 160));
        p.drawRoundedRect(QRectF(5.5, 0.8, 5, 3), 1, 1);
        lines(p, 4, 7, {{1.5, 6.5}, {1.5, 6.5}});
    } else if (name == QLatin1String("system-run")) {
        // A gear: eight teeth round a wheel with a hole.
        p.setBrush(QColor(110, 110, 120));
        // The painter here is the one fallbackIcon made for this size alone, so the translation
        // never reaches another picture. The eight 45-degree turns add up to a full circle, which
        // leaves the wheel drawn upright.
        p.translate(8, 8);
        for (int tooth = 0; tooth < 8; ++tooth) {
            p.drawRect(QRectF(-1.3, -7.5, 2.6, 3));
            p.rotate(45);
        }
        p.drawEllipse(QPointF(0, 0), 5, 5);
        p.setBrush(kPaper);
        p.drawEllipse(QPointF(0, 0), 2, 2);
    } else if (name == QLatin1String("document-properties")) {
        // Three sliders, as a settings page.
        p.setPen(QPen(kInk, 1.2));
        for (const auto& [y, knob] : {std::pair<qreal, qreal>{3, 10}, {8, 5}, {13, 8}}) {
            p.drawLine(QPointF(1.5, y), QPointF(14.5, y));
            p.setBrush(QColor(60, 110, 200));
            p.drawRect(QRectF(knob - 1.5, y - 2, 3, 4));
        }
    } else if (name == QLatin1String("format-text-bold") || name == QLatin1String("format-text-italic") ||
               name == QLatin1String("format-text-underline")) {
        // Letters and lines stand on the toolbar itself: drawn in its text
        // colour, they keep their contrast on a dark palette too.
        p.setPen(QApplication::palette().color(QPalette::ButtonText));
        QFont font(QStringLiteral("Serif"));
        font.setPixelSize(13);
        // Bold and italic follow the name's ending. Underline gets neither and instead a drawn
        // line at y 15, below the 14-unit text box.
        font.setBold(name.endsWith(QLatin1String("bold")));
        font.setItalic(name.endsWith(QLatin1String("italic")));
        p.setFont(font);
        const QString letter = name.endsWith(QLatin1String("bold"))     ? QStringLiteral("B")
                               : name.endsWith(QLatin1String("italic")) ? QStringLiteral("I")
                                                                        : QStringLiteral("U");
        p.drawText(QRectF(0, 0, 16, 14), Qt::AlignCenter, letter);
        if (letter == QLatin1String("U"))
            p.drawLine(QPointF(4, 15), QPointF(12, 15));
    } else if (name.startsWith(QLatin1String("format-justify-"))) {
        p.setPen(QPen(QApplication::palette().color(QPalette::ButtonText), 1.4));
        const qreal longLine = 14, shortLine = 8;
        qreal y = 2.5;
        // Five rows, 2.75 apart from y 2.5: 2.5, 5.25, 8, 10.75 and 13.5. Centred rows start at 8
        // - width/2, which is 1 or 4. Right-aligned rows start at 15 - width, which is 1 or 7.
        // Every other justify name, fill included, starts at 1.
        for (qreal width : {longLine, shortLine, longLine, shortLine, longLine}) {
            qreal left = 1;
            if (name.endsWith(QLatin1String("center")))
                left = 8 - width / 2;
            else if (name.endsWith(QLatin1String("right")))
                left = 15 - width;
            p.drawLine(QPointF(left, y), QPointF(left + width, y));
            y += 2.75;
        }
    } else if (name == QLatin1String("list-add") || name == QLatin1String("list-remove")) {
        page(p, QRectF(1, 1, 10, 13));
        const bool add = name == QLatin1String("list-add");
        // A green plus for add and a red minus for remove, over the page's lower right corner.
        sign(p, QPointF(11.5, 11.5), add, add ? QColor(30, 140, 40) : QColor(190, 30, 30));
    } else if (name == QLatin1String("folder-new")) {
        folder(p);
        sign(p, QPointF(11.5, 10), true, QColor(30, 140, 40));
    } else {
        return false;
    }
    return true;
}

} // namespace

QIcon fallbackIcon(const QString& name)
{
    QIcon drawn;
    // At size 22 the scale is 1.375. drawPicture's answer depends only on the name, so the loop
    // breaks at the first size or at none, and the icon holds either all four sizes or no pixmap
    // at all.
    for (int size : {16, 22, 32, 48}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(size / 16.0, size / 16.0);
        if (!drawPicture(p, name))
            break;
        drawn.addPixmap(pixmap);
    }
    // The icon is null only when no pixmap was added.
    if (!drawn.isNull())
        return drawn;
    // The rest the desktop style draws itself.
    const struct {
        const char* name;
        QStyle::StandardPixmap pixmap;
    } standard[] = {{"document-new", QStyle::SP_FileIcon},
                    {"document-open", QStyle::SP_DialogOpenButton},
                    {"document-save", QStyle::SP_DialogSaveButton},
                    {"media-playback-start", QStyle::SP_MediaPlay},
                    {"help-about", QStyle::SP_MessageBoxInformation},
                    {"view-refresh", QStyle::SP_BrowserReload},
                    {"go-previous", QStyle::SP_ArrowBack},
                    {"go-next", QStyle::SP_ArrowForward},
                    {"process-stop", QStyle::SP_BrowserStop},
                    {"go-home", QStyle::SP_DirHomeIcon},
                    {"dialog-warning", QStyle::SP_MessageBoxWarning},
                    {"dialog-information", QStyle::SP_MessageBoxInformation},
                    {"window-close", QStyle::SP_TitleBarCloseButton}};
    for (const auto& entry : standard)
        if (name == QLatin1String(entry.name))
            return QApplication::style()->standardIcon(entry.pixmap);
    return {};
}
