// The file list's long paths: shown cut in the middle, whole in each row's
// tool tip however the row came (one row, several, a whole new list) and
// after its caption is edited in place; the caption itself stays the path.
#include "workbench/TFileList.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

const std::string kDeep = "/usr/share/doc/python3.11/html/library/concurrent.futures.html";

// Each row's caption and the tool tips of its two columns.
using Shown = std::vector<std::vector<std::string>>;

Shown shown(const TFileList& list)
{
    Shown out;
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list.topLevelItem(i);
        out.push_back({item->text(0).toStdString(), item->toolTip(0).toStdString(), item->toolTip(1).toStdString()});
    }
    return out;
}

// What shown gives for rows of paths: each path its own tip, no tip on the size.
Shown tipsOf(const std::vector<std::string>& paths)
{
    Shown out;
    for (const std::string& path : paths)
        out.push_back({path, path, ""});
    return out;
}

TEST(TFileListPaths, CutInTheMiddleWithTheWholePathAsToolTip)
{
    const std::string a = "/usr/share/doc/python3.11/html/a.html";
    const struct {
        const char* how;
        void (*fill)(TFileList&);
        std::vector<std::string> paths; // in list order
    } cases[] = {
        {"addRow", [](TFileList& l) { l.addRow(kDeep, "12"); }, {kDeep}},
        {"addRows",
         [](TFileList& l) {
             l.addRows({{kDeep, "12"}, {"/usr/share/doc/python3.11/html/a.html", "3"}});
         },
         {a, kDeep}},
        {"setRows",
         [](TFileList& l) {
             l.setRows({{"/usr/share/doc/python3.11/html/a.html", ""}});
         },
         {a}},
    };
    for (const auto& c : cases) {
        TFileList list;
        EXPECT_EQ(list.textElideMode(), Qt::ElideMiddle);
        c.fill(list);
        EXPECT_EQ(shown(list), tipsOf(c.paths)) << c.how;
        ASSERT_FALSE(list.rows().empty());
        EXPECT_EQ(list.rows().back().path, c.paths.back()) << c.how << ": the caption stays the whole path";
    }
}

// An edit in place changes the caption; its tool tip follows, also once the
// row has moved to its new sorted place.
TEST(TFileListPaths, EditedCaptionGetsItsToolTip)
{
    TFileList list;
    list.resize(300, 200);
    list.addRows({{"/deep/site/a.html", "1"}, {"/deep/site/b.html", "2"}});
    list.show();
    QApplication::setActiveWindow(&list);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&list));
    list.setCurrentItem(list.topLevelItem(0));
    QTest::keyClick(&list, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("/deep/site/z.html"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The edit is taken and the row sorted after b.html once the editor has closed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.topLevelItem(1)->text(0) == QStringLiteral("/deep/site/z.html"); }));
    EXPECT_EQ(shown(list), tipsOf({"/deep/site/b.html", "/deep/site/z.html"}));
    EXPECT_EQ(list.rows()[1].size, "1");
}

} // namespace
