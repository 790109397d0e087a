#pragma once
// Books that keep a site's folders. A project may name one site folder: a
// file inside it is stored in the book under its path relative to that
// folder, with '\' between folder names as cabinet files keep folders, and
// the reader unpacks it into the same folders, so links between the site's
// pages keep working. A file outside it, and every file of a project without
// a site folder, is stored under its file name alone, as always.
//
// Paths are compared as text after making them absolute and removing "."
// and ".." parts; links are not resolved, so a row is inside the site folder
// when its path, as listed, lies below it.
#include <string>
#include <vector>

namespace site {

// path made absolute (against the current folder) with "." and ".." parts
// and doubled '/' taken out; no trailing '/' (except for "/" itself).
std::string normalPath(const std::string& path);

// Whether path lies below folder (folder itself is not below itself). An
// empty folder holds nothing.
bool isInside(const std::string& path, const std::string& folder);

// The name a file is stored under in the book: below siteFolder, its path
// relative to it with '\' between the names; otherwise its file name part.
std::string storedName(const std::string& path, const std::string& siteFolder);

// The name the reader opens a file by, as the Main Page list offers it:
// storedName with '/' in place of '\'.
std::string pageName(const std::string& path, const std::string& siteFolder);

// Every file below folder, of every type, folders recursively, in the
// directory scanner's order (each folder's files by name, then its
// sub-folders), names that differ only in case all kept: hidden folders
// (a name beginning with '.') and anything that is not a regular file are
// left out, hidden files are not, and a link loop ends.
std::vector<std::string> filesUnder(const std::string& folder);

// The site's start page: "index.html", else "index.htm", when that file is at
// the top of folder; empty when neither is.
std::string startPageOf(const std::string& folder);

// The site folder as a project file keeps it: relative to the project file's
// folder ("site", "../pages/site"), so that a project and its site can move
// together. "." when the folder is the project's own.
std::string relativeTo(const std::string& folder, const std::string& projectFile);

// The site folder of a project file's text: stored taken against the project
// file's folder (an absolute one stays as it is), as normalPath gives it.
// Empty for an empty text.
std::string resolveFrom(const std::string& stored, const std::string& projectFile);

} // namespace site
