#pragma once
// TfrmAddDirectory: the add-directory dialog. Every change of the folder text
// (typed or chosen with the browse button), every toggle of its two choices
// and "&Search" list the accepted files of the folder the text names in
// lbFiles. The choices, both off when it opens: cbSubFolders takes the whole
// tree below the folder (nothing while the folder text is empty), cbAllTypes
// every file rather than the six web extensions. "&Add To Project" closes
// with the result OK (after a running search has ended, so the list is
// whole), "&Cancel" with Cancel. The owner adds files().
#include "components/TreeScan/TreeScan.h"
#include "components/filelist/filelist.h"

#include <QDialog>

#include <string>
#include <vector>

class QCheckBox;
class QListWidget;
class QPushButton;
class TDirectoryEdit;

class TfrmAddDirectory : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAddDirectory(QWidget* owner);

    TDirectoryEdit* deStart = nullptr;
    QCheckBox* cbSubFolders = nullptr; // "Include s&ub-folders"
    QCheckBox* cbAllTypes = nullptr;   // "All file &types"
    QListWidget* lbFiles = nullptr;
    QPushButton* Button1 = nullptr; // "&Search"
    QPushButton* Button2 = nullptr; // "&Add To Project"
    QPushButton* Button3 = nullptr; // "&Cancel"
    TTreeScanner TreeScanner1;

    // The paths in lbFiles, first to last.
    std::vector<std::string> files() const;
    // The choices as the check boxes show them.
    filelist::SearchChoices choices() const;

    void Button1Click();
    void deStartChange();
    void TreeScanner1FileFound(const std::string& path);

    void accept() override;
    void reject() override;

private:
    // Set when a search is asked for while one runs; the running one then
    // stops and the search starts again with the folder text and choices of
    // that moment.
    bool searchAgain_ = false;
    // Set when "&Add To Project" comes while a search runs: the dialog closes
    // with OK once the search has ended.
    bool acceptWhenDone_ = false;
};
