#include "reader/uMain.h"

#include "bookformat/bookformat.h"
#include "platform/files/files.h"
#include "platform/widgets/LiteralTitle.h"
#include "platform/widgets/Prompts.h"
#include "platform/widgets/TAnimatedImage.h"
#include "reader/PlatformCaption.h"
#include "reader/ReaderTools.h"
#include "reader/uAbout.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEngineView>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <utility>

namespace {

// The cabinet component's system errors reach the user as boxes of their
// own: no owner window, the component's title ("Error"), a warning icon.
void showSystemError(const std::string& text, const std::string& title)
{
    prompts().message(nullptr, QString::fromLocal8Bit(text.c_str()), QString::fromStdString(title),
                      Prompts::Icon::Warning);
}

} // namespace

TfrmMain::TfrmMain(QWidget* parent, const std::string& bookPath, bookfiles::ReaderStart* start)
    : QWidget(parent), start_(start)
{
    // Every message also reaches a terminal or a script that started the book.
    messagesToStderr().set(true);
    if (!start_) {
        ownStart_ = std::make_unique<bookfiles::ReaderStart>(bookPath, api.TempPath());
        start_ = ownStart_.get();
    }
    setObjectName("frmMain");
    setWindowTitle("Pagora");
    setGeometry(211, 126, 525, 381);
    buildControls();
    connectActions();
    // The tools are made while the book may still be unpacking.
    tools_ = new ReaderTools(this);
    runCommand([this] { FormCreate(); });
    // From here on, for the window's life, the cabinet component's system
    // errors are boxes. The start-up kept them until FormCreate waited for
    // it, and has given the hook back: this scope begins after its own ended.
    showingErrors_.emplace(cabfiles::systemErrorHook(), showSystemError);
}

TfrmMain::~TfrmMain() = default;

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
    // 160 frames of 32 x 32, one every 25 ms, in a 48 x 37 area; frame 0 is
    // the still picture only.
    ActiveImage = TAnimatedImage::inBlackPanel(pnlActiveImage, QMargins(1, 2, 1, 2), 25, QSize(32, 32), QSize(48, 37),
                                               true, TAnimatedImage::Surface::OwnWindow);
    ActiveImage->setObjectName("ActiveImage");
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
    btnStart = addToolButton("btnStart", "go-first", QStyle::SP_MediaSkipBackward);
    btnStart->setToolTip("Start page (Alt+Home)");
    separator("ToolButton3");
    ToolButton2 = addToolButton("ToolButton2", "help-about", QStyle::SP_MessageBoxInformation);

    // Asking the page for its history makes the engine create the page's
    // web contents, and start the process that will show the page, now,
    // while the book may still be unpacking, rather than at the first
    // navigation. No page is loaded and no event comes of it. The view's
    // own widget for the page is made with them and joins the Tab order
    // where it is made: after the toolbar.
    WB->view()->page()->history()->currentItemIndex();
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
    // Each toolbar button runs its handler as a command. One table and one
    // lambda rather than a connect and a lambda of its own for each button:
    // chosen for the reader's size (about 1.8 KB less code in the window
    // part, about 200 bytes once packed).
    const std::pair<QToolButton*, void (TfrmMain::*)()> handlers[] = {{btnBack, &TfrmMain::btnBackClick},
                                                                      {btnForward, &TfrmMain::btnForwardClick},
                                                                      {ToolButton1, &TfrmMain::ToolButton1Click},
                                                                      {btnRefresh, &TfrmMain::btnRefreshClick},
                                                                      {btnHome, &TfrmMain::btnHomeClick},
                                                                      {btnStart, &TfrmMain::btnStartClick},
                                                                      {ToolButton2, &TfrmMain::ToolButton2Click}};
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
    return QString::fromStdString(bookfiles::messageTitle(start_->bookPath));
}

void TfrmMain::message(const QString& text)
{
    if (quiet_) {
        std::fprintf(stderr, "%s: %s\n", messageTitle().toLocal8Bit().constData(), text.toLocal8Bit().constData());
        return;
    }
    prompts().message(this, text, messageTitle());
}

void TfrmMain::runCommand(const std::function<void()>& command)
{
    try {
        command();
    } catch (const std::exception& e) {
        message(QString::fromLocal8Bit(e.what()));
    }
}

