#pragma once
// Pictures drawn at run time: toolbar glyphs and the program's icon.
#include <QColor>
#include <QIcon>
#include <QString>

// A square glyph showing text (one to three characters) in colour.
QIcon textGlyph(const QString& text, const QColor& colour = Qt::black, int size = 32);
// A square swatch of colour (the colour button's picture).
QIcon swatchGlyph(const QColor& colour, int size = 32);
// The program's icon: a closed book.
QIcon programIcon();
