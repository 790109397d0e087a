// The reader's start part, loaded by the launcher first (no Qt): it starts
// copying and unpacking the book at once, then unpacks the window part (the
// application, the window and the web engine's libraries) into memory,
// loads it and hands over. The dynamic loader spends tens of milliseconds
// on the engine's libraries; the unpacking runs meanwhile. When the window
// part cannot be loaded (Qt WebEngine missing) or there is no display, what
// was unpacked is removed and the user is told what is missing instead of
// a loader error.
#include "reader/BookWindow.h"

#include "components/bookfiles/ReaderStart.h"
#include "components/booklauncher/GiveUp.h"
#include "components/booklauncher/PackedPart.h"
#include "components/booklauncher/StartFailure.h"
#include "platform/cabinet/cabinet.h"
#include "platform/files/files.h"

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <exception>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};
volatile std::sig_atomic_t signalled = 0;

void onSignal(int)
{
    signalled = 1;
    const char byte = 1;
    // Nothing more can be done in a signal handler; the window's loop picks
    // it up.
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

// Caught from the first moment, so that a signal during the start-up still
// ends in the clean-up rather than leaving the unpacked files.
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

bool named(const char* variable)
{
    const char* value = std::getenv(variable);
    return value && *value;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int
pagora_book_start(int argc, char** argv, const unsigned char* windowImage, std::size_t windowImageSize)
{
    catchEndingSignals();
    // The system's texts in the user's language from the start (the toolkit
    // would set this only once it runs).
    std::setlocale(LC_ALL, "");
    // The book is copied and unpacked on a thread of its own while the
    // window part, the toolkit, the window and its web engine load and
    // start; the window waits for it. Those keep about two processors busy,
    // so the unpacking decodes on two threads fewer than there are
    // processors, and on its own thread alone with two or three: on two,
    // more decoding threads held the window back without ending the
    // unpacking sooner.
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    cab::setDecompressionThreads(processors > 3 ? static_cast<unsigned>(processors - 2) : 1u);
    bookfiles::ReaderStart start(std::string(), files::tempPath());
    start.start();

    // No display named at all: there is nothing to load the window for.
    if (!named("DISPLAY") && !named("WAYLAND_DISPLAY") && !named("QT_QPA_PLATFORM"))
        launcher::giveUp(start, launcher::noDisplayText(nullptr));

    launcher::LoadedPart part;
    try {
        part = launcher::loadPart(launcher::unpackImage(windowImage, windowImageSize), launcher::kWindowPartName,
                                  files::tempPath());
    } catch (const std::exception& e) {
        part.error = e.what();
    }
    if (!part.handle)
        launcher::giveUp(start, launcher::cannotLoadText(part.error));
    const auto entry = reinterpret_cast<BookWindowEntry>(dlsym(part.handle, kBookWindowEntry));
    if (!entry)
        launcher::giveUp(start, launcher::cannotLoadText(dlerror()));
    const BookWindowStart handover{&start, signalPipe[0], &signalled};
    return entry(argc, argv, &handover);
}
