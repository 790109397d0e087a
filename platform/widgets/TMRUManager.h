#pragma once
// TMRUManager: a list of recent texts, most recent first, mirrored as the
// items of a submenu. Entry k gets the caption "&" + accelerator + " " + text,
// the accelerator being the digit k for k < 10 and the letters A, B, ... after
// that; a separator stands before every fifth entry. The item that carries
// the submenu is enabled exactly when the list has entries. Choosing an item
// emits Click with the entry's text; the entry stays in the list.
#include <QObject>
#include <QStringList>

class QAction;
class QMenu;
class QSettings;

class TMRUManager : public QObject {
    Q_OBJECT
public:
    static constexpr int kCapacity = 15;
    static constexpr int kSeparatorEvery = 5;

    explicit TMRUManager(QObject* parent = nullptr);

    // Mirrors the list in menu and enables or disables menuItem (the item
    // whose submenu menu is). Neither is owned.
    void setRecentMenu(QMenu* menu, QAction* menuItem);

    const QStringList& Strings() const { return strings_; }
    // Puts text at the top; an equal entry further down goes, and entries
    // beyond the capacity are dropped.
    void Add(const QString& text);
    // Removes every entry equal to text.
    void Remove(const QString& text);
    void Clear();

    // Reads the list from group of settings: clears it, then reads the values
    // "Item_%d" for k = capacity-1 down to 0 and puts each non-empty one at the top.
    void LoadFromSettings(QSettings& settings, const QString& group);
    // Writes the list into group of settings: removes the group first, then
    // writes "Item_%d" for each entry in list order.
    void SaveToSettings(QSettings& settings, const QString& group) const;

    // The caption of entry k.
    static QString ItemCaption(int k, const QString& text);

signals:
    void Click(const QString& RecentName);

private:
    void rebuild();

    QStringList strings_;
    QMenu* menu_ = nullptr;
    QAction* menuItem_ = nullptr;
};
