#include "reader/uMain.h"

#include "bookformat/bookformat.h"
#include "platform/files/files.h"
#include "platform/widgets/LiteralTitle.h"
#include "platform/widgets/TAnimatedImage.h"
#include "reader/Messages.h"
#include "reader/PlatformCaption.h"
#include "reader/ReaderTools.h"
#include "reader/uAbout.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <utility>

TfrmMain::TfrmMain(QWidget* parent, const std::string& bookPath) : QWidget(parent)
{
    // The running program is read through /proc/self/exe, which stays valid
    // even when the book file is renamed or removed while it runs.
    bookPath_ = bookPath.empty() ? files::programPath() : bookPath;
    copySource_ = bookPath.empty() ? std::string("/proc/self/exe") : bookPath;
    setObjectName("frmMain");
    setWindowTitle("Pagora");
    setGeometry(211, 126, 525, 381);
    buildControls();
    connectActions();
    tools_ = new ReaderTools(this);
    // The cabinet component's system errors reach the user as boxes of their
    // own: no owner window, the component's title ("Error"), a warning icon.
    cabfiles::setSystemErrorHook([](const std::string& text, const std::string& title) {
        showMessage(nullptr, QString::fromLocal8Bit(text.c_str()), QString::fromStdString(title),
                    MessageIcon::Warning);
    });
    runCommand([this] { FormCreate(); });
}

TfrmMain::~TfrmMain()
{
    cabfiles::setSystemErrorHook({});
}

void TfrmMain::buildControls()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    pnlTools = new QFrame(this);
    pnlTools->setObjectName("pnlTools");
    pnlTools->setFixedHeight(41);
    auto* tools = new QHBoxLayout(pnlTools);
    tools->setContentsMargins(0, 0, 0, 0);
    tools->setSpacing(0);

    tbTools = new QToolBar(pnlTools);
    tbTools->setObjectName("tbTools");
    tbTools->setIconSize(QSize(16, 16));
    tbTools->setContentsMargins(2, 2, 2, 2);
    tbTools->setToolButtonStyle(Qt::ToolButtonIconOnly);
    tools->addWidget(tbTools, 1);

    pnlActiveImage = new QFrame(pnlTools);
    pnlActiveImage->setObjectName("pnlActiveImage");
    pnlActiveImage->setFixedWidth(50);
    pnlActiveImage->setAutoFillBackground(true);
    QPalette black = pnlActiveImage->palette();
    black.setColor(QPalette::Window, Qt::black);
    pnlActiveImage->setPalette(black);
    auto* imageBox = new QHBoxLayout(pnlActiveImage);
    imageBox->setContentsMargins(1, 2, 1, 2);
    // 160 frames of 32 x 32, one every 25 ms, in a 48 x 37 area; frame 0 is
    // the still picture only.
    ActiveImage = new TAnimatedImage(pnlActiveImage, 25, QSize(32, 32), QSize(48, 37), true);
    ActiveImage->setObjectName("ActiveImage");
    imageBox->addWidget(ActiveImage, 0, Qt::AlignCenter);
    tools->addWidget(pnlActiveImage);
    layout->addWidget(pnlTools);

    WB = new TWebBrowser_V1(this);
    WB->setObjectName("WB");
    layout->addWidget(WB, 1);

    // The image list "Color": the desktop style's pictures for each command.
    const auto separator = [this](const char* name) {
        auto* gap = new QWidget(tbTools);
        gap->setObjectName(name);
        gap->setFixedWidth(8);
        tbTools->addWidget(gap);
    };
    btnBack = addToolButton("btnBack", "go-previous", QStyle::SP_ArrowBack);
    btnForward = addToolButton("btnForward", "go-next", QStyle::SP_ArrowForward);
    ToolButton1 = addToolButton("ToolButton1", "process-stop", QStyle::SP_BrowserStop);
    btnRefresh = addToolButton("btnRefresh", "view-refresh", QStyle::SP_BrowserReload);
    separator("ToolButton5");
    btnHome = addToolButton("btnHome", "go-home", QStyle::SP_DirHomeIcon);
    separator("ToolButton3");
    ToolButton2 = addToolButton("ToolButton2", "help-about", QStyle::SP_MessageBoxInformation);
}

QToolButton* TfrmMain::addToolButton(const char* name, const char* icon, QStyle::StandardPixmap fallback)
{
    auto* b = new QToolButton(tbTools);
    b->setObjectName(name);
    // The desktop theme's picture of the name, else the style's own.
    b->setIcon(QIcon::fromTheme(QLatin1String(icon), style()->standardIcon(fallback)));
    b->setFixedSize(30, 30);
    b->setAutoRaise(true);
    tbTools->addWidget(b);
    return b;
}

