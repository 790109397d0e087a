#pragma once
// The reader's message boxes: one OK box with a title, a text and an icon.
// Tests replace the box with a hook that records; every message is also
// written to standard error, so a book started from a terminal (or a script)
// shows it.
#include <QString>
#include <functional>
#include <memory>

class QMessageBox;
class QWidget;

enum class MessageIcon { None, Warning };

using MessageHook =
    std::function<void(QWidget* parent, const QString& text, const QString& title, MessageIcon icon)>;

// Shows text in an OK box titled title, owned by parent (none: a box of its
// own), or calls the installed hook.
void showMessage(QWidget* parent, const QString& text, const QString& title, MessageIcon icon = MessageIcon::None);
// The box showMessage shows: plain text, not yet shown.
std::unique_ptr<QMessageBox> makeMessageBox(QWidget* parent, const QString& text, const QString& title,
                                            MessageIcon icon);
// Installs hook in place of the box; an empty hook restores the box.
void setMessageHook(MessageHook hook);
