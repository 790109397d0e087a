#pragma once
// TfrmAddDirectory: the add-directory dialog. Every change of the folder text
// (typed or chosen with the browse button) and "&Search" list the accepted
// files of the folder the text names in lbFiles; "&Add To Project" closes
// with the result OK, "&Cancel" with Cancel. The owner adds files().
#include "components/TreeScan/TreeScan.h"

#include <QDialog>

#include <string>
#include <vector>

class QListWidget;
class QPushButton;
class TDirectoryEdit;

class TfrmAddDirectory : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAddDirectory(QWidget* owner);

    TDirectoryEdit* deStart = nullptr;
    QListWidget* lbFiles = nullptr;
    QPushButton* Button1 = nullptr; // "&Search"
    QPushButton* Button2 = nullptr; // "&Add To Project"
    QPushButton* Button3 = nullptr; // "&Cancel"
    TTreeScanner TreeScanner1;

    // The paths in lbFiles, first to last.
    std::vector<std::string> files() const;

    void Button1Click();
    void deStartChange();
    void TreeScanner1FileFound(const std::string& path);

    void reject() override;

private:
    // Set when a search is asked for while one runs; the running one then
    // stops and the search starts again with the folder text of that moment.
    bool searchAgain_ = false;
};
