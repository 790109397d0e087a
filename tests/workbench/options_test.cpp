// The book options dialog through the real window: F11, the fields and their
// defaults, OK writing all eight keys, Cancel writing nothing, the Main Page
// list, and a settings file that cannot be written.
#include "tests/workbench/WindowFixture.h"

#include "workbench/uOptions.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using testing_support::readFile;

// Each test starts from a project whose file is not written yet, so nothing exists at the settings
// path until the dialog's OK writes it; options() hands the open dialog to a callback and returns
// whether it ran.
struct Options : WindowFixture {
    std::string project;
    std::string settings;

    void SetUp() override
    {
        project = scratch.path("book.hbp");
        settings = scratch.path("book.ini");
        w->LoadProject(project);
    }
    // The eight values in the order their keys are written, so a fresh dialog compares as one
    // list: five empty texts, index.html, 480, 640.
    static QStringList fields(const TfrmOptions* d)
    {
        return {d->txtCaption->text(),        d->txtBookTitle->text(),    d->txtBookAuthor->text(),
                d->txtCopyrightOwner->text(), d->txtOwnerWebSite->text(), d->cboMainPage->currentText(),
                d->seFormWidth->text(),       d->seFormHeight->text()};
    }
};

TEST_F(Options, NewSettingsFileHoldsTheEightKeysInOrderWithTheDialogsDefaults)
{
    ASSERT_TRUE(options([&](TfrmOptions* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Options"));
        EXPECT_EQ(QApplication::focusWidget(), d->txtCaption);
        EXPECT_EQ(fields(d), (QStringList{"", "", "", "", "", "index.html", "480", "640"}));
        EXPECT_EQ(d->cboMainPage->count(), 0);
        // Alt+O presses OK and Alt+C presses Cancel; the tests close the dialog this way so the
        // shortcuts are tested as well.
        alt(Qt::Key_O);
    }));
    // Keys end in CRLF and appear in this fixed order even when all five texts are empty.
    EXPECT_EQ(readFile(settings), "[Options]\r\nCaption=\r\nBookTitle=\r\nBookAuthor=\r\nCopyrightOwner=\r\n"
                                  "OwnerWebSite=\r\nMainPage=index.html\r\nFormWidth=480\r\nFormHeight=640\r\n");
    EXPECT_TRUE(scripted.shown.isEmpty());
}

TEST_F(Options, SecondShowingShowsWhatTheFirstWrote)
{
    ASSERT_TRUE(options([&](TfrmOptions* d) {
        QTest::keyClicks(d->txtCaption, "My Garden");
        d->txtOwnerWebSite->setText(QStringLiteral("https://example.org/"));
        d->cboMainPage->setEditText(QStringLiteral("start.htm"));
        // The height of 100000 also survives unchanged, so neither field clamps on OK or on the
        // next read.
        d->seFormWidth->setValue(-20); // no lower bound
        d->seFormHeight->setValue(100000);
        alt(Qt::Key_O);
    }));
    ASSERT_TRUE(options([&](TfrmOptions* d) {
        EXPECT_EQ(fields(d),
                  (QStringList{"My Garden", "", "", "", "https://example.org/", "start.htm", "-20", "100000"}));
        alt(Qt::Key_C);
    }));
}

// Each field has its own reading rule, and OK then writes what was read, not what the file held.
TEST_F(Options, StoredValuesAreShownByTheReadingRules)
{
    const std::string longCaption(1500, 'c');
    scratch.write("book.ini", "[Options]\r\nCaption=" + longCaption +
                                  "\r\nMainPage=nowhere.htm\r\nFormWidth=wide\r\nFormHeight=0x1E0\r\n");
    ASSERT_TRUE(options([&](TfrmOptions* d) {
        EXPECT_EQ(d->txtCaption->text().size(), 1023); // the read limit
        EXPECT_EQ(d->cboMainPage->currentText(), QStringLiteral("nowhere.htm"));
        EXPECT_EQ(d->seFormWidth->value(), 480);  // not a number: the dialog's default
        // 0x1E0 is 1×256 + 14×16 = 480, so a hexadecimal value is read as a number rather than
        // falling back to the default.
        EXPECT_EQ(d->seFormHeight->value(), 480); // hexadecimal
        alt(Qt::Key_O);
    }));
    const std::string text = readFile(settings);
    EXPECT_NE(text.find("Caption=" + std::string(1023, 'c') + "\r\n"), std::string::npos);
    // No run of 1024 'c' anywhere proves the cut to 1023 was also kept when writing.
    EXPECT_EQ(text.find(std::string(1024, 'c')), std::string::npos);
    EXPECT_NE(text.find("MainPage=nowhere.htm\r\nFormWidth=480\r\nFormHeight=480\r\n"), std::string::npos);
}

// A number field the author empties (or leaves at a lone sign) counts as 0:
// leaving the field does not put the previous number back before OK reads it.
TEST_F(Options, AClearedNumberFieldWritesZero)
{
    // Ctrl+A and Backspace empty both fields, then the height gets a lone sign and loses focus by
    // Tab; the expected file proves that neither leaving the field nor OK restores 480 or 640.
    ASSERT_TRUE(options([&](TfrmOptions* d) {
        for (QSpinBox* field : {d->seFormWidth, d->seFormHeight}) {
            field->setFocus();
            QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(field, Qt::Key_Backspace);
        }
        QTest::keyClicks(d->seFormHeight, "-");
        QTest::keyClick(d->seFormHeight, Qt::Key_Tab);
        EXPECT_NE(QApplication::focusWidget(), d->seFormHeight);
        alt(Qt::Key_O);
    }));
    // On failure the whole file is printed after the message.
    EXPECT_NE(readFile(settings).find("FormWidth=0\r\nFormHeight=0\r\n"), std::string::npos) << readFile(settings);
}

