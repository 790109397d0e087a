#include "workbench/uAddDir.h"

#include "components/filelist/filelist.h"
#include "platform/widgets/PathText.h"
#include "platform/widgets/TDirectoryEdit.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString kCaption = QStringLiteral("Add Directory");
const QString kSearching = QStringLiteral("Searching");
} // namespace

TfrmAddDirectory::TfrmAddDirectory(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmAddDirectory"));
    setWindowTitle(kCaption);

    deStart = new TDirectoryEdit(this);
    deStart->setObjectName(QStringLiteral("deStart"));
    // Access keys apart from the buttons' S, A and C.
    cbSubFolders = new QCheckBox(QStringLiteral("Include s&ub-folders"), this);
    cbSubFolders->setObjectName(QStringLiteral("cbSubFolders"));
    cbAllTypes = new QCheckBox(QStringLiteral("All file &types"), this);
    cbAllTypes->setObjectName(QStringLiteral("cbAllTypes"));
    lbFiles = new QListWidget(this);
    lbFiles->setObjectName(QStringLiteral("lbFiles"));
    Button1 = new QPushButton(QStringLiteral("&Search"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("&Add To Project"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button3 = new QPushButton(QStringLiteral("&Cancel"), this);
    Button3->setObjectName(QStringLiteral("Button3"));
    for (QPushButton* button : {Button1, Button2, Button3})
        button->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(deStart);
    layout->addWidget(cbSubFolders);
    layout->addWidget(cbAllTypes);
    layout->addWidget(lbFiles, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    buttons->addWidget(Button3);
    layout->addLayout(buttons);
    resize(199, 294);

    filelist::setUpFolderSearch(TreeScanner1, [this](const std::string& path) { TreeScanner1FileFound(path); });
    connect(deStart, &TDirectoryEdit::Change, this, &TfrmAddDirectory::deStartChange);
    connect(cbSubFolders, &QCheckBox::toggled, this, &TfrmAddDirectory::Button1Click);
    connect(cbAllTypes, &QCheckBox::toggled, this, &TfrmAddDirectory::Button1Click);
    connect(Button1, &QPushButton::clicked, this, &TfrmAddDirectory::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TfrmAddDirectory::accept);
    connect(Button3, &QPushButton::clicked, this, &QDialog::reject);
    deStart->setFocus();
}

void TfrmAddDirectory::Button1Click()
{
    // The scanner lets waiting events run before it lists the folder, so a
    // change of the text may ask for a search while one runs: the scanner
    // refuses a second scan, so the running one stops and starts over with
    // the new text (a toggled choice likewise). When searching ends, lbFiles
    // holds exactly the accepted files of the folder the current text names.
    searchAgain_ = true;
    if (TreeScanner1.SearchInProgress()) {
        TreeScanner1.StopScan();
        return;
    }
    while (searchAgain_) {
        searchAgain_ = false;
        setWindowTitle(kSearching);
        lbFiles->clear();
        const std::string text = pathBytes(deStart->text());
        // An empty text searches the root folder; with its sub-folders that
        // would be the whole file system, on a mere tick of the box before
        // any folder is named. Nothing is listed until one is.
        if (text.empty() && cbSubFolders->isChecked())
            continue;
        filelist::setUpFolderSearch(TreeScanner1, choices(),
                                    [this](const std::string& path) { TreeScanner1FileFound(path); });
        TreeScanner1.setInitialDirectory(filelist::searchFolderFor(text));
        TreeScanner1.Scan();
    }
    setWindowTitle(kCaption);
    if (acceptWhenDone_) {
        acceptWhenDone_ = false;
        QDialog::accept();
    }
}

void TfrmAddDirectory::deStartChange()
{
    Button1Click();
}

void TfrmAddDirectory::TreeScanner1FileFound(const std::string& path)
{
    lbFiles->addItem(pathText(path));
}

void TfrmAddDirectory::accept()
{
    // A search of a whole tree lets events run between folders, so this may
    // come in the middle of one: the files still to come belong to the list
    // that is added, so the dialog waits for them.
    if (TreeScanner1.SearchInProgress()) {
        acceptWhenDone_ = true;
        return;
    }
    QDialog::accept();
}

void TfrmAddDirectory::reject()
{
    // Closing while a search runs ends the search too: nothing will be added.
    searchAgain_ = false;
    acceptWhenDone_ = false;
    TreeScanner1.StopScan();
    QDialog::reject();
}

filelist::SearchChoices TfrmAddDirectory::choices() const
{
    return {cbSubFolders->isChecked(), cbAllTypes->isChecked()};
}

std::vector<std::string> TfrmAddDirectory::files() const
{
    std::vector<std::string> out;
    out.reserve(std::size_t(lbFiles->count()));
    for (int i = 0; i < lbFiles->count(); ++i)
        out.push_back(pathBytes(lbFiles->item(i)->text()));
    return out;
}
