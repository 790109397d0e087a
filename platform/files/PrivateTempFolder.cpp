/*
 * Makes a private work folder under the temporary path with mkdtemp, and removes it with all its
 * contents on destruction.
 */
#include "platform/files/PrivateTempFolder.h"

#include "platform/files/files.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace files {

PrivateTempFolder::PrivateTempFolder(const std::string& prefix)
{
    std::string pattern = tempPath() + prefix + "XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw EFileError(kCannotCreateFile + pattern);
    // mkdtemp rewrote the XXXXXX in place, so pattern now holds the real name.
    path_ = pattern + "/";
}

PrivateTempFolder::~PrivateTempFolder()
{
    // remove_all never follows a link inside the folder.
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing; a failed removal is ignored.
    std::filesystem::remove_all(path_, ec);
}

} // namespace files
