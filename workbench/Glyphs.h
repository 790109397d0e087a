#pragma once
// Pictures drawn at run time: toolbar glyphs (the program's icon is in
// platform/widgets/ProgramIcon.h).
#include <QColor>
#include <QIcon>
#include <QString>

// The picture named name in the desktop's icon theme (freedesktop names:
// "document-new", "edit-cut", ...), or the program's own picture of that
// name when the theme has none.
QIcon themeIcon(const char* name);
// The program's own picture of a theme name, drawn at run time (or the
// desktop style's standard picture); a null icon for a name it does not know.
QIcon fallbackIcon(const QString& name);
// A square swatch of colour (the colour button's picture).
QIcon swatchGlyph(const QColor& colour, int size = 32);
