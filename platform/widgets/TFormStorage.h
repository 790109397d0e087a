#pragma once
// TFormStorage: keeps a window's placement in the per-user settings store of
// organisation "Vantro", application "Pagora": the INI file
// $XDG_CONFIG_HOME/Vantro/Pagora.conf (~/.config when XDG_CONFIG_HOME is
// unset), the file QSettings("Vantro", "Pagora") uses. The path is looked up
// on every read and write.
//
// Layout, in group <section> (here "Pagora"):
//   ShowCmd        1 normal, 2 minimised, 3 maximised
//   NormPos        the window's normal (not maximised) geometry, client area
//   ActiveControl  objectName of the control that had the focus
// and each registered recent list in the group
// <section>/<window class name>.<component name>, e.g. Pagora/TfrmMain.MRUManager1,
// with the values Item_0, Item_1, ... (TMRUManager).
#include <QObject>
#include <QString>
#include <QVector>

class QSettings;
class QWidget;
class TMRUManager;

class TFormStorage : public QObject {
    Q_OBJECT
public:
    // form is the window whose placement is kept (not owned); it is also the
    // QObject parent.
    TFormStorage(QWidget* form, const QString& section);

    // Reads and writes mru together with the placement, under componentName.
    void AddRecentList(TMRUManager* mru, const QString& componentName);

    // Applies the stored placement (when there is one), focuses the stored
    // control if it exists and can take the focus, and reads the recent
    // lists. Throws std::runtime_error "Cannot open file <path>" when the
    // store exists but cannot be read.
    void RestoreFormPlacement();
    // Writes the placement and the recent lists. Throws std::runtime_error
    // "Unable to write to <path>" when the store cannot be written.
    void SaveFormPlacement();

    bool Saved() const { return saved_; }
    bool Restored() const { return restored_; }

    // The store's file path as it is now.
    static QString StorePath();

private:
    QString mruGroup(const QString& componentName) const;

    QWidget* form_;
    QString section_;
    struct RecentList {
        TMRUManager* mru;
        QString name;
    };
    QVector<RecentList> recent_;
    bool saved_ = false;
    bool restored_ = false;
};
