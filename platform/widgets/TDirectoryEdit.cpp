/*
 * A folder field built from a line edit and a browse button; typed text, setText and a folder
 * chosen in the browser all reach Change through the edit's textChanged signal.
 */
#include "platform/widgets/TDirectoryEdit.h"

#include "platform/widgets/Prompts.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

TDirectoryEdit::TDirectoryEdit(QWidget* parent)
    : QWidget(parent), edit_(new QLineEdit(this)), button_(new QToolButton(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    edit_->setObjectName(QStringLiteral("edit"));
    button_->setObjectName(QStringLiteral("browse"));
    button_->setText(QStringLiteral("..."));
    button_->setToolTip(QStringLiteral("Browse"));
    layout->addWidget(edit_, 1);
    layout->addWidget(button_);
    setFocusProxy(edit_);
    // Wired here, so setText and a browse choice emit Change as well, whenever the text actually
    // differs.
    connect(edit_, &QLineEdit::textChanged, this, &TDirectoryEdit::Change);
    connect(button_, &QToolButton::clicked, this, &TDirectoryEdit::browse);
}

QString TDirectoryEdit::text() const
{
    return edit_->text();
}

void TDirectoryEdit::setText(const QString& text)
{
    edit_->setText(text);
}

void TDirectoryEdit::browse()
{
    // An empty result means the browser was cancelled, so the text stays as it was.
    const QString chosen = prompts().browseFolder(window(), QStringLiteral("Browse for Folder"), edit_->text());
    if (!chosen.isEmpty())
        edit_->setText(chosen);
}
