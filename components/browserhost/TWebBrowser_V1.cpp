#include "components/browserhost/TWebBrowser_V1.h"

#include <QFileInfo>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineView>

// The page asks its control before every navigation, so that BeforeNavigate
// can see (and cancel) each one, including link clicks inside the page.
class TWebBrowserPage : public QWebEnginePage {
public:
    TWebBrowserPage(TWebBrowser_V1* control, QObject* parent) : QWebEnginePage(parent), control_(control) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        return control_->beforeNavigate(url, type == NavigationTypeLinkClicked, isMainFrame);
    }

private:
    TWebBrowser_V1* control_;
};

TWebBrowser_V1::TWebBrowser_V1(QWidget* parent) : QWidget(parent), view_(new QWebEngineView(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    view_->setPage(new TWebBrowserPage(this, view_));

    QWebEnginePage* page = view_->page();
    connect(page, &QWebEnginePage::loadStarted, this, &TWebBrowser_V1::DownloadBegin);
    connect(page, &QWebEnginePage::loadFinished, this, [this](bool) {
        emit NavigateComplete(view_->url().toString());
        emit DownloadComplete();
    });
    connect(page, &QWebEnginePage::titleChanged, this, &TWebBrowser_V1::TitleChange);
}

TWebBrowser_V1::~TWebBrowser_V1() = default;

bool TWebBrowser_V1::beforeNavigate(const QUrl& url, bool clicked, bool isMainFrame)
{
    bool cancel = false;
    emit BeforeNavigate(url.toString(), clicked ? LinkClicked : 0, isMainFrame ? QString() : QStringLiteral("_frame"),
                        QByteArray(), QString(), &cancel);
    // The page reports the end of a load for the main frame only. A frame's
    // navigation, once let through, completes as soon as the frame takes it
    // on; its NavigateComplete follows from the event loop, after the
    // handlers of BeforeNavigate have returned.
    if (!isMainFrame && !cancel)
        QTimer::singleShot(0, this, [this, address = url.toString()] { emit NavigateComplete(address); });
    return !cancel;
}

QUrl TWebBrowser_V1::addressFor(const QString& URL)
{
    const QString text = URL.trimmed();
    if (text.isEmpty())
        return QUrl();
    // A local path is used byte for byte: QUrl::fromLocalFile escapes the
    // characters ("#", "%", "?", spaces) that would otherwise end or change it.
    QString path;
    if (text.startsWith(QLatin1String("file://"), Qt::CaseInsensitive))
        path = text.mid(7);
    else if (text.startsWith(QLatin1Char('/')))
        path = text;
    if (!path.isEmpty()) {
        if (!QFileInfo::exists(path)) {
            // "page.html#part": a part of an existing page.
            const int hash = path.lastIndexOf(QLatin1Char('#'));
            if (hash > 0 && QFileInfo::exists(path.left(hash))) {
                QUrl url = QUrl::fromLocalFile(path.left(hash));
                url.setFragment(path.mid(hash + 1));
                return url;
            }
        }
        return QUrl::fromLocalFile(path);
    }
    return QUrl::fromUserInput(text);
}

QString TWebBrowser_V1::statusText(long status)
{
    switch (status) {
    case S_OK:
        return QStringLiteral("The operation completed successfully");
    case E_INVALIDARG:
        return QStringLiteral("The parameter is incorrect");
    default:
        return QStringLiteral("Unspecified error");
    }
}

long TWebBrowser_V1::Navigate(const QString& URL, const QVariant&, const QVariant&, const QVariant&, const QVariant&)
{
    return NavigateAddress(addressFor(URL));
}

long TWebBrowser_V1::NavigateAddress(const QUrl& address)
{
    if (!address.isValid() || address.isEmpty())
        return E_INVALIDARG;
    view_->load(address);
    return S_OK;
}

long TWebBrowser_V1::GoBack()
{
    if (!view_->history()->canGoBack())
        return E_FAIL;
    view_->back();
    return S_OK;
}

long TWebBrowser_V1::GoForward()
{
    if (!view_->history()->canGoForward())
        return E_FAIL;
    view_->forward();
    return S_OK;
}

long TWebBrowser_V1::Refresh()
{
    view_->reload();
    return S_OK;
}

long TWebBrowser_V1::Stop()
{
    view_->stop();
    return S_OK;
}

QUrl TWebBrowser_V1::LocationURL() const
{
    return view_->url();
}

QString TWebBrowser_V1::LocationName() const
{
    return view_->title();
}
