/*
 * Runs end-to-end tests against a private X server: starts Xvfb and takes the display number it
 * picks, optionally starts twm with its own home and settings, then runs the gtest suite. Helpers
 * start the program under test with a log file and a chosen environment, find its viewable windows
 * by walking the window tree for a matching _NET_WM_PID, ask a window to close with
 * WM_DELETE_WINDOW, and copy screen pixels into 0xRRGGBB values. Each X query opens its own
 * short-lived connection. The VirtualDisplay must exist first, because every later
 * XOpenDisplay(nullptr), in this process and in its children, relies on the DISPLAY it sets.
 */
#include "tests/e2e/book_x11.h"

#include "tests/common/Scratch.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace e2e {

// Xvfb chooses a free display number itself and, with -displayfd 3, writes it to fd 3, which is
// the pipe's write end. The parent reads up to the newline; if nothing arrives, pid_ becomes -1
// and DISPLAY is left untouched.
VirtualDisplay::VirtualDisplay()
{
    int fds[2];
    if (pipe(fds) != 0)
        return;
    pid_ = fork();
    if (pid_ == 0) {
        // The child points fd 3 at the pipe and silences stdout and stderr, so the pipe carries
        // only the display number.
        dup2(fds[1], 3);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset",
               nullptr);
        _exit(127);
    }
    // The parent must close its write end, or read would block forever if Xvfb exits without
    // writing.
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (number.empty()) {
        // pid_ is -1 when fork failed; only a real child is reaped.
        if (pid_ > 0)
            waitpid(pid_, nullptr, 0);
        pid_ = -1;
        return;
    }
    // For example, "99" sets DISPLAY to ":99".
    setenv("DISPLAY", (":" + number).c_str(), 1);
}

