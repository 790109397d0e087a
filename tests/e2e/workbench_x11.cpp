/*
 * Runs Pagora as a child process and drives it like a user. SetUp may start twm, and start
 * launches the binary with runtime and home folders inside the scratch folder. The window methods
 * find its windows by caption, and focus, keys and type send input through the xdotool command.
 * alive reaps the process and keeps its wait status, which ended and captions turn into failure
 * messages. TearDown kills whatever still runs.
 */
#include "tests/e2e/workbench_x11.h"

#include <csignal>
#include <cstring>
#include <filesystem>
#include <sys/wait.h>

namespace fs = std::filesystem;
using namespace testing_support;

namespace e2e {

WorkbenchOnX::WorkbenchOnX(Frames frames) : frames_(frames) {}

void WorkbenchOnX::SetUp()
{
    // With bare windows no window manager runs, so wm_ stays empty.
    if (frames_ == Frames::none)
        return;
    wm_ = startTwm(scratch.path("wm"));
    ASSERT_TRUE(wm_->ok()) << wm_->error();
}

void WorkbenchOnX::TearDown()
{
    if (pid > 0) {
        // Killing and then waiting reaps the child, so no zombie outlives the test; this is
        // skipped once alive has reaped it and set pid to -1.
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

void WorkbenchOnX::start(const std::string& project)
{
    fs::create_directories(scratch.path("runtime"));
    // Restricts the runtime folder to its owner.
    fs::permissions(scratch.path("runtime"), fs::perms::owner_all);
    fs::create_directories(scratch.path("home"));
    logPath = scratch.path("pagora.log");
    std::vector<std::string> arguments;
    if (!project.empty())
        arguments.push_back(project);
    pid = startProgram(binaryDir() + "/bin/Pagora", logPath, scratch.path("runtime"), scratch.path("home"), {},
                       arguments);
}

bool WorkbenchOnX::alive()
{
    // The non-blocking wait reaps the child at most once; pid becomes -1 so status keeps that
    // result.
    if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid)
        pid = -1;
    return pid > 0;
}

std::string WorkbenchOnX::ended() const
{
    if (WIFSIGNALED(status))
        return "Pagora died of signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
    return "Pagora exited with status " + std::to_string(WEXITSTATUS(status));
}

bool WorkbenchOnX::endsWithin(double seconds)
{
    return waitFor([&] { return !alive(); }, seconds);
}

std::optional<WindowInfo> WorkbenchOnX::window(const std::string& caption, double seconds,
                                               const std::function<bool(const WindowInfo&)>& also)
{
    std::optional<WindowInfo> found;
    waitFor(
        [&] {
            // Each poll scans the windows afresh; when several match, the last one listed wins.
            for (const auto& w : windowsOf(pid))
                if (w.caption == caption && (!also || also(w)))
                    found = w;
            // Ends the wait early when the program dies, so a crash does not cost the full
            // timeout.
            return found.has_value() || !alive();
        },
        seconds);
    return found;
}

unsigned long WorkbenchOnX::windowId(const std::string& caption)
{
    const auto found = window(caption);
    return found ? found->id : 0;
}

bool WorkbenchOnX::gone(unsigned long id)
{
    return windowGone(pid, id);
}

std::string WorkbenchOnX::captions()
{
    std::string text = pid > 0 ? "" : ended() + "\n";
    for (const auto& w : windowsOf(pid))
        text += "[" + w.caption + "] ";
    return text + "\n" + readFile(logPath);
}

void WorkbenchOnX::focus(unsigned long id)
{
    xdotool("windowfocus --sync " + std::to_string(id));
}

void WorkbenchOnX::keys(const std::string& keys)
{
    xdotool("key --delay " + std::to_string(keyDelay) + " " + keys);
}

void WorkbenchOnX::type(const std::string& text)
{
    xdotool("type --delay 30 " + shellQuote(text));
}

void WorkbenchOnX::xdotool(const std::string& arguments)
{
    std::string output;
    ASSERT_EQ(run("xdotool " + arguments, &output), 0) << arguments << ": " << output << captions();
}

std::string WorkbenchOnX::writeSite(const std::vector<std::pair<std::string, std::string>>& files)
{
    for (const auto& [name, bytes] : files)
        scratch.write("site/" + name, bytes);
    return scratch.path("site");
}

void WorkbenchOnX::dialog(const std::string& openKeys, const std::string& caption, const std::string& text,
                          const std::string& closeKeys)
{
    keys(openKeys);
    const unsigned long id = windowId(caption);
    // Zero means no such window showed within 60 seconds, or the program ended first.
    ASSERT_NE(id, 0u) << captions();
    focus(id);
    type(text);
    keys(closeKeys);
    ASSERT_TRUE(gone(id)) << caption << ": " << captions();
    // Later keys go to the main window again.
    focus(mainWindow);
}

} // namespace e2e
