/*
 * Runs the window-free steps of New From Folder on top of Site.cpp: it proposes a project file
 * name beside the folder, measures every file under it as rows, writes a first settings file with
 * the site's start page as main page, and maps rows to Main Page names.
 */
#include "components/site/SiteProject.h"

#include "bookformat/bookformat.h"
#include "components/site/Site.h"
#include "platform/files/files.h"

#include <sys/stat.h>

namespace site {

std::string proposedProjectFile(const std::string& folder)
{
    const std::string normal = normalPath(folder);
    // Without this case, root would give "/.hbp"; "/srv/site" gives "/srv/site.hbp".
    if (normal == "/")
        return "/site.hbp";
    return normal + ".hbp";
}

filelist::Measured siteRows(const std::string& folder)
{
    return filelist::measureFiles(filesUnder(folder));
}

bool writeFirstSettings(const std::string& projectFile, const std::string& folder)
{
    const std::string settingsPath = book::settingsPathFor(projectFile);
    struct stat st {};
    // lstat does not follow links, so a dangling link or a folder at the settings path also counts
    // as taken.
    if (lstat(settingsPath.c_str(), &st) == 0)
        return false;
    book::DialogSettings settings;
    const std::string start = startPageOf(folder);
    // With no start page found, MainPage keeps the dialog's default.
    if (!start.empty())
        settings.MainPage = start;
    book::writeDialogSettings(settingsPath, settings);
    return true;
}

std::vector<std::string> pageNames(const std::vector<project::Row>& rows, const std::string& siteFolder)
{
    std::vector<std::string> names;
    names.reserve(rows.size());
    for (const project::Row& row : rows)
        names.push_back(pageName(row.path, siteFolder));
    return names;
}

} // namespace site
