// stub: the reader at the front of every book. It unpacks the book into the
// temporary folder, shows its pages, and removes what it unpacked when its
// window closes, when it is ended by SIGTERM, SIGINT or SIGHUP, or when its
// display goes away.
#include "reader/uMain.h"

#include "components/bookfiles/ReaderStart.h"
#include "platform/cabinet/cabinet.h"
#include "platform/files/files.h"

#include <QApplication>
#include <QSocketNotifier>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace {

int signalPipe[2] = {-1, -1};
TfrmMain* runningWindow = nullptr;
volatile std::sig_atomic_t signalled = 0;

void onSignal(int)
{
    signalled = 1;
    const char byte = 1;
    // Nothing more can be done in a signal handler; the loop picks it up.
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

void catchEndingSignals()
{
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0)
        return;
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaction(sig, &sa, nullptr);
}

// Qt ends the program with exit() when the X connection breaks (the session
// ended under it): the clean-up then runs from here.
void cleanUpAtExit()
{
    if (runningWindow)
        runningWindow->FormCloseQuietly();
}

// The start-up on files until a window has taken it over. Qt ends the
// program on a fatal message, for one when there is no display to show the
// window on: what the start-up made is removed first. Only a message of the
// main thread does it: that thread alone hands the start-up to the window.
bookfiles::ReaderStart* startingUp = nullptr;
// A variable of each thread, whose address tells the main thread's own.
thread_local char threadMark;
const char* mainThreadMark = nullptr;
QtMessageHandler qtMessages = nullptr;

void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtFatalMsg && startingUp && &threadMark == mainThreadMark)
        std::exchange(startingUp, nullptr)->abandon();
    qtMessages(type, context, text);
}

} // namespace

int main(int argc, char* argv[])
{
    catchEndingSignals();
    // The system's texts in the user's language from the start (the toolkit
    // would set this only once it runs).
    std::setlocale(LC_ALL, "");
    // The book is copied and unpacked on a thread of its own while the
    // toolkit, the window and its web engine start; the window waits for it.
    // Those keep about two processors busy, so the unpacking decodes on two
    // threads fewer than there are processors, and on its own thread alone
    // with two or three: on two, more decoding threads held the window back
    // without ending the unpacking sooner.
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    cab::setDecompressionThreads(processors > 3 ? static_cast<unsigned>(processors - 2) : 1u);
    bookfiles::ReaderStart start(std::string(), files::tempPath());
    startingUp = &start;
    mainThreadMark = &threadMark;
    qtMessages = qInstallMessageHandler(onQtMessage);
    start.start();
    QApplication app(argc, argv);

    // A signal closes whatever box is open and runs the clean-up, asking
    // nothing. It may arrive while the window is still being created (a box
    // of the start-up is open); main then finishes the job below.
    TfrmMain* window = nullptr;
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        char buf[16];
        while (::read(signalPipe[0], buf, sizeof buf) > 0) {
        }
        while (QWidget* box = QApplication::activeModalWidget())
            box->close();
        if (window)
            window->FormCloseQuietly();
        QApplication::exit(0);
    });

    TfrmMain frmMain(nullptr, std::string(), &start);
    startingUp = nullptr;
    window = &frmMain;
    if (signalled) {
        frmMain.FormCloseQuietly();
        return 0;
    }
    if (frmMain.Ended())
        return 0;
    runningWindow = &frmMain;
    std::atexit(cleanUpAtExit);
    frmMain.show();
    const int code = app.exec();
    runningWindow = nullptr;
    return code;
}
