#pragma once
// Paths are bytes; Qt holds text. A Linux path need not be valid UTF-8, and a
// plain decode turns such bytes into U+FFFD, after which the path names
// another file (or none). These two functions convert without loss: valid
// UTF-8 decodes as usual, and each byte that is not part of a valid sequence
// becomes the lone surrogate U+DC80..U+DCFF, which valid UTF-8 never
// produces, so pathBytes(pathText(b)) == b for every byte string b.
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

// The text of the path bytes, for widgets and settings.
QString pathText(const std::string& bytes);
// The bytes of a path given as text (the inverse of pathText).
std::string pathBytes(const QString& text);
// pathBytes of each text, in order.
std::vector<std::string> pathBytes(const QStringList& texts);
// Whether text holds bytes that are not valid UTF-8 (as pathText makes them).
bool holdsRawBytes(const QString& text);
