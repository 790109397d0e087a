#pragma once
// A window title shown exactly as given. Qt reads "[*]" in a title as the
// place of the modified mark and drops it; "[*][*]" shows one literal "[*]".
#include <QString>

inline QString literalTitle(QString title)
{
    return title.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}
