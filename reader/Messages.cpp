#include "reader/Messages.h"

#include "platform/widgets/LiteralTitle.h"

#include <QMessageBox>
#include <cstdio>

namespace {
MessageHook& hook()
{
    static MessageHook h;
    return h;
}
} // namespace

void setMessageHook(MessageHook h)
{
    hook() = std::move(h);
}

std::unique_ptr<QMessageBox> makeMessageBox(QWidget* parent, const QString& text, const QString& title,
                                            MessageIcon icon)
{
    auto box = std::make_unique<QMessageBox>(icon == MessageIcon::Warning ? QMessageBox::Warning : QMessageBox::NoIcon,
                                             literalTitle(title), QString(), QMessageBox::Ok, parent);
    // Texts hold names and line breaks: shown as they stand, never as rich
    // text (a name like "<b>x" must not turn bold).
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    return box;
}

void showMessage(QWidget* parent, const QString& text, const QString& title, MessageIcon icon)
{
    std::fprintf(stderr, "%s: %s\n", title.toLocal8Bit().constData(), text.toLocal8Bit().constData());
    std::fflush(stderr);
    if (hook()) {
        hook()(parent, text, title, icon);
        return;
    }
    makeMessageBox(parent, text, title, icon)->exec();
}
