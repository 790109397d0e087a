// The real Pagora on a virtual X display (xcb, under the twm window manager),
// taken once through every tab, menu and dialog by the keyboard, as a user
// would: each dialog must show with its caption and go again with Escape, each
// tab must show what it holds, and the program must live through every step
// and end cleanly when its window is closed. The offscreen platform of the
// other window tests has no native child windows, no OpenGL composition and
// no real font metrics: faults there go unseen.
//
// The colour button of the editor's toolbar takes no keyboard focus, so it is
// clicked: it is found on the screen by its picture, a red swatch, the only
// solid red square of the window.
#include "tests/common/Scratch.h"
#include "tests/e2e/workbench_x11.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/wait.h>
#include <zlib.h>

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

using e2e::Picture;
using e2e::waitFor;

// A PNG of one colour, 8-bit RGB.
std::string solidPng(int width, int height, unsigned rgb)
{
    std::string raw;
    for (int y = 0; y < height; ++y) {
        raw += '\0';
        for (int x = 0; x < width; ++x)
            raw += {char(rgb >> 16), char(rgb >> 8), char(rgb)};
    }
    uLongf size = compressBound(uLong(raw.size()));
    std::string packed(size, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
             uLong(raw.size()));
    packed.resize(size);
    const auto be32 = [](unsigned v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    const auto chunk = [&](const std::string& type, const std::string& data) {
        const std::string body = type + data;
        return be32(unsigned(data.size())) + body +
               be32(unsigned(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
    };
    const std::string header = be32(unsigned(width)) + be32(unsigned(height)) + std::string{8, 2, 0, 0, 0};
    return "\x89PNG\r\n\x1a\n" + chunk("IHDR", header) + chunk("IDAT", packed) + chunk("IEND", "");
}

int red(unsigned c)
{
    return int(c >> 16 & 0xff);
}
int green(unsigned c)
{
    return int(c >> 8 & 0xff);
}
int blue(unsigned c)
{
    return int(c & 0xff);
}
bool near(unsigned c, unsigned rgb)
{
    return std::abs(red(c) - red(rgb)) <= 3 && std::abs(green(c) - green(rgb)) <= 3 &&
           std::abs(blue(c) - blue(rgb)) <= 3;
}

// The caption of a menu's popup: Qt gives a window without a title of its
// own the program's name.
const std::string kMenu = "Pagora";

// The page's colours: its style sheet's background and its picture.
constexpr unsigned kPageBackground = 0x3366cc;
constexpr unsigned kPicture = 0xff00ff;

std::size_t count(const Picture& p, const std::function<bool(unsigned)>& match)
{
    std::size_t n = 0;
    for (unsigned c : p.pixels)
        n += match(c) ? 1 : 0;
    return n;
}

// The middle of the colour button's swatch, in the picture: the bounding box
// of the window's pure red pixels, when they fill it as a solid square does.
std::optional<std::pair<int, int>> swatch(const Picture& p)
{
    int left = p.width, top = p.height, right = -1, bottom = -1, n = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const unsigned c = p.at(x, y);
            if (red(c) >= 220 && green(c) <= 40 && blue(c) <= 40) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
                ++n;
            }
        }
    const int area = (right - left + 1) * (bottom - top + 1);
    if (n < 25 || n * 10 < area * 8)
        return std::nullopt;
    return std::make_pair((left + right) / 2, (top + bottom) / 2);
}

// What the main window must come to show after a step.
bool editorShown(const Picture& p)
{
    return swatch(p).has_value();
}
// The preview tab without a page: the editor's toolbar has gone and an empty
// (white) page fills the preview.
bool previewShown(const Picture& p)
{
    return !swatch(p) && count(p, [](unsigned c) { return c == 0xffffff; }) >= 50000;
}
// The open page's tags in the editor: the HTML lexer draws them navy. Only
// the text below the editor's toolbar counts (toolbar pictures hold some
// dark blue too).
bool pageInEditor(const Picture& p)
{
    const auto at = swatch(p);
    if (!at)
        return false;
    int navy = 0;
    for (int y = at->second + 12; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const unsigned c = p.at(x, y);
            navy += blue(c) >= 100 && red(c) <= 40 && green(c) <= 40;
        }
    return navy >= 60;
}
// The open page in the preview, with its style sheet and its picture.
bool pageInPreview(const Picture& p)
{
    return count(p, [](unsigned c) { return near(c, kPageBackground); }) >= 20000 &&
           count(p, [](unsigned c) { return near(c, kPicture); }) >= 40 * 40;
}

class WorkbenchSmoke : public e2e::WorkbenchOnX {
protected:
    Picture picture(const e2e::WindowInfo& w) { return e2e::grabScreen(w.x, w.y, w.width, w.height); }
    // Waits until the main window shows what shows says.
    bool mainShows(const std::function<bool(const Picture&)>& shows)
    {
        return waitFor([&] {
                   const auto main = window(mainCaption, 1);
                   return (main && shows(picture(*main))) || !alive();
               }) &&
               alive();
    }

    void click(int x, int y)
    {
        xdotool("mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " click 1");
    }

    std::string mainCaption;
};

// One step: what is done on the main window, the window it brings up (none
// when the caption is empty) and the keys that close that window again, and
// what the main window must show afterwards.
struct Step {
    std::string name;
    std::function<void()> act;
    std::string caption;
    std::string closeKeys;
    std::function<bool(const Picture&)> shows;
};

TEST_F(WorkbenchSmoke, EveryTabMenuAndDialogOnceByKeyboard)
{
    const std::string site = writeSite(
        {{"index.html", "<html><head><title>Garden</title><link rel=\"stylesheet\" href=\"style.css\"></head>\n"
                        "<body><h1>Garden</h1>\n<p>Roses and <a href=\"page.html\">more</a>.</p>\n"
                        "<img src=\"mark.png\" width=\"60\" height=\"60\"></body></html>\n"},
         {"page.html", "<html><head><link rel=\"stylesheet\" href=\"style.css\"></head>\n"
                       "<body><p>More roses</p></body></html>\n"},
         {"style.css", "body { background: #3366cc; }\nimg { border: 0; }\n"},
         {"mark.png", solidPng(60, 60, kPicture)}});
    const auto size = [](const std::string& path) { return std::to_string(fs::file_size(path)); };
    const std::string project =
        scratch.write("book/garden.hbp", "[Header]\r\nNumber=2\r\n[Files]\r\n0=" + site + "/index.html\r\n1=" + site +
                                             "/page.html\r\n[Sizes]\r\n0=" + size(site + "/index.html") +
                                             "\r\n1=" + size(site + "/page.html") + "\r\n");
    start(project);
    mainCaption = "garden.hbp - Pagora";
    ASSERT_TRUE(window(mainCaption)) << captions();
    ASSERT_TRUE(mainShows(editorShown)) << "the editor's toolbar does not show\n" << captions();

    const auto press = [this](const std::string& k) { return [this, k] { keys(k); }; };
    const auto clickColourButton = [&] {
        const auto main = window(mainCaption);
        ASSERT_TRUE(main);
        const Picture shown = picture(*main);
        const auto at = swatch(shown);
        ASSERT_TRUE(at) << "no colour button on the screen";
        click(shown.x + at->first, shown.y + at->second);
    };
    // Menus show as popups that carry the program's name, each to the right
    // of the one before. Alt+E and Alt+P are the tabs' keys, so the Edit and
    // Project menus are reached from the File menu with Right.
    const std::vector<Step> steps = {
        // The list has the focus, its first row is current but not selected,
        // and no page is open yet. Enter opens the current row.
        {"Preview tab, no page open", press("alt+p"), "", "", previewShown},
        {"Editor tab", press("alt+e"), "", "", editorShown},
        {"open the first row", press("Return"), "", "", pageInEditor},
        {"Preview tab, page open", press("alt+p"), "", "", pageInPreview},
        {"Editor tab again", press("alt+e"), "", "", pageInEditor},
        {"File menu", press("alt+f"), kMenu, "Escape Escape", pageInEditor},
        {"Edit menu", press("alt+f Right"), kMenu, "Escape Escape", pageInEditor},
        {"Project menu", press("alt+f Right Right"), kMenu, "Escape Escape", pageInEditor},
        {"Help menu", press("alt+h"), kMenu, "Escape Escape", pageInEditor},
        {"Options", press("F11"), "Options", "Escape", pageInEditor},
        {"Add Directory", press("ctrl+Insert"), "Add Directory", "Escape", pageInEditor},
        {"Add File", press("Insert"), "Open", "Escape", pageInEditor},
        {"Find", press("ctrl+f"), "Find", "Escape", pageInEditor},
        {"Replace", press("ctrl+h"), "Replace", "Escape", pageInEditor},
        {"About", press("ctrl+F1"), "About", "Escape", pageInEditor},
        {"colour button", clickColourButton, "Select Color", "Escape", pageInEditor},
        {"Print", press("ctrl+p"), "Print", "Escape", pageInEditor},
        {"Print Setup", press("ctrl+y"), "Page Setup", "Escape", pageInEditor},
    };
    int lastMenuX = -1;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const auto main = window(mainCaption);
        ASSERT_TRUE(main) << captions();
        ASSERT_NO_FATAL_FAILURE(focus(main->id));
        ASSERT_NO_FATAL_FAILURE(step.act());
        if (!step.caption.empty()) {
            const auto shown = step.caption == kMenu
                                   ? window(kMenu, 60, [&](const e2e::WindowInfo& w) { return w.x > lastMenuX; })
                                   : window(step.caption);
            ASSERT_TRUE(shown) << captions();
            if (step.caption == kMenu)
                lastMenuX = shown->x;
            ASSERT_NO_FATAL_FAILURE(focus(shown->id));
            ASSERT_NO_FATAL_FAILURE(keys(step.closeKeys));
            ASSERT_TRUE(gone(shown->id)) << captions();
        }
        ASSERT_TRUE(alive()) << captions();
        ASSERT_TRUE(mainShows(step.shows)) << captions();
    }

    const auto main = window(mainCaption);
    ASSERT_TRUE(main) << captions();
    ASSERT_TRUE(e2e::requestClose(main->id));
    ASSERT_TRUE(endsWithin(30)) << captions();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << captions();
}

} // namespace

int main(int argc, char** argv)
{
    return e2e::runTestsOnVirtualDisplay(argc, argv);
}
