#pragma once
// The fixture of the tests that drive the real Pagora (build/bin/Pagora) as
// a process of its own on the private X display of runTestsOnVirtualDisplay,
// under twm unless a test asks for bare windows: it starts the program with
// runtime and home folders in the test's scratch folder, finds its windows by
// their captions, types into them through xdotool (key presses through the
// XTEST extension, as a user types them), and kills the program if a test
// leaves it running.
#include "tests/common/Scratch.h"
#include "tests/e2e/book_x11.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace e2e {

class WorkbenchOnX : public testing::Test {
protected:
    explicit WorkbenchOnX(Frames frames = Frames::twm);

    // Starts twm with its home in the scratch folder, unless the windows are
    // to stand bare.
    void SetUp() override;
    // Kills the program if it still runs.
    void TearDown() override;

    // Starts Pagora with project on its command line (nothing when it is
    // empty); its output goes to logPath.
    void start(const std::string& project = "");
    // Whether the program still runs; once it has ended, status and ended()
    // say how.
    bool alive();
    std::string ended() const;
    // Whether the program ends within seconds.
    bool endsWithin(double seconds);

    // The program's window captioned caption (and passing also, when given),
    // once it shows; nullopt when none does within seconds or the program
    // ends first. The main window's X window may be made anew when it starts
    // to compose a web view, so a window is looked up by its caption every
    // time rather than kept.
    std::optional<WindowInfo> window(const std::string& caption, double seconds = 60,
                                     const std::function<bool(const WindowInfo&)>& also = {});
    // The id of that window; 0 when none shows.
    unsigned long windowId(const std::string& caption);
    // Whether the window is gone within a minute.
    bool gone(unsigned long id);
    // For failure messages: how the program ended, if it has, the captions
    // of its windows and its output.
    std::string captions();

    // Gives the window the keyboard focus.
    void focus(unsigned long id);
    // Presses keys (xdotool's names), keyDelay milliseconds apart.
    void keys(const std::string& keys);
    void type(const std::string& text);
    void xdotool(const std::string& arguments);

    // Writes files (each a name below the folder and its bytes) into the
    // scratch folder's "site" folder; returns that folder, without a trailing
    // '/'.
    std::string writeSite(const std::vector<std::pair<std::string, std::string>>& files);

    // Opens a dialog with openKeys, types text into its focused field and
    // closes it with closeKeys; then gives mainWindow the focus again.
    void dialog(const std::string& openKeys, const std::string& caption, const std::string& text,
                const std::string& closeKeys);

    testing_support::Scratch scratch;
    std::string logPath;
    pid_t pid = -1;
    int status = 0;
    int keyDelay = 60;
    // The main window, for the tests that keep its id.
    unsigned long mainWindow = 0;

private:
    Frames frames_;
    std::unique_ptr<WindowManager> wm_;
};

} // namespace e2e
