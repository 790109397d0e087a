#pragma once
// TfrmMain: the reader's window. Its creation unpacks the book (FormCreate);
// closing it removes what the book unpacked (FormClose). A toolbar moves
// through the pages; the caption follows the page title.
#include "components/bookfiles/BookFiles.h"
#include "components/bookfiles/ReaderStart.h"
#include "components/browserhost/TWebBrowser_V1.h"
#include "components/cabfiles/cabfiles.h"
#include "components/tvAPIThing/tvAPIThing.h"

#include <QMargins>
#include <QSize>
#include <QString>
#include <QStyle>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QAction;
class QFrame;
class QToolBar;
class QToolButton;
class ReaderTools;
class ReadingPlace;
class TAnimatedImage;

class TfrmMain : public QWidget {
    Q_OBJECT
public:
    // The reader's fixed texts.
    static constexpr const char* kUnableToExtract = "Unable To Extract Files";
    static constexpr const char* kErrorExtracting = "There has been an error extracting the file";
    static constexpr const char* kProblemsRemoving = "Problems Removing Temporary Files";

    // Creates the window and runs the start-up. bookPath is the running
    // book; empty means the running program itself (tests name another file).
    // start, when given, is the running program's start-up on files, begun
    // before the window (its steps may still be running); else the window
    // runs one of its own.
    explicit TfrmMain(QWidget* parent = nullptr, const std::string& bookPath = std::string(),
                      bookfiles::ReaderStart* start = nullptr);
    ~TfrmMain() override;

    // True when start-up ended the reader: the window is not to be shown.
    bool Ended() const { return ended_; }
    // Runs the clean-up without asking anything (the reader is being ended
    // by a signal): a message goes to standard error only.
    void FormCloseQuietly();

    // Paths and settings, fixed by the start-up.
    std::string TempDir, SelfCopyPath, CabPath, ExtractDir;
    std::string MainPage; // the start page, inside ExtractDir
    QString BookTitle, CopyrightOwner, OwnerWebSite;

    // Controls, named as their objectName.
    QFrame* pnlTools;
    QFrame* pnlActiveImage;
    TAnimatedImage* ActiveImage;
    QToolBar* tbTools;
    TWebBrowser_V1* WB;
    QToolButton *btnBack, *btnForward, *ToolButton1, *btnRefresh, *btnHome, *btnStart, *ToolButton2;

    TtvAPIThing api;
    cabfiles::TCABFile CAB;

    // Toolbar handlers.
    void btnBackClick();
    void btnForwardClick();
    void ToolButton1Click();
    void btnRefreshClick();
    void btnHomeClick();
    // The book's start page (Alt+Home), next to Home, which opens the
    // owner's web site.
    void btnStartClick();
    void ToolButton2Click();

    // Browser events.
    void WBBeforeNavigate(const QString& URL, int Flags, const QString& TargetFrameName, const QByteArray& PostData,
                          const QString& Headers, bool* Cancel);
    void WBNavigateComplete(const QString& URL);
    void WBDownloadBegin();
    void WBDownloadComplete();
    void WBTitleChange(const QString& Text);

    // The title of every message: the book's file name up to its first dot.
    QString messageTitle() const;

    // Sizes the window so that its outer size, frame included, is outer; the
    // size is fitted again as the frame becomes known, until the shown window
    // has its first real frame (never while maximised or full screen). A
    // negative width or height is not applied: that side keeps its size.
    void setOuterSize(QSize outer);
    // Adds a 30 x 30 button named name at the end of the toolbar, with the
    // desktop theme's picture icon, else the style's standard picture
    // fallback.
    QToolButton* addToolButton(const char* name, const char* icon, QStyle::StandardPixmap fallback);
    // Shows text as the window caption exactly as it stands ("[*]" included;
    // an empty text shows an empty caption).
    void setCaption(const QString& text);
    // Where the reader left off in this book, kept when the window closes:
    // the contents panel keeps its width there (contentsWidth).
    ReadingPlace& readingPlace();
    // Gives the page the keyboard, so that Space, Page Down and the arrows
    // scroll it; before the window is shown, it has the keyboard once shown.
    void focusPage();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class ReaderTools;
    void FormCreate();
    void FormClose();
    void buildControls();
    void connectActions();
    // Runs one command; an error it raises is shown in a message box.
    void runCommand(const std::function<void()>& command);
    void message(const QString& text);
    // Opens page, a name relative to ExtractDir.
    void openPage(const std::string& page);
    void fitOuterSize();
    // The frame around the window as it stands (none while hidden or unframed).
    QMargins frameNow() const;

    ReaderTools* tools_; // find in page, zoom, keys, new-window links
    std::string settingsName_;
    std::unique_ptr<bookfiles::ReaderStart> ownStart_; // the start-up, when none was given
    bookfiles::ReaderStart* start_;                    // the lock and the files the start-up made
    // The boxes that show the cabinet component's system errors, in place of
    // the hook found, from the end of the start-up to the window's end.
    std::optional<cabfiles::SystemErrorHook::Scope> showingErrors_;
    bool ended_ = false;
    bool cleanedUp_ = false;
    bool quiet_ = false;
    QSize outerSize_;         // invalid until the settings give one
    QMargins frameMargins_;   // the frame fitOuterSize last reckoned with
    bool fitPending_ = false; // the outer size is still to be fitted to the first real frame
};
