#pragma once
// TDirectoryEdit: a one-line folder text with a browse button at its right.
// The button opens the folder browser through Prompts, starting at the text;
// a chosen folder replaces the text. Every change of the text, typed or
// chosen, emits Change. The text field takes the focus for the whole control.
#include <QWidget>

class QLineEdit;
class QToolButton;

class TDirectoryEdit : public QWidget {
    Q_OBJECT
public:
    explicit TDirectoryEdit(QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    QLineEdit* lineEdit() const { return edit_; }
    QToolButton* browseButton() const { return button_; }
    // Opens the folder browser (what the button does).
    void browse();

signals:
    void Change(const QString& text);

private:
    QLineEdit* edit_;
    QToolButton* button_;
};
