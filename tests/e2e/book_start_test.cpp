// How a compiled book starts, run as its own process: the reader's two
// packed parts are loaded from anonymous memory files, or from private files
// in $TMPDIR that are gone at once where memory files are refused; when its
// window cannot open (the web engine's library cannot be loaded, no display)
// it removes what it had unpacked, says why on standard error and through a
// desktop dialog tool, and ends with status 1.
#include "tests/common/BookMaker.h"
#include "tests/common/Scratch.h"
#include "tests/e2e/book_x11.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

using e2e::waitFor;
using Vars = std::vector<std::pair<std::string, std::string>>;

const char* const kCaption = "Roses - Garden Guide - Pagora";
const char* const kCannotOpen = "Pagora: This book cannot open its window: ";
const char* const kFromADesktop = "Start the book from a desktop session.";

using e2e::listing;

// The file names that the process's memory mappings show (a deleted file
// with " (deleted)" after it), each once.
std::set<std::string> mappedNames(pid_t pid)
{
    std::set<std::string> names;
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(maps, line)) {
        // address, permissions, offset, device and inode come before the name
        std::istringstream fields(line);
        std::string skipped, name;
        for (int i = 0; i < 5; ++i)
            fields >> skipped;
        std::getline(fields >> std::ws, name);
        if (!name.empty())
            names.insert(name);
    }
    return names;
}

std::string describe(const std::set<std::string>& names)
{
    std::string text;
    for (const auto& name : names)
        text += "\n  " + name;
    return text.empty() ? " (none)" : text;
}

// A program found on PATH, or "" when there is none.
std::string programPath(const std::string& name)
{
    std::string out;
    if (run("command -v " + shellQuote(name), &out) != 0)
        return std::string();
    out.erase(out.find_last_not_of("\n") + 1);
    return out;
}

