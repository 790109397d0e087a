#include "platform/widgets/Prompts.h"

#include "tests/platform/widgets/ScriptedPrompts.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Presses the button with the given role in the modal message box once it shows.
void pressWhenShown(QMessageBox::StandardButton which)
{
    QTimer::singleShot(0, [which] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        box->button(which)->click();
    });
}

TEST(Prompts, QtMessageBoxReportsThePressedButton)
{
    struct Case {
        Prompts::Buttons buttons;
        QMessageBox::StandardButton press;
        Prompts::Answer answer;
    };
    const Case cases[] = {
        {Prompts::Buttons::Ok, QMessageBox::Ok, Prompts::Answer::Ok},
        {Prompts::Buttons::OkCancel, QMessageBox::Cancel, Prompts::Answer::Cancel},
        {Prompts::Buttons::YesNo, QMessageBox::No, Prompts::Answer::No},
        {Prompts::Buttons::YesNoCancel, QMessageBox::Yes, Prompts::Answer::Yes},
    };
    for (const Case& c : cases) {
        pressWhenShown(c.press);
        EXPECT_EQ(prompts().message(nullptr, "text", "Pagora", Prompts::Icon::Error, c.buttons), c.answer);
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

} // namespace
