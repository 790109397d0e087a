#pragma once
// TWebBrowser_V1: the embedded browser control shared by both programs, a
// QWebEngineView that fills its area. It is driven by five operations, each
// returning a status, and raises five events while pages load.
//
// Addresses: "File://" (any letter case) followed by a local path, or a plain
// absolute path, opens that file; the path is taken as it stands, so names
// holding spaces, '#' or '%' open as they are. Anything else is a web address
// (a missing scheme means http, as a browser's address bar reads it).
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QWidget>

#include <stdexcept>

class QWebEngineView;
class QWebEnginePage;

class TWebBrowser_V1 : public QWidget {
    Q_OBJECT
public:
    // Results of the operations, in the control's own terms.
    enum Status : long {
        S_OK = 0,
        E_FAIL = static_cast<long>(0x80004005L),       // no page to go to
        E_INVALIDARG = static_cast<long>(0x80070057L), // an address that names nothing
    };

    explicit TWebBrowser_V1(QWidget* parent = nullptr);
    ~TWebBrowser_V1() override;

    // Opens URL. Flags, TargetFrameName, PostData and Headers are accepted and
    // not used: every caller passes one and the same empty value. Fails with
    // E_INVALIDARG for an empty or unreadable address.
    long Navigate(const QString& URL, const QVariant& Flags = QVariant(), const QVariant& TargetFrameName = QVariant(),
                  const QVariant& PostData = QVariant(), const QVariant& Headers = QVariant());
    // Moves through the control's history; E_FAIL when there is no page that way.
    // Navigates to the address as it stands (made by the caller, such as
    // files::fileAddress for a local file whose name is not UTF-8, which a
    // QString cannot carry). The status as Navigate's.
    long NavigateAddress(const QUrl& address);
    long GoBack();
    long GoForward();
    // Reloads the current page.
    long Refresh();
    // Ends loading.
    long Stop();

    // The address that Navigate makes of URL (an empty QUrl for an empty one).
    static QUrl addressFor(const QString& URL);
    // A short text for a failure status, for the caller's error report.
    static QString statusText(long status);
    // Throws std::runtime_error with statusText when status is a failure:
    // a command that needs the operation ends there with its text. Defined
    // here so that each program compiles it with its own flags: in the
    // reader, for size (a call into this library cost it 89 bytes).
    static void raiseOnFailure(long status)
    {
        if (status != S_OK)
            throw std::runtime_error(statusText(status).toStdString());
    }

    QWebEngineView* view() const { return view_; }
    // The address and title of the page shown.
    QUrl LocationURL() const;
    QString LocationName() const;

    // BeforeNavigate's Flags.
    enum NavigateFlag { LinkClicked = 1 }; // the user clicked a link to go there

signals:
    // Before the control leaves for URL; a handler may set *Cancel to stop
    // it. Flags holds LinkClicked for a link the user clicked, else nothing.
    void BeforeNavigate(const QString& URL, int Flags, const QString& TargetFrameName, const QByteArray& PostData,
                        const QString& Headers, bool* Cancel);
    // The page at URL has arrived (also when it could not be loaded). Every
    // BeforeNavigate that is not cancelled is followed by one, a frame's
    // (an iframe's) too.
    void NavigateComplete(const QString& URL);
    void DownloadBegin();
    void DownloadComplete();
    void TitleChange(const QString& Text);

private:
    friend class TWebBrowserPage;
    bool beforeNavigate(const QUrl& url, bool clicked, bool isMainFrame);
    QWebEngineView* view_;
};
