#pragma once
// TfrmAbout: the reader's about box, with the book's title and copyright owner.
#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget* owner);

    QFrame* Panel1;
    QLabel* ProgramIcon;
    QLabel* txtTitle;
    QLabel* Version;
    QLabel* txtCopyright;
    QLabel* Comments;
    QPushButton* OKButton;

protected:
    void showEvent(QShowEvent* event) override;
};
