#include "components/booklauncher/StartFailure.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace launcher {

namespace {

const char kCannotOpen[] = "This book cannot open its window: ";
const char kNeeds[] = "The book needs Qt 6 with Qt WebEngine.";

} // namespace

std::string libraryNamed(const std::string& loaderError)
{
    const std::size_t colon = loaderError.find(": ");
    if (colon == std::string::npos)
        return std::string();
    const std::string object = loaderError.substr(0, colon);
    // The loader names a library it searched for by its name, or by the path
    // where it found it; the reader's own parts are not named lib*.so*.
    const std::size_t slash = object.rfind('/');
    const std::string name = slash == std::string::npos ? object : object.substr(slash + 1);
    if (name.compare(0, 3, "lib") != 0 || name.find(".so") == std::string::npos)
        return std::string();
    return name;
}

std::string debianPackageOf(const std::string& soname)
{
    static const struct {
        const char* prefix;
        const char* package;
    } kExceptions[] = {
        {"libz.so.", "zlib1g"},
    };
    for (const auto& e : kExceptions)
        if (soname.compare(0, std::strlen(e.prefix), e.prefix) == 0)
            return e.package;
    // libNAME.so.VERSION is packaged as libname + VERSION, with a hyphen
    // between them when the name ends in a digit.
    const std::size_t so = soname.find(".so");
    if (soname.compare(0, 3, "lib") != 0 || so == std::string::npos || so <= 3)
        return std::string();
    std::string package;
    for (std::size_t i = 0; i < so; ++i)
        package += static_cast<char>(std::tolower(static_cast<unsigned char>(soname[i])));
    std::string version;
    if (soname.compare(so, 4, ".so.") == 0)
        version = soname.substr(so + 4);
    const std::size_t dot = version.find('.');
    if (dot != std::string::npos)
        version.erase(dot);
    if (!version.empty()) {
        if (std::isdigit(static_cast<unsigned char>(package.back())))
            package += '-';
        package += version;
    }
    return package;
}

std::string cannotLoadText(const std::string& loaderError)
{
    const std::string library = libraryNamed(loaderError);
    if (!library.empty()) {
        std::string text = kCannotOpen + std::string("the library ") + library;
        if (loaderError.find(": cannot open shared object file") != std::string::npos)
            text += " is not installed.\n";
        else
            text += " cannot be loaded (" + loaderError.substr(loaderError.find(": ") + 2) + ").\n";
        text += kNeeds;
        const std::string package = debianPackageOf(library);
        if (!package.empty())
            text += "\nOn Debian and Ubuntu, install the package " + package + ":\n    sudo apt install " + package;
        return text;
    }
    return kCannotOpen + loaderError + "\n" + kNeeds +
           "\nOn Debian and Ubuntu, install the packages libqt6webenginewidgets6 and libqt6printsupport6:\n"
           "    sudo apt install libqt6webenginewidgets6 libqt6printsupport6";
}

std::string cannotStartText(const std::string& reason)
{
    return kCannotOpen + reason;
}

std::string noDisplayText(const char* display)
{
    if (!display || !*display)
        return kCannotOpen + std::string("no display was found (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
                                         "Start the book from a desktop session.");
    return kCannotOpen + std::string("the display \"") + display +
           "\" could not be opened.\nStart the book from a desktop session.";
}

std::vector<std::vector<std::string>> dialogCommands(const std::string& title, const std::string& text)
{
    return {
        // --no-markup: the text is shown as it stands (a library name with
        // "<" in it must not turn into markup).
        {"zenity", "--error", "--no-markup", "--title=" + title, "--text=" + text},
        {"kdialog", "--title", title, "--error", text},
        {"xmessage", "-title", title, "-center", text},
        {"notify-send", "-u", "critical", title, text},
    };
}

namespace {

// Runs argv (searched on PATH) and waits for it. True when it ran and ended
// the way a dialog ends that the user saw (status 0 or 1, or a button's
// number); false when it is not installed or could not show anything.
bool runDialog(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    // 127: the spawned child found no such program; a tool that cannot
    // reach the display ends with an error status above 1.
    return WIFEXITED(status) && WEXITSTATUS(status) <= 1;
}

} // namespace

void tellUser(const std::string& title, const std::string& text)
{
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    std::fflush(stderr);
    if (isatty(STDERR_FILENO))
        return;
    for (const auto& command : dialogCommands(title, text))
        if (runDialog(command))
            return;
}


} // namespace launcher
