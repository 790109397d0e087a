#pragma once
// The steps of making a project of a whole site (the workbench's New From
// Folder) that need no window: the project file proposed for a site, the
// site's rows, the first settings file of such a project, and the names the
// Main Page list offers for a project's rows.
#include "components/filelist/filelist.h"
#include "components/project/ProjectFile.h"

#include <string>
#include <vector>

namespace site {

// Shown (the folder appended) when a folder chosen for a new project holds
// no file.
inline constexpr const char* kFolderHoldsNoFile = "This folder holds no file to make a book of: ";

// The project file proposed for the site in folder: beside the folder and
// named after it, "<parent>/<folder name>.hbp" ("/site.hbp" for "/").
std::string proposedProjectFile(const std::string& folder);

// The rows of a project of the site in folder: every file below it
// (filesUnder), measured as Add Directory's rows are (filelist::measureFiles).
filelist::Measured siteRows(const std::string& folder);

// Writes the settings file of a new project of the site in folder, when none
// lies beside projectFile yet (nor anything else at its name, a link or a
// folder): the options dialog's defaults with the site's start page
// (startPageOf) as the main page, the dialog's own when the site has none.
// Returns whether it wrote the file; an existing one is left as it is.
// Throws profile::EIniFileException "Unable to write to <path>".
bool writeFirstSettings(const std::string& projectFile, const std::string& folder);

// The Main Page list's names for rows: pageName of each row's path for the
// site folder siteFolder (its file name when siteFolder is empty), in row
// order, duplicates kept.
std::vector<std::string> pageNames(const std::vector<project::Row>& rows, const std::string& siteFolder);

} // namespace site
