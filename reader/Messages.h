#pragma once
// The reader's message boxes: one OK box with a title and a text. Tests
// replace the box with a hook that records; every message is also written to
// standard error, so a book started from a terminal (or a script) shows it.
#include <QString>
#include <functional>

class QWidget;

using MessageHook = std::function<void(QWidget* parent, const QString& text, const QString& title)>;

// Shows text in an OK box titled title (or calls the installed hook).
void showMessage(QWidget* parent, const QString& text, const QString& title);
// Installs hook in place of the box; an empty hook restores the box.
void setMessageHook(MessageHook hook);
