#pragma once
// TFindDialog and TReplaceDialog: the desktop's usual modeless find and
// replace dialogs. They hold the texts and options the user sets and raise
// Find (Find Next) and Replace (Replace, Replace All); what is searched is up
// to their owner.
#include <QDialog>
#include <QString>

class QCheckBox;
class QGridLayout;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

class TFindDialog : public QDialog {
    Q_OBJECT
public:
    // The longest find or replace text, in characters.
    static constexpr int kMaxText = 255;

    explicit TFindDialog(QWidget* parent = nullptr);

    QString FindText() const;
    // Sets the find text, cut to kMaxText characters.
    void setFindText(const QString& text);
    bool MatchCase() const;
    bool WholeWord() const;
    bool Down() const; // the direction; down unless the user chose up

    // Shows the dialog without blocking the window, or brings it to the
    // front when it is open already.
    void Execute();

    QLineEdit* txtFind = nullptr;
    QCheckBox* chkWholeWord = nullptr;
    QCheckBox* chkMatchCase = nullptr;
    QGroupBox* grpDirection = nullptr;
    QRadioButton* rbUp = nullptr;
    QRadioButton* rbDown = nullptr;
    QPushButton* btnFindNext = nullptr;
    QPushButton* btnCancel = nullptr;

signals:
    // Find Next was pressed.
    void Find();

protected:
    // The replace dialog's shape: a replace text and no direction.
    TFindDialog(QWidget* parent, bool replace);
    virtual void updateButtons();
    QGridLayout* grid_ = nullptr;
    QVBoxLayout* buttons_ = nullptr; // the column of buttons at the right
    QLineEdit* makeTextField(const char* name);
};

class TReplaceDialog : public TFindDialog {
    Q_OBJECT
public:
    explicit TReplaceDialog(QWidget* parent = nullptr);

    QString ReplaceText() const;
    void setReplaceText(const QString& text);
    // Whether the last button pressed was Replace All (not Replace).
    bool ReplaceAll() const { return replaceAll_; }

    QLineEdit* txtReplace = nullptr;
    QPushButton* btnReplace = nullptr;
    QPushButton* btnReplaceAll = nullptr;

signals:
    // Replace or Replace All was pressed; ReplaceAll() tells which.
    void Replace();

protected:
    void updateButtons() override;

private:
    bool replaceAll_ = false;
};
