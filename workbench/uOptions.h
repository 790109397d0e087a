#pragma once
// TfrmOptions: the book options dialog. It shows the eight settings it is
// given and the Main Page choices (the file names of the project's rows);
// "&OK" closes it with the result OK, "&Cancel" (or the close box, or
// Escape) with Cancel. The owner reads the settings file before and writes
// settings() after an OK, so nothing is written on Cancel.
#include "bookformat/bookformat.h"

#include <QDialog>

#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

class TfrmOptions : public QDialog {
    Q_OBJECT
public:
    // values: the settings file's content; mainPages: the file name part of
    // every row, in list order (duplicates kept).
    TfrmOptions(const book::DialogSettings& values, const std::vector<std::string>& mainPages, QWidget* owner);

    QLineEdit* txtCaption = nullptr;
    QLineEdit* txtBookTitle = nullptr;
    QLineEdit* txtBookAuthor = nullptr;
    QLineEdit* txtCopyrightOwner = nullptr;
    QLineEdit* txtOwnerWebSite = nullptr;
    QComboBox* cboMainPage = nullptr;
    QSpinBox* seFormWidth = nullptr;
    QSpinBox* seFormHeight = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnHelp = nullptr;

    // The fields as they stand; a spin field whose text is not a whole
    // number gives 0.
    book::DialogSettings settings() const;
};
