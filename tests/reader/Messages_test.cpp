#include "reader/Messages.h"

#include <QLabel>
#include <QMessageBox>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// A book's name or a page's text in a message shows as it stands, never as
// rich text, and its line breaks stay.
TEST(ReaderMessages, BoxesShowTheirTextAsPlainText)
{
    const QString text = QStringLiteral("Cannot open file /tmp/<b>bk</b>.cab\nsecond line");
    const auto box = makeMessageBox(nullptr, text, QStringLiteral("bk [*]"), MessageIcon::Warning);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    box->winId();
    EXPECT_EQ(box->windowHandle()->title(), QStringLiteral("bk [*]"));
    const QLabel* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), text);
}

} // namespace
