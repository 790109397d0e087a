#pragma once
// The end of a start-up whose window cannot open. Apart from the messages
// (StartFailure.h) because it needs the unpacking, which the launcher that
// shows those messages does not link.
#include <string>

namespace bookfiles {
class ReaderStart;
}

namespace launcher {

// Waits for the unpacking, removes whatever the start-up made, tells the
// user text (tellUser), and ends the program with status 1.
[[noreturn]] void giveUp(bookfiles::ReaderStart& start, const std::string& text);

} // namespace launcher