// Records what is made and removed right in a folder from now on: "+name"
// and "-name", in order.
class FolderEvents {
public:
    explicit FolderEvents(const std::string& dir) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (fd_ >= 0 && inotify_add_watch(fd_, dir.c_str(), IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM) < 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~FolderEvents()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    bool ok() const { return fd_ >= 0; }

    std::vector<std::string> read()
    {
        alignas(inotify_event) char buffer[64 * (sizeof(inotify_event) + NAME_MAX + 1)];
        ssize_t n;
        while (fd_ >= 0 && (n = ::read(fd_, buffer, sizeof buffer)) > 0)
            for (char* at = buffer; at < buffer + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(at);
                if (e->len)
                    events_.push_back(((e->mask & (IN_CREATE | IN_MOVED_TO)) ? "+" : "-") + std::string(e->name));
                at += sizeof(inotify_event) + e->len;
            }
        return events_;
    }

private:
    int fd_;
    std::vector<std::string> events_;
};

std::string describe(const std::vector<std::string>& events)
{
    std::string text;
    for (const auto& e : events)
        text += " " + e;
    return text.empty() ? " (none)" : text;
}

class BookStart : public testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(scratch.path("runtime"));
        fs::permissions(scratch.path("runtime"), fs::perms::owner_all);
        // No program at all on the books' PATH but the ones a test puts here.
        fs::create_directories(scratch.path("bin"));
        fs::create_directories(scratch.path("home"));
        book = scratch.path("books/Garden.exe");
        writeBook(book, readFile(binaryDir() + "/bin/stub.bin"),
                  {{"Garden.ini", settingsText({{"BookTitle", "Garden Guide"}, {"MainPage", "roses.html"}})},
                   {"roses.html", titledPage("Roses")},
                   {"tulips.html", titledPage("Tulips")}});
    }

    void TearDown() override
    {
        for (pid_t pid : running) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    std::string tmp() const { return scratch.path("tmp"); }

    // The environment of a book started from a session: the temporary
    // folder, a home, the runtime folder, PATH with only the scratch bin
    // folder on it, the web engine allowed as root; vars on top. Nothing
    // else: no display unless vars names one, no locale (the messages are
    // the untranslated ones).
    Vars sessionVars(const Vars& vars) const
    {
        Vars all = {{"TMPDIR", tmp()},
                    {"HOME", scratch.path("home")},
                    {"XDG_RUNTIME_DIR", scratch.path("runtime")},
                    {"PATH", scratch.path("bin")},
                    {"QTWEBENGINE_DISABLE_SANDBOX", "1"}};
        all.insert(all.end(), vars.begin(), vars.end());
        return all;
    }

    // Runs argv with exactly the environment vars, standard input from
    // /dev/null, standard output and error into files of the scratch
    // folder (no terminal).
    pid_t startWith(const std::vector<std::string>& argv, const Vars& vars)
    {
        const std::string n = std::to_string(running.size());
        const std::string out = scratch.path("stdout-" + n + ".txt"), err = scratch.path("stderr-" + n + ".txt");
        // Everything is made before fork: the child only opens files and runs exec.
        std::vector<std::string> words = argv, env;
        for (const auto& [name, value] : vars)
            env.push_back(name + "=" + value);
        std::vector<char*> args, envp;
        for (std::string& w : words)
            args.push_back(w.data());
        args.push_back(nullptr);
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            const int in = open("/dev/null", O_RDONLY);
            const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(in, 0);
            dup2(o, 1);
            dup2(e, 2);
            execve(args[0], args.data(), envp.data());
            _exit(127);
        }
        running.push_back(pid);
        outputs[pid] = {out, err};
        return pid;
    }

    // Starts a program as the other whole-program tests do (on the test's
    // display, xcb), standard output and error into one file.
    pid_t startOnDisplay(const std::string& program, const std::vector<std::string>& arguments = {})
    {
        const std::string log = scratch.path("log-" + std::to_string(running.size()) + ".txt");
        const pid_t pid = e2e::startProgram(program, log, scratch.path("runtime"), scratch.path("home"), {}, arguments);
        running.push_back(pid);
        outputs[pid] = {log, log};
        return pid;
    }

    std::string stdoutOf(pid_t pid) { return readFile(outputs[pid].first); }
    std::string stderrOf(pid_t pid) { return readFile(outputs[pid].second); }

    // Waits up to a minute for the process to end: its exit status, 128 + the
    // signal that ended it, or -1 when it still runs.
    int waitExit(pid_t pid)
    {
        int status = 0;
        if (!waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }))
            return -1;
        running.erase(std::remove(running.begin(), running.end(), pid), running.end());
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // The book's files were made in $TMPDIR (the unpacking ran to its end)
    // and then removed: events are what the folder saw during the run.
    void expectUnpackedThenRemoved(const std::vector<std::string>& events)
    {
        for (const char* name : {"Garden.exe", "Garden.cab", "Garden"}) {
            const auto made = std::find(events.begin(), events.end(), std::string("+") + name);
            EXPECT_NE(made, events.end()) << name << " was never made; $TMPDIR saw:" << describe(events);
            EXPECT_NE(std::find(made, events.end(), std::string("-") + name), events.end())
                << name << " was not removed; $TMPDIR saw:" << describe(events);
        }
        EXPECT_EQ(listing(tmp()), std::set<std::string>{});
    }

    Scratch scratch;
    std::string book;
    std::vector<pid_t> running;
    std::map<pid_t, std::pair<std::string, std::string>> outputs; // standard output and error files
};

// --- The web engine's library cannot be loaded -----------------------------

// The real file behind the web engine's widgets library, as the loader finds it.
std::string engineLibrary()
{
    std::string out;
    // ldconfig may be off PATH for a user that is not root.
    run("ldconfig -p || /sbin/ldconfig -p", &out);
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        const auto arrow = line.find(" => ");
        if (line.find("libQt6WebEngineWidgets.so.6 ") != std::string::npos && arrow != std::string::npos) {
            std::error_code ec;
            const fs::path real = fs::canonical(line.substr(arrow + 4), ec);
            if (!ec)
                return real.string();
        }
    }
    return std::string();
}

