// The reader's window part: the application and the book's window, loaded
// by the launcher (launcher.cpp) once it has started unpacking the book. The
// window shows the book's pages and removes what was unpacked when it
// closes, when the program is ended by SIGTERM, SIGINT or SIGHUP, or when
// its display goes away.
#include "reader/BookWindow.h"
#include "reader/uMain.h"

#include "components/bookfiles/ReaderStart.h"
#include "components/booklauncher/GiveUp.h"
#include "components/booklauncher/StartFailure.h"
#include "platform/widgets/ProgramIcon.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

TfrmMain* runningWindow = nullptr;

// Qt ends the program with exit() when the X connection breaks (the session
// ended under it): the clean-up then runs from here.
void cleanUpAtExit()
{
    if (runningWindow)
        runningWindow->FormCloseQuietly();
}

// The start-up on files until a window has taken it over. Qt ends the
// program on a fatal message, for one when there is no display to show the
// window on: the start-up's files are removed and the user is told why,
// instead. Only a message of the main thread does it: that thread alone
// hands the start-up to the window.
bookfiles::ReaderStart* startingUp = nullptr;
// A variable of each thread, whose address tells the main thread's own.
thread_local char threadMark;
const char* mainThreadMark = nullptr;
QtMessageHandler qtMessages = nullptr;
bool displayRefused = false;

void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtWarningMsg && text.startsWith(QLatin1String("could not connect to display")))
        displayRefused = true;
    if (type == QtFatalMsg && startingUp && &threadMark == mainThreadMark) {
        const std::string reason = displayRefused ? launcher::noDisplayText(std::getenv("DISPLAY"))
                                                  : launcher::cannotStartText(text.toStdString());
        launcher::giveUp(*std::exchange(startingUp, nullptr), reason);
    }
    qtMessages(type, context, text);
}

// The engine reports its set-up (about twenty lines of qt.webenginecontext)
// on every start; a reader has no use for them. QT_LOGGING_RULES, when the
// user sets it, still decides.
void quietEngine()
{
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
}

} // namespace

extern "C" __attribute__((visibility("default"))) int pagora_book_window(int argc, char** argv,
                                                                         const BookWindowStart* handover)
{
    bookfiles::ReaderStart& start = *handover->start;
    startingUp = &start;
    mainThreadMark = &threadMark;
    qtMessages = qInstallMessageHandler(onQtMessage);
    quietEngine();
    // The window's class (WM_CLASS on X, the application id on Wayland) is
    // the program's, not the book file's name: a desktop groups every book
    // under one entry. "-name" sets X's instance name; Qt takes it out of
    // the arguments again.
    QCoreApplication::setApplicationName(QStringLiteral("pagora-book"));
    QGuiApplication::setDesktopFileName(QStringLiteral("pagora-book"));
    std::vector<char*> args(argv, argv + argc);
    char nameOption[] = "-name";
    char className[] = "pagora-book";
    args.insert(args.begin() + (argc > 0 ? 1 : 0), {nameOption, className});
    args.push_back(nullptr);
    int argCount = static_cast<int>(args.size()) - 1;
    QApplication app(argCount, args.data());
    QApplication::setWindowIcon(programIcon());

    // A signal closes whatever box is open and runs the clean-up, asking
    // nothing. It may arrive while the window is still being created (a box
    // of the start-up is open); the code below the window finishes the job.
    TfrmMain* window = nullptr;
    QSocketNotifier notifier(handover->signalFd, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        char buf[16];
        while (::read(handover->signalFd, buf, sizeof buf) > 0) {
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
    if (*handover->signalled) {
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