// A settings file that is a FIFO or device is not read (it would block the
// window or never end): the dialog shows its defaults.
TEST_F(Options, SettingsFileThatIsNoRegularFileShowsTheDefaults)
{
    // A FIFO at the settings path would block a plain read; the defaults showing and no message
    // appearing prove it is skipped.
    ASSERT_EQ(mkfifo(settings.c_str(), 0600), 0);
    ASSERT_TRUE(options([&](TfrmOptions* d) {
        EXPECT_EQ(fields(d), (QStringList{"", "", "", "", "", "index.html", "480", "640"}));
        alt(Qt::Key_C);
    }));
    EXPECT_TRUE(scripted.shown.isEmpty());
}

TEST_F(Options, CancelLeavesTheFileByteForByte)
{
    // A comment line, LF endings and a second section would all be changed by any rewrite, so an
    // exact match shows nothing was written.
    const std::string before = "; kept\n[Options]\nCaption=Old\n[Other]\nx=1\n";
    scratch.write("book.ini", before);
    // Escape is sent to whichever widget has focus, as a user would press it, while Cancel uses
    // its shortcut.
    for (Qt::Key key : {Qt::Key_C, Qt::Key_Escape}) {
        ASSERT_TRUE(options([&](TfrmOptions* d) {
            QTest::keyClicks(d->txtCaption, "changed");
            d->seFormWidth->setValue(999);
            if (key == Qt::Key_Escape)
                QTest::keyClick(QApplication::focusWidget(), key);
            else
                alt(key);
        }));
        EXPECT_EQ(readFile(settings), before);
    }
}

// Rows are added as b, a, then a/pics, so the combo's order follows the list rather than sorting,
// and both index.html rows stay.
TEST_F(Options, MainPageListsEveryRowsFileNameInListOrderWithDuplicates)
{
    w->addRow("/b/index.html", "1");
    w->addRow("/a/index.html", "1");
    w->addRow("/a/pics/z.gif", "1");
    ASSERT_TRUE(options([&](TfrmOptions* d) {
        QStringList items;
        for (int i = 0; i < d->cboMainPage->count(); ++i)
            items << d->cboMainPage->itemText(i);
        EXPECT_EQ(items, (QStringList{"index.html", "z.gif", "index.html"}));
        EXPECT_EQ(d->cboMainPage->currentText(), QStringLiteral("index.html"));
        // Index 1 is z.gif, and it is what MainPage receives.
        d->cboMainPage->setCurrentIndex(1);
        alt(Qt::Key_O);
    }));
    EXPECT_NE(readFile(settings).find("MainPage=z.gif\r\n"), std::string::npos);
}

TEST_F(Options, SettingsFileThatCannotBeWrittenIsReported)
{
    struct Case {
        const char* name;
        std::string projectPath;
        // Marks the read-only case, which is skipped under effective uid 0 because root can write
        // to a 0444 file.
        bool needsNonRoot;
    };
    const Case cases[] = {
        {"missing folder", scratch.path("no/such/folder/p.hbp"), false},
        {"read-only file", scratch.path("ro/p.hbp"), true},
    };
    for (const Case& c : cases) {
        if (c.needsNonRoot && geteuid() == 0)
            continue; // root writes read-only files; the folder case covers the report
        scripted.shown.clear();
        if (c.needsNonRoot) {
            const std::string ini = scratch.write("ro/p.ini", "[Options]\r\nCaption=old\r\n");
            ASSERT_EQ(chmod(ini.c_str(), 0444), 0);
        }
        w->LoadProject(c.projectPath);
        // The settings path drops the last four characters (.hbp) and adds .ini, e.g.
        // no/such/folder/p.hbp gives no/such/folder/p.ini.
        const std::string ini = c.projectPath.substr(0, c.projectPath.size() - 4) + ".ini";
        ASSERT_TRUE(options([&](TfrmOptions*) { alt(Qt::Key_O); })) << c.name;
        // Exactly one message, naming the .ini path, and no modal left open afterwards: the
        // failure is reported once and the dialog still closes.
        ASSERT_EQ(scripted.of("message").size(), 1) << c.name;
        EXPECT_EQ(scripted.of("message")[0].text.toStdString(), "Unable to write to " + ini) << c.name;
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << c.name;
    }
}

TEST_F(Options, WithoutAProjectF11DoesNothing)
{
    TfrmMain untitled;
    bool shown = false;
    // Any dialog that appears is recorded and rejected, so a wrong opening cannot hang the test;
    // the watch is deleted afterwards so it cannot outlive the test.
    QPointer<QTimer> watch = whenModalShows<QDialog>([&](QDialog* d) {
        shown = true;
        d->reject();
    });
    showActive(&untitled);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F11);
    QApplication::processEvents();
    EXPECT_FALSE(shown);
    delete watch.data();
    EXPECT_TRUE(scripted.shown.isEmpty());
}

} // namespace