void TfrmMain::connectActions()
{
    // Each toolbar button runs its handler as a command.
    const std::pair<QToolButton*, void (TfrmMain::*)()> handlers[] = {
        {btnBack, &TfrmMain::btnBackClick},         {btnForward, &TfrmMain::btnForwardClick},
        {ToolButton1, &TfrmMain::ToolButton1Click}, {btnRefresh, &TfrmMain::btnRefreshClick},
        {btnHome, &TfrmMain::btnHomeClick},         {ToolButton2, &TfrmMain::ToolButton2Click}};
    for (const auto& [button, handler] : handlers)
        connect(button, &QToolButton::clicked, this,
                [this, handler = handler] { runCommand([&] { (this->*handler)(); }); });

    connect(WB, &TWebBrowser_V1::BeforeNavigate, this, &TfrmMain::WBBeforeNavigate);
    connect(WB, &TWebBrowser_V1::NavigateComplete, this, &TfrmMain::WBNavigateComplete);
    connect(WB, &TWebBrowser_V1::DownloadBegin, this, &TfrmMain::WBDownloadBegin);
    connect(WB, &TWebBrowser_V1::DownloadComplete, this, &TfrmMain::WBDownloadComplete);
    connect(WB, &TWebBrowser_V1::TitleChange, this, &TfrmMain::WBTitleChange);
}

QString TfrmMain::messageTitle() const
{
    return QString::fromStdString(bookfiles::messageTitle(bookPath_));
}

void TfrmMain::message(const QString& text)
{
    if (quiet_) {
        std::fprintf(stderr, "%s: %s\n", messageTitle().toLocal8Bit().constData(), text.toLocal8Bit().constData());
        return;
    }
    showMessage(this, text, messageTitle());
}

void TfrmMain::runCommand(const std::function<void()>& command)
{
    try {
        command();
    } catch (const std::exception& e) {
        message(QString::fromLocal8Bit(e.what()));
    }
}

void TfrmMain::check(long status)
{
    if (status != TWebBrowser_V1::S_OK)
        throw std::runtime_error(TWebBrowser_V1::statusText(status).toStdString());
}

// Start-up. The lock on CabPath is taken first: held by another process, the
// book is open in another copy, whose files are left alone. Held by us, an
// ExtractDir that is already there is a leftover of this book only when the
// file at CabPath holds exactly this book's archive (a reader that did not
// end normally left both): the clean-up's own steps clear it with that
// cabinet's listing before the book is unpacked again. Anything else there
// is not known to be the reader's, may be the user's own, and is never
// touched, CabPath included; it blocks the start like a running copy.
void TfrmMain::FormCreate()
{
    TempDir = api.TempPath();
    const bookfiles::ReaderPaths paths = bookfiles::readerPaths(TempDir, bookPath_);
    SelfCopyPath = paths.SelfCopyPath;
    CabPath = paths.CabPath;
    ExtractDir = paths.ExtractDir;
    settingsName_ = paths.SettingsName;

    if (lock_.acquire(CabPath) == bookfiles::BookLock::State::HeldByAnother) {
        message(kErrorExtracting);
        ended_ = true;
        return;
    }
    ownCab_ = lock_.madeFile();
    ownSelfCopy_ = bookfiles::copySelf(copySource_, SelfCopyPath);
    if (bookfiles::pathPresent(ExtractDir)) {
        // The cabinet left by the earlier reader tells what it unpacked.
        if (!ownCab_ && bookfiles::holdsArchiveOf(copySource_, lock_)) {
            ownCab_ = true;
            bookfiles::clearExtractDir(CAB, CabPath, ExtractDir);
        }
        if (bookfiles::pathPresent(ExtractDir)) {
            message(kErrorExtracting);
            removeOwnFiles();
            ended_ = true;
            return;
        }
    }

    if (!ExtractCABFile()) {
        message(kUnableToExtract);
        removeOwnFiles();
        ended_ = true;
        return;
    }
    if (!bookfiles::makeExtractDir(ExtractDir)) {
        message(kErrorExtracting);
        removeOwnFiles();
        ended_ = true;
        return;
    }

    CAB.TargetPath = ExtractDir;
    CAB.CABFile = CabPath;
    CAB.ExtractAll();

    const book::ReaderSettings settings = book::readReaderSettings(ExtractDir + settingsName_);
    OwnerWebSite = QString::fromStdString(settings.OwnerWebSite);
    CopyrightOwner = QString::fromStdString(settings.CopyrightOwner);
    BookTitle = QString::fromStdString(settings.BookTitle);
    move(0, 0);
    setOuterSize(QSize(settings.FormWidth, settings.FormHeight));
    setCaption(QString::fromStdString(settings.Caption));
    MainPage = settings.MainPage;
    check(WB->Navigate(QString::fromStdString("File://" + ExtractDir + settings.MainPage)));
}

