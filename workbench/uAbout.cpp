#include "workbench/uAbout.h"

#include "platform/widgets/ProgramIcon.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TfrmAbout::TfrmAbout(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About"));
    // The flags ask for a title and a close button only, with no minimise or maximise buttons.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(298, 213);
    setAutoFillBackground(true);
    // Only the Window role changes; setAutoFillBackground above is what makes the widget paint it.
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(2);
    // Without auto-fill the panel would not paint its own silver Window colour.
    panel->setAutoFillBackground(true);
    QPalette silver = panel->palette();
    silver.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    panel->setPalette(silver);
    auto* grid = new QGridLayout(panel);

    auto* icon = new QLabel(panel);
    icon->setObjectName(QStringLiteral("ProgramIcon"));
    icon->setPixmap(programIcon().pixmap(48, 48));
    icon->setFixedSize(48, 48);
    icon->setScaledContents(true);
    grid->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);

    // Every label is bold; a pixelSize of 0 keeps the inherited font size, and the colour goes
    // through WindowText, the role a label draws its text in.
    auto label = [panel](const char* name, const QString& text, const QColor& colour, int pixelSize, bool underline) {
        auto* l = new QLabel(text, panel);
        l->setObjectName(QString::fromLatin1(name));
        QFont f = l->font();
        f.setBold(true);
        f.setUnderline(underline);
        if (pixelSize > 0)
            f.setPixelSize(pixelSize);
        l->setFont(f);
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, colour);
        l->setPalette(p);
        return l;
    };
    grid->addWidget(label("ProductName", QStringLiteral("Pagora"), QColor(0, 0, 128), 16, true), 0, 1);
    grid->addWidget(label("Version", QStringLiteral("Version 1.0"), Qt::blue, 0, false), 1, 1);
    grid->addWidget(label("Copyright", QStringLiteral("Copyright \u00A9 Vantro"), Qt::blue, 0, false), 2, 0, 1, 2);
    QLabel* comments = label("Comments",
                             QStringLiteral("Please read the Readme file that came with this installation "
                                            "for details on this program"),
                             Qt::blue, 0, false);
    // Wrapping lets the long sentence fit the dialog's fixed 298-pixel width.
    comments->setWordWrap(true);
    grid->addWidget(comments, 3, 0, 1, 2);
    layout->addWidget(panel, 1);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OKButton"));
    // As the default button, OK is pressed by Enter.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignHCenter);

    // Centred on the screen, not on the owner.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}
