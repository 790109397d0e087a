/*
 * Saves and restores one window's show state, normal geometry, focused control and registered
 * recent lists in an INI file under the user's config folder. Each call opens the file afresh
 * through StorePath and throws std::runtime_error when it cannot be read or written. Restored and
 * Saved turn true only after a complete pass.
 */
#include "platform/widgets/TFormStorage.h"

#include "platform/files/files.h"
#include "platform/widgets/TMRUManager.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QWidget>

#include <stdexcept>

namespace {

// Restore acts only on ShowMaximized, so a window stored as minimised reopens in its normal state.
enum ShowCmd { ShowNormal = 1, ShowMinimized = 2, ShowMaximized = 3 };

// Guards against a stored position from a screen that is no longer attached.
bool onSomeScreen(const QRect& r)
{
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen->availableGeometry().intersects(r))
            return true;
    return false;
}

} // namespace

TFormStorage::TFormStorage(QWidget* form, const QString& section) : QObject(form), form_(form), section_(section) {}

void TFormStorage::AddRecentList(TMRUManager* mru, const QString& componentName)
{
    recent_.append({mru, componentName});
}

QString TFormStorage::StorePath()
{
    // QSettings fixes its folders once per process; asking QStandardPaths on
    // every use follows XDG_CONFIG_HOME as it is now.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Vantro/Pagora.conf");
}

// For example, section Pagora, class TfrmMain and component MRUManager1 give
// Pagora/TfrmMain.MRUManager1.
QString TFormStorage::mruGroup(const QString& componentName) const
{
    return section_ + QLatin1Char('/') + QString::fromLatin1(form_->metaObject()->className()) + QLatin1Char('.') +
           componentName;
}

void TFormStorage::RestoreFormPlacement()
{
    const QString path = StorePath();
    QSettings settings(path, QSettings::IniFormat);
    settings.childGroups(); // reads the file, so that its status is known
    // A missing file is no error: it reads as empty and nothing below changes the window.
    if (settings.status() == QSettings::AccessError || (QFileInfo::exists(path) && !QFileInfo(path).isReadable()))
        throw std::runtime_error("Cannot open file " + path.toStdString());

    settings.beginGroup(section_);
    const QRect normal = settings.value(QStringLiteral("NormPos")).toRect();
    if (normal.isValid()) {
        // When the rect lies off every screen, only its size is applied and the window keeps its
        // position.
        if (onSomeScreen(normal))
            form_->setGeometry(normal);
        else
            form_->resize(normal.size());
    }
    if (settings.value(QStringLiteral("ShowCmd"), int(ShowNormal)).toInt() == ShowMaximized)
        form_->setWindowState(form_->windowState() | Qt::WindowMaximized);
    const QString active = settings.value(QStringLiteral("ActiveControl")).toString();
    if (!active.isEmpty()) {
        // findChild searches all descendants and returns the first widget with that object name.
        QWidget* control = form_->findChild<QWidget*>(active);
        if (control && control->isEnabled() && control->focusPolicy() != Qt::NoFocus)
            control->setFocus();
    }
    settings.endGroup();

    // Read after endGroup, because each list's group is a full path from the root.
    for (const RecentList& r : recent_)
        r.mru->LoadFromSettings(settings, mruGroup(r.name));
    restored_ = true;
}

void TFormStorage::SaveFormPlacement()
{
    const QString path = StorePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSettings settings(path, QSettings::IniFormat);

    settings.beginGroup(section_);
    const int show = form_->isMinimized() ? ShowMinimized : form_->isMaximized() ? ShowMaximized : ShowNormal;
    settings.setValue(QStringLiteral("ShowCmd"), show);
    // When Qt gives no valid normal geometry, the current geometry is stored instead.
    QRect normal = form_->normalGeometry();
    if (!normal.isValid())
        normal = form_->geometry();
    settings.setValue(QStringLiteral("NormPos"), normal);
    const QWidget* focused = form_->focusWidget();
    settings.setValue(QStringLiteral("ActiveControl"), focused ? focused->objectName() : QString());
    settings.endGroup();

    for (const RecentList& r : recent_)
        r.mru->SaveToSettings(settings, mruGroup(r.name));

    // sync writes the file now, so a write failure shows in status here and is thrown instead of
    // being lost at destruction.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw std::runtime_error(files::kUnableToWrite + path.toStdString());
    saved_ = true;
}
