#pragma once
// Paths travel through the core as bytes; Qt shows them as text. These two
// convert at the window's edge with the file system's encoding.
#include <QFile>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

inline std::string toBytes(const QString& text)
{
    return QFile::encodeName(text).toStdString();
}

inline QString fromBytes(const std::string& bytes)
{
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}

inline std::vector<std::string> toBytes(const QStringList& texts)
{
    std::vector<std::string> out;
    out.reserve(std::size_t(texts.size()));
    for (const QString& text : texts)
        out.push_back(toBytes(text));
    return out;
}
