/*
 * Builds the find dialog, and its replace variant, in code: a grid with the find field and options
 * on the left and a column of buttons on the right. The protected constructor with replace set
 * hides the direction group and moves the options to grid row 2, leaving row 1 free.
 * TReplaceDialog's constructor runs after the base one, puts its replace field in that row and
 * inserts its two buttons into the button column. updateButtons is virtual and disables the action
 * buttons while the find text is empty; the getters read the widgets directly.
 */
#include "workbench/TFindDialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

// The public constructor always gives the find shape, with the direction group shown.
TFindDialog::TFindDialog(QWidget* parent) : TFindDialog(parent, false) {}

TFindDialog::TFindDialog(QWidget* parent, bool replace) : QDialog(parent)
{
    // TFindReplace replaces these names with its own after construction.
    setObjectName(replace ? QStringLiteral("ReplaceDialog") : QStringLiteral("FindDialog"));
    setWindowTitle(replace ? QStringLiteral("Replace") : QStringLiteral("Find"));
    // Modeless, so the editor stays usable while the dialog is open; Execute shows it with show(),
    // not exec().
    setModal(false);
    setSizeGripEnabled(false);

    // Fields and options on the left, the buttons in a column on the right.
    grid_ = new QGridLayout(this);
    auto* findLabel = new QLabel(QStringLiteral("Fi&nd what:"), this);
    txtFind = makeTextField("txtFind");
    findLabel->setBuddy(txtFind);
    grid_->addWidget(findLabel, 0, 0);
    grid_->addWidget(txtFind, 0, 1);

    auto* options = new QHBoxLayout;
    auto* checks = new QVBoxLayout;
    chkWholeWord = new QCheckBox(QStringLiteral("Match &whole word only"), this);
    chkWholeWord->setObjectName(QStringLiteral("chkWholeWord"));
    chkMatchCase = new QCheckBox(QStringLiteral("Match &case"), this);
    chkMatchCase->setObjectName(QStringLiteral("chkMatchCase"));
    checks->addStretch(1);
    checks->addWidget(chkWholeWord);
    checks->addWidget(chkMatchCase);
    options->addLayout(checks);
    grpDirection = new QGroupBox(QStringLiteral("Direction"), this);
    grpDirection->setObjectName(QStringLiteral("grpDirection"));
    auto* directions = new QHBoxLayout(grpDirection);
    rbUp = new QRadioButton(QStringLiteral("&Up"), grpDirection);
    rbUp->setObjectName(QStringLiteral("rbUp"));
    rbDown = new QRadioButton(QStringLiteral("&Down"), grpDirection);
    rbDown->setObjectName(QStringLiteral("rbDown"));
    // Down() is true until the user picks Up.
    rbDown->setChecked(true);
    directions->addWidget(rbUp);
    directions->addWidget(rbDown);
    options->addWidget(grpDirection);
    // In the replace shape the options row sits on grid row 2, below the replace field that
    // TReplaceDialog adds on row 1.
    grpDirection->setVisible(!replace);
    grid_->addLayout(options, replace ? 2 : 1, 0, 1, 2);

    buttons_ = new QVBoxLayout;
    btnFindNext = new QPushButton(QStringLiteral("&Find Next"), this);
    btnFindNext->setObjectName(QStringLiteral("btnFindNext"));
    // Enter in a text field presses Find Next.
    btnFindNext->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons_->addWidget(btnFindNext);
    buttons_->addWidget(btnCancel);
    buttons_->addStretch(1);
    // Spanning rows 0 to 2 keeps the buttons beside every row of either shape.
    grid_->addLayout(buttons_, 0, 2, 3, 1);

    connect(btnFindNext, &QPushButton::clicked, this, &TFindDialog::Find);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(txtFind, &QLineEdit::textChanged, this, [this] { updateButtons(); });
    // A virtual call made during base construction reaches only this class's version, so the
    // derived buttons are set up later in TReplaceDialog's constructor.
    updateButtons();
}

QLineEdit* TFindDialog::makeTextField(const char* name)
{
    auto* field = new QLineEdit(this);
    field->setObjectName(QString::fromLatin1(name));
    // This limits typing; the setters cut longer texts to the same limit with left().
    field->setMaxLength(kMaxText);
    field->setMinimumWidth(200);
    return field;
}

void TFindDialog::updateButtons()
{
    // Nothing to search for: Find Next is unavailable, as the desktop's dialogs do.
    btnFindNext->setEnabled(!txtFind->text().isEmpty());
}

QString TFindDialog::FindText() const
{
    return txtFind->text();
}

void TFindDialog::setFindText(const QString& text)
{
    // A 300-character text keeps its first 255.
    txtFind->setText(text.left(kMaxText));
}

bool TFindDialog::MatchCase() const
{
    return chkMatchCase->isChecked();
}

bool TFindDialog::WholeWord() const
{
    return chkWholeWord->isChecked();
}

bool TFindDialog::Down() const
{
    return rbDown->isChecked();
}

// For a dialog that is already open, raise and activateWindow bring it to the front; selectAll
// lets new typing replace the old text.
void TFindDialog::Execute()
{
    show();
    raise();
    activateWindow();
    txtFind->setFocus();
    txtFind->selectAll();
}

TReplaceDialog::TReplaceDialog(QWidget* parent) : TFindDialog(parent, true)
{
    auto* replaceLabel = new QLabel(QStringLiteral("Re&place with:"), this);
    txtReplace = makeTextField("txtReplace");
    replaceLabel->setBuddy(txtReplace);
    grid_->addWidget(replaceLabel, 1, 0);
    grid_->addWidget(txtReplace, 1, 1);

    // Replace and Replace All go between Find Next and Cancel.
    btnReplace = new QPushButton(QStringLiteral("&Replace"), this);
    btnReplace->setObjectName(QStringLiteral("btnReplace"));
    btnReplaceAll = new QPushButton(QStringLiteral("Replace &All"), this);
    btnReplaceAll->setObjectName(QStringLiteral("btnReplaceAll"));
    // Indices 1 and 2 put them after Find Next at index 0, which pushes Cancel to index 3, above
    // the stretch.
    buttons_->insertWidget(1, btnReplace);
    buttons_->insertWidget(2, btnReplaceAll);
    // The replace field was created after the option widgets, so without this Tab would skip past
    // it.
    setTabOrder(txtFind, txtReplace);

    connect(btnReplace, &QPushButton::clicked, this, [this] {
        // The flag is set before the signal so that a receiver calling ReplaceAll() sees which
        // button was pressed.
        replaceAll_ = false;
        emit Replace();
    });
    connect(btnReplaceAll, &QPushButton::clicked, this, [this] {
        replaceAll_ = true;
        emit Replace();
    });
    // Now that Replace and Replace All exist, they start disabled along with Find Next.
    updateButtons();
}

QString TReplaceDialog::ReplaceText() const
{
    return txtReplace->text();
}

void TReplaceDialog::setReplaceText(const QString& text)
{
    txtReplace->setText(text.left(kMaxText));
}

void TReplaceDialog::updateButtons()
{
    TFindDialog::updateButtons();
    // Called from the base constructor too, before these buttons exist.
    const bool enabled = !txtFind->text().isEmpty();
    if (btnReplace)
        btnReplace->setEnabled(enabled);
    if (btnReplaceAll)
        btnReplaceAll->setEnabled(enabled);
}
