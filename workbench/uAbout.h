#pragma once
// TfrmAbout: the workbench's about box. No behaviour of its own: OK closes it.
#include <QDialog>

class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget* owner);
};
