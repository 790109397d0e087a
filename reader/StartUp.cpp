#include "reader/StartUp.h"

#include "components/browserhost/TWebBrowser_V1.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <atomic>
#include <chrono>
#include <exception>
#include <thread>

void unpackWhileEngineStarts(TWebBrowser_V1* browser, const std::function<void()>& unpack)
{
    auto* warm = new QWebEnginePage(browser->view()->page()->profile(), browser);
    warm->load(QUrl(QStringLiteral("about:blank")));
    QObject::connect(browser, &TWebBrowser_V1::NavigateComplete, warm, &QObject::deleteLater);

    QEventLoop loop;
    std::atomic<bool> done{false};
    std::exception_ptr error;
    std::thread worker([&] {
        try {
            unpack();
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    if (!done)
        loop.exec();
    // A quit of the whole application (a signal) ends the loop early. The
    // unpacking is still served until it ends, as it may wait for a box, so
    // that nothing is unpacked behind the clean-up.
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    worker.join();
    if (error)
        std::rethrow_exception(error);
}
