#include "reader/uAbout.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

TfrmAbout::TfrmAbout(QWidget* owner) : QDialog(owner)
{
    setObjectName("frmAbout");
    setFixedSize(298, 213);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    Panel1 = new QFrame(this);
    Panel1->setObjectName("Panel1");
    Panel1->setGeometry(8, 8, 281, 161);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(2);

    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setObjectName("ProgramIcon");
    ProgramIcon->setGeometry(8, 8, 65, 57);
    ProgramIcon->setScaledContents(true);
    ProgramIcon->setPixmap(style()->standardIcon(QStyle::SP_FileDialogInfoView).pixmap(64, 64));

    // Each label's minimum width reaches from x to 8 pixels short of the panel's right edge: at x
    // = 88 that is 281 - 88 - 8 = 185.
    const auto label = [this](const char* name, int x, int y, const QString& text) {
        auto* l = new QLabel(text, Panel1);
        l->setObjectName(name);
        l->move(x, y);
        l->setMinimumWidth(Panel1->width() - x - 8);
        return l;
    };
    txtTitle = label("txtTitle", 88, 16, QString());
    Version = label("Version", 88, 40, "Version 1.0");
    txtCopyright = label("txtCopyright", 8, 80, QString());
    Comments = label("Comments", 10, 113, "Pagora book reader. Copyright (C) Vantro. All rights reserved.");
    // The comments label drops that minimum and wraps at a fixed 197 pixels, and adjustSize grows
    // its height to fit the wrapped lines.
    Comments->setMinimumWidth(0);
    Comments->setFixedWidth(197);
    Comments->setWordWrap(true);
    Comments->adjustSize();

    OKButton = new QPushButton("OK", this);
    OKButton->setObjectName("OKButton");
    OKButton->setGeometry(111, 180, 75, 25);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

// Subtracting the dialog's own centre from the available area's centre lines the two centres up;
// with no primary screen, the position is left unchanged.
void TfrmAbout::showEvent(QShowEvent* event)
{
    // Centred on the screen, not on the owner.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
}