// An empty file bound over the library in a mount namespace of the book's
// own: the loader finds it and cannot load it.
TEST_F(BookStart, UnloadableEngineLibraryIsNamedWithItsPackage)
{
    const std::string library = engineLibrary();
    ASSERT_FALSE(library.empty()) << "ldconfig -p lists no libQt6WebEngineWidgets.so.6; is Qt WebEngine installed?";
    const std::string unshare = programPath("unshare"), mount = programPath("mount");
    if (unshare.empty() || mount.empty())
        GTEST_SKIP() << "unshare or mount is not installed: no private mount namespace to hide the library in";
    // As root a mount namespace will do; otherwise a user namespace, where
    // the user may bind files in a mount namespace of its own.
    const std::vector<std::string> flags =
        geteuid() == 0 ? std::vector<std::string>{"-m"} : std::vector<std::string>{"-r", "-m"};
    const std::string empty = scratch.write("empty.so", "");
    std::string probe, flagText;
    for (const std::string& flag : flags)
        flagText += (flagText.empty() ? "" : " ") + flag;
    if (run(shellQuote(unshare) + " " + flagText + " " + shellQuote(mount) + " --bind " + shellQuote(empty) + " " +
                shellQuote(library),
            &probe) != 0)
        GTEST_SKIP() << "this machine gives no private mount namespace to bind a file over " << library
                     << " in (unshare " << flagText << "): " << probe;

    FolderEvents events(tmp());
    ASSERT_TRUE(events.ok()) << "inotify: " << std::strerror(errno);
    std::vector<std::string> argv = {unshare};
    argv.insert(argv.end(), flags.begin(), flags.end());
    // Exit status 99: the bind failed, and the book never ran.
    argv.insert(argv.end(), {"/bin/sh", "-c", "\"$1\" --bind \"$2\" \"$3\" || exit 99; exec \"$4\"", "sh", mount, empty,
                             library, book});
    // The test's own display: nothing but the library is missing.
    const pid_t pid = startWith(argv, sessionVars({{"DISPLAY", getenv("DISPLAY")}}));
    EXPECT_EQ(waitExit(pid), 1) << stderrOf(pid);
    EXPECT_EQ(stderrOf(pid), std::string(kCannotOpen) +
                                 "the library libQt6WebEngineWidgets.so.6 cannot be loaded (file too short).\n"
                                 "The book needs Qt 6 with Qt WebEngine.\n"
                                 "On Debian and Ubuntu, install the package libqt6webenginewidgets6:\n"
                                 "    sudo apt install libqt6webenginewidgets6\n");
    EXPECT_EQ(stdoutOf(pid), "");
    expectUnpackedThenRemoved(events.read());
}

// --- No display ----------------------------------------------------------------

// A display number that no X server on this machine serves: neither its
// socket (a file or an abstract one) nor its lock file is there.
std::string unservedDisplay()
{
    std::string sockets;
    run("cat /proc/net/unix", &sockets);
    for (int n = 9000 + getpid() % 500;; ++n) {
        const std::string number = std::to_string(n), socket = "/tmp/.X11-unix/X" + number;
        if (!fs::exists(socket) && !fs::exists("/tmp/.X" + number + "-lock") &&
            sockets.find(socket + "\n") == std::string::npos)
            return ":" + number;
    }
}

enum class DisplayVars { Unset, Empty, Unserved };

struct NoDisplayCase {
    const char* label;
    DisplayVars vars;
    const char* reason; // after "cannot open its window: "; {display} stands for the display named
};

void PrintTo(const NoDisplayCase& c, std::ostream* os)
{
    *os << c.label;
}

class NoDisplay : public BookStart, public testing::WithParamInterface<NoDisplayCase> {};

TEST_P(NoDisplay, SaysWhyAndLeavesNothingBehind)
{
    const NoDisplayCase& c = GetParam();
    Vars vars;
    std::string display;
    if (c.vars == DisplayVars::Empty)
        vars = {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}};
    if (c.vars == DisplayVars::Unserved)
        vars = {{"DISPLAY", display = unservedDisplay()}};
    std::string reason = c.reason;
    if (const auto at = reason.find("{display}"); at != std::string::npos)
        reason.replace(at, std::strlen("{display}"), display);

    FolderEvents events(tmp());
    ASSERT_TRUE(events.ok()) << "inotify: " << std::strerror(errno);
    const pid_t pid = startWith({book}, sessionVars(vars));
    EXPECT_EQ(waitExit(pid), 1) << stderrOf(pid);
    // The toolkit's own warnings about the display may come first; the
    // message ends it, whole, and comes once.
    const std::string err = stderrOf(pid), message = kCannotOpen + reason + "\n" + kFromADesktop + "\n";
    EXPECT_TRUE(err.size() >= message.size() && err.compare(err.size() - message.size(), message.size(), message) == 0)
        << "standard error:\n"
        << err << "\nends not with:\n"
        << message;
    EXPECT_EQ(err.find("Pagora:"), err.rfind("Pagora:")) << err;
    EXPECT_EQ(stdoutOf(pid), "");
    expectUnpackedThenRemoved(events.read());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Displays, NoDisplay,
    testing::Values(
        NoDisplayCase{"NoneSet", DisplayVars::Unset, "no display was found (neither DISPLAY nor WAYLAND_DISPLAY is set)."},
        NoDisplayCase{"AllEmpty", DisplayVars::Empty, "no display was found (neither DISPLAY nor WAYLAND_DISPLAY is set)."},
        NoDisplayCase{"NobodyServesIt", DisplayVars::Unserved, "the display \"{display}\" could not be opened."}),
    [](const auto& info) { return std::string(info.param.label); });
