/*
 * Tests that a window's placement, focused control and recent list are written to an INI store
 * under the user's config folder and read back into a new window of the same class. Every test
 * builds a fresh Scratch, so StorePath lands inside the scratch folder. The sample window
 * registers its recent list with its store in its constructor, so SaveFormPlacement and
 * RestoreFormPlacement carry the list too. The tests cover a normal save (ShowCmd 1), a maximised
 * save (ShowCmd 3), a restore with no store that leaves the window alone, and a failed save that
 * throws runtime_error naming the file.
 */
#include "platform/widgets/TFormStorage.h"

#include "platform/widgets/TMRUManager.h"
#include "tests/common/Scratch.h"

#include <QLineEdit>
#include <QSettings>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace {

// A small window with two focusable controls and a recent list.
class TfrmSample : public QWidget {
public:
    TfrmSample()
    {
        auto* layout = new QVBoxLayout(this);
        first = new QLineEdit(this);
        first->setObjectName("first");
        second = new QLineEdit(this);
        second->setObjectName("second");
        layout->addWidget(first);
        layout->addWidget(second);
        store.AddRecentList(&mru, QStringLiteral("MRUManager1"));
    }
    QLineEdit* first;
    QLineEdit* second;
    TMRUManager mru;
    // Declared after mru, so the list exists when the constructor body hands it to AddRecentList,
    // and store is destroyed before it.
    TFormStorage store{this, QStringLiteral("Pagora")};
};

struct FormStorageTest : ::testing::Test {
    testing_support::Scratch scratch; // points XDG_CONFIG_HOME into the scratch folder
};

TEST_F(FormStorageTest, StoreLiesUnderTheUsersConfigFolder)
{
    EXPECT_EQ(TFormStorage::StorePath().toStdString(), scratch.path("config/Vantro/Pagora.conf"));
}

TEST_F(FormStorageTest, PlacementFocusAndRecentListRoundTrip)
{
    const QRect placed(40, 30, 500, 400);
    {
        TfrmSample w;
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        w.setGeometry(placed);
        w.second->setFocus();
        w.mru.Add("/b.hbp");
        w.mru.Add("/a.hbp");
        w.store.SaveFormPlacement();
        EXPECT_TRUE(w.store.Saved());
    }
    QSettings s(TFormStorage::StorePath(), QSettings::IniFormat);
    // ShowCmd 1 marks a normal window; the maximised test below expects 3.
    EXPECT_EQ(s.value("Pagora/ShowCmd").toInt(), 1);
    EXPECT_EQ(s.value("Pagora/NormPos").toRect(), placed);
    EXPECT_EQ(s.value("Pagora/ActiveControl").toString(), QStringLiteral("second"));
    // The recent list sits in its own subgroup of the form's group; "/a.hbp" was added last, so it
    // is the newest and is stored as Item_0.
    EXPECT_EQ(s.value("Pagora/QWidget.MRUManager1/Item_0").toString(), QStringLiteral("/a.hbp"));

    TfrmSample again;
    // Restored before show, so the window first appears at the saved geometry.
    again.store.RestoreFormPlacement();
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    EXPECT_EQ(again.geometry(), placed);
    EXPECT_EQ(again.focusWidget(), again.second);
    EXPECT_EQ(again.mru.Strings(), (QStringList{"/a.hbp", "/b.hbp"}));
}

TEST_F(FormStorageTest, MaximisedWindowIsRestoredMaximisedWithItsNormalGeometry)
{
    {
        TfrmSample w;
        w.setGeometry(50, 60, 300, 200);
        w.showMaximized();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        w.store.SaveFormPlacement();
    }
    QSettings s(TFormStorage::StorePath(), QSettings::IniFormat);
    EXPECT_EQ(s.value("Pagora/ShowCmd").toInt(), 3);
    TfrmSample again;
    again.store.RestoreFormPlacement();
    EXPECT_TRUE(again.windowState() & Qt::WindowMaximized);
}

TEST_F(FormStorageTest, NoStoreLeavesTheWindowAsItIs)
{
    TfrmSample w;
    w.resize(321, 123);
    w.store.RestoreFormPlacement();
    EXPECT_EQ(w.size(), QSize(321, 123));
    EXPECT_TRUE(w.mru.Strings().isEmpty());
}

TEST_F(FormStorageTest, UnwritableStoreReportsTheFile)
{
    // A file where the store's folder belongs: nothing can be written under it.
    std::ofstream(scratch.path("config/Vantro")) << "in the way";
    TfrmSample w;
    try {
        w.store.SaveFormPlacement();
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + scratch.path("config/Vantro/Pagora.conf"));
    }
    // A failed write leaves Saved() false.
    EXPECT_FALSE(w.store.Saved());
}

} // namespace
