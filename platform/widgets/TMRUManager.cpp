#include "platform/widgets/TMRUManager.h"

#include "platform/widgets/PathText.h"

#include <QAction>
#include <QMenu>
#include <QSettings>

TMRUManager::TMRUManager(QObject* parent) : QObject(parent) {}

void TMRUManager::setRecentMenu(QMenu* menu, QAction* menuItem)
{
    menu_ = menu;
    menuItem_ = menuItem;
    rebuild();
}

void TMRUManager::Add(const QString& text)
{
    strings_.removeAll(text);
    strings_.prepend(text);
    while (strings_.size() > kCapacity)
        strings_.removeLast();
    rebuild();
}

void TMRUManager::Remove(const QString& text)
{
    if (strings_.removeAll(text) > 0)
        rebuild();
}

void TMRUManager::Clear()
{
    strings_.clear();
    rebuild();
}

void TMRUManager::LoadFromSettings(QSettings& settings, const QString& group)
{
    strings_.clear();
    settings.beginGroup(group);
    for (int k = kCapacity - 1; k >= 0; --k) {
        // An entry that is not valid UTF-8 is kept as its bytes (see below).
        const QVariant value = settings.value(QStringLiteral("Item_%1").arg(k));
        const QString text =
            value.typeId() == QMetaType::QByteArray ? pathText(value.toByteArray().toStdString()) : value.toString();
        if (!text.isEmpty())
            strings_.prepend(text);
    }
    settings.endGroup();
    rebuild();
}

void TMRUManager::SaveToSettings(QSettings& settings, const QString& group) const
{
    settings.remove(group);
    settings.beginGroup(group);
    for (int k = 0; k < strings_.size(); ++k)
        // A path that is not valid UTF-8 is stored as its bytes, which the
        // settings file keeps exactly; every other entry as plain text.
        settings.setValue(QStringLiteral("Item_%1").arg(k),
                          holdsRawBytes(strings_[k]) ? QVariant(QByteArray::fromStdString(pathBytes(strings_[k])))
                                                     : QVariant(strings_[k]));
    settings.endGroup();
}

QString TMRUManager::ItemCaption(int k, const QString& text)
{
    const QChar accelerator = k < 10 ? QChar('0' + k) : QChar('A' + (k - 10));
    return QStringLiteral("&") + accelerator + QStringLiteral(" ") + text;
}

void TMRUManager::rebuild()
{
    if (menu_) {
        menu_->clear();
        for (int k = 0; k < strings_.size(); ++k) {
            if (k > 0 && k % kSeparatorEvery == 0)
                menu_->addSeparator();
            QAction* item = menu_->addAction(ItemCaption(k, strings_[k]));
            const QString text = strings_[k];
            // Queued, so that a handler that changes the list does not delete
            // the item whose signal is still being delivered.
            connect(
                item, &QAction::triggered, this, [this, text] { emit Click(text); }, Qt::QueuedConnection);
        }
    }
    if (menuItem_)
        menuItem_->setEnabled(!strings_.isEmpty());
}
