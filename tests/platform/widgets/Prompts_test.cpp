#include "platform/widgets/Prompts.h"

#include "tests/common/ScriptedPrompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// The Qt message box as message() builds it, looked at without showing it.
TEST(QtPrompts, MessageBoxCarriesTitleTextAndIcon)
{
    const std::map<Prompts::Icon, QMessageBox::Icon> icons = {
        {Prompts::Icon::None, QMessageBox::NoIcon},       {Prompts::Icon::Information, QMessageBox::Information},
        {Prompts::Icon::Warning, QMessageBox::Warning},   {Prompts::Icon::Error, QMessageBox::Critical},
        {Prompts::Icon::Question, QMessageBox::Question},
    };
    for (const auto& [icon, expected] : icons) {
        const auto box = qtprompts::makeMessageBox(nullptr, "No such file", "Error", icon, Prompts::Buttons::Ok);
        EXPECT_EQ(box->icon(), expected) << int(icon);
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Error"));
        EXPECT_EQ(box->text(), QStringLiteral("No such file"));
        EXPECT_FALSE(box->isVisible());
    }
    // Names and line breaks show as they stand, never as rich text.
    const auto box = qtprompts::makeMessageBox(nullptr, "Cannot open file /p/<b>x.hbp\n\rnext", "Pagora",
                                               Prompts::Icon::None, Prompts::Buttons::Ok);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    const QLabel* label = box->findChild<QLabel*>("qt_msgbox_label");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), QStringLiteral("Cannot open file /p/<b>x.hbp\n\rnext"));
}

// A book's name or a page's text in a message shows as it stands, never as
// rich text, and its line breaks stay; so does a "[*]" in the title, which Qt
// would otherwise take for the place of the modified mark.
TEST(QtPrompts, BoxesShowTheirTextAsPlainText)
{
    const QString text = QStringLiteral("Cannot open file /tmp/<b>bk</b>.cab\nsecond line");
    const auto box = qtprompts::makeMessageBox(nullptr, text, QStringLiteral("bk [*]"), Prompts::Icon::Warning,
                                               Prompts::Buttons::Ok);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    box->winId();
    EXPECT_EQ(box->windowHandle()->title(), QStringLiteral("bk [*]"));
    const QLabel* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), text);
}

// The Qt prompts write each message to standard error as "<title>: <text>"
// once the program turns that on (the reader does); by default, and turned
// off again, they write nothing. The box is shown either way. Each case's
// turns are scopes, the second inside the first; once they end, the switch
// is off again.
TEST(QtPrompts, MessagesGoToStandardErrorWhenTurnedOn)
{
    struct Case {
        const char* name;
        std::vector<bool> turns; // the switch set by a scope, then by one inside it
        std::string written;
    };
    const Case cases[] = {
        {"by default", {}, ""},
        {"turned on", {true}, "bk [*]: Cannot open file /tmp/<b>bk</b>.cab\nsecond line\n"},
        {"turned off again", {true, false}, ""},
    };
    // Qt's own warnings (the offscreen platform's) would go to standard
    // error too: they are held back while it is read.
    const QtMessageHandler qtWarnings =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<Hook<bool>::Scope> turned, turnedAgain;
        if (c.turns.size() > 0)
            turned.emplace(messagesToStderr(), c.turns[0]);
        if (c.turns.size() > 1)
            turnedAgain.emplace(messagesToStderr(), c.turns[1]);
        // Presses the box's OK button once it is up.
        QString shownTitle;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            closer.stop();
            shownTitle = box->windowHandle()->title();
            box->button(QMessageBox::Ok)->click();
        });
        closer.start(10);
        testing::internal::CaptureStderr();
        const Prompts::Answer answer =
            prompts().message(nullptr, QStringLiteral("Cannot open file /tmp/<b>bk</b>.cab\nsecond line"),
                              QStringLiteral("bk [*]"), Prompts::Icon::Warning);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.written);
        EXPECT_EQ(answer, Prompts::Answer::Ok);
        EXPECT_EQ(shownTitle, QStringLiteral("bk [*]"));
    }
    qInstallMessageHandler(qtWarnings);
    EXPECT_FALSE(messagesToStderr().get());
}

