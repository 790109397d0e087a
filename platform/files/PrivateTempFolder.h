#pragma once
// A folder of our own in the user's temporary folder, made under an
// unpredictable name with mode 0700 and removed with everything in it when
// the object goes. Work files that must not clash with another build, or
// with another user's files in a shared temporary folder, go there.
#include <string>

namespace files {

class PrivateTempFolder {
public:
    // Makes <tempPath()><prefix>XXXXXX. Throws EFileError
    // "Cannot create file <pattern>" when it cannot be made.
    explicit PrivateTempFolder(const std::string& prefix);
    ~PrivateTempFolder();
    PrivateTempFolder(const PrivateTempFolder&) = delete;
    PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;

    // The folder, with a trailing '/'.
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

} // namespace files
