#pragma once
// Paths travel through the core as bytes; Qt shows them as text. These two
// convert at the window's edge without loss: a path that is not valid UTF-8
// still names its file (see platform/widgets/PathText.h).
#include "platform/widgets/PathText.h"

#include <QString>

#include <QStringList>

#include <string>
#include <vector>

inline std::string toBytes(const QString& text)
{
    return pathBytes(text);
}

inline QString fromBytes(const std::string& bytes)
{
    return pathText(bytes);
}

inline std::vector<std::string> toBytes(const QStringList& texts)
{
    std::vector<std::string> out;
    out.reserve(std::size_t(texts.size()));
    for (const QString& text : texts)
        out.push_back(pathBytes(text));
    return out;
}
