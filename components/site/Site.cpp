/*
 * Maps file paths to the names they are stored and opened under in a book that keeps a site
 * folder. Paths are compared as text: normalPath makes a path absolute and lexically normal,
 * isInside tests a prefix on top of that, and storedName and pageName build on isInside. The file
 * also lists a site's files through the tree scanner, finds its start page, and converts the site
 * folder to and from the project-relative form stored in a project file.
 */
#include "components/site/Site.h"

#include "components/TreeScan/TreeScan.h"
#include "platform/files/files.h"

#include <filesystem>

namespace site {

namespace fs = std::filesystem;

std::string normalPath(const std::string& path)
{
    std::string normal = fs::path(files::absolutePath(path)).lexically_normal().string();
    // lexically_normal can leave a trailing '/', as in "a/b/"; root "/" keeps its only character.
    if (normal.size() > 1 && normal.back() == '/')
        normal.pop_back();
    return normal;
}

bool isInside(const std::string& path, const std::string& folder)
{
    if (folder.empty())
        return false;
    const std::string p = normalPath(path);
    std::string f = normalPath(folder);
    // The added '/' stops "/site2/x" from counting as inside "/site", and the strict size test
    // excludes the folder itself.
    if (f != "/")
        f += '/';
    return p.size() > f.size() && p.compare(0, f.size(), f) == 0;
}

std::string storedName(const std::string& path, const std::string& siteFolder)
{
    if (!isInside(path, siteFolder))
        return files::fileNamePart(path);
    std::string folder = normalPath(siteFolder);
    // Skips the folder and its separator: "/srv/site/img/a.png" under "/srv/site" becomes
    // "img\a.png". Under root, only the leading '/' is skipped.
    std::string name = normalPath(path).substr(folder == "/" ? 1 : folder.size() + 1);
    for (char& ch : name)
        if (ch == '/')
            ch = '\\';
    return name;
}

std::string pageName(const std::string& path, const std::string& siteFolder)
{
    std::string name = storedName(path, siteFolder);
    // Outside the site the name is a bare file name, and any '\' in it is left alone.
    if (isInside(path, siteFolder))
        for (char& ch : name)
            if (ch == '\\')
                ch = '/';
    return name;
}

std::vector<std::string> filesUnder(const std::string& folder)
{
    std::vector<std::string> found;
    TTreeScanner scanner;
    scanner.setFileMask("*");
    scanner.setRecursive(true);
    scanner.setKeepCaseVariants(true);
    scanner.OnFileFound = [&found](TTreeScanner& sender) { found.push_back(sender.FileFound()); };
    // The scanner is given the folder with exactly one trailing '/'.
    scanner.setInitialDirectory(files::withoutTrailingSlash(folder) + "/");
    scanner.Scan();
    return found;
}

std::string startPageOf(const std::string& folder)
{
    const std::string top = files::withoutTrailingSlash(folder) + "/";
    for (const char* name : {"index.html", "index.htm"})
        if (files::fileExists(top + name))
            return name;
    return std::string();
}

std::string relativeTo(const std::string& folder, const std::string& projectFile)
{
    const fs::path base = normalPath(files::folderPart(normalPath(projectFile)));
    // lexically_relative gives "." for the same folder, and gives empty when no relative path
    // exists; the absolute path is kept in that case.
    std::string relative = fs::path(normalPath(folder)).lexically_relative(base).string();
    return relative.empty() ? normalPath(folder) : relative;
}

std::string resolveFrom(const std::string& stored, const std::string& projectFile)
{
    if (stored.empty())
        return std::string();
    // An absolute stored folder ignores the project file's location.
    if (stored.front() == '/')
        return normalPath(stored);
    return normalPath(files::folderPart(normalPath(projectFile)) + stored);
}

} // namespace site
