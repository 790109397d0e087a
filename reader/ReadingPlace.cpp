/*
 * Each call opens its own QSettings on the file, so load and save share only key_. load fills
 * every field from the book's group, and save writes them all back to that group.
 */
#include "reader/ReadingPlace.h"

#include <QSettings>
#include <QStandardPaths>

QString ReadingPlace::storePath()
{
    // QSettings fixes its folders once per process; asking QStandardPaths on
    // every use follows XDG_CONFIG_HOME as it is now.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Vantro/PagoraBooks.conf");
}

void ReadingPlace::load(const std::string& key)
{
    key_ = QString::fromStdString(key);
    QSettings store(storePath(), QSettings::IniFormat);
    store.beginGroup(key_);
    // Read as bytes, so a page name that is not UTF-8 comes back unchanged.
    page_ = store.value("page").toByteArray().toStdString();
    // A scroll with nothing kept reads as 0, 0.
    scroll_ = QPointF(store.value("scrollX").toDouble(), store.value("scrollY").toDouble());
    zoom_ = store.value("zoom", 1.0).toDouble();
    contentsWidth_ = store.value("contentsWidth", -1).toInt();
}

bool ReadingPlace::save() const
{
    // An empty key means load never ran, so nothing is written.
    if (key_.isEmpty())
        return false;
    QSettings store(storePath(), QSettings::IniFormat);
    store.beginGroup(key_);
    store.setValue("page", QByteArray::fromStdString(page_));
    store.setValue("scrollX", scroll_.x());
    store.setValue("scrollY", scroll_.y());
    store.setValue("zoom", zoom_);
    store.setValue("contentsWidth", contentsWidth_);
    store.endGroup();
    // sync comes first so that a failed write shows in the status returned.
    store.sync();
    return store.status() == QSettings::NoError;
}