// Start-up: waits for the start-up on files (it may have begun before the
// window), shows the system errors it met, then its outcome. A start-up
// that ended early removes what it made; the window is not shown.
void TfrmMain::FormCreate()
{
    const bookfiles::ReaderPaths& paths = start_->paths;
    TempDir = paths.TempDir;
    SelfCopyPath = paths.SelfCopyPath;
    CabPath = paths.CabPath;
    ExtractDir = paths.ExtractDir;
    settingsName_ = paths.SettingsName;

    using Outcome = bookfiles::ReaderStart::Outcome;
    const Outcome outcome = start_->finish();
    const std::vector<std::string>& errors = start_->systemErrors();
    for (std::size_t i = 0; i + 1 < errors.size(); i += 2)
        showSystemError(errors[i + 1], errors[i]);
    // A failed step: its text is shown as a command's error is, and the
    // window stays (empty) so that closing it clears what was made.
    if (outcome == Outcome::Failed)
        throw std::runtime_error(start_->failure());
    if (outcome != Outcome::Unpacked) {
        message(outcome == Outcome::UnableToExtract ? kUnableToExtract : kErrorExtracting);
        start_->removeOwnFiles();
        ended_ = true;
        return;
    }

    CAB.TargetPath = ExtractDir;
    CAB.CABFile = CabPath;
    const book::ReaderSettings settings = book::readReaderSettings(ExtractDir + settingsName_);
    OwnerWebSite = QString::fromStdString(settings.OwnerWebSite);
    CopyrightOwner = QString::fromStdString(settings.CopyrightOwner);
    BookTitle = QString::fromStdString(settings.BookTitle);
    move(0, 0);
    setOuterSize(QSize(settings.FormWidth, settings.FormHeight));
    setCaption(QString::fromStdString(settings.Caption));
    MainPage = settings.MainPage;
    // The page where the reader left off, else the start page.
    openPage(tools_->keeper.open(settings.Caption, settings.BookTitle, MainPage));
    // The reader starts on the page, not on the first toolbar button.
    focusPage();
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
    // A side larger than the screen's room (a typo such as 2000000 in the
    // settings) is cut to that room: the web engine crashes on a page that
    // large. A size that fits stays exactly as given.
    const QSize room = screen()->availableGeometry().size();
    const QSize outer(std::min(outerSize_.width(), room.width()), std::min(outerSize_.height(), room.height()));
    // Each side applies alone: a negative one is not applied, and that side
    // keeps the size it has.
    const QSize inner = outer.shrunkBy(frameMargins_).expandedTo(QSize(1, 1));
    const QSize wanted(outer.width() < 0 ? width() : inner.width(), outer.height() < 0 ? height() : inner.height());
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

// Clean-up: what this reader made and nothing else.
void TfrmMain::FormClose()
{
    if (cleanedUp_ || ended_)
        return;
    cleanedUp_ = true;
    tools_->keeper.keep();
    if (!start_->removeAll(CAB))
        message(kProblemsRemoving);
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
    TWebBrowser_V1::raiseOnFailure(WB->Stop());
}

void TfrmMain::btnRefreshClick()
{
    TWebBrowser_V1::raiseOnFailure(WB->Refresh());
}

void TfrmMain::openPage(const std::string& page)
{
    // The address is made from the path's bytes: a book, temporary folder
    // or page whose name is not UTF-8 is still found.
    const std::string address = files::fileAddress(ExtractDir + page);
    TWebBrowser_V1::raiseOnFailure(WB->NavigateAddress(QUrl::fromEncoded(QByteArray::fromStdString(address))));
}

void TfrmMain::btnStartClick()
{
    openPage(MainPage);
}

void TfrmMain::btnHomeClick()
{
    TWebBrowser_V1::raiseOnFailure(WB->Navigate(OwnerWebSite));
}

void TfrmMain::ToolButton2Click()
{
    std::unique_ptr<TfrmAbout> frmAbout(new TfrmAbout(this));
    frmAbout->txtTitle->setText(BookTitle);
    frmAbout->txtCopyright->setText(CopyrightOwner);
    frmAbout->setWindowTitle(literalTitle("About - " + BookTitle));
    frmAbout->exec();
}

void TfrmMain::WBBeforeNavigate(const QString& URL, int Flags, const QString&, const QByteArray&, const QString&,
                                bool* Cancel)
{
    // A link to the web that the reader clicks opens in the desktop's
    // browser, and the reader stays on its page. What the reader opens
    // otherwise (Home, the history, a page's own redirect) stays inside.
    if ((Flags & TWebBrowser_V1::LinkClicked) && tools_->openWebAddress(QUrl(URL))) {
        *Cancel = true;
        return;
    }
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

ReadingPlace& TfrmMain::readingPlace()
{
    return tools_->keeper.place;
}

void TfrmMain::focusPage()
{
    WB->view()->setFocus();
}

void TfrmMain::setCaption(const QString& text)
{
    setWindowTitle(literalTitle(text));
    if (text.isEmpty())
        clearPlatformCaption(this);
}
