/*
 * Builds the book options dialog and reads it back. The constructor fills line edits, an editable
 * Main Page combo, two whole-number spin fields and a directory edit from the values it is given,
 * then lays them out in a form above the buttons. The Main Page list is refilled from the rows
 * whenever the directory edit signals Change, and the typed page text is kept across each refill.
 * After the dialog closes, the owner reads settings() and siteFolder(), which turn the widgets'
 * text back into byte strings. accept() checks the site folder before letting the dialog close
 * with OK.
 */
#include "workbench/uOptions.h"

#include "components/site/Site.h"
#include "components/site/SiteProject.h"
#include "platform/widgets/PathText.h"
#include "platform/widgets/Prompts.h"
#include "platform/widgets/TDirectoryEdit.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <climits>

namespace {

// A whole-number field whose text is kept as typed: an empty field or a lone
// sign stays as it is when the field loses the focus (a plain spin box puts
// the previous number back then, before OK reads it) and counts as 0.
class WholeNumberField : public QSpinBox {
public:
    using QSpinBox::QSpinBox;

protected:
    // QSpinBox rates an empty text or a lone "-" as Intermediate, and on focus loss it would put
    // the last good number back. Promoting Intermediate to Acceptable keeps such text in the
    // field, while Invalid text, such as a letter, is still rejected as it is typed.
    QValidator::State validate(QString& text, int& pos) const override
    {
        const QValidator::State state = QSpinBox::validate(text, pos);
        return state == QValidator::Intermediate ? QValidator::Acceptable : state;
    }
    // Any text that does not parse, such as "" or "-", gives 0 here instead of failing. So a field
    // left as "-" is read as 0.
    int valueFromText(const QString& text) const override
    {
        bool ok = false;
        const int value = text.trimmed().toInt(&ok);
        return ok ? value : 0;
    }
};

QSpinBox* makeSpin(QWidget* parent, const char* name, int value)
{
    auto* spin = new WholeNumberField(parent);
    spin->setObjectName(QLatin1String(name));
    // With the range at the full int span, the field itself never clamps a number, and any bound
    // is up to whoever reads the settings.
    spin->setRange(INT_MIN, INT_MAX); // no bound of its own
    spin->setSingleStep(1);
    spin->setValue(value);
    return spin;
}

// Reads the text on display rather than value(). For example, "640" gives 640, while an empty
// field or a lone "-" fails toInt and gives 0.
std::int32_t spinValue(const QSpinBox* spin)
{
    bool ok = false;
    const int value = spin->cleanText().toInt(&ok);
    return ok ? value : 0;
}

} // namespace

