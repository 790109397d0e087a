/*
 * Ends a start-up that failed, after cleanup and a message.
 */
#include "components/booklauncher/GiveUp.h"

#include "components/bookfiles/ReaderStart.h"
#include "components/booklauncher/StartFailure.h"

#include <cstdio>
#include <unistd.h>

namespace launcher {

void giveUp(bookfiles::ReaderStart& start, const std::string& text)
{
    start.abandon();
    tellUser(kStartFailureTitle, text);
    // _exit flushes no stdio streams, so this is done first.
    std::fflush(nullptr);
    _exit(1);
}

} // namespace launcher
