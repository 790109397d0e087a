#pragma once
// Paths travel through the core as bytes; Qt shows them as text. These two
// convert at the window's edge with the file system's encoding.
#include <QFile>
#include <QString>

#include <string>

inline std::string toBytes(const QString& text)
{
    return QFile::encodeName(text).toStdString();
}

inline QString fromBytes(const std::string& bytes)
{
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}