TfrmOptions::TfrmOptions(const book::DialogSettings& values, const std::vector<project::Row>& rows,
                         const std::string& siteFolder, const std::string& projectFile, QWidget* owner)
    : QDialog(owner), rows_(rows), projectFile_(projectFile)
{
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(QStringLiteral("Options"));

    // Each line edit starts with its value converted by pathText and carries the given object
    // name, so it can be found by that name.
    auto text = [this](const char* name, const std::string& value) {
        auto* edit = new QLineEdit(pathText(value), this);
        edit->setObjectName(QLatin1String(name));
        return edit;
    };
    txtCaption = text("txtCaption", values.Caption);
    txtBookTitle = text("txtBookTitle", values.BookTitle);
    txtBookAuthor = text("txtBookAuthor", values.BookAuthor);
    txtCopyrightOwner = text("txtCopyrightOwner", values.CopyrightOwner);
    txtOwnerWebSite = text("txtOwnerWebSite", values.OwnerWebSite);
    cboMainPage = new QComboBox(this);
    cboMainPage->setObjectName(QStringLiteral("cboMainPage"));
    cboMainPage->setEditable(true);
    // NoInsert keeps text typed into the edit part out of the list. The list holds only the names
    // that fillMainPages puts there.
    cboMainPage->setInsertPolicy(QComboBox::NoInsert);
    cboMainPage->setDuplicatesEnabled(true);
    seFormWidth = makeSpin(this, "seFormWidth", values.FormWidth);
    seFormHeight = makeSpin(this, "seFormHeight", values.FormHeight);
    // deSiteFolder must hold its text before fillMainPages runs, because that method reads
    // siteFolder(), which is taken from this field.
    deSiteFolder = new TDirectoryEdit(this);
    deSiteFolder->setObjectName(QStringLiteral("deSiteFolder"));
    deSiteFolder->setText(pathText(siteFolder));
    deSiteFolder->setMinimumWidth(320);
    fillMainPages();
    // After the list: adding to an empty list would put its first entry in the edit part.
    cboMainPage->setEditText(pathText(values.MainPage));
    // Connected only after the first fill, so building the dialog fills the list once. Each later
    // Change signal refills it for the new folder text.
    connect(deSiteFolder, &TDirectoryEdit::Change, this, &TfrmOptions::fillMainPages);

    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->addRow(QStringLiteral("Caption Bar Text"), txtCaption);
    form->addRow(QStringLiteral("Book Title"), txtBookTitle);
    form->addRow(QStringLiteral("Book Author"), txtBookAuthor);
    form->addRow(QStringLiteral("Copyright Owner"), txtCopyrightOwner);
    form->addRow(QStringLiteral("Owner Web Site"), txtOwnerWebSite);
    form->addRow(QStringLiteral("Main Page"), cboMainPage);
    form->addRow(QStringLiteral("Form Width"), seFormWidth);
    form->addRow(QStringLiteral("Form Height"), seFormHeight);
    form->addRow(QStringLiteral("Site Folder"), deSiteFolder);

    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnHelp = new QPushButton(QStringLiteral("&Help"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    auto* buttons = new QHBoxLayout;
    // btnHelp is placed here but given no connection in this file.
    for (QPushButton* button : {btnOK, btnCancel, btnHelp}) {
        // No default button: Enter in a field does not close the dialog.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    // SetFixedSize fixes the dialog at its layout's size hint, so it cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    txtCaption->setFocus();
}

book::DialogSettings TfrmOptions::settings() const
{
    book::DialogSettings s;
    s.Caption = pathBytes(txtCaption->text());
    s.BookTitle = pathBytes(txtBookTitle->text());
    s.BookAuthor = pathBytes(txtBookAuthor->text());
    s.CopyrightOwner = pathBytes(txtCopyrightOwner->text());
    s.OwnerWebSite = pathBytes(txtOwnerWebSite->text());
    // currentText is the edit part's text, so a page name typed by hand is returned even when it
    // is not in the list.
    s.MainPage = pathBytes(cboMainPage->currentText());
    s.FormWidth = spinValue(seFormWidth);
    s.FormHeight = spinValue(seFormHeight);
    return s;
}

std::string TfrmOptions::siteFolder() const
{
    return site::resolveFrom(pathBytes(deSiteFolder->text()), projectFile_);
}

void TfrmOptions::fillMainPages()
{
    // clear() also empties the edit part of an editable combo. The text is saved first and put
    // back last: for example, "index.html" typed before a folder change is still shown after the
    // new names are added.
    const QString mainPage = cboMainPage->currentText();
    cboMainPage->clear();
    for (const std::string& page : site::pageNames(rows_, siteFolder()))
        cboMainPage->addItem(pathText(page));
    cboMainPage->setEditText(mainPage);
}

void TfrmOptions::accept()
{
    const std::string folder = siteFolder();
    // An empty folder means no site folder and skips the check. Otherwise the folder is tested in
    // the relative form it would take beside the project file.
    if (!folder.empty() && !project::isStorablePath(site::relativeTo(folder, projectFile_))) {
        prompts().message(this, QString::fromUtf8(project::kSiteFolderNotStorable), QStringLiteral("Pagora"),
                          Prompts::Icon::Warning);
        // Returning without QDialog::accept leaves the dialog open, with the focus back on the
        // folder field so it can be corrected.
        deSiteFolder->setFocus();
        return;
    }
    QDialog::accept();
}
