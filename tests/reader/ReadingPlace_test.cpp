// The store of where the reader left off in each book: one group per book
// key in $XDG_CONFIG_HOME/Vantro/PagoraBooks.conf.
#include "reader/ReadingPlace.h"

#include "tests/common/Scratch.h"

#include <QSettings>
#include <filesystem>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {

TEST(ReadingPlaceStore, KeepsEachBooksFieldsUnderItsKey)
{
    Scratch scratch;
    EXPECT_EQ(ReadingPlace::storePath().toStdString(), scratch.path("config/Vantro/PagoraBooks.conf"));

    ReadingPlace fresh;
    fresh.load("Garden|Garden Guide|1000");
    EXPECT_EQ(fresh.page(), "");
    EXPECT_EQ(fresh.scroll(), QPointF());
    EXPECT_EQ(fresh.zoom(), 1);
    EXPECT_EQ(fresh.contentsWidth(), -1);

    // Two books side by side; keys and page names as they come (a subgroup
    // character escaped by the key, a page name that is not UTF-8).
    const std::string keys[] = {"Garden|Garden Guide|1000", "I%2FO: caf\xC3\xA9 [x]|=;#|2000"};
    const std::string pages[] = {"sub/tulips red #1.html", "r\xF6ses.html"};
    for (int i = 0; i < 2; ++i) {
        ReadingPlace place;
        place.load(keys[i]);
        place.setPage(pages[i]);
        place.setScroll(QPointF(i, 812.5 + i));
        place.setZoom(1.5 + i);
        place.setContentsWidth(260 + i);
        EXPECT_TRUE(place.save());
    }
    for (int i = 0; i < 2; ++i) {
        ReadingPlace place;
        place.load(keys[i]);
        EXPECT_EQ(place.page(), pages[i]);
        EXPECT_EQ(place.scroll(), QPointF(i, 812.5 + i));
        EXPECT_EQ(place.zoom(), 1.5 + i);
        EXPECT_EQ(place.contentsWidth(), 260 + i);
    }
    QSettings store(ReadingPlace::storePath(), QSettings::IniFormat);
    EXPECT_EQ(store.childGroups().size(), 2);
}

TEST(ReadingPlaceStore, SaysWhenNothingCouldBeKept)
{
    Scratch scratch;
    ReadingPlace never;
    EXPECT_FALSE(never.save()) << "no book was loaded";
    EXPECT_FALSE(std::filesystem::exists(ReadingPlace::storePath().toStdString()));

    // The settings folder is taken by a file.
    scratch.write("config/Vantro", "a file");
    ReadingPlace place;
    place.load("Garden|Garden Guide|1000");
    place.setPage("roses.html");
    EXPECT_FALSE(place.save());
}

} // namespace