// Each set of buttons: the box offers exactly those, each pressed button
// gives its answer, and closing the box by its frame gives the escape answer.
TEST(QtPrompts, MessageBoxButtonsAndTheirAnswers)
{
    struct Case {
        Prompts::Buttons buttons;
        std::map<QMessageBox::StandardButton, Prompts::Answer> answers;
        Prompts::Answer closed;
    };
    const Case cases[] = {
        {Prompts::Buttons::Ok, {{QMessageBox::Ok, Prompts::Answer::Ok}}, Prompts::Answer::Ok},
        {Prompts::Buttons::OkCancel,
         {{QMessageBox::Ok, Prompts::Answer::Ok}, {QMessageBox::Cancel, Prompts::Answer::Cancel}},
         Prompts::Answer::Cancel},
        {Prompts::Buttons::YesNo,
         {{QMessageBox::Yes, Prompts::Answer::Yes}, {QMessageBox::No, Prompts::Answer::No}},
         Prompts::Answer::No},
        {Prompts::Buttons::YesNoCancel,
         {{QMessageBox::Yes, Prompts::Answer::Yes},
          {QMessageBox::No, Prompts::Answer::No},
          {QMessageBox::Cancel, Prompts::Answer::Cancel}},
         Prompts::Answer::Cancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.buttons));
        const auto box = qtprompts::makeMessageBox(nullptr, "text", "Pagora", Prompts::Icon::Error, c.buttons);
        ASSERT_EQ(box->buttons().size(), qsizetype(c.answers.size()));
        for (QAbstractButton* button : box->buttons()) {
            const QMessageBox::StandardButton which = box->standardButton(button);
            ASSERT_EQ(c.answers.count(which), 1u) << int(which);
            // exec() returns the standard button pressed.
            EXPECT_EQ(qtprompts::answerFor(which, c.buttons), c.answers.at(which)) << int(which);
        }
        EXPECT_EQ(qtprompts::answerFor(QMessageBox::NoButton, c.buttons), c.closed);
    }
}

TEST(QtPrompts, FileDialogsAreSetUpFromTheCommandsOptions)
{
    struct Case {
        const char* name;
        bool save;
        bool multiSelect, mustExist, confirmOverwrite;
        QFileDialog::FileMode mode;
    };
    const Case cases[] = {
        {"open several", false, true, false, false, QFileDialog::ExistingFiles},
        {"open several, must exist", false, true, true, false, QFileDialog::ExistingFiles},
        {"open one, must exist", false, false, true, false, QFileDialog::ExistingFile},
        {"open one, any name", false, false, false, false, QFileDialog::AnyFile},
        {"save, confirm overwrite", true, false, false, true, QFileDialog::AnyFile},
        {"save, no confirmation", true, false, false, false, QFileDialog::AnyFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prompts::FileDialog options;
        options.title = QStringLiteral("Open");
        options.filter = QStringLiteral("Project Files (*.hbp)");
        options.defaultSuffix = QStringLiteral("hbp");
        options.multiSelect = c.multiSelect;
        options.mustExist = c.mustExist;
        options.confirmOverwrite = c.confirmOverwrite;
        const auto dialog = qtprompts::makeFileDialog(nullptr, options, c.save);
        EXPECT_EQ(dialog->acceptMode(), c.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        EXPECT_EQ(dialog->fileMode(), c.mode);
        EXPECT_EQ(dialog->windowTitle(), options.title);
        EXPECT_EQ(dialog->nameFilters(), QStringList{options.filter});
        EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("hbp"));
        EXPECT_FALSE(dialog->testOption(QFileDialog::ReadOnly));
        if (c.save) {
            EXPECT_EQ(dialog->testOption(QFileDialog::DontConfirmOverwrite), !c.confirmOverwrite);
        }
        EXPECT_FALSE(dialog->isVisible());
    }
}

TEST(Prompts, InstalledPromptsReplaceTheDefaultUntilRemoved)
{
    Prompts* qtDefault = &prompts();
    {
        ScriptedPrompts scripted;
        EXPECT_EQ(&prompts(), &scripted);
        prompts().message(nullptr, "Nothing To Save", "Pagora");
        ASSERT_EQ(scripted.of("message").size(), 1);
        EXPECT_EQ(scripted.of("message").first().text, QStringLiteral("Nothing To Save"));
    }
    EXPECT_EQ(&prompts(), qtDefault);
}

// Prompts installed while others are give way to them again as they end.
TEST(Prompts, InstalledPromptsGiveWayToTheOnesTheyReplaced)
{
    ScriptedPrompts outer;
    {
        ScriptedPrompts inner;
        EXPECT_EQ(&prompts(), &inner);
    }
    EXPECT_EQ(&prompts(), &outer);
    prompts().beep();
    EXPECT_EQ(outer.of("beep").size(), 1);
}

} // namespace