// clang-format on

// --- The desktop dialog tools ----------------------------------------------

// Stand-ins for the dialog tools in the scratch bin folder, the only folder
// on the book's PATH: each writes its name and then each of its arguments on
// a line of its own to one file, and ends with the status given. Without a
// display, standard error in a file: the book tries them in order until one
// ends with status 0 or 1.
struct DialogCase {
    const char* label;
    std::vector<std::pair<std::string, int>> tools; // installed stand-ins and their exit status
    std::vector<std::string> called;                // the tools the book runs, in order
};

void PrintTo(const DialogCase& c, std::ostream* os)
{
    *os << c.label;
}

class DialogTools : public BookStart, public testing::WithParamInterface<DialogCase> {};

TEST_P(DialogTools, ShowTheMessageThroughTheFirstToolThatRuns)
{
    const DialogCase& c = GetParam();
    const std::string calls = scratch.path("calls.txt");
    for (const auto& [tool, status] : c.tools) {
        const std::string script =
            scratch.write("bin/" + tool, "#!/bin/sh\nprintf '%s\\n' \"${0##*/}\" \"$@\" >> " + shellQuote(calls) +
                                             "\nexit " + std::to_string(status) + "\n");
        fs::permissions(script, fs::perms::owner_all);
    }

    FolderEvents events(tmp());
    ASSERT_TRUE(events.ok()) << "inotify: " << std::strerror(errno);
    const pid_t pid = startWith({book}, sessionVars({}));
    EXPECT_EQ(waitExit(pid), 1) << stderrOf(pid);
    const std::string err = stderrOf(pid);
    const std::string start = std::string(kCannotOpen) + "no display was found";
    ASSERT_EQ(err.compare(0, start.size(), start), 0) << err;
    ASSERT_EQ(err.back(), '\n') << err;
    // What the dialog shows is the message without the program's name.
    const std::string text = err.substr(std::strlen("Pagora: "), err.size() - std::strlen("Pagora: ") - 1);
    const std::map<std::string, std::vector<std::string>> arguments = {
        {"zenity", {"--error", "--no-markup", "--title=Pagora", "--text=" + text}},
        {"kdialog", {"--title", "Pagora", "--error", text}},
        {"xmessage", {"-title", "Pagora", "-center", text}},
        {"notify-send", {"-u", "critical", "Pagora", text}}};
    std::string expected;
    for (const std::string& tool : c.called) {
        expected += tool + "\n";
        for (const std::string& argument : arguments.at(tool))
            expected += argument + "\n";
    }
    EXPECT_EQ(fs::exists(calls) ? readFile(calls) : std::string("(no tool was run)"), expected);
    expectUnpackedThenRemoved(events.read());
}

INSTANTIATE_TEST_SUITE_P(
    Tools, DialogTools,
    testing::Values(DialogCase{"ZenityShowsIt", {{"zenity", 0}}, {"zenity"}},
                    // 1: the user closed the dialog
                    DialogCase{"ZenityClosed", {{"zenity", 1}, {"kdialog", 0}}, {"zenity"}},
                    DialogCase{"ZenityFailsKdialogShowsIt", {{"zenity", 5}, {"kdialog", 0}}, {"zenity", "kdialog"}},
                    DialogCase{"OnlyNotifySendInstalled", {{"notify-send", 0}}, {"notify-send"}},
                    DialogCase{"AllFail",
                               {{"zenity", 5}, {"kdialog", 2}, {"xmessage", 127}, {"notify-send", 3}},
                               {"zenity", "kdialog", "xmessage", "notify-send"}}),
    [](const auto& info) { return std::string(info.param.label); });

// --- Where the packed parts are loaded from --------------------------------

// While the book's window shows, its parts are mapped from memory files, or,
// where the system refuses memory files (refuse_memfd), from private files
// in $TMPDIR that were removed once loaded: no pagora-book-* file or folder
// is to be seen there, and after SIGTERM nothing the book made is left.
struct LoadCase {
    const char* label;
    bool refuseMemoryFiles;
};

void PrintTo(const LoadCase& c, std::ostream* os)
{
    *os << c.label;
}

class Loading : public BookStart, public testing::WithParamInterface<LoadCase> {};

