// Add Directory's two choices through the real window: each check box
// searches again, the list follows the choices, "&Add To Project" adds what
// is listed, and an add that comes during a search waits for its end.
#include "tests/workbench/WindowFixture.h"

#include "components/TreeScan/TreeScan.h"
#include "platform/widgets/TDirectoryEdit.h"
#include "workbench/uAddDir.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>
#include <set>

#include <unistd.h>

namespace {

struct AddDirectoryChoices : WindowFixture {
    std::string site;

    AddDirectoryChoices()
    {
        scratch.write("site/index.htm", "1");
        scratch.write("site/Index.htm", "22");
        scratch.write("site/app.js", "333");
        scratch.write("site/logo.png", "4444");
        scratch.write("site/README", "55555");
        scratch.write("site/sub/page.html", "666666");
        scratch.write("site/.hidden/secret.htm", "7");
        site = scratch.path("site/");
    }
    QStringList paths(const std::vector<std::string>& names) const
    {
        QStringList out;
        for (const std::string& name : names)
            out << q(site + name);
        return out;
    }
    // Opens Add Directory with Ctrl+Insert and runs act on the dialog while it shows.
    void addDirectory(const std::function<void(TfrmAddDirectory*)>& act)
    {
        bool shown = false;
        whenModalShows<TfrmAddDirectory>([&](TfrmAddDirectory* dialog) {
            shown = true;
            act(dialog);
        });
        showActive();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Insert, Qt::ControlModifier);
        EXPECT_TRUE(shown);
    }
};

TEST_F(AddDirectoryChoices, EachBoxSearchesAgainAndAddToProjectAddsTheList)
{
    // One step per key: the boxes it leaves ticked and what the list then holds.
    const struct {
        Qt::Key key;
        bool subFolders;
        bool allTypes;
        QStringList found;
    } steps[] = {
        {Qt::Key_U, true, false, paths({"Index.htm", "index.htm", "sub/page.html"})},
        {Qt::Key_T, true, true, paths({"app.js", "Index.htm", "index.htm", "logo.png", "README", "sub/page.html"})},
        {Qt::Key_U, false, true, paths({"app.js", "Index.htm", "index.htm", "logo.png", "README"})},
        {Qt::Key_T, false, false, paths({"Index.htm"})},
        {Qt::Key_T, false, true, paths({"app.js", "Index.htm", "index.htm", "logo.png", "README"})},
        {Qt::Key_U, true, true, paths({"app.js", "Index.htm", "index.htm", "logo.png", "README", "sub/page.html"})},
    };
    QStringList last;
    addDirectory([&](TfrmAddDirectory* dialog) {
        EXPECT_FALSE(dialog->cbSubFolders->isChecked());
        EXPECT_FALSE(dialog->cbAllTypes->isChecked());
        QTest::keyClicks(QApplication::focusWidget(), q(site));
        EXPECT_EQ(listed(dialog), paths({"Index.htm"})) << "both off: the folder alone, the six extensions";
        for (const auto& step : steps) {
            alt(step.key);
            // A box's access key clicks it after a short press.
            EXPECT_TRUE(QTest::qWaitFor([&] {
                return dialog->cbSubFolders->isChecked() == step.subFolders &&
                       dialog->cbAllTypes->isChecked() == step.allTypes;
            }));
            EXPECT_EQ(listed(dialog), step.found) << "subFolders " << step.subFolders << ", allTypes " << step.allTypes;
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Add Directory"));
        }
        // "&Search" searches with the choices too.
        dialog->lbFiles->clear();
        alt(Qt::Key_S);
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->lbFiles->count() > 0; }));
        last = listed(dialog);
        EXPECT_EQ(last, steps[std::size(steps) - 1].found);
        alt(Qt::Key_A);
    });
    ASSERT_FALSE(last.isEmpty());
    // Every listed file, measured, each at its sorted place in the list.
    std::multiset<std::pair<std::string, std::string>> expected;
    for (const QString& path : last)
        expected.insert({path.toStdString(), std::to_string(testing_support::readFile(path.toStdString()).size())});
    const auto added = rows(*w);
    const std::multiset<std::pair<std::string, std::string>> got(added.begin(), added.end());
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(scripted.shown.isEmpty());
}

// The dialog's access keys reach one control each.
TEST_F(AddDirectoryChoices, AccessKeysDoNotClash)
{
    TfrmAddDirectory dialog(w.get());
    std::set<QChar> keys;
    for (const QAbstractButton* control : dialog.findChildren<QAbstractButton*>()) {
        const QString text = control->text();
        const qsizetype amp = text.indexOf(QLatin1Char('&'));
        if (amp < 0 || amp + 1 >= text.size())
            continue;
        EXPECT_TRUE(keys.insert(text.at(amp + 1).toLower()).second) << text.toStdString();
    }
    EXPECT_EQ(keys, (std::set<QChar>{u's', u'a', u'c', u'u', u't'}));
}

// An empty folder text searches the root folder alone; with sub-folders it
// would be the whole file system, so nothing is searched until a folder is
// named.
TEST_F(AddDirectoryChoices, SubFoldersWithoutAFolderSearchNothing)
{
    TfrmAddDirectory* open = nullptr;
    int folders = 0;
    const TTreeScanner::ProcessMessagesHook::Scope pause(TTreeScanner::processMessagesHook(), [&] {
        if (open)
            ++folders;
    });
    addDirectory([&](TfrmAddDirectory* dialog) {
        open = dialog;
        dialog->cbAllTypes->setChecked(true); // the root folder alone, as before
        EXPECT_EQ(folders, 1);
        EXPECT_EQ(dialog->TreeScanner1.InitialDirectory(), "/");
        dialog->cbSubFolders->setChecked(true);
        EXPECT_EQ(folders, 1);
        EXPECT_EQ(dialog->lbFiles->count(), 0);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Add Directory"));
        dialog->deStart->setText(q(site + "sub"));
        EXPECT_EQ(listed(dialog), paths({"sub/page.html"}));
        dialog->deStart->setText(QString());
        EXPECT_EQ(dialog->lbFiles->count(), 0);
        EXPECT_EQ(folders, 2);
        open = nullptr;
        dialog->reject();
    });
}

// With sub-folders the scanner lets events run at every folder, so
// "&Add To Project" may come in the middle of a search: the dialog stays
// until the search has ended and the whole tree is added.
TEST_F(AddDirectoryChoices, AddToProjectDuringASearchWaitsForTheWholeList)
{
    TfrmAddDirectory* open = nullptr;
    int folders = 0;
    std::vector<bool> visibleAfterAdd;
    const TTreeScanner::ProcessMessagesHook::Scope pause(TTreeScanner::processMessagesHook(), [&] {
        if (!open)
            return;
        ++folders;
        if (folders == 1) // the search of the ticked box, before its first folder
            open->Button2->click();
        else
            visibleAfterAdd.push_back(open->isVisible());
    });
    addDirectory([&](TfrmAddDirectory* dialog) {
        dialog->deStart->setText(q(site)); // folder 1: the classic search
        open = dialog;
        dialog->cbSubFolders->setChecked(true);
        open = nullptr;
    });
    EXPECT_EQ(folders, 2); // site/ and site/sub/, the hidden folder never
    EXPECT_EQ(visibleAfterAdd, std::vector<bool>{true});
    std::vector<std::string> names = captions(*w);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{site + "Index.htm", site + "index.htm", site + "sub/page.html"}));
}

} // namespace
