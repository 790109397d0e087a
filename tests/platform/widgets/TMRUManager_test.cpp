/*
 * Tests the recent-files list. Entries are kept newest first and capped at fifteen. Adding an
 * existing entry moves it to the top, not a second copy. The list mirrors itself into a submenu,
 * with separators before entries 5 and 10 and the submenu's action enabled only while the list is
 * not empty. It is also stored as Item_N keys under a settings group and read back from them. The
 * fixture gives the list both the menu and that menu's action, so each test can check the items
 * and the enabled state together.
 */
#include "platform/widgets/TMRUManager.h"

#include "tests/common/Scratch.h"

#include <QAction>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QStringList numbered(int n)
{
    QStringList texts;
    for (int i = 0; i < n; ++i)
        texts << QStringLiteral("/p/project%1.hbp").arg(i);
    return texts;
}

// Adds texts so that the last one ends up on top.
void addAll(TMRUManager& mru, const QStringList& texts)
{
    for (const QString& t : texts)
        mru.Add(t);
}

// The menu's layout as text: "-" for a separator, else the caption.
QStringList menuLayout(const QMenu& menu)
{
    QStringList out;
    for (const QAction* a : menu.actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

struct MRUFixture : ::testing::Test {
    QMenu parentMenu;
    // The submenu is owned by parentMenu, which gives it a menuAction whose enabled state the
    // tests read.
    QMenu* menu = parentMenu.addMenu(QStringLiteral("&Recent"));
    TMRUManager mru;
    void SetUp() override { mru.setRecentMenu(menu, menu->menuAction()); }
};

TEST(TMRUManagerCaption, AcceleratorsRunFromDigitsToLetters)
{
    struct Case {
        int k;
        const char* caption;
    };
    // Indices 0 to 9 use a digit; from 10 on, letters follow, so 10 gives "&A" and 14, the
    // fifteenth and last slot, gives "&E".
    const Case cases[] = {{0, "&0 a.hbp"}, {5, "&5 a.hbp"}, {9, "&9 a.hbp"}, {10, "&A a.hbp"}, {14, "&E a.hbp"}};
    for (const Case& c : cases)
        EXPECT_EQ(TMRUManager::ItemCaption(c.k, QStringLiteral("a.hbp")), QString::fromLatin1(c.caption)) << c.k;
}

TEST_F(MRUFixture, StartsEmptyAndDisabled)
{
    EXPECT_TRUE(menu->actions().isEmpty());
    EXPECT_FALSE(menu->menuAction()->isEnabled());
}

TEST_F(MRUFixture, MenuHasSeparatorsBeforeEntriesFiveAndTen)
{
    QStringList texts = numbered(12);
    addAll(mru, texts);
    QStringList expected;
    for (int k = 0; k < 12; ++k) {
        if (k == 5 || k == 10)
            expected << QStringLiteral("-");
        // The newest entry is shown first, so row k holds texts[11 - k]: row 0 is texts[11] and
        // row 11 is texts[0].
        expected << TMRUManager::ItemCaption(k, texts[11 - k]);
    }
    EXPECT_EQ(menuLayout(*menu), expected);
    EXPECT_TRUE(menu->menuAction()->isEnabled());
}

TEST_F(MRUFixture, AddMovesAnExistingEntryToTheTopWithoutDuplicating)
{
    addAll(mru, {"a", "b", "c"});
    mru.Add(QStringLiteral("a"));
    EXPECT_EQ(mru.Strings(), (QStringList{"a", "c", "b"}));
}

TEST_F(MRUFixture, KeepsFifteenEntriesDroppingTheOldest)
{
    const QStringList texts = numbered(17);
    addAll(mru, texts);
    ASSERT_EQ(mru.Strings().size(), 15);
    EXPECT_EQ(mru.Strings().first(), texts[16]);
    // Of 17 entries, texts[0] and texts[1] are dropped as the oldest, leaving texts[2] at the
    // bottom.
    EXPECT_EQ(mru.Strings().last(), texts[2]);
    EXPECT_FALSE(mru.Strings().contains(texts[1]));
    // Fifteen entries plus the two separators before rows 5 and 10.
    EXPECT_EQ(menu->actions().size(), 15 + 2);
    EXPECT_EQ(menuLayout(*menu).last(), QStringLiteral("&E ") + texts[2]);
}

TEST_F(MRUFixture, RemovingTheLastEntryDisablesTheMenu)
{
    mru.Add(QStringLiteral("only"));
    ASSERT_TRUE(menu->menuAction()->isEnabled());
    mru.Remove(QStringLiteral("only"));
    EXPECT_TRUE(menu->actions().isEmpty());
    EXPECT_FALSE(menu->menuAction()->isEnabled());
}

TEST_F(MRUFixture, ChoosingAnItemReportsItsTextAndKeepsIt)
{
    addAll(mru, {"first", "second"});
    QSignalSpy spy(&mru, &TMRUManager::Click);
    // With "second" on top, index 1 is "first"; no separator comes before row 5.
    menu->actions().at(1)->trigger();
    // Waited for, in case the Click signal arrives after trigger returns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return spy.count() == 1; }));
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("first"));
    // The order is unchanged: choosing an entry reports it but does not move it.
    EXPECT_EQ(mru.Strings(), (QStringList{"second", "first"}));
}

TEST_F(MRUFixture, SettingsRoundTripKeepsOrderAndErasesOldValues)
{
    testing_support::Scratch scratch;
    const QString file = QString::fromStdString(scratch.path("store.conf"));
    const QString group = QStringLiteral("Pagora/TfrmMain.MRUManager1");
    {
        QSettings s(file, QSettings::IniFormat);
        for (int k = 0; k < 6; ++k)
            s.setValue(group + QStringLiteral("/Item_%1").arg(k), QStringLiteral("old%1").arg(k));
        // Six old items and an unrelated key, so the test can check that saving leaves only the
        // current entries in the group.
        s.setValue(group + QStringLiteral("/User_3"), 7);
    }
    addAll(mru, {"c", "b", "a"});
    {
        QSettings s(file, QSettings::IniFormat);
        mru.SaveToSettings(s, group);
    }
    QSettings s(file, QSettings::IniFormat);
    s.beginGroup(group);
    // Only three Item keys remain, so saving cleared the group's old keys, User_3 among them.
    EXPECT_EQ(s.childKeys(), (QStringList{"Item_0", "Item_1", "Item_2"}));
    EXPECT_EQ(s.value("Item_0").toString(), QStringLiteral("a"));
    EXPECT_EQ(s.value("Item_2").toString(), QStringLiteral("c"));
    s.endGroup();

    TMRUManager other;
    // Loading replaces what the list already held.
    other.Add(QStringLiteral("stale"));
    other.LoadFromSettings(s, group);
    EXPECT_EQ(other.Strings(), (QStringList{"a", "b", "c"}));
}

TEST_F(MRUFixture, LoadingSkipsEmptyValuesAndKeysBeyondTheCapacity)
{
    testing_support::Scratch scratch;
    const QString file = QString::fromStdString(scratch.path("store.conf"));
    {
        QSettings s(file, QSettings::IniFormat);
        s.setValue("g/Item_0", "zero");
        // An empty value is skipped.
        s.setValue("g/Item_1", "");
        s.setValue("g/Item_14", "fourteen");
        // Item_15 lies past the fifteen slots (Item_0 to Item_14), so it is not loaded.
        s.setValue("g/Item_15", "beyond");
    }
    QSettings s(file, QSettings::IniFormat);
    mru.LoadFromSettings(s, QStringLiteral("g"));
    EXPECT_EQ(mru.Strings(), (QStringList{"zero", "fourteen"}));
    EXPECT_TRUE(menu->menuAction()->isEnabled());
}

} // namespace