TEST_P(Loading, LeavesNoFileInTheTemporaryFolder)
{
    const LoadCase& c = GetParam();
    // vm.memfd_noexec=2 refuses every memory file that may hold code: the
    // book then takes the private files, which the other row covers.
    std::string noexec;
    try {
        noexec = testing_support::readFile("/proc/sys/vm/memfd_noexec");
    } catch (const std::exception&) {
        // A kernel before 6.3 has no such setting and runs code from them.
    }
    if (!c.refuseMemoryFiles && noexec.compare(0, 1, "2") == 0)
        GTEST_SKIP() << "vm.memfd_noexec is 2 on this machine: no code runs from memory files";
    const pid_t pid = c.refuseMemoryFiles ? startOnDisplay(REFUSE_MEMFD, {book}) : startOnDisplay(book);
    unsigned long window = 0;
    const bool shown = waitFor([&] {
        for (const auto& w : e2e::windowsOf(pid))
            if (w.caption == kCaption)
                window = w.id;
        return window != 0;
    });
    ASSERT_TRUE(shown) << "no window \"" << kCaption << "\" within a minute:\n" << stderrOf(pid);

    // A desktop window of the program, not of the book's file name: its
    // class, and the program's icon.
    std::string properties;
    ASSERT_EQ(testing_support::run("xprop -id " + std::to_string(window) + " WM_CLASS _NET_WM_ICON", &properties), 0)
        << properties;
    EXPECT_NE(properties.find("WM_CLASS(STRING) = \"pagora-book\", \"pagora-book\""), std::string::npos) << properties;
    EXPECT_NE(properties.find("_NET_WM_ICON(CARDINAL) = "), std::string::npos) << properties.substr(0, 200);

    const std::string temp = fs::canonical(tmp()).string() + "/";
    const std::set<std::string> names = mappedNames(pid);
    std::set<std::string> belowTemp, memoryFiles;
    for (const std::string& name : names) {
        if (name.compare(0, temp.size(), temp) == 0)
            belowTemp.insert(name.substr(temp.size()));
        if (name.compare(0, std::strlen("/memfd:pagora-book"), "/memfd:pagora-book") == 0)
            memoryFiles.insert(name);
    }
    if (c.refuseMemoryFiles) {
        EXPECT_EQ(memoryFiles, std::set<std::string>{}) << "mapped:" << describe(names);
        ASSERT_EQ(belowTemp.size(), 2u) << "mapped below " << temp << ":" << describe(belowTemp);
        const std::regex part(R"(pagora-book-[A-Za-z0-9]{6}/pagora-book-(start|window)\.so \(deleted\))");
        std::set<std::string> parts;
        for (const std::string& name : belowTemp) {
            std::smatch m;
            EXPECT_TRUE(std::regex_match(name, m, part)) << temp << name;
            if (m.size() == 2)
                parts.insert(m[1]);
        }
        EXPECT_EQ(parts, (std::set<std::string>{"start", "window"}));
    } else {
        EXPECT_EQ(memoryFiles,
                  (std::set<std::string>{"/memfd:pagora-book-start (deleted)", "/memfd:pagora-book-window (deleted)"}))
            << "mapped:" << describe(names);
        EXPECT_EQ(belowTemp, std::set<std::string>{}) << "mapped below " << temp;
    }
    std::set<std::string> leftBehind;
    for (const std::string& name : listing(tmp()))
        if (fs::path(name).filename().string().rfind("pagora-book-", 0) == 0)
            leftBehind.insert(name);
    EXPECT_EQ(leftBehind, std::set<std::string>{}) << "in $TMPDIR while the book runs";
    // The book did unpack there: the check above looked at the right folder.
    EXPECT_TRUE(fs::exists(tmp() + "/Garden/roses.html")) << describe(listing(tmp()));

    kill(pid, SIGTERM);
    EXPECT_EQ(waitExit(pid), 0) << stderrOf(pid);
    EXPECT_EQ(listing(tmp()), std::set<std::string>{});
    // The engine's set-up report stays quiet unless QT_LOGGING_RULES asks.
    EXPECT_EQ(stderrOf(pid).find("qt.webenginecontext"), std::string::npos) << stderrOf(pid);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(From, Loading,
                         testing::Values(LoadCase{"MemoryFiles", false}, LoadCase{"PrivateFilesWhereMemoryFilesAreRefused", true}),
                         [](const auto& info) { return std::string(info.param.label); });
// clang-format on

} // namespace

int main(int argc, char** argv)
{
    return e2e::runTestsOnVirtualDisplay(argc, argv);
}
