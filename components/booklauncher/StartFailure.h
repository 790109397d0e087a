#pragma once
// What the reader says when its window cannot open: the window part could
// not be loaded (Qt 6 WebEngine or another library is not installed, or the
// Qt found is too old) or there is no display. The text goes to standard
// error and, when standard error is no terminal (the book was started from
// a file manager), to a desktop dialog tool that is installed. No Qt here:
// the window part is what could not be had.
#include <string>
#include <vector>

namespace launcher {

// The title of the message.
inline constexpr const char* kStartFailureTitle = "Pagora";

// The library a loader text is about: "libQt6WebEngineWidgets.so.6" from
// "libQt6WebEngineWidgets.so.6: cannot open shared object file: No such
// file or directory" (not installed) or from "/usr/lib/x86_64-linux-gnu/
// libQt6WebEngineWidgets.so.6: file too short" (damaged); empty when the
// text names no library.
std::string libraryNamed(const std::string& loaderError);

// The Debian and Ubuntu package that installs the library soname:
// "libQt6WebEngineWidgets.so.6" gives "libqt6webenginewidgets6",
// "libdbus-1.so.3" gives "libdbus-1-3", "libz.so.1" gives "zlib1g".
std::string debianPackageOf(const std::string& soname);

// The message when the window part cannot be loaded, from the loader's text.
std::string cannotLoadText(const std::string& loaderError);
// The message when the window could not start for another reason, given
// as the toolkit gave it.
std::string cannotStartText(const std::string& reason);
// The message when no display can be opened. display is $DISPLAY (null or
// empty: no display was named at all).
std::string noDisplayText(const char* display);

// The dialog tools tried, in order, each as its argument list: zenity,
// kdialog, xmessage, notify-send.
std::vector<std::vector<std::string>> dialogCommands(const std::string& title, const std::string& text);

// Writes "title: text" to standard error and, when standard error is no
// terminal, shows text through the first dialog tool that runs (waiting
// for the reader to close it); none installed is fine.
void tellUser(const std::string& title, const std::string& text);


} // namespace launcher
