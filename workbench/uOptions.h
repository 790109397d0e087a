#pragma once
// TfrmOptions: the book options dialog. It shows the eight settings it is
// given, the project's site folder below them, and the Main Page choices:
// the names the book stores the project's rows under (a row in the site
// folder by its path below it, "library/os.html", any other by its file
// name), made again whenever the Site Folder text changes. "&OK" closes it
// with the result OK, "&Cancel" (or the close box, or Escape) with Cancel.
// The owner reads the settings file before and writes settings() and
// applies siteFolder() after an OK, so nothing is written on Cancel.
#include "bookformat/bookformat.h"
#include "components/project/ProjectFile.h"

#include <QDialog>

#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TDirectoryEdit;

class TfrmOptions : public QDialog {
    Q_OBJECT
public:
    // values: the settings file's content; rows: the project's rows in list
    // order; siteFolder: the project's site folder (absolute, or empty for
    // none); projectFile: the project file, against whose folder a relative
    // Site Folder text is taken.
    TfrmOptions(const book::DialogSettings& values, const std::vector<project::Row>& rows,
                const std::string& siteFolder, const std::string& projectFile, QWidget* owner);

    QLineEdit* txtCaption = nullptr;
    QLineEdit* txtBookTitle = nullptr;
    QLineEdit* txtBookAuthor = nullptr;
    QLineEdit* txtCopyrightOwner = nullptr;
    QLineEdit* txtOwnerWebSite = nullptr;
    QComboBox* cboMainPage = nullptr;
    QSpinBox* seFormWidth = nullptr;
    QSpinBox* seFormHeight = nullptr;
    TDirectoryEdit* deSiteFolder = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnHelp = nullptr;

    // The fields as they stand; a spin field whose text is not a whole
    // number gives 0.
    book::DialogSettings settings() const;
    // The Site Folder text as a folder: empty for an empty text, else the
    // text taken against the project file's folder, made absolute and
    // normal (site::resolveFrom).
    std::string siteFolder() const;

    // OK: a site folder that the project file cannot keep
    // (project::isStorablePath refuses its text there) is refused with
    // project::kSiteFolderNotStorable in a message box, and the dialog stays
    // open; otherwise the dialog closes with OK.
    void accept() override;

private:
    // Fills the Main Page list with the rows' names for the Site Folder
    // text, keeping the main page's text as it stands.
    void fillMainPages();

    std::vector<project::Row> rows_;
    std::string projectFile_;
};