VirtualDisplay::~VirtualDisplay()
{
    if (pid_ > 0) {
        // The server is terminated and reaped, so no zombie is left behind.
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

WindowManager::WindowManager(const std::string& home)
{
    // The environment is made before fork: the child only runs exec.
    std::vector<std::string> env;
    // HOME is dropped from the copied environment and then appended exactly once, so twm sees the
    // given home and reads the .twmrc written there.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "HOME=", 5) != 0)
            env.emplace_back(*e);
    env.push_back("HOME=" + home);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = "twm";
    char* argv[] = {program.data(), nullptr};
    // twm's own complaints go to a file, for the failure message.
    const std::string errorPath = home + "/twm.err";
    // O_CLOEXEC closes the original descriptor on exec, while the copy the child makes on fd 2
    // survives.
    const int errorFd = open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int fds[2];
    // With O_CLOEXEC, a successful exec closes the child's write end, so the parent reads
    // end-of-file; only a failed exec writes a byte.
    if (errorFd < 0 || pipe2(fds, O_CLOEXEC) != 0) {
        error_ = "cannot set up twm's error output in " + home;
        if (errorFd >= 0)
            close(errorFd);
        return;
    }
    pid_ = fork();
    if (pid_ == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(errorFd, 2);
        execvpe(program.c_str(), argv, envp.data());
        const char failed = 1;
        [[maybe_unused]] const ssize_t n = write(fds[1], &failed, 1);
        _exit(127);
    }
    // Without this close, read would never see end-of-file after the child's exec succeeds.
    close(fds[1]);
    close(errorFd);
    char c;
    // The pipe closes on exec; a byte means that exec failed.
    const bool execFailed = pid_ > 0 && read(fds[0], &c, 1) == 1;
    close(fds[0]);
    // pid_ < 0 means that fork itself failed.
    if (pid_ < 0 || execFailed) {
        if (pid_ > 0)
            waitpid(pid_, nullptr, 0);
        pid_ = -1;
        error_ = "twm cannot be started (is it installed?)";
        return;
    }
    const auto readErrors = [&] {
        std::string text;
        const int fd = open(errorPath.c_str(), O_RDONLY | O_CLOEXEC);
        char buffer[4096];
        ssize_t n;
        while (fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<std::size_t>(n));
        if (fd >= 0)
            close(fd);
        return text;
    };
    // twm takes a moment to start, more on a loaded machine; it may also end
    // at once, for example when its fonts are missing.
    for (int i = 0; i < 300; ++i) {
        int status;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            error_ = "twm ended before it managed the screen: " + readErrors();
            return;
        }
        if (windowManagerRunning()) {
            managing_ = true;
            return;
        }
        usleep(50 * 1000);
    }
    // On timeout pid_ stays set, so the destructor still kills twm, and managing_ stays false.
    error_ = "twm did not manage the screen within 15 s: " + readErrors();
}

WindowManager::~WindowManager()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

std::unique_ptr<WindowManager> startTwm(const std::string& home)
{
    std::filesystem::create_directories(home);
    // The settings are written before twm starts, because twm reads .twmrc at startup.
    writeTwmSettings(home);
    return std::make_unique<WindowManager>(home);
}

bool windowManagerRunning()
{
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    // The root's all_event_masks is the union of every client's selection on
    // it; only a window manager selects SubstructureRedirect there. Reading
    // it, unlike trying to select it, never races with twm's own request.
    XWindowAttributes root;
    const bool held =
        XGetWindowAttributes(d, DefaultRootWindow(d), &root) && (root.all_event_masks & SubstructureRedirectMask) != 0;
    XCloseDisplay(d);
    return held;
}

namespace {

// Windows come and go while the tests look at them; a request about a window
// that has just gone fails, and that is no reason to end the test program.
int ignoreError(Display*, XErrorEvent*)
{
    return 0;
}

struct Connection {
    // The error handler is process-wide and stays in place after the connection closes. d is
    // opened by its member initializer, before this body runs.
    Connection() { XSetErrorHandler(ignoreError); }
    Display* d = XOpenDisplay(nullptr);
    ~Connection()
    {
        if (d)
            XCloseDisplay(d);
    }
};

bool windowPid(Display* d, Window w, unsigned long* pid)
{
    const Atom atom = XInternAtom(d, "_NET_WM_PID", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    // One 32-bit CARDINAL is read. Xlib returns format-32 data as longs, hence the unsigned long
    // read. The result is false when the property is missing, has another type, or has the wrong
    // count or format.
    if (XGetWindowProperty(d, w, atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) != Success ||
        !data)
        return false;
    const bool ok = count == 1 && format == 32;
    if (ok)
        *pid = *reinterpret_cast<unsigned long*>(data);
    XFree(data);
    return ok;
}

std::string caption(Display* d, Window w)
{
    const Atom name = XInternAtom(d, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string text;
    // Up to 4096 longs of UTF8_STRING are fetched; for 8-bit data, count is the byte count. The
    // caption is empty when the property is absent.
    if (XGetWindowProperty(d, w, name, 0, 4096, False, utf8, &type, &format, &count, &after, &data) == Success &&
        data) {
        text.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return text;
}

} // namespace

namespace {

// Looks for pid's viewable windows in the tree below w; frame is the child of
// the root that w lies in (w itself for a child of the root).
void collect(Display* d, Window w, Window frame, pid_t pid, std::vector<WindowInfo>& found)
{
    XWindowAttributes attrs;
    unsigned long owner = 0;
    // The first viewable window owned by pid is recorded and the descent stops there, so windows
    // nested inside it are never reported.
    if (XGetWindowAttributes(d, w, &attrs) && attrs.map_state == IsViewable && windowPid(d, w, &owner) &&
        owner == static_cast<unsigned long>(pid)) {
        WindowInfo info;
        info.id = w;
        info.caption = caption(d, w);
        Window child;
        // This gives w's origin in root coordinates, which differs from attrs.x and attrs.y once
        // twm has reparented w into a frame.
        XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &info.x, &info.y, &child);
        info.width = attrs.width;
        info.height = attrs.height;
        XWindowAttributes outer;
        if (XGetWindowAttributes(d, frame, &outer)) {
            info.outerX = outer.x;
            info.outerY = outer.y;
            // The border counts on both sides: a 400-wide frame with border 2 gives an outer width
            // of 404.
            info.outerWidth = outer.width + 2 * outer.border_width;
            info.outerHeight = outer.height + 2 * outer.border_width;
        }
        found.push_back(info);
        return;
    }
    Window root, parent, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n))
        return;
    for (unsigned int i = 0; i < n; ++i)
        collect(d, children[i], w == root ? children[i] : frame, pid, found);
    if (children)
        XFree(children);
}

} // namespace

std::vector<WindowInfo> windowsOf(pid_t pid)
{
    std::vector<WindowInfo> found;
    // A fresh connection on each call shows the tree as it is now.
    Connection c;
    if (!c.d)
        return found;
    collect(c.d, DefaultRootWindow(c.d), DefaultRootWindow(c.d), pid, found);
    return found;
}

bool windowGone(pid_t pid, unsigned long id)
{
    // Each poll rescans all of pid's windows; the result is whatever waitFor returns.
    return waitFor([&] {
        for (const auto& w : windowsOf(pid))
            if (w.id == id)
                return false;
        return true;
    });
}

// Sends the ClientMessage a window manager uses to ask a client to close. With NoEventMask, the
// event goes to the client that owns the window. The result says only that the event was sent, not
// that the window closed.
bool requestClose(unsigned long window)
{
    Connection c;
    if (!c.d)
        return false;
    XEvent e;
    std::memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(c.d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(c.d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(c.d, window, False, NoEventMask, &e) != 0;
    // XSync flushes the request before the connection closes at scope end.
    XSync(c.d, False);
    return sent;
}

void writeTwmSettings(const std::string& home)
{
    const std::string path = home + "/.twmrc";
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file)
        return;
    // NoGrabServer keeps twm from grabbing the server, and RandomPlacement places new windows
    // without user interaction. The core font "fixed" is used for every font. If fopen fails, no
    // file is written.
    std::fputs("NoGrabServer\nRandomPlacement\nDecorateTransients\n"
               "TitleFont \"fixed\"\nResizeFont \"fixed\"\nMenuFont \"fixed\"\n"
               "IconFont \"fixed\"\nIconManagerFont \"fixed\"\n",
               file);
    std::fclose(file);
}

Picture grabScreen(int x, int y, int width, int height)
{
    Picture picture;
    Connection c;
    if (!c.d)
        return picture;
    const int screenWidth = DisplayWidth(c.d, DefaultScreen(c.d));
    const int screenHeight = DisplayHeight(c.d, DefaultScreen(c.d));
    // The rectangle is clipped to the screen: x=-10 and width=100 on a 1280-wide screen give left
    // 0 and right 90, so picture.x is 0 and picture.width is 90. The picture stays empty when
    // nothing overlaps.
    const int left = std::max(x, 0), top = std::max(y, 0);
    const int right = std::min(x + width, screenWidth), bottom = std::min(y + height, screenHeight);
    if (right <= left || bottom <= top)
        return picture;
    XImage* image = XGetImage(c.d, DefaultRootWindow(c.d), left, top, static_cast<unsigned>(right - left),
                              static_cast<unsigned>(bottom - top), AllPlanes, ZPixmap);
    if (!image)
        return picture;
    picture.x = left;
    picture.y = top;
    picture.width = right - left;
    picture.height = bottom - top;
    picture.pixels.reserve(static_cast<std::size_t>(picture.width * picture.height));
    // Each colour's bits, wherever the visual puts them, scaled to 8 bits.
    const auto channel = [](unsigned long pixel, unsigned long mask) {
        if (mask == 0)
            return 0u;
        // The mask and the pixel are shifted together until the mask's lowest bit is 1, then the
        // value is scaled. For a red mask of 0xF800, the shift is 11 and the mask becomes 0x1F; a
        // value of 16 gives 16*255/31 = 131.
        while (!(mask & 1)) {
            mask >>= 1;
            pixel >>= 1;
        }
        return static_cast<unsigned>((pixel & mask) * 255 / mask);
    };
    for (int py = 0; py < picture.height; ++py)
        for (int px = 0; px < picture.width; ++px) {
            const unsigned long pixel = XGetPixel(image, px, py);
            // Pixels are stored row by row as 0xRRGGBB.
            picture.pixels.push_back(channel(pixel, image->red_mask) << 16 | channel(pixel, image->green_mask) << 8 |
                                     channel(pixel, image->blue_mask));
        }
    XDestroyImage(image);
    return picture;
}

} // namespace e2e

namespace e2e {

pid_t startProgram(const std::string& program, const std::string& log, const std::string& runtimeDir,
                   const std::string& home, const std::vector<std::pair<std::string, std::string>>& env,
                   const std::vector<std::string>& arguments)
{
    // The command line is made before fork: the child only sets variables and runs exec.
    std::vector<std::string> words{program};
    // argv[0] is the program path itself.
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    // Returns the child's pid, or -1 if fork failed. An exec failure shows only as exit status
    // 127. The variables are set in the child alone, and entries from env come last, so they
    // override the defaults above.
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        dup2(fd, 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
        setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu", 1);
        setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
        if (!home.empty())
            setenv("HOME", home.c_str(), 1);
        for (const auto& [name, value] : env)
            setenv(name.c_str(), value.c_str(), 1);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

int runTestsOnVirtualDisplay(int argc, char** argv, Frames frames, const TestRun& run)
{
    // InitGoogleTest strips gtest's own flags from argc and argv before run receives them.
    testing::InitGoogleTest(&argc, argv);
    // The display is declared before twm and wm, so it is destroyed last, after twm has been
    // killed.
    VirtualDisplay display;
    if (!display.ok()) {
        fprintf(stderr, "cannot start Xvfb\n");
        return 1;
    }
    // twm's home, declared first so that it outlives the window manager.
    std::optional<testing_support::Scratch> twmHome;
    std::unique_ptr<WindowManager> wm;
    if (frames == Frames::twm) {
        twmHome.emplace();
        wm = startTwm(twmHome->path("wm"));
        if (!wm->ok()) {
            fprintf(stderr, "%s\n", wm->error().c_str());
            return 1;
        }
    }
    // run, when given, replaces RUN_ALL_TESTS. Its result becomes the exit code.
    return run ? run(argc, argv) : RUN_ALL_TESTS();
}

WindowInfo windowCaptioned(pid_t pid, const std::string& caption)
{
    WindowInfo found;
    // The first window in tree order with the exact caption is taken. If waitFor gives up, a
    // default WindowInfo is returned.
    waitFor([&] {
        for (const auto& w : windowsOf(pid))
            if (w.caption == caption) {
                found = w;
                return true;
            }
        return false;
    });
    return found;
}

std::set<std::string> listing(const std::string& dir)
{
    namespace fs = std::filesystem;
    std::set<std::string> names;
    std::error_code ec;
    // Paths are relative to dir and include directories. An error stops the walk and returns what
    // was collected so far, so a missing dir gives an empty set.
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        names.insert(fs::relative(it->path(), dir).string());
    return names;
}

} // namespace e2e