// Copies the archive, from ArchiveOffset of the self copy to its end, into
// CabPath. The kernel's file copy stands in for copying 1024-byte blocks;
// the bytes written are the same.
bool TfrmMain::ExtractCABFile()
{
    ownCab_ = ownCab_ || lock_.held();
    bookfiles::copyArchive(SelfCopyPath, lock_);
    return files::fileExists(CabPath);
}

void TfrmMain::removeOwnFiles()
{
    if (ownSelfCopy_)
        files::deleteFile(SelfCopyPath);
    ownSelfCopy_ = false;
    if (lock_.held() && ownCab_)
        files::deleteFile(CabPath);
    lock_.release();
}

// The settings give the window's outer size, frame included. The frame is
// known only once the window manager has framed the shown window (without
// one there is none), so the client size is fitted again whenever the frame
// turns out other than last assumed, until the shown window has its first
// real frame. After that the size is the user's: a window manager that
// changes the frame on maximising or restoring must not have the window
// snapped back to the book's size. A maximised or full-screen window is
// never fitted.
void TfrmMain::setOuterSize(QSize outer)
{
    outerSize_ = outer;
    fitPending_ = outer.width() >= 0 || outer.height() >= 0;
    fitOuterSize();
}

QMargins TfrmMain::frameNow() const
{
    const QRect frame = frameGeometry(), client = geometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                    frame.bottom() - client.bottom());
}

void TfrmMain::fitOuterSize()
{
    if (!fitPending_ || (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    frameMargins_ = frameNow();
    // Each side applies alone: a negative one is not applied, and that side
    // keeps the size it has.
    const QSize inner = outerSize_.shrunkBy(frameMargins_).expandedTo(QSize(1, 1));
    const QSize wanted(outerSize_.width() < 0 ? width() : inner.width(),
                       outerSize_.height() < 0 ? height() : inner.height());
    if (size() != wanted)
        resize(wanted);
    if (isVisible() && !frameMargins_.isNull())
        fitPending_ = false;
}

void TfrmMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (windowTitle().isEmpty())
        clearPlatformCaption(this);
    fitOuterSize();
}

void TfrmMain::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (fitPending_ && frameNow() != frameMargins_)
        fitOuterSize();
}

void TfrmMain::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (fitPending_ && frameNow() != frameMargins_)
        fitOuterSize();
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    FormClose();
    event->accept();
}

void TfrmMain::FormCloseQuietly()
{
    quiet_ = true;
    FormClose();
}

// Clean-up: what this reader made and nothing else. Without the lock (the
// cabinet file could not be had) the folder and cabinet are not ours.
void TfrmMain::FormClose()
{
    if (cleanedUp_ || ended_)
        return;
    cleanedUp_ = true;
    if (ownSelfCopy_)
        files::deleteFile(SelfCopyPath);
    if (!lock_.held())
        return;
    if (!bookfiles::clearExtractDir(CAB, CabPath, ExtractDir))
        message(kProblemsRemoving);
    files::deleteFile(CabPath);
    lock_.release();
}

void TfrmMain::btnBackClick()
{
    WB->GoBack();
}

void TfrmMain::btnForwardClick()
{
    WB->GoForward();
}

void TfrmMain::ToolButton1Click()
{
    check(WB->Stop());
}

void TfrmMain::btnRefreshClick()
{
    check(WB->Refresh());
}

void TfrmMain::btnHomeClick()
{
    check(WB->Navigate(OwnerWebSite));
}

void TfrmMain::ToolButton2Click()
{
    std::unique_ptr<TfrmAbout> frmAbout(new TfrmAbout(this));
    frmAbout->txtTitle->setText(BookTitle);
    frmAbout->txtCopyright->setText(CopyrightOwner);
    frmAbout->setWindowTitle(literalTitle("About - " + BookTitle));
    frmAbout->exec();
}

void TfrmMain::WBBeforeNavigate(const QString&, int, const QString&, const QByteArray&, const QString&, bool*)
{
    ActiveImage->setActive(true);
}

void TfrmMain::WBNavigateComplete(const QString&)
{
    ActiveImage->setActive(false);
}

void TfrmMain::WBDownloadBegin()
{
    ActiveImage->setActive(true);
}

void TfrmMain::WBDownloadComplete()
{
    ActiveImage->setActive(false);
}

void TfrmMain::WBTitleChange(const QString& Text)
{
    setCaption(Text + " - " + BookTitle + " - Pagora");
}

void TfrmMain::setCaption(const QString& text)
{
    setWindowTitle(literalTitle(text));
    if (text.isEmpty())
        clearPlatformCaption(this);
}
