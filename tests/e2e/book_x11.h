#pragma once
// A private Xvfb display for whole-program tests, and the few X requests they
// need: find a process's visible windows, read a caption and the window's
// place and size, and ask a window to close as a window manager would
// (WM_DELETE_WINDOW), which runs the program's close handling.
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <sys/types.h>
#include <thread>
#include <utility>
#include <vector>

namespace e2e {

// Starts Xvfb on a free display and points DISPLAY at it; stops it on destruction.
class VirtualDisplay {
public:
    VirtualDisplay();
    ~VirtualDisplay();
    bool ok() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

// Runs twm, a small window manager, on the current display, and waits until
// it manages the screen (it holds the root window's substructure redirect);
// ends it on destruction. ok() is true once it manages; otherwise error()
// says why: twm missing, twm ended (with its own error output, e.g. a font
// it could not open), or no management within the time allowed. home stands
// in for the user's home folder, so that a .twmrc of the user running the
// tests cannot change the frames: twm then uses its system-wide settings.
class WindowManager {
public:
    explicit WindowManager(const std::string& home);
    ~WindowManager();
    bool ok() const { return managing_; }
    const std::string& error() const { return error_; }

private:
    pid_t pid_ = -1;
    bool managing_ = false;
    std::string error_;
};

// Whether windows get twm's frames or stand bare on the display.
enum class Frames { none, twm };

// Writes writeTwmSettings's settings into home (made when missing) and starts
// a WindowManager with that home; its ok() and error() say how that went.
std::unique_ptr<WindowManager> startTwm(const std::string& home);

// Whether some client holds the substructure redirect on the root window of
// the current display, that is, a window manager manages it.
bool windowManagerRunning();

struct WindowInfo {
    unsigned long id = 0;
    std::string caption;
    int x = 0, y = 0, width = 0, height = 0; // place on the screen and size, without any frame
    // Place and size of the window manager's frame around it (the window's
    // own when it has none), borders included.
    int outerX = 0, outerY = 0, outerWidth = 0, outerHeight = 0;
};

// Viewable top-level windows whose _NET_WM_PID is pid (also when a window
// manager has put them into frames of its own).
std::vector<WindowInfo> windowsOf(pid_t pid);
// Whether the process's window id is gone (no longer among windowsOf(pid))
// within a minute.
bool windowGone(pid_t pid, unsigned long id);
// Sends WM_DELETE_WINDOW to the window; returns whether it was sent.
bool requestClose(unsigned long window);

// Writes home/.twmrc for a WindowManager started with that home: new windows
// are placed without asking (otherwise twm grabs the whole display until the
// user clicks where a window without a position of its own is to go, and
// every other client, the tests' xdotool too, waits), moves and resizes do
// not grab it either, and the fonts are "fixed", which every X server has.
void writeTwmSettings(const std::string& home);

// What the screen shows in a rectangle, clipped to the screen: 0xRRGGBB per
// pixel, row by row; x and y are the screen place of the top left pixel.
struct Picture {
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<unsigned> pixels;
    unsigned at(int px, int py) const { return pixels[static_cast<std::size_t>(py * width + px)]; }
};
Picture grabScreen(int x, int y, int width, int height);

// Starts program on the current display as the test environment runs a Qt
// program: xcb, QtWebEngine allowed as root, Qt's runtime folder at
// runtimeDir (away from $TMPDIR), standard output and error into log, and
// HOME at home when it is not empty, and the variables of env set on top;
// arguments follow the program's name on its command line. Returns the
// process id.
pid_t startProgram(const std::string& program, const std::string& log, const std::string& runtimeDir,
                   const std::string& home = "", const std::vector<std::pair<std::string, std::string>>& env = {},
                   const std::vector<std::string>& arguments = {});

// Polls cond every 50 ms for up to seconds; returns its last value.
template <typename F>
bool waitFor(F cond, double seconds = 60)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (cond())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return cond();
}

// Runs a test program's tests, given the arguments gtest leaves, for
// example within a QApplication, which can be made only once the display is
// there; returns RUN_ALL_TESTS's result.
using TestRun = std::function<int(int& argc, char** argv)>;

// The main of a whole-program test: runs the tests on a private Xvfb display,
// under twm for the whole run when frames says so (its home in a scratch
// folder of its own), through run when one is given.
int runTestsOnVirtualDisplay(int argc, char** argv, Frames frames = Frames::none, const TestRun& run = {});

// The process's window captioned caption, once it is there (within a
// minute); a WindowInfo with id 0 when none came.
WindowInfo windowCaptioned(pid_t pid, const std::string& caption);

// The names below a folder, recursively, relative to it (empty when it
// cannot be read).
std::set<std::string> listing(const std::string& dir);

} // namespace e2e
