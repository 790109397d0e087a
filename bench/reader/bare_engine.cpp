// bare_engine: shows one local page in QWebEngineView, the web engine the
// reader uses, and exits once the page has loaded. The window takes the
// page's title followed by " - bare engine", so that a script can wait for it
// as it waits for the reader's caption. Prints the milliseconds from the start
// of main to the page's title and to the end of its load.
//
//   bare_engine PAGE
#include <QApplication>
#include <QElapsedTimer>
#include <QUrl>
#include <QWebEngineView>

#include <cstdio>

int main(int argc, char* argv[])
{
    QElapsedTimer clock;
    clock.start();
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bare_engine PAGE\n");
        return 2;
    }
    qint64 titleAt = -1;
    QWebEngineView view;
    view.resize(1024, 768);
    QObject::connect(&view, &QWebEngineView::titleChanged, &view, [&](const QString& title) {
        if (titleAt < 0)
            titleAt = clock.elapsed();
        view.setWindowTitle(title + " - bare engine");
    });
    QObject::connect(&view, &QWebEngineView::loadFinished, &app, [&](bool ok) {
        std::printf("bare_engine: title after %lld ms, loaded after %lld ms%s\n", static_cast<long long>(titleAt),
                    static_cast<long long>(clock.elapsed()), ok ? "" : " (the load failed)");
        app.exit(ok ? 0 : 1);
    });
    view.load(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])));
    view.show();
    return app.exec();
}
