// The reader's launcher: unpacking and loading its packed parts, and what it
// says when the window cannot open.
#include "components/booklauncher/PackedPart.h"
#include "components/booklauncher/StartFailure.h"
#include "tests/common/RefuseSyscalls.h"
#include "tests/common/Scratch.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <dlfcn.h>
#include <stdexcept>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using testing_support::namesIn;
using testing_support::randomBytes;
using testing_support::readFile;
using testing_support::Scratch;

namespace {

// Copies a string's characters into unsigned bytes. That is the type unpackImage returns and
// loadPart takes, so results can be compared with EXPECT_EQ.
std::vector<unsigned char> bytesOf(const std::string& s)
{
    return std::vector<unsigned char>(s.begin(), s.end());
}

// Packs the bytes and hands the image back as a std::string. The damage cases can then cut, flip
// and append bytes with string operations.
std::string packed(const std::string& bytes)
{
    const auto image = launcher::packImage(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return std::string(image.begin(), image.end());
}

// Unpacks a string's bytes. RefusesDamagedData expects this to throw std::runtime_error on bad
// input rather than return partial output.
std::vector<unsigned char> unpacked(const std::string& z)
{
    return launcher::unpackImage(reinterpret_cast<const unsigned char*>(z.data()), z.size());
}

// ---- The texts ----------------------------------------------------------

TEST(StartFailureText, NamesTheLibraryALoaderTextIsAbout)
{
    // libraryNamed takes the file name of the library at the head of a loader message, dropping
    // any directory. It gives empty when the object named is the reader's own part, whether a
    // /proc/self/fd memory file or the fallback "pagora-book-window.so" in a temporary folder. It
    // also gives empty when no object is named at all.
    const struct {
        const char* loaderText;
        const char* library;
    } cases[] = {
        {"libQt6WebEngineWidgets.so.6: cannot open shared object file: No such file or directory",
         "libQt6WebEngineWidgets.so.6"},
        {"/usr/lib/x86_64-linux-gnu/libQt6WebEngineWidgets.so.6: file too short", "libQt6WebEngineWidgets.so.6"},
        {"libxcb-cursor.so.0: cannot open shared object file: No such file or directory", "libxcb-cursor.so.0"},
        // The reader's own parts, by memory file or by the fallback's path.
        {"/proc/self/fd/5: failed to map segment from shared object", ""},
        {"/tmp/pagora-book-Ab12Cd/pagora-book-window.so: failed to map segment from shared object", ""},
        {"/proc/self/fd/5: undefined symbol: _ZN7QWidget4showEv, version Qt_6", ""},
        {"the loader gave no reason", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(launcher::libraryNamed(c.loaderText), c.library) << c.loaderText;
}

// The cases show the mapping: lower case, "lib" kept, ".so" dropped, and the first version number
// appended. A hyphen goes in when the name ends in a digit (libdbus-1 gives libdbus-1-3), and
// later version parts are dropped (6.4.2 gives 6). libz is the one name with its own package. A
// name without the "lib" prefix, or with nothing between "lib" and ".so", has no package.
TEST(StartFailureText, DebianPackageOfALibrary)
{
    const struct {
        const char* soname;
        const char* package;
    } cases[] = {
        {"libQt6WebEngineWidgets.so.6", "libqt6webenginewidgets6"},
        {"libQt6WebEngineCore.so.6", "libqt6webenginecore6"},
        {"libQt6PrintSupport.so.6.4.2", "libqt6printsupport6"},
        {"libxcb-cursor.so.0", "libxcb-cursor0"},
        {"libdbus-1.so.3", "libdbus-1-3"},
        {"libnss3.so", "libnss3"},
        {"libz.so.1", "zlib1g"},
        {"libstdc++.so.6", "libstdc++6"},
        {"pagora-book-window.so", ""},
        {"lib.so", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(launcher::debianPackageOf(c.soname), c.package) << c.soname;
}

TEST(StartFailureText, SaysWhatIsMissingAndWhatToInstall)
{
    // For a library that is not installed, the text names it, says Qt 6 with Qt WebEngine is
    // needed, and gives the package with its apt command.
    const std::string notInstalled = launcher::cannotLoadText(
        "libQt6WebEngineWidgets.so.6: cannot open shared object file: No such file or directory");
    EXPECT_EQ(notInstalled, "This book cannot open its window: the library libQt6WebEngineWidgets.so.6 is not "
                            "installed.\nThe book needs Qt 6 with Qt WebEngine.\nOn Debian and Ubuntu, install the "
                            "package libqt6webenginewidgets6:\n    sudo apt install libqt6webenginewidgets6");

    // For a library that exists but will not load, the loader's reason ("file too short") is
    // quoted in parentheses after the library's name.
    const std::string damaged =
        launcher::cannotLoadText("/usr/lib/x86_64-linux-gnu/libQt6WebEngineCore.so.6: file too short");
    EXPECT_NE(damaged.find("the library libQt6WebEngineCore.so.6 cannot be loaded (file too short).\n"),
              std::string::npos)
        << damaged;
    EXPECT_NE(damaged.find("sudo apt install libqt6webenginecore6"), std::string::npos) << damaged;

    // No library named (a Qt too old for the window part): the loader's
    // text as it stands, and the packages the window part needs.
    const std::string other = launcher::cannotLoadText("/proc/self/fd/5: undefined symbol: _ZN7QWidget4showEv");
    // rfind with position 0 only looks for a match starting at 0, so a result of 0 means the text
    // begins with this prefix.
    EXPECT_EQ(other.rfind("This book cannot open its window: /proc/self/fd/5: undefined symbol: _ZN7QWidget4showEv\n",
                          0),
              0u)
        << other;
    EXPECT_NE(other.find("sudo apt install libqt6webenginewidgets6 libqt6printsupport6"), std::string::npos) << other;
}

TEST(StartFailureText, NoDisplay)
{
    // A null or empty display name gives the no-display text. Any other name gives a text quoting
    // that display.
    EXPECT_EQ(launcher::noDisplayText(nullptr),
              "This book cannot open its window: no display was found (neither DISPLAY nor WAYLAND_DISPLAY is "
              "set).\nStart the book from a desktop session.");
    EXPECT_EQ(launcher::noDisplayText(""), launcher::noDisplayText(nullptr));
    EXPECT_EQ(launcher::noDisplayText(":77"), "This book cannot open its window: the display \":77\" could not be "
                                              "opened.\nStart the book from a desktop session.");
}

TEST(StartFailureText, DialogToolsInOrderWithTheTextAsItStands)
{
    // The text carries markup characters, quotes, an ampersand and a newline. Each tool must get
    // it untouched, and zenity needs --no-markup so "<b>" shows as written.
    const std::string text = "a <b>bold</b> & \"quoted\"\nsecond line";
    const auto commands = launcher::dialogCommands("Pagora", text);
    // Four tools, tried in this order. Each command is an argument vector rather than a shell
    // line, so the text needs no quoting.
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(commands[0],
              (std::vector<std::string>{"zenity", "--error", "--no-markup", "--title=Pagora", "--text=" + text}));
    EXPECT_EQ(commands[1], (std::vector<std::string>{"kdialog", "--title", "Pagora", "--error", text}));
    EXPECT_EQ(commands[2], (std::vector<std::string>{"xmessage", "-title", "Pagora", "-center", text}));
    EXPECT_EQ(commands[3], (std::vector<std::string>{"notify-send", "-u", "critical", "Pagora", text}));
}

// ---- Inflating ------------------------------------------------------------

TEST(PackedPartUnpack, GivesBackTheBytesOfAnySize)
{
    // Empty; a text that compresses about a hundredfold (the output buffer
    // must grow many times); bytes that do not compress at all.
    const std::string cases[] = {std::string(), std::string(3'000'000, 'a') + "end", randomBytes(1 << 20, 7),
                                 std::string("one short line\n")};
    // Each case must come back byte for byte. The size in the message tells which case failed.
    for (const std::string& bytes : cases)
        EXPECT_EQ(unpacked(packed(bytes)), bytesOf(bytes)) << bytes.size() << " bytes";
}

TEST(PackedPartUnpack, RefusesDamagedData)
{
    // 100,000 random bytes hardly compress, so the damage below lands in the packed payload.
    const std::string z = packed(randomBytes(100'000, 3));
    std::string flipped = z;
    // Flips one bit of the middle byte.
    flipped[z.size() / 2] ^= 0x40;
    // Half the data, all but the last byte, a flipped bit, one extra byte after the end, text that
    // was never packed, and empty input must each throw. Trailing bytes are refused, not ignored.
    const std::string cases[] = {z.substr(0, z.size() / 2),
                                 z.substr(0, z.size() - 1),
                                 flipped,
                                 z + "x",
                                 std::string("not an xz stream at all"),
                                 std::string()};
    for (const std::string& bad : cases)
        EXPECT_THROW(unpacked(bad), std::runtime_error) << bad.size() << " bytes";
}

// ---- Loading --------------------------------------------------------------

int callAnswer(void* handle)
{
    // Finds fixture_answer in the loaded object and calls it. -1 means the symbol was not found,
    // which cannot be mistaken for the 42 the part fixture returns.
    const auto answer = reinterpret_cast<int (*)()>(dlsym(handle, "fixture_answer"));
    return answer ? answer() : -1;
}

bool mapsName(const std::string& fragment)
{
    // /proc/self/maps lists every mapping with its file name. It tells from where a part's code
    // was mapped and whether that file was deleted.
    return readFile("/proc/self/maps").find(fragment) != std::string::npos;
}

TEST(PackedPartLoad, FromAMemoryFileLeavingNoFile)
{
    Scratch scratch;
    const std::string temp = scratch.path("tmp/");
    const auto image = bytesOf(readFile(PAGORA_PART_FIXTURE));
    // loadPart takes the image bytes, a name for the memory file, and a folder for the fallback
    // file. The handle is null on failure, with the reason in error.
    const launcher::LoadedPart part = launcher::loadPart(image, "pagora-test-part-a", temp);
    ASSERT_NE(part.handle, nullptr) << part.error;
    EXPECT_TRUE(part.fromMemory);
    EXPECT_EQ(callAnswer(part.handle), 42);
    // Linux shows a memory file's mapping as "/memfd:" plus its name, marked "(deleted)". The
    // empty folder shows that no fallback file was written.
    EXPECT_TRUE(mapsName("/memfd:pagora-test-part-a (deleted)"));
    EXPECT_TRUE(namesIn(temp).empty());
}

TEST(PackedPartLoad, AMissingLibraryFailsAtOnceNamingIt)
{
    Scratch scratch;
    const std::string temp = scratch.path("tmp/");
    // This part is linked against libpagora-test-needed.so, which the loader cannot find.
    const auto image = bytesOf(readFile(PAGORA_PART_NEEDING_FIXTURE));
    const launcher::LoadedPart part = launcher::loadPart(image, "pagora-test-part-b", temp);
    EXPECT_EQ(part.handle, nullptr);
    // The error must name the missing library in a form libraryNamed can read, so the launcher's
    // message names it too.
    EXPECT_EQ(launcher::libraryNamed(part.error), "libpagora-test-needed.so") << part.error;
    // The fallback file is not tried: the library would be missing there too.
    EXPECT_TRUE(namesIn(temp).empty());
}

TEST(PackedPartLoad, NotAnObjectIsAnErrorAboutThePart)
{
    Scratch scratch;
    const std::string temp = scratch.path("tmp/");
    const launcher::LoadedPart part =
        launcher::loadPart(bytesOf("plain text, no ELF header"), "pagora-test-part-c", temp);
    EXPECT_EQ(part.handle, nullptr);
    EXPECT_FALSE(part.error.empty());
    EXPECT_EQ(launcher::libraryNamed(part.error), "") << part.error;
    EXPECT_TRUE(namesIn(temp).empty());
}

TEST(PackedPartLoad, EachPartIsItsOwnObject)
{
    // The loader knows objects by the name they were opened under: a part
    // whose memory file got the descriptor number of an earlier one must
    // not be taken for it.
    Scratch scratch;
    const std::string temp = scratch.path("tmp/");
    // The first part stays loaded while the second is tried. If the loader matched the second
    // part's memory file to the first by its /proc/self/fd name, it would hand back the first
    // part's handle instead of failing.
    const launcher::LoadedPart first =
        launcher::loadPart(bytesOf(readFile(PAGORA_PART_FIXTURE)), "pagora-test-part-e", temp);
    ASSERT_NE(first.handle, nullptr) << first.error;
    const launcher::LoadedPart second = launcher::loadPart(bytesOf("no ELF header"), "pagora-test-part-f", temp);
    EXPECT_EQ(second.handle, nullptr);
    EXPECT_FALSE(second.error.empty());
}

// memfd_create fails with EPERM from here on, as under a policy that allows
// no memory files. For a child process only: it cannot be undone.
bool refuseMemoryFiles()
{
    // refuseSyscalls makes memfd_create fail with EPERM for the rest of the process.
    return testing_support::refuseSyscalls({__NR_memfd_create}, EPERM);
}

TEST(PackedPartLoad, WithoutMemoryFilesFromAPrivateFileThatIsRemoved)
{
#if !defined(__x86_64__)
    // __NR_memfd_create and the filter are for x86-64, so the test is skipped elsewhere.
    GTEST_SKIP() << "the memory-file filter is written for x86-64";
#endif
    Scratch scratch;
    const std::string temp = scratch.path("tmp/");
    const auto image = bytesOf(readFile(PAGORA_PART_FIXTURE));
    // In a child: the filter stays for the life of the process. The child's
    // exit status tells which step failed.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child leaves only through _exit, so no test framework teardown or exit handlers run
    // twice. Each failed step gives its own code from 10 to 15.
    if (child == 0) {
        if (!refuseMemoryFiles())
            _exit(10);
        // With memory files refused, loadPart has to take its fallback path through a private file
        // under temp.
        const launcher::LoadedPart part = launcher::loadPart(image, "pagora-test-part-d", temp);
        if (!part.handle)
            _exit(11);
        if (part.fromMemory)
            _exit(12);
        if (callAnswer(part.handle) != 42)
            _exit(13);
        // Mapped from the private file, which is gone already, folder and all.
        const std::string maps = readFile("/proc/self/maps");
        // The part must be mapped from a "pagora-book-" folder under temp, from a file named after
        // the part, which is already deleted.
        if (maps.find(temp + "pagora-book-") == std::string::npos ||
            maps.find("/pagora-test-part-d.so (deleted)") == std::string::npos)
            _exit(14);
        if (!namesIn(temp).empty())
            _exit(15);
        _exit(0);
    }
    int status = 0;
    // The parent reaps the child and needs a normal exit. A crash fails at WIFEXITED before the
    // code is read.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no filter, 11: not loaded, 12: loaded from memory, 13: wrong code, "
                                         "14: not mapped from the private file, 15: files left";
    // Checked in the parent as well, after the child has ended, so nothing is left behind.
    EXPECT_TRUE(namesIn(temp).empty());
}

} // namespace
